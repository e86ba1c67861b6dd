// font_test.cpp -- the glyph table, the font texture layout and text placement on screen.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/font.h"
#include "engine/gl.h"
#include "tests/support/support.h"

namespace {

TEST(FontTable, GlyphsSitInTheirCellsWithTheLowBitLeftmost) {
    // 'H' is glyph 40: cell column 8, cell row 2, so its top-left texel is (32, 12), which
    // byte 4 of row 12 holds in bit 0.
    EXPECT_EQ(kFontGlyphs[12 * 8 + 4] & 0x0F, 0x05); // "#.#" then the spacing column
    EXPECT_EQ(kFontGlyphs[14 * 8 + 4] & 0x0F, 0x07); // "###"
    EXPECT_EQ(kFontGlyphs[17 * 8 + 4] & 0x0F, 0x00); // spacing row
    // 127 is glyph 95, the last cell (60..63, 30..35): a solid block in the high nibble.
    for (int y = 30; y < 36; ++y)
        EXPECT_EQ(kFontGlyphs[y * 8 + 7] & 0xF0, 0xF0) << y;

    std::array<uint8_t, 64 * 64> img = FontTexels();
    const char *h[6] = {"#.#.", "#.#.", "###.", "#.#.", "#.#.", "...."};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(img[(12 + y) * 64 + 32 + x], h[y][x] == '#' ? 255 : 0) << x << "," << y;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(img[i], 0); // the space cell is empty
    for (int i = 36 * 64; i < 64 * 64; ++i)
        ASSERT_EQ(img[i], 0) << "row " << i / 64;
}

TEST(FontTable, EveryPrintableCharacterHasItsOwnShape) {
    std::set<std::string> shapes;
    for (int c = 33; c < 127; ++c) {
        std::string bits;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 4; ++x)
                bits += FontGlyphPixel(FontGlyphIndex(c), x, y) ? '#' : '.';
        EXPECT_NE(bits.find('#'), std::string::npos) << "'" << char(c) << "' is blank";
        EXPECT_TRUE(shapes.insert(bits).second) << "'" << char(c) << "' repeats a shape";
    }
    EXPECT_EQ(FontGlyphIndex(31), 0);
    EXPECT_EQ(FontGlyphIndex(128), 0);
    EXPECT_EQ(FontGlyphIndex('A'), 33);
}

// At 800 x 600 a text cell (0.01 x 0.02 of the device square) is exactly 4 x 6 pixels, so
// every texel lands on one pixel.
class FontDraw : public ::testing::Test {
  protected:
    static constexpr int W = 800, H = 600;
    void SetUp() override {
        ASSERT_TRUE(OpenTestContext(W, H));
        qglViewport(0, 0, W, H);
        qglMatrixMode(GL_PROJECTION);
        qglLoadIdentity();
        qglMatrixMode(GL_MODELVIEW);
        qglLoadIdentity();
        qglDisable(GL_DEPTH_TEST);
        qglDisable(GL_BLEND);
        qglDisable(GL_LIGHTING);
        qglClearColor(0.5f, 0.5f, 0.5f, 1);
        qglClear(GL_COLOR_BUFFER_BIT);
        if (!texture) texture = BuildFontTexture();
        qglEnable(GL_TEXTURE_2D);
        qglBindTexture(GL_TEXTURE_2D, texture);
        qglColor3f(1, 1, 1);
    }
    // The clear colour, read where nothing is drawn.
    int Grey(const std::vector<uint8_t> &f) { return At(f, W - 1, H - 1); }
    // Red channel of the pixel `down` rows below the top edge.
    int At(const std::vector<uint8_t> &f, int x, int down) {
        return f[((H - 1 - down) * W + x) * 4];
    }
    // Checks that glyph c is drawn with its top-left corner at pixel (left, top).
    void ExpectGlyph(const std::vector<uint8_t> &f, int c, int left, int top) {
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(At(f, left + x, top + y),
                          FontGlyphPixel(FontGlyphIndex(c), x, y) ? 255 : 0)
                    << "'" << char(c) << "' texel " << x << "," << y;
    }
    static inline uint32_t texture = 0;
};

TEST_F(FontDraw, BuildsOneNamedTextureAndLeavesItBound) {
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(FontTexture(), texture);
    GLint bound = 0;
    qglGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), texture);
}

TEST_F(FontDraw, TextModeCountsColumnsAndRowsFromTheTopLeft) {
    DrawText("Hi!", false, 10, 5);
    DrawText("", false, 0, 50); // draws nothing
    DrawChar('g', false, 0, 0);
    std::vector<uint8_t> f = ReadFrame(W, H);
    ExpectGlyph(f, 'H', 40, 30);
    ExpectGlyph(f, 'i', 44, 30);
    ExpectGlyph(f, '!', 48, 30);
    ExpectGlyph(f, 'g', 0, 0); // column 0, row 0 starts at (-1, 1)
    // Nothing outside the cells.
    EXPECT_EQ(At(f, 39, 30), Grey(f));
    EXPECT_EQ(At(f, 52, 30), Grey(f));
    EXPECT_EQ(At(f, 40, 36), Grey(f));
    EXPECT_EQ(At(f, 40, 29), Grey(f));
    EXPECT_EQ(At(f, 2, 300), Grey(f));
}

TEST_F(FontDraw, AbsoluteModeUsesDeviceCoordinates) {
    DrawText("AB", true, -0.5f, 0.5f);
    std::vector<uint8_t> f = ReadFrame(W, H);
    ExpectGlyph(f, 'A', 200, 150);
    ExpectGlyph(f, 'B', 204, 150);
    EXPECT_EQ(At(f, 208, 150), Grey(f));
}

TEST_F(FontDraw, CodesOutsideThePrintableRangeDrawAsSpaces) {
    DrawChar(7, false, 20, 20);
    DrawChar(200, false, 21, 20);
    DrawText(std::string("\x01\xff", 2), false, 22, 20);
    std::vector<uint8_t> f = ReadFrame(W, H);
    for (int x = 80; x < 96; ++x)
        for (int y = 120; y < 126; ++y)
            ASSERT_EQ(At(f, x, y), 0) << x << "," << y;
    EXPECT_EQ(At(f, 96, 120), Grey(f));
}

TEST_F(FontDraw, LongTextStopsAt255Characters) {
    // Column 0 of row 40 onwards: 300 solid cells would run past the 255th.
    DrawText(std::string(300, '\x7f'), false, -200, 40);
    std::vector<uint8_t> f = ReadFrame(W, H);
    // Cells -200..54 are drawn (the visible ones are columns 0..54); 55 onwards are not.
    EXPECT_EQ(At(f, 54 * 4, 240), 255);
    EXPECT_EQ(At(f, 55 * 4, 240), Grey(f));
}

} // namespace
