// font.cpp -- the font texture and the glyph quads.
#include "driver/font.h"

#include "engine/gl.h"
#include "include/text255.h"

namespace {

// Cell size on screen (device coordinates) and in the texture.
constexpr float kCellW = 0.01f;
constexpr float kCellH = 0.02f;
// One glyph is 4 x 6 texels of the 64 x 64 image, 4 / 64 across and 6 / 64 down, so 16 glyphs fill
// a row and six rows take the 36 lines that FontTexels fills.
constexpr float kCellU = 0.0625f;
constexpr float kCellV = 0.09375f;

uint32_t fontTexture = 0;

} // namespace

// Eight glyph bytes make one row, and the lowest bit of a byte is its leftmost pixel: x 10, y 1
// reads bit 2 of byte 9.
std::array<uint8_t, 64 * 64> FontTexels() {
    std::array<uint8_t, 64 * 64> img{};
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x)
            if ((kFontGlyphs[y * 8 + x / 8] >> (x % 8)) & 1) img[y * 64 + x] = 255;
    return img;
}

uint32_t BuildFontTexture() {
    std::array<uint8_t, 64 * 64> img = FontTexels();
    qglEnable(GL_TEXTURE_2D);
    GLuint name = MakeTexture2D(kFontTextureSize, kFontTextureSize, 1, GL_LUMINANCE, GL_NEAREST,
                                true, img.data());
    fontTexture = name;
    return name;
}

uint32_t FontTexture() { return fontTexture; }

void DrawChar(int c, bool absolute, float x, float y) {
    int g = FontGlyphIndex(c);
    if (!absolute) {
        // Column 100, row 50 becomes (0, 0), the middle of the screen; rows count downwards while
        // device y grows upwards, hence the subtraction.
        x = x * kCellW - 1.0f;
        y = 1.0f - y * kCellH;
    }
    float u = kCellU * static_cast<float>(g % 16);
    float v = kCellV * static_cast<float>(g / 16);
    qglBegin(GL_QUADS);
    qglTexCoord2f(u, v);
    qglVertex2f(x, y);
    qglTexCoord2f(u + kCellU, v);
    qglVertex2f(x + kCellW, y);
    qglTexCoord2f(u + kCellU, v + kCellV);
    qglVertex2f(x + kCellW, y - kCellH);
    qglTexCoord2f(u, v + kCellV);
    qglVertex2f(x, y - kCellH);
    qglEnd();
}

void DrawText(std::string_view s, bool absolute, float x, float y) {
    s = Cut255(s);
    for (size_t k = 0; k < s.size(); ++k) {
        // Through unsigned char, so that bytes above 127 do not turn into negative codes.
        unsigned char c = static_cast<unsigned char>(s[k]);
        if (absolute)
            DrawChar(c, true, x + static_cast<float>(k) * kCellW, y);
        else
            DrawChar(c, false, x + static_cast<float>(k), y);
    }
}
