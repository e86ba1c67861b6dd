// image_files.h -- small image files of every format the texture loader reads, made in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testimg {

using Bytes = std::vector<uint8_t>;

struct Px {
    uint8_t r, g, b, a;
};

// The test pattern: every pixel of a small image (up to 5 x 3) differs in every channel.
Px Pattern(int x, int y);
// Colours of the four quadrants of QuadrantJpeg: top-left, top-right, bottom-left,
// bottom-right.
extern const Px kQuadrant[4];

// TGA of the pattern, 24 or 32 bits, plain or run-length packets, rows stored top-down or
// bottom-up.
Bytes Tga(int w, int h, int bits, bool rle, bool topDown);
// 24-bit BMP of the pattern, rows stored bottom-up or (negative height) top-down.
Bytes Bmp(int w, int h, bool topDown);
// PNG of the pattern with 3 or 4 channels.
Bytes Png(int w, int h, int channels);
// Baseline JPEG (quality 100, no chroma subsampling) of four solid quadrants.
Bytes QuadrantJpeg(int w, int h);
// Ink amounts of a print-workflow pixel (0 = none, 255 = full).
struct Ink {
    uint8_t c, m, y, k;
};
// Inks of the four quadrants of CmykJpeg, in the order of kQuadrant.
extern const Ink kQuadrantInk[4];
// How a CMYK JPEG is stored: YCCK with an Adobe marker and inverted values (what TurboJPEG
// writes), with or without chroma subsampling; or CMYK with an Adobe marker (inverted) or
// without one (plain ink amounts).
enum class CmykStore { YcckAdobe444, YcckAdobe420, CmykAdobe, CmykPlain };
// A JPEG of four solid quadrants of kQuadrantInk, stored as `store` says.
Bytes CmykJpeg(int w, int h, CmykStore store);
// One DXT1 colour block; rowIndex[r] is the colour index of every pixel in row r.
Bytes Dxt1Block(uint16_t c0, uint16_t c1, std::array<int, 4> rowIndex);
// A DDS file with a four-character code, size, declared mipmap count and the data after
// the header.
Bytes Dds(const char *fourcc, uint32_t w, uint32_t h, uint32_t mipCount, const Bytes &data);
// bytes without its last n.
Bytes Cut(const Bytes &bytes, size_t n);

// A fresh directory under /tmp.
std::string MakeTempDir();
// Writes bytes to path and returns path.
std::string WriteFile(const std::string &path, const Bytes &bytes);

} // namespace testimg
