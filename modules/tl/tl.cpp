// tl.cpp -- texture loader: JPEG, TGA, PNG, BMP and DDS (DXT1/3/5) into image records.
#include "modules/tl/tl.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <stb/stb_image.h>

#include "include/data_limits.h"
#include "include/le_bytes.h"
#include "include/text255.h"
#include "modules/base/base.h"
#include "modules/base/file_read.h"

namespace {

// One record handed out by txLoad, with the bytes its level pointers point into.
struct TlImage {
    txImage rec{};
    std::vector<uint8_t> pixels;
};

struct TlState {
    bool dxt1 = false; // hand out DXT1 files compressed (else decode to RGBA)
    bool dxt3 = false;
    bool dxt5 = false;
    int32_t option3 = 0; // set by the driver; no decoder needs it
    std::unordered_map<const txImage *, std::unique_ptr<TlImage>> live;
} tl;

// Anything larger is refused before a byte is allocated for it.
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
constexpr uint64_t kMaxFileBytes = kMaxImageBytes;

// Keep the reason of a refusal for the caller.
bool Fail(std::string &error, const std::string &why) {
    error = why;
    return false;
}
std::unique_ptr<TlImage> Refuse(std::string &error, const std::string &why) {
    error = why;
    return nullptr;
}

bool SizeAllowed(uint64_t w, uint64_t h) {
    return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// Rows of plain images keep GL's default unpack alignment of 4 bytes.
size_t RowStride(int32_t width, int32_t channels) {
    return (static_cast<size_t>(width) * channels + 3) & ~size_t(3);
}

std::unique_ptr<TlImage> NewPlain(int32_t w, int32_t h, bool alpha) {
    auto img = std::make_unique<TlImage>();
    img->rec.kind = kTxKindPlain;
    img->rec.format = alpha ? 1 : 0;
    img->rec.width = w;
    img->rec.height = h;
    img->rec.bpp = alpha ? 32 : 24;
    img->rec.levels = 1;
    img->pixels.resize(RowStride(w, alpha ? 4 : 3) * h);
    img->rec.size[0] = static_cast<int32_t>(img->pixels.size());
    img->rec.data[0] = img->pixels.data();
    return img;
}

// ---- JPEG -------------------------------------------------------------------------------

// Whether the header segments before the first scan include an Adobe APP14 marker. Files
// that carry it (those from Adobe's tools, and libjpeg's CMYK writer) store CMYK inverted:
// 255 means no ink.
bool HasAdobeMarker(const std::vector<uint8_t> &file) {
    size_t pos = 2; // after SOI
    while (pos + 4 <= file.size()) {
        if (file[pos] != 0xFF) return false;
        uint8_t marker = file[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;         // start of scan, end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            pos += 2;
            continue;
        }
        size_t length = size_t(file[pos + 2]) << 8 | file[pos + 3];
        if (length < 2 || pos + 2 + length > file.size()) return false;
        if (marker == 0xEE && length >= 2 + 5 && std::memcmp(&file[pos + 4], "Adobe", 5) == 0)
            return true;
        pos += 2 + length;
    }
    return false;
}

// Print-workflow JPEGs hold CMYK (or YCCK, which the decoder turns into CMYK). Without a
// colour profile the plain conversion is used: each of red, green and blue is what its
// complementary ink and the black ink leave of the white.
std::unique_ptr<TlImage> DecodeCmykJpeg(tjhandle tj, const std::vector<uint8_t> &file, int w, int h,
                                        std::string &error) {
    std::vector<uint8_t> cmyk(static_cast<size_t>(w) * h * 4);
    if (tjDecompress2(tj, file.data(), file.size(), cmyk.data(), w, w * 4, h, TJPF_CMYK, 0) != 0)
        return Refuse(error, std::string("bad JPEG data: ") + tjGetErrorStr2(tj));
    // Stored as "amount of white left" (inverted) or as ink amounts.
    const unsigned flip = HasAdobeMarker(file) ? 0 : 255;
    auto img = NewPlain(w, h, false);
    size_t stride = RowStride(w, 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t *src = cmyk.data() + static_cast<size_t>(y) * w * 4;
        uint8_t *dst = img->pixels.data() + y * stride;
        for (int x = 0; x < w; ++x, src += 4, dst += 3) {
            unsigned white = src[3] ^ flip;
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<uint8_t>(((src[c] ^ flip) * white + 127) / 255);
        }
    }
    return img;
}

std::unique_ptr<TlImage> LoadJpeg(const std::vector<uint8_t> &file, std::string &error) {
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), &tjDestroy);
    if (!tj) return Refuse(error, "JPEG decoder unavailable");
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), file.data(), file.size(), &w, &h, &subsamp, &colorspace) != 0)
        return Refuse(error, std::string("bad JPEG header: ") + tjGetErrorStr2(tj.get()));
    if (!SizeAllowed(w, h)) return Refuse(error, "JPEG size out of range");
    // Every 8 x 8 block costs at least one bit of coded data, so a short file cannot make
    // us allocate a large picture.
    uint64_t blocks = uint64_t((w + 7) / 8) * ((h + 7) / 8);
    if (uint64_t(file.size()) * 8 < blocks)
        return Refuse(error, "JPEG data too short for its size");
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return DecodeCmykJpeg(tj.get(), file, w, h, error);
    auto img = NewPlain(w, h, false);
    // A warning (such as data ending early) also fails: half a picture is not a texture.
    if (tjDecompress2(tj.get(), file.data(), file.size(), img->pixels.data(), w,
                      static_cast<int>(RowStride(w, 3)), h, TJPF_RGB, 0) != 0)
        return Refuse(error, std::string("bad JPEG data: ") + tjGetErrorStr2(tj.get()));
    return img;
}

// ---- TGA, PNG, BMP through stb_image ------------------------------------------------------

// stb_image fills missing bytes of a short TGA or BMP with zeros instead of failing, so
// these checks make sure the file holds every pixel before it is decoded.
bool CheckTga(const std::vector<uint8_t> &file, std::string &error) {
    LeReader r(file);
    uint8_t idLength = r.u8();
    uint8_t mapType = r.u8();
    uint8_t imageType = r.u8();
    r.u16(); // first map entry
    uint16_t mapLength = r.u16();
    uint8_t mapBits = r.u8();
    r.u32(); // origin x, y
    uint16_t w = r.u16();
    uint16_t h = r.u16();
    uint8_t bits = r.u8();
    r.u8(); // descriptor
    if (!r.ok()) return Fail(error, "truncated TGA header");
    bool rle = imageType >= 9 && imageType <= 11;
    int baseType = rle ? imageType - 8 : imageType;
    if (baseType < 1 || baseType > 3 || mapType > 1)
        return Fail(error, "not an image file (unknown TGA type)");
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        return Fail(error, "unsupported TGA pixel depth");
    if (!SizeAllowed(w, h)) return Fail(error, "TGA size out of range");
    r.skip(idLength);
    if (mapType == 1) r.skip(static_cast<size_t>(mapLength) * ((mapBits + 7) / 8));
    if (!r.ok()) return Fail(error, "truncated TGA colour map");
    size_t pixelBytes = (bits + 7) / 8;
    uint64_t pixels = uint64_t(w) * h;
    if (!rle) {
        if (!r.has(pixels * pixelBytes)) return Fail(error, "truncated TGA pixel data");
        return true;
    }
    // Run-length packets: a header byte, then one pixel (run) or n pixels (raw).
    uint64_t done = 0;
    while (done < pixels) {
        uint8_t head = r.u8();
        uint64_t count = (head & 0x7F) + 1;
        r.skip((head & 0x80) ? pixelBytes : count * pixelBytes);
        if (!r.ok()) return Fail(error, "truncated TGA pixel data");
        done += count;
    }
    return true;
}

bool CheckBmp(const std::vector<uint8_t> &file, std::string &error) {
    LeReader r(file);
    r.skip(10);
    uint32_t offset = r.u32();
    uint32_t headerSize = r.u32();
    int64_t w = 0, h = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    if (headerSize == 12) {
        w = r.u16();
        h = r.u16();
        r.u16();
        bits = r.u16();
    } else {
        w = r.i32();
        h = r.i32();
        r.u16();
        bits = r.u16();
        compression = r.u32();
    }
    if (!r.ok()) return Fail(error, "truncated BMP header");
    if (h < 0) h = -h; // negative height: rows stored top-down
    if (!SizeAllowed(static_cast<uint64_t>(w < 0 ? 0 : w), static_cast<uint64_t>(h)))
        return Fail(error, "BMP size out of range");
    if (compression != 0 && compression != 3 && compression != 6)
        return Fail(error, "unsupported BMP compression");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(error, "unsupported BMP pixel depth");
    uint64_t row = ((uint64_t(w) * bits + 31) / 32) * 4;
    if (uint64_t(offset) + row * uint64_t(h) > file.size())
        return Fail(error, "truncated BMP pixel data");
    return true;
}

// stb_image reserves the whole unpacked picture before inflating; deflate packs at most
// 1032 bytes into one, so a file too small to hold the picture is refused first.
bool CheckPng(const std::vector<uint8_t> &file, std::string &error) {
    if (file.size() < 33) return Fail(error, "truncated PNG header");
    auto be32 = [&](size_t at) {
        return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 |
               uint32_t(file[at + 2]) << 8 | uint32_t(file[at + 3]);
    };
    uint32_t w = be32(16), h = be32(20);
    uint8_t depth = file[24], colourType = file[25];
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    int channels = colourType <= 6 ? kChannels[colourType] : 0;
    if (channels == 0 || depth == 0 || depth > 16) return Fail(error, "bad PNG header");
    if (!SizeAllowed(w, h)) return Fail(error, "PNG size out of range");
    uint64_t raw = uint64_t(h) * (1 + (uint64_t(w) * channels * depth + 7) / 8);
    if (raw > uint64_t(file.size()) * 1032) return Fail(error, "PNG data too short for its size");
    return true;
}

std::unique_ptr<TlImage> LoadWithStb(const std::vector<uint8_t> &file, std::string &error) {
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n))
        return Refuse(error, std::string("not an image file (") + stbi_failure_reason() + ")");
    // stb_image reports a top-down BMP's height as negative here; the size is what counts.
    if (!SizeAllowed(std::abs(w), std::abs(h))) return Refuse(error, "image size out of range");
    std::unique_ptr<uint8_t, void (*)(void *)> rgba(
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4),
        &stbi_image_free);
    if (!rgba) return Refuse(error, std::string("bad image data (") + stbi_failure_reason() + ")");
    bool alpha = n == 2 || n == 4;
    auto img = NewPlain(w, h, alpha);
    size_t stride = RowStride(w, alpha ? 4 : 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t *src = rgba.get() + static_cast<size_t>(y) * w * 4;
        uint8_t *dst = img->pixels.data() + y * stride;
        if (alpha) {
            std::memcpy(dst, src, static_cast<size_t>(w) * 4);
        } else {
            for (int x = 0; x < w; ++x)
                std::memcpy(dst + x * 3, src + x * 4, 3);
        }
    }
    return img;
}

// ---- DDS ------------------------------------------------------------------------------------

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

struct Rgba {
    uint8_t c[4];
};

Rgba From565(uint16_t v) {
    uint8_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return {{static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
             static_cast<uint8_t>(b << 3 | b >> 2), 255}};
}

// The colour half of a block: four colours and a 2-bit index per pixel. DXT3/5 always use
// the four-colour mode; DXT1 switches to three colours and transparent black when c0 <= c1.
void DecodeColourBlock(const uint8_t *b, bool dxt1, Rgba out[16]) {
    uint16_t c0 = static_cast<uint16_t>(b[0] | b[1] << 8);
    uint16_t c1 = static_cast<uint16_t>(b[2] | b[3] << 8);
    Rgba pal[4] = {From565(c0), From565(c1), {}, {}};
    for (int i = 0; i < 3; ++i) {
        int p0 = pal[0].c[i], p1 = pal[1].c[i];
        if (c0 > c1 || !dxt1) {
            pal[2].c[i] = static_cast<uint8_t>((2 * p0 + p1) / 3);
            pal[3].c[i] = static_cast<uint8_t>((p0 + 2 * p1) / 3);
        } else {
            pal[2].c[i] = static_cast<uint8_t>((p0 + p1) / 2);
            pal[3].c[i] = 0;
        }
    }
    pal[2].c[3] = 255;
    pal[3].c[3] = (c0 > c1 || !dxt1) ? 255 : 0;
    uint32_t idx =
        uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    for (int p = 0; p < 16; ++p)
        out[p] = pal[(idx >> (2 * p)) & 3];
}

void DecodeDxt3Alpha(const uint8_t *b, Rgba px[16]) {
    for (int p = 0; p < 16; ++p) {
        uint8_t nib = (b[p / 2] >> ((p & 1) * 4)) & 15;
        px[p].c[3] = static_cast<uint8_t>(nib * 17);
    }
}

void DecodeDxt5Alpha(const uint8_t *b, Rgba px[16]) {
    int a0 = b[0], a1 = b[1];
    uint8_t pal[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            pal[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i < 5; ++i)
            pal[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        pal[6] = 0;
        pal[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(b[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p)
        px[p].c[3] = pal[(bits >> (3 * p)) & 7];
}

// Decodes one level of w x h pixels into tightly packed RGBA rows, top row first.
void DecodeDxtLevel(uint32_t fourcc, const uint8_t *src, int32_t w, int32_t h, uint8_t *dst) {
    int32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    size_t blockBytes = fourcc == FourCC('D', 'X', 'T', '1') ? 8 : 16;
    for (int32_t by = 0; by < bh; ++by) {
        for (int32_t bx = 0; bx < bw; ++bx) {
            const uint8_t *b = src + (static_cast<size_t>(by) * bw + bx) * blockBytes;
            Rgba px[16];
            if (blockBytes == 8) {
                DecodeColourBlock(b, true, px);
            } else {
                DecodeColourBlock(b + 8, false, px);
                if (fourcc == FourCC('D', 'X', 'T', '3'))
                    DecodeDxt3Alpha(b, px);
                else
                    DecodeDxt5Alpha(b, px);
            }
            for (int p = 0; p < 16; ++p) {
                int32_t x = bx * 4 + p % 4, y = by * 4 + p / 4;
                if (x < w && y < h)
                    std::memcpy(dst + (static_cast<size_t>(y) * w + x) * 4, px[p].c, 4);
            }
        }
    }
}

std::unique_ptr<TlImage> LoadDds(const std::vector<uint8_t> &file, std::string &error) {
    LeReader r(file);
    r.u32(); // "DDS "
    uint32_t headerSize = r.u32();
    uint32_t flags = r.u32();
    uint32_t h = r.u32();
    uint32_t w = r.u32();
    r.u32(); // pitch or linear size
    uint32_t depth = r.u32();
    uint32_t mipCount = r.u32();
    r.skip(11 * 4);
    uint32_t pfSize = r.u32();
    uint32_t pfFlags = r.u32();
    uint32_t fourcc = r.u32();
    r.skip(5 * 4); // bit count and masks
    r.u32();       // caps
    uint32_t caps2 = r.u32();
    r.skip(3 * 4);
    if (!r.ok()) return Refuse(error, "truncated DDS header");
    if (headerSize != 124 || pfSize != 32) return Refuse(error, "bad DDS header");
    if (!(pfFlags & 0x4) ||
        (fourcc != FourCC('D', 'X', 'T', '1') && fourcc != FourCC('D', 'X', 'T', '3') &&
         fourcc != FourCC('D', 'X', 'T', '5')))
        return Refuse(error, "unsupported DDS pixel format (DXT1/3/5 only)");
    if ((caps2 & 0x200) || (caps2 & 0x200000) || ((flags & 0x800000) && depth > 1))
        return Refuse(error, "cube map or volume DDS not supported");
    if (!SizeAllowed(w, h)) return Refuse(error, "DDS size out of range");

    // Level count: what the file says, at most the full chain and what a record holds.
    int32_t chain = 1;
    for (uint32_t m = std::max(w, h); m > 1; m >>= 1)
        ++chain;
    int32_t levels = ((flags & 0x20000) && mipCount > 0)
                         ? static_cast<int32_t>(std::min<uint32_t>(mipCount, 64))
                         : 1;
    levels = std::min({levels, chain, kTxMaxLevels});

    bool dxt1 = fourcc == FourCC('D', 'X', 'T', '1');
    size_t blockBytes = dxt1 ? 8 : 16;
    size_t levelBytes[kTxMaxLevels];
    uint64_t total = 0;
    for (int32_t L = 0; L < levels; ++L) {
        uint32_t lw = std::max<uint32_t>(1, w >> L), lh = std::max<uint32_t>(1, h >> L);
        levelBytes[L] = static_cast<size_t>((lw + 3) / 4) * ((lh + 3) / 4) * blockBytes;
        total += levelBytes[L];
    }
    if (!r.has(total)) return Refuse(error, "truncated DDS pixel data");
    const uint8_t *src = file.data() + r.pos;

    uint32_t glFormat = dxt1                                   ? kTxOptionDXT1
                        : fourcc == FourCC('D', 'X', 'T', '3') ? kTxOptionDXT3
                                                               : kTxOptionDXT5;
    bool keep = dxt1 ? tl.dxt1 : glFormat == kTxOptionDXT3 ? tl.dxt3 : tl.dxt5;

    auto img = std::make_unique<TlImage>();
    img->rec.width = static_cast<int32_t>(w);
    img->rec.height = static_cast<int32_t>(h);
    img->rec.levels = levels;
    if (keep) {
        img->rec.kind = kTxKindCompressed;
        img->rec.format = static_cast<int32_t>(glFormat);
        img->rec.bpp = dxt1 ? 24 : 32; // RGB DXT1 ignores its punch-through alpha
        img->pixels.assign(src, src + total);
        size_t off = 0;
        for (int32_t L = 0; L < levels; ++L) {
            img->rec.size[L] = static_cast<int32_t>(levelBytes[L]);
            img->rec.data[L] = img->pixels.data() + off;
            off += levelBytes[L];
        }
        return img;
    }
    img->rec.kind = kTxKindPlain;
    img->rec.format = 1;
    img->rec.bpp = 32;
    uint64_t outTotal = 0;
    for (int32_t L = 0; L < levels; ++L)
        outTotal += uint64_t(std::max<uint32_t>(1, w >> L)) * std::max<uint32_t>(1, h >> L) * 4;
    img->pixels.resize(outTotal);
    size_t inOff = 0, outOff = 0;
    for (int32_t L = 0; L < levels; ++L) {
        int32_t lw = static_cast<int32_t>(std::max<uint32_t>(1, w >> L));
        int32_t lh = static_cast<int32_t>(std::max<uint32_t>(1, h >> L));
        DecodeDxtLevel(fourcc, src + inOff, lw, lh, img->pixels.data() + outOff);
        img->rec.size[L] = lw * lh * 4;
        img->rec.data[L] = img->pixels.data() + outOff;
        inOff += levelBytes[L];
        outOff += static_cast<size_t>(lw) * lh * 4;
    }
    return img;
}

// ---- entry points ---------------------------------------------------------------------------

std::unique_ptr<TlImage> Decode(const std::vector<uint8_t> &file, std::string &error) {
    auto starts = [&](std::initializer_list<uint8_t> magic) {
        return file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin());
    };
    if (starts({'D', 'D', 'S', ' '})) return LoadDds(file, error);
    if (starts({0xFF, 0xD8, 0xFF})) return LoadJpeg(file, error);
    if (starts({0x89, 'P', 'N', 'G'})) {
        if (!CheckPng(file, error)) return nullptr;
        return LoadWithStb(file, error);
    }
    if (starts({'B', 'M'})) {
        if (!CheckBmp(file, error)) return nullptr;
        return LoadWithStb(file, error);
    }
    // TGA has no signature: whatever else arrives must pass as one.
    if (!CheckTga(file, error)) return nullptr;
    return LoadWithStb(file, error);
}

std::unique_ptr<TlImage> DecodeAny(const std::vector<uint8_t> &file, std::string &error) {
    if (file.empty()) return Refuse(error, "empty file");
    return Decode(file, error);
}

txImage *Keep(std::unique_ptr<TlImage> img) {
    txImage *rec = &img->rec;
    tl.live.emplace(rec, std::move(img));
    return rec;
}

int txInit(int32_t) {
    tl.dxt1 = tl.dxt3 = tl.dxt5 = false;
    tl.option3 = 0;
    return 1;
}

void txOptions(int32_t option, int32_t value) {
    switch (option) {
    case kTxOptionDXT1:
        tl.dxt1 = value != 0;
        break;
    case kTxOptionDXT3:
        tl.dxt3 = value != 0;
        break;
    case kTxOptionDXT5:
        tl.dxt5 = value != 0;
        break;
    case 3:
        tl.option3 = value;
        break;
    default:
        break;
    }
}

txImage *LoadFile(const char *path, std::string &error) {
    if (!path) {
        error = "no path";
        return nullptr;
    }
    std::vector<uint8_t> file;
    std::unique_ptr<TlImage> img;
    if (ReadWholeFile(path, file, error, kMaxFileBytes))
        img = DecodeAny(file, error);
    else if (errno == ENOENT)
        error = "not found";
    return img ? Keep(std::move(img)) : nullptr;
}

txImage *txLoad(const char *path) {
    std::string error;
    txImage *img = LoadFile(path, error);
    if (!img && path)
        SYS_DbgLog(
            ("[tl] cannot load " + Printable(path) + ": " + Printable(error) + "\n").c_str());
    return img;
}

void txFree(txImage **image) {
    if (!image) return;
    if (*image) tl.live.erase(*image); // an unknown address is ignored, not freed twice
    *image = nullptr;
}

const SYS_BuiltinProc kTlTable[] = {
    {"txInit", reinterpret_cast<SYS_Proc>(&txInit)},
    {"txOptions", reinterpret_cast<SYS_Proc>(&txOptions)},
    {"txLoad", reinterpret_cast<SYS_Proc>(&txLoad)},
    {"txFree", reinterpret_cast<SYS_Proc>(&txFree)},
};

} // namespace

void TlModuleStartup() { SYS_DlRegisterBuiltin("TL", kTlTable, std::size(kTlTable)); }

txImage *TlLoadFile(const char *path, std::string &error) { return LoadFile(path, error); }

txImage *TlLoadMemory(const uint8_t *data, size_t size, std::string &error) {
    std::unique_ptr<TlImage> img = DecodeAny(std::vector<uint8_t>(data, data + size), error);
    return img ? Keep(std::move(img)) : nullptr;
}

void TlFree(txImage **image) { txFree(image); }

size_t TlLiveImages() { return tl.live.size(); }
