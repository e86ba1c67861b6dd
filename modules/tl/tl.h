// tl.h -- the texture loader "TL": decodes image files into image records.
//
// Reached through SYS_DlOpen("TL") and SYS_DlGetProc like an outside library; the
// texture manager binds these entry points by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kTxMaxLevels = 13;
constexpr int32_t kTxKindCompressed = 5; // S3TC data, `format` is the GL internal format
constexpr int32_t kTxKindPlain = 1;      // 8 bits per channel, RGB or RGBA bytes

// One decoded image, owned by TL until txFree. Pixel rows are top row first, RGB or RGBA
// bytes; each row of a plain image starts on a 4-byte boundary (GL's default unpack
// alignment), so an RGB row of odd width carries padding at its end.
struct txImage {
    int32_t kind;   // kTxKindCompressed or kTxKindPlain
    int32_t format; // compressed: GL internal format; plain: 0 = RGB, nonzero = RGBA
    int32_t reserved0;
    int32_t reserved1;
    int32_t width;  // pixels of level 0
    int32_t height; // pixels of level 0
    int32_t bpp;    // plain: 24 or 32; compressed: 24 for DXT1, 32 for DXT3/DXT5
    int32_t levels; // mipmap levels present, 1..kTxMaxLevels
    int32_t reserved2;
    int32_t size[kTxMaxLevels];        // bytes of each level (compressed images)
    const uint8_t *data[kTxMaxLevels]; // pixels of each level
};

// Entry-point types, as the texture manager casts them.
using txInitProc = int (*)(int32_t flags);
using txOptionsProc = void (*)(int32_t option, int32_t value);
using txLoadProc = txImage *(*)(const char *path);
using txFreeProc = void (*)(txImage **image);

// Options understood by txOptions. For the three S3TC formats, 1 lets txLoad hand out
// compressed data in that format; 0 (the default after txInit) makes it decode the file to
// RGBA instead, every mipmap level. Option 3 is accepted and has no effect.
constexpr int32_t kTxOptionDXT1 = 0x83F0;
constexpr int32_t kTxOptionDXT3 = 0x83F2;
constexpr int32_t kTxOptionDXT5 = 0x83F3;

// Makes the module's table reachable as "TL" through SYS_DlOpen.
void TlModuleStartup();

// Files read: JPEG, PNG, BMP (uncompressed), TGA (types 1-3 and 9-11) and DDS with DXT1,
// DXT3 or DXT5. A missing, short or unreadable file gives null and one "[tl] cannot load"
// log line with the reason.

// txLoad without the log line: null with the reason in error (tools, tests). Free the
// record with txFree.
txImage *TlLoadFile(const char *path, std::string &error);
// The same on bytes in memory (fuzzing, tools).
txImage *TlLoadMemory(const uint8_t *data, size_t size, std::string &error);
// txFree for the records of the two calls above.
void TlFree(txImage **image);
// For tests: records handed out and not yet freed.
size_t TlLiveImages();
