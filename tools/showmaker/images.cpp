// images.cpp -- the show's textures, drawn procedurally and stored as JPEG, TGA and DDS.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "driver/font.h"
#include "include/le_bytes.h"
#include "modules/jpegenc/jpegenc.h"
#include "modules/base/file_write.h"
#include "tools/showmaker/showmaker.h"

namespace {

// Draws each picture of the show as floating-point pixels and stores it as a JPEG, TGA or DDS
// file. WriteTextures drives it all: a drawing function returns a finished Image, and a writer
// turns that into file bytes. Text goes from glyph strings through a mask and two blurs to
// coloured pixels, while most surfaces are shaped by Fbm noise. The noise takes fixed seeds and
// there is no shared mutable state, so the pictures do not depend on the order in which they are
// drawn.
struct Image {
    int w = 0, h = 0, channels = 4; // rows top first, RGB or RGBA bytes
    std::vector<float> px;          // w * h * 4 floats in 0..1 (alpha kept even for RGB)

    Image(int width, int height, int ch) : w(width), h(height), channels(ch) {
        px.assign(size_t(w) * h * 4, 0.0f);
    }
    // There is no bounds check, so x must be in 0..w-1 and y in 0..h-1. The stride is 4 floats
    // even when channels is 3; channels matters first when bytes are made.
    float *at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
    void set(int x, int y, float r, float g, float b, float a = 1.0f) {
        float *p = at(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    // Drawing code may leave values above 1, since the clamp here brings them into range before
    // rounding. With 3 channels the inner loop stops before alpha, so it is dropped from the
    // output.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(size_t(w) * h * channels);
        for (size_t i = 0; i < size_t(w) * h; ++i)
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] =
                    uint8_t(std::lround(std::clamp(px[i * 4 + c], 0.0f, 1.0f) * 255.0f));
        return out;
    }
};

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Smoothstep from 0 at a to 1 at b. a may be greater than b, which gives a falling curve:
// Smooth(0.1, -0.6, x) is 0 at x = 0.1 and 1 at x = -0.6. The two must differ, as their difference
// is the divisor.
float Smooth(float a, float b, float x) {
    float t = Clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// Tileable value noise on a period x period lattice, summed over octaves.
float Hash(int x, int y, int seed) {
    // The arithmetic is unsigned so that overflow wraps in a defined way and a lattice point gives
    // the same value on each run. The low 16 bits of the result are scaled to 0..1, both ends
    // included.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}
float ValueNoise(float x, float y, int period, int seed) {
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    auto cell = [&](int cx, int cy) {
        // The second modulo is for negative cells, because % keeps the sign in C++: with period 4,
        // cell -1 gives -1, then 3, the last column. This wrap is what makes the right edge meet
        // the left.
        return Hash(((cx % period) + period) % period, ((cy % period) + period) % period, seed);
    };
    // Easing the fractions makes the slope zero at lattice points, so the cell borders do not show
    // as creases.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = cell(x0, y0) + (cell(x0 + 1, y0) - cell(x0, y0)) * sx;
    float b = cell(x0, y0 + 1) + (cell(x0 + 1, y0 + 1) - cell(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}
// Fractal noise over u, v in 0..1, tileable, about 0..1.
float Fbm(float u, float v, int base, int octaves, int seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    // Frequency and wrap period double together, so each octave still repeats when u or v grows by
    // 1. Dividing by the summed weights keeps the result in 0..1; with 3 octaves they are 0.5 +
    // 0.25 + 0.125 = 0.875. At least one octave is needed, or that divisor is zero.
    int period = base;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * ValueNoise(u * period, v * period, period, seed + o);
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    return sum / norm;
}

// A text mask from the engine's 4 x 6 bitmap glyphs, each glyph pixel scale x scale.
std::vector<float> TextMask(std::string_view text, int scale, int &w, int &h) {
    w = int(text.size()) * 4 * scale;
    h = 6 * scale;
    std::vector<float> m(size_t(w) * h, 0.0f);
    for (size_t c = 0; c < text.size(); ++c) {
        unsigned ch = static_cast<unsigned char>(text[c]);
        // A character outside the glyph table is skipped but keeps its 4-column cell, which stays
        // blank, so the width computed above still holds.
        if (ch < 32 || ch > 127) continue;
        const char *art = kFontGlyphArt[ch - 32];
        int row = 0, col = 0;
        for (const char *p = art; *p; ++p) {
            // Glyph art is a string of rows separated by '/'. '#' sets a pixel, and other
            // characters just advance the column, so a row may end early without shifting the next
            // one.
            if (*p == '/') {
                ++row, col = 0;
                continue;
            }
            if (*p == '#')
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x)
                        m[size_t(row * scale + y) * w + (c * 4 + col) * scale + x] = 1.0f;
            ++col;
        }
    }
    return m;
}

// Capitals for titles, 5 x 7 on a 6 x 8 cell: the engine font's 3-wide M and W read badly
// when blown up.
const char *TitleGlyph(char c) {
    switch (c) {
    case 'A':
        return ".###.#...##...#######...##...##...#";
    case 'D':
        return "####.#...##...##...##...##...#####.";
    case 'E':
        return "######....#....####.#....#....#####";
    case 'H':
        return "#...##...##...#######...##...##...#";
    case 'K':
        return "#...##..#.#.#..##...#.#..#..#.#...#";
    case 'L':
        return "#....#....#....#....#....#....#####";
    case 'M':
        return "#...###.###.#.##.#.##...##...##...#";
    case 'N':
        return "#...###..##.#.##..###...##...##...#";
    case 'O':
        return ".###.#...##...##...##...##...#.###.";
    case 'R':
        return "####.#...##...#####.#.#..#..#.#...#";
    case 'T':
        return "#####..#....#....#....#....#....#..";
    case 'V':
        return "#...##...##...##...##...#.#.#...#..";
    case 'W':
        return "#...##...##...##.#.##.#.###.###...#";
    case ' ':
        return "";
    default:
        return nullptr;
    }
}

// A text mask in the title capitals, each pixel scale x scale; false when a character has
// no title glyph.
bool TitleMask(std::string_view text, int scale, std::vector<float> &m, int &w, int &h) {
    // All characters are checked before anything is written, so on false m, w and h are untouched
    // and the caller can fall back to TextMask. An empty text passes the check and gives an empty
    // mask.
    for (char c : text)
        if (!TitleGlyph(c)) return false;
    w = int(text.size()) * 6 * scale;
    h = 8 * scale;
    m.assign(size_t(w) * h, 0.0f);
    for (size_t c = 0; c < text.size(); ++c) {
        const char *art = TitleGlyph(text[c]);
        for (int i = 0; art[i]; ++i) {
            if (art[i] != '#') continue;
            // The string index gives the position directly: i = 17 is row 3, column 2. The sixth
            // column and eighth row of the cell are never set and serve as spacing.
            int row = i / 5, col = i % 5;
            for (int y = 0; y < scale; ++y)
                for (int x = 0; x < scale; ++x)
                    m[size_t(row * scale + y) * w + (c * 6 + col) * scale + x] = 1.0f;
        }
    }
    return true;
}

// Box blur of a single-channel w x h map, radius r, passes times.
std::vector<float> Blur(std::vector<float> m, int w, int h, int r, int passes) {
    // Each pass blurs along the rows into t, then down the columns back into m, which costs far
    // less than summing a full square. Coordinates are clamped, so edge pixels are counted
    // repeatedly and the divisor 2r + 1 holds everywhere.
    std::vector<float> t(m.size());
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int k = -r; k <= r; ++k)
                    s += m[size_t(y) * w + std::clamp(x + k, 0, w - 1)];
                t[size_t(y) * w + x] = s / float(2 * r + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int k = -r; k <= r; ++k)
                    s += t[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
                m[size_t(y) * w + x] = s / float(2 * r + 1);
            }
    }
    return m;
}

// Glowing text: lines centred in a w x h RGBA image, colour from top to bottom gradient,
// alpha = crisp glyphs plus a soft halo.
Image TextImage(int w, int h, const std::vector<std::pair<std::string, int>> &lines,
                const float top[3], const float bottom[3], float halo) {
    std::vector<float> mask(size_t(w) * h, 0.0f);
    int total = 0;
    // Lines in capitals use the title glyphs (8 rows a cell), others the engine font (6).
    auto rows = [](const std::string &s) {
        std::vector<float> m;
        int w = 0, h = 0;
        // This must choose the same font as the drawing loop below, or the height total and the
        // drawn lines would disagree. Empty strings are excluded because TitleMask accepts them;
        // they count as 6 rows and act as vertical gaps.
        return TitleMask(s, 1, m, w, h) && !s.empty() ? 8 : 6;
    };
    for (auto &[s, scale] : lines)
        total += rows(s) * scale + scale * 2;
    // Each line takes its glyph height plus a gap of twice its scale. One title line at scale 10
    // in a 128-pixel image takes 80 + 20 = 100, so it starts at y = 14.
    int y0 = (h - total) / 2;
    for (auto &[s, scale] : lines) {
        int tw = 0, th = 0;
        std::vector<float> t;
        if (s.empty() || !TitleMask(s, scale, t, tw, th)) t = TextMask(s, scale, tw, th);
        // Adding one scale before halving leaves that blank column out of the centring. Eight
        // title letters at scale 10 are 480 wide, so in 512 pixels x0 is (512 - 480 + 10) / 2 =
        // 21, with 21 pixels free on either side of the visible 470.
        int x0 = (w - tw + scale) / 2; // the last glyph column is spacing
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                int X = x0 + x, Y = y0 + y;
                // Text larger than the image makes x0 or y0 negative, and this test crops it
                // instead of writing outside the mask.
                if (X >= 0 && X < w && Y >= 0 && Y < h)
                    mask[size_t(Y) * w + X] = t[size_t(y) * tw + x];
            }
        y0 += th + scale * 2;
    }
    // The small blur just softens the glyph edges. Three passes of radius 4 come close to a
    // Gaussian and spread the halo up to 12 pixels from the text.
    std::vector<float> soft = Blur(mask, w, h, 1, 1);
    std::vector<float> glow = Blur(mask, w, h, 4, 3);
    Image img(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The gradient runs over the whole image, not over each line, and needs h to be at
            // least 2.
            float g = float(y) / float(h - 1);
            float m = soft[size_t(y) * w + x], gl = glow[size_t(y) * w + x] * halo;
            float a = Clamp01(m + gl);
            float c[3];
            for (int k = 0; k < 3; ++k)
                c[k] =
                    Clamp01((top[k] + (bottom[k] - top[k]) * g) * (0.55f + 0.45f * m) + 0.3f * m);
            // Premultiplied, so additive layers show nothing where the text is not.
            img.set(x, y, c[0] * a, c[1] * a, c[2] * a, a);
        }
    return img;
}

// ---- writers ----------------------------------------------------------------------------

bool WriteJpeg(const std::string &path, const Image &img, int quality, std::string &error) {
    std::vector<uint8_t> rgb = Image(img).bytes();
    JpegEncodeParams params;
    params.quality = quality;
    params.subsample = true;
    params.accurateDct = true;
    std::vector<uint8_t> jpeg;
    std::string why;
    if (!JpegEncode(rgb.data(), img.w, img.h, img.channels, params, jpeg, why)) {
        error = "cannot encode " + path + ": " + why;
        return false;
    }
    return WriteFileNamed(path, jpeg.data(), jpeg.size(), error);
}

// Uncompressed true-colour TGA, rows stored top first (descriptor bit 5).
bool WriteTga(const std::string &path, const Image &img, std::string &error) {
    LeWriter b;
    // These 12 bytes, with the size, depth and descriptor that follow, make the 18-byte TGA
    // header. The 2 is the image type, uncompressed true colour. Width and height are 16-bit
    // fields, so neither may exceed 65535.
    b.bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.u16(uint16_t(img.w));
    b.u16(uint16_t(img.h));
    b.u8(uint8_t(img.channels * 8));
    // The low bits of the descriptor hold the number of alpha bits, so an RGBA image gets 0x28 and
    // an RGB image 0x20.
    b.u8(uint8_t(0x20 | (img.channels == 4 ? 8 : 0)));
    std::vector<uint8_t> px = img.bytes();
    for (size_t i = 0; i < px.size(); i += img.channels) {
        b.u8(px[i + 2]), b.u8(px[i + 1]), b.u8(px[i]); // BGR(A)
        if (img.channels == 4) b.u8(px[i + 3]);
    }
    return WriteFileNamed(path, b.bytes.data(), b.bytes.size(), error);
}

uint16_t To565(const float c[3]) {
    auto q = [](float v, int bits) {
        // Rounding to the nearest step, not truncating, keeps the error within half a step and
        // maps 1.0 to the full field, so white becomes 0xffff.
        return uint16_t(std::lround(Clamp01(v) * ((1 << bits) - 1)));
    };
    return uint16_t(q(c[0], 5) << 11 | q(c[1], 6) << 5 | q(c[2], 5));
}
void From565(uint16_t v, float c[3]) {
    c[0] = float(v >> 11) / 31.0f, c[1] = float((v >> 5) & 63) / 63.0f,
    c[2] = float(v & 31) / 31.0f;
}

// DXT1 in four-colour mode: per 4 x 4 block the end points are the extremes along the
// block's main axis (approximated by the bounding box diagonal), indices by nearest colour.
void EncodeDxt1Block(const Image &img, int bx, int by, LeWriter &out) {
    float lo[3] = {1, 1, 1}, hi[3] = {0, 0, 0}, block[16][3];
    for (int i = 0; i < 16; ++i) {
        // Mip levels under 4 pixels wide or high still fill a whole block. The clamps repeat the
        // last column and row, so a 1 x 1 level gives 16 equal texels.
        const float *p = &img.px[(size_t(std::min(by + i / 4, img.h - 1)) * img.w +
                                  std::min(bx + i % 4, img.w - 1)) *
                                 4];
        for (int k = 0; k < 3; ++k) {
            block[i][k] = p[k];
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    uint16_t c0 = To565(hi), c1 = To565(lo);
    if (c0 < c1) std::swap(c0, c1);
    // A decoder picks four-colour mode only when c0 > c1; otherwise index 3 means black or
    // transparent. Flat blocks make the end points equal, so they are forced one apart: 500 and
    // 500 become 500 and 499, and black becomes 1 and 0. The block's own 565 colour stays in the
    // palette either way.
    if (c0 == c1) c1 = c0 > 0 ? uint16_t(c0 - 1) : 0, c0 = c0 > 0 ? c0 : 1;
    float pal[4][3];
    // The palette is rebuilt from the rounded end points, as a decoder will see them, so the
    // nearest-colour search measures the error that will really appear.
    From565(c0, pal[0]);
    From565(c1, pal[1]);
    for (int k = 0; k < 3; ++k) {
        pal[2][k] = (2 * pal[0][k] + pal[1][k]) / 3;
        pal[3][k] = (pal[0][k] + 2 * pal[1][k]) / 3;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 0;
        float bestD = 1e9f;
        for (int j = 0; j < 4; ++j) {
            float d = 0;
            for (int k = 0; k < 3; ++k)
                d += (block[i][k] - pal[j][k]) * (block[i][k] - pal[j][k]);
            if (d < bestD) bestD = d, best = j;
        }
        // Texel 0 sits in the lowest two bits and the rest follow row by row; texel 5, at x = 1, y
        // = 1, uses bits 10 and 11.
        bits |= uint32_t(best) << (2 * i);
    }
    out.u16(c0);
    out.u16(c1);
    out.u32(bits);
}

// DDS with DXT1 blocks and a full mip chain (box-filtered), dimensions powers of two.
bool WriteDds(const std::string &path, Image img, std::string &error) {
    LeWriter b;
    // Counts the halvings of the longer side down to 1. A 256 x 64 image gets 9 levels: the short
    // side reaches 1 at 4 x 1, then 2 x 1 and 1 x 1 follow.
    int levels = 1;
    for (int m = std::max(img.w, img.h); m > 1; m >>= 1)
        ++levels;
    b.raw("DDS ", 4);
    b.u32(124);
    b.u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 |
          0x80000); // caps, height, width, format, mips, linear size
    b.u32(uint32_t(img.h));
    b.u32(uint32_t(img.w));
    // Size in bytes of the top level alone, at 8 bytes a block: 256 x 64 gives 64 * 16 * 8 = 8192.
    b.u32(uint32_t(std::max(1, img.w / 4) * std::max(1, img.h / 4) * 8));
    b.u32(0);
    b.u32(uint32_t(levels));
    for (int i = 0; i < 11; ++i)
        b.u32(0);
    b.u32(32);
    b.u32(0x4); // four-character code
    b.raw("DXT1", 4);
    for (int i = 0; i < 5; ++i)
        b.u32(0);
    b.u32(0x1000 | 0x8 | 0x400000); // texture, complex, mip map
    for (int i = 0; i < 4; ++i)
        b.u32(0);
    for (int L = 0; L < levels; ++L) {
        for (int by = 0; by < img.h; by += 4)
            for (int bx = 0; bx < img.w; bx += 4)
                EncodeDxt1Block(img, bx, by, b);
        // The last level has been written at this point, so there is nothing left to shrink.
        if (L + 1 == levels) break;
        Image half(std::max(1, img.w / 2), std::max(1, img.h / 2), img.channels);
        for (int y = 0; y < half.h; ++y)
            for (int x = 0; x < half.w; ++x)
                for (int k = 0; k < 4; ++k) {
                    float s = 0;
                    // d runs over a 2 x 2 square, its low bit choosing the column and its high bit
                    // the row. Once a side is 1 pixel the clamp reads the same row or column
                    // twice, so the average stays correct.
                    for (int d = 0; d < 4; ++d)
                        s += img.at(std::min(2 * x + d % 2, img.w - 1),
                                    std::min(2 * y + d / 2, img.h - 1))[k];
                    half.at(x, y)[k] = s / 4;
                }
        // The next level is made from this one, and the loop takes its block counts from the new
        // size. That is why img is passed by value.
        img = std::move(half);
    }
    return WriteFileNamed(path, b.bytes.data(), b.bytes.size(), error);
}

// ---- the textures -----------------------------------------------------------------------

Image Clouds() {
    Image img(256, 256, 3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Dividing by 256, not 255, keeps u and v below 1, so the first column continues the
            // last one when the texture repeats.
            float u = x / 256.0f, v = y / 256.0f;
            float n = Fbm(u, v, 4, 5, 11);
            float m = Fbm(u + 0.3f, v, 8, 3, 29);
            float c = Smooth(0.35f, 0.8f, n);
            img.set(x, y, 0.10f + 0.55f * c * m, 0.12f + 0.45f * c, 0.25f + 0.7f * c);
        }
    return img;
}

Image FloorTiles() {
    Image img(256, 256, 3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float u = x / 256.0f, v = y / 256.0f;
            int tx = x / 64, ty = y / 64;
            // Distance to the nearest tile border, reaching 1 after 4 pixels. Two pixels in it is
            // 0.5, so the tile tone is scaled by 0.35 + 0.65 * 0.5 = 0.675; on the border itself
            // only 0.35 remains.
            float ex = std::min(x % 64, 63 - x % 64) / 4.0f,
                  ey = std::min(y % 64, 63 - y % 64) / 4.0f;
            float edge = Clamp01(std::min(ex, ey));
            float n = Fbm(u, v, 8, 4, 3);
            float tone = 0.45f + 0.25f * Hash(tx, ty, 7) + 0.3f * (n - 0.5f);
            float g = tone * (0.35f + 0.65f * edge);
            img.set(x, y, g * 0.95f, g * 0.9f, g * 0.85f);
        }
    return img;
}

Image Metal() {
    Image img(128, 128, 3);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Shrinking x by 0.05 stretches the noise into long horizontal streaks. The weights
            // below add up to 1.0 at most, so the brightest metal just reaches full scale.
            float streak = Fbm(x / 128.0f * 0.05f, y / 128.0f, 4, 5, 41);
            float g = 0.45f + 0.4f * streak + 0.15f * std::sin(y / 128.0f * 6.2832f * 2);
            img.set(x, y, g * 0.85f, g * 0.9f, g);
        }
    return img;
}

// Sphere map: sky above, a bright horizon band, dark ground, two sun spots.
Image EnvMap() {
    Image img(128, 128, 3);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            float u = (x + 0.5f) / 64.0f - 1, v = (y + 0.5f) / 64.0f - 1;
            float r = std::sqrt(u * u + v * v);
            float up = -v; // top of the map looks up
            // The ground term passes its limits in falling order, so it grows as up goes down.
            float sky = Smooth(-0.1f, 0.6f, up), ground = Smooth(0.1f, -0.6f, up);
            float band = std::exp(-up * up * 30.0f);
            float sun =
                std::exp(-((u - 0.35f) * (u - 0.35f) + (v + 0.4f) * (v + 0.4f)) * 60.0f) +
                0.6f * std::exp(-((u + 0.5f) * (u + 0.5f) + (v + 0.1f) * (v + 0.1f)) * 90.0f);
            // Pixels outside the unit circle match no direction in a sphere map, so they are
            // black. Inside it the sums can exceed 1 and are cut when converted to bytes.
            float edge = r > 1 ? 0.0f : 1.0f;
            img.set(x, y, edge * (0.15f + 0.3f * sky + 0.9f * band + sun + 0.05f * ground),
                    edge * (0.2f + 0.45f * sky + 0.7f * band + sun),
                    edge * (0.3f + 0.7f * sky + 0.5f * band + 0.8f * sun));
        }
    return img;
}

// Soft round sprite for particles, white so the particle colour shows.
Image Spark() {
    Image img(64, 64, 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float dx = (x + 0.5f) / 32 - 1, dy = (y + 0.5f) / 32 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
            // The clamp also keeps the base of pow from going negative in the corners, where r > 1
            // and the result would be NaN. Colour equals alpha, so the sprite is premultiplied
            // white.
            float a = std::pow(Clamp01(1 - r), 2.2f) + 0.6f * std::exp(-r * r * 40);
            img.set(x, y, Clamp01(a), Clamp01(a), Clamp01(a), Clamp01(a));
        }
    return img;
}

// Lens glow with four rays.
Image Flare() {
    Image img(128, 128, 4);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            float dx = (x + 0.5f) / 64 - 1, dy = (y + 0.5f) / 64 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
            float glow = std::exp(-r * r * 9) + 0.5f * std::exp(-r * r * 60);
            // Each exponential is a thin line through the centre, one vertical and one horizontal,
            // and together they form the four rays. The factor on the next statement fades
            // everything over the outer third: at r = 0.9 it is 0.3, at the rim 0.
            float rays = (std::exp(-std::abs(dx) * 60) + std::exp(-std::abs(dy) * 60)) *
                         Clamp01(1 - r) * 0.8f;
            float a = Clamp01((glow + rays) * Clamp01((1 - r) * 3));
            img.set(x, y, Clamp01(a * 1.1f), Clamp01(a * 0.95f), Clamp01(a * 0.8f), a);
        }
    return img;
}

// Lattice with transparent holes (alpha test).
Image Lattice() {
    Image img(128, 128, 4);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            int gx = x % 32, gy = y % 32;
            // Bars are 5 pixels wide along two sides of each 32-pixel cell, plus a diagonal where
            // gx and gy differ by at most 2. Holes keep their metal colour and lose only alpha, so
            // filtering at an edge does not blend in black.
            bool bar = gx < 5 || gy < 5 || std::abs(gx - gy) < 3;
            float n = Fbm(x / 128.0f, y / 128.0f, 8, 3, 5);
            float g = 0.4f + 0.5f * n;
            img.set(x, y, g * 0.7f, g * 0.8f, g, bar ? 1.0f : 0.0f);
        }
    return img;
}

// Energy stripes for the ring (stored as DXT1).
Image RingStripes() {
    Image img(256, 64, 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            // u leaves out 1 so that the stripes join around the ring, helped by the whole number
            // of waves, 8. v includes 1, so the sine across the band falls to about zero at both
            // the first and last row.
            float u = x / 256.0f, v = y / 63.0f;
            float stripe = 0.5f + 0.5f * std::sin(u * 6.2832f * 8 + Fbm(u, v, 4, 3, 17) * 6);
            float across = std::sin(v * 3.14159f);
            float g = Clamp01(stripe * across * 1.2f);
            img.set(x, y, 0.3f * g + 0.6f * g * g, 0.6f * g, g);
        }
    return img;
}

// Vertical light bands that scroll along beams.
Image Beam() {
    Image img(64, 256, 3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 64; ++x) {
            float v = y / 256.0f, u = x / 64.0f;
            // The fourth power narrows the bright bands: a half-bright 0.5 drops to 0.0625. Four
            // whole waves over the height let the texture scroll without a jump.
            float band = std::pow(0.5f + 0.5f * std::sin(v * 6.2832f * 4), 4.0f);
            float n = Fbm(u, v, 4, 4, 23);
            float side = std::sin(u * 3.14159f);
            float g = Clamp01((0.2f + 0.8f * band) * (0.5f + n) * side);
            img.set(x, y, g * 0.4f, g * 0.9f, g);
        }
    return img;
}

// Tunnel panels with lit seams.
Image Panels() {
    Image img(256, 256, 3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            int px = x % 128, py = y % 64;
            // Seams are drawn on the left and top of each 128 x 64 panel; the neighbouring panel
            // supplies the other two sides when the texture repeats.
            float seam = (px < 3 || py < 3) ? 1.0f : 0.0f;
            float n = Fbm(x / 256.0f, y / 256.0f, 16, 3, 37);
            float base = 0.25f + 0.3f * n + 0.15f * Hash(x / 128, y / 64, 9);
            float lamp = (py > 28 && py < 36 && px > 50 && px < 78) ? 1.0f : 0.0f;
            img.set(x, y, Clamp01(base * 0.8f + seam * 0.1f + lamp * 1.0f),
                    Clamp01(base * 0.85f + seam * 0.4f + lamp * 0.8f),
                    Clamp01(base + seam * 0.8f + lamp * 0.5f));
        }
    return img;
}

// Horizontal scan lines, for the alternative blur pass.
Image ScanLines() {
    Image img(64, 64, 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Two bright rows, then two dim ones. The height is a multiple of 4, so the pattern
            // continues across a repeat.
            float g = (y % 4 < 2) ? 1.0f : 0.55f;
            img.set(x, y, g, g, g);
        }
    return img;
}

Image Plain(int w, int h, float r, float g, float b, float a) {
    Image img(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.set(x, y, r, g, b, a);
    return img;
}

} // namespace

bool WriteTextures(const std::string &texDir, const std::string &dataDir, std::string &error) {
    // Both folders must exist by now. The && chain below stops at the first failure, leaving its
    // message in error and the files already written in place.
    auto T = [&](const char *name) { return (std::filesystem::path(texDir) / name).string(); };
    const float ice[3] = {0.75f, 0.9f, 1.0f}, deep[3] = {0.25f, 0.45f, 1.0f};
    const float gold[3] = {1.0f, 0.9f, 0.6f}, ember[3] = {1.0f, 0.45f, 0.2f};
    const float white[3] = {1, 1, 1}, grey[3] = {0.7f, 0.75f, 0.85f};
    return WriteTga(T("title.tga"), TextImage(512, 128, {{"MORROWEN", 10}}, ice, deep, 0.9f),
                    error) &&
           WriteTga(T("kelvar.tga"),
                    TextImage(256, 128, {{"KELVAR", 6}, {"presents", 3}}, gold, ember, 0.7f),
                    error) &&
           WriteTga(T("credits.tga"),
                    TextImage(256, 512,
                              {{"MORROWEN", 5},
                               {"", 2},
                               {"a KELVAR show", 3},
                               {"", 4},
                               {"code", 3},
                               {"the engine crew", 2},
                               {"", 3},
                               {"music", 3},
                               {"made by showmaker", 2},
                               {"", 3},
                               {"pictures", 3},
                               {"noise and numbers", 2},
                               {"", 5},
                               {"thanks for watching", 3}},
                              white, grey, 0.6f),
                    error) &&
           WriteTga(T("end.tga"), TextImage(256, 64, {{"THE END", 4}}, gold, ember, 0.8f), error) &&
           WriteJpeg(T("clouds.jpg"), Clouds(), 88, error) &&
           WriteJpeg(T("floor.jpg"), FloorTiles(), 88, error) &&
           WriteJpeg(T("metal.jpg"), Metal(), 88, error) &&
           WriteJpeg(T("envmap.jpg"), EnvMap(), 90, error) &&
           WriteJpeg(T("beam.jpg"), Beam(), 88, error) &&
           WriteJpeg(T("panels.jpg"), Panels(), 88, error) &&
           WriteTga(T("spark.tga"), Spark(), error) && WriteTga(T("flare.tga"), Flare(), error) &&
           WriteTga(T("lattice.tga"), Lattice(), error) &&
           WriteTga(T("white.tga"), Plain(8, 8, 1, 1, 1, 1), error) &&
           WriteDds(T("ring.dds"), RingStripes(), error) &&
           WriteJpeg((std::filesystem::path(dataDir) / "scan.jpg").string(), ScanLines(), 92,
                     error);
}
