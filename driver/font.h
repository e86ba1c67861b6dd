// font.h -- the built-in 4 x 6 bitmap font: glyph table, GL texture, text drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Glyph shapes for characters 32 to 127, one string each: six rows split by '/', '#' an
// opaque pixel, anything else clear; missing pixels are clear. Column 3 and row 5 are
// mostly left empty as spacing; row 5 carries descenders.
inline constexpr const char *kFontGlyphArt[96] = {
    "",                              // space
    ".#/.#/.#//.#",                  // !
    "#.#/#.#",                       // "
    "#.#/###/#.#/###/#.#",           // #
    ".##/##./.#./.##/##.",           // $
    "#../..#/.#./#../..#",           // %
    ".#./#.#/.#./#.#/.##",           // &
    ".#/.#",                         // '
    "..#/.#./.#./.#./..#",           // (
    "#../.#./.#./.#./#..",           // )
    "/#.#/.#./#.#",                  // *
    "/.#./###/.#.",                  // +
    "///.#./#..",                    // ,
    "//###",                         // -
    "////.#",                        // .
    "..#/..#/.#./#../#..",           // /
    ".#./#.#/#.#/#.#/.#.",           // 0
    ".#./##./.#./.#./###",           // 1
    "##./..#/.#./#../###",           // 2
    "##./..#/.#./..#/##.",           // 3
    "#.#/#.#/###/..#/..#",           // 4
    "###/#../##./..#/##.",           // 5
    ".##/#../###/#.#/###",           // 6
    "###/..#/.#./.#./.#.",           // 7
    "###/#.#/###/#.#/###",           // 8
    "###/#.#/###/..#/##.",           // 9
    "/.#//.#",                       // :
    "/.#//.#/#..",                   // ;
    "..#/.#./#../.#./..#",           // <
    "/###//###",                     // =
    "#../.#./..#/.#./#..",           // >
    "##./..#/.#.//.#.",              // ?
    ".#./#.#/###/#../.##",           // @
    ".#./#.#/###/#.#/#.#",           // A
    "##./#.#/##./#.#/##.",           // B
    ".##/#../#../#../.##",           // C
    "##./#.#/#.#/#.#/##.",           // D
    "###/#../##./#../###",           // E
    "###/#../##./#../#..",           // F
    ".##/#../#.#/#.#/.##",           // G
    "#.#/#.#/###/#.#/#.#",           // H
    "###/.#./.#./.#./###",           // I
    "..#/..#/..#/#.#/.#.",           // J
    "#.#/#.#/##./#.#/#.#",           // K
    "#../#../#../#../###",           // L
    "#.#/###/###/#.#/#.#",           // M
    "##./#.#/#.#/#.#/#.#",           // N
    "###/#.#/#.#/#.#/###",           // O
    "##./#.#/##./#../#..",           // P
    ".#./#.#/#.#/##./.##",           // Q
    "##./#.#/##./#.#/#.#",           // R
    ".##/#../.#./..#/##.",           // S
    "###/.#./.#./.#./.#.",           // T
    "#.#/#.#/#.#/#.#/###",           // U
    "#.#/#.#/#.#/#.#/.#.",           // V
    "#.#/#.#/###/###/#.#",           // W
    "#.#/#.#/.#./#.#/#.#",           // X
    "#.#/#.#/.#./.#./.#.",           // Y
    "###/..#/.#./#../###",           // Z
    "##./#../#../#../##.",           // [
    "#../#../.#./..#/..#",           // backslash
    ".##/..#/..#/..#/.##",           // ]
    ".#./#.#",                       // ^
    "////###",                       // _
    "#../.#.",                       // `
    "/.##/#.#/#.#/.##",              // a
    "#../##./#.#/#.#/##.",           // b
    "/.##/#../#../.##",              // c
    "..#/.##/#.#/#.#/.##",           // d
    "/.#./###/#../.##",              // e
    "..#/.#./###/.#./.#.",           // f
    "/.##/#.#/.##/..#/##.",          // g
    "#../##./#.#/#.#/#.#",           // h
    ".#.//##./.#./###",              // i
    "..#//..#/..#/#.#/.#.",          // j
    "#../#.#/##./##./#.#",           // k
    "##./.#./.#./.#./###",           // l
    "/#.#/###/#.#/#.#",              // m
    "/##./#.#/#.#/#.#",              // n
    "/.#./#.#/#.#/.#.",              // o
    "/##./#.#/##./#../#..",          // p
    "/.##/#.#/.##/..#/..#",          // q
    "/#.#/##./#../#..",              // r
    "/.##/#../..#/##.",              // s
    ".#./###/.#./.#./..#",           // t
    "/#.#/#.#/#.#/.##",              // u
    "/#.#/#.#/#.#/.#.",              // v
    "/#.#/#.#/###/#.#",              // w
    "/#.#/.#./.#./#.#",              // x
    "/#.#/#.#/.##/..#/##.",          // y
    "/###/.##/##./###",              // z
    ".##/.#./##./.#./.##",           // {
    ".#./.#./.#./.#./.#.",           // |
    "##./.#./.##/.#./##.",           // }
    "/#../###/..#",                  // ~
    "####/####/####/####/####/####", // 127: a solid cell
};

// Packs the shapes into the 64-pixel-wide, 36-row bit table: byte k of a row covers
// pixels 8k to 8k + 7, least significant bit leftmost; glyph g sits in cell column
// g mod 16, cell row g div 16, each cell 4 x 6 pixels.
constexpr std::array<uint8_t, 288> PackFontGlyphs() {
    std::array<uint8_t, 288> table{};
    for (int g = 0; g < 96; ++g) {
        int x0 = (g % 16) * 4, y0 = (g / 16) * 6;
        int row = 0, col = 0;
        for (const char *p = kFontGlyphArt[g]; *p && row < 6; ++p) {
            if (*p == '/') {
                ++row;
                col = 0;
                continue;
            }
            if (col < 4 && *p == '#') {
                int x = x0 + col, y = y0 + row;
                table[y * 8 + x / 8] |= static_cast<uint8_t>(1u << (x % 8));
            }
            ++col;
        }
    }
    return table;
}

// The glyph table: 36 rows of 8 bytes.
inline constexpr std::array<uint8_t, 288> kFontGlyphs = PackFontGlyphs();

// Glyph index for a character code: code - 32 for 32..127, else 0 (the space).
constexpr int FontGlyphIndex(int c) { return c >= 32 && c <= 127 ? c - 32 : 0; }
// True when pixel (x, y) of glyph g (x 0..3, y 0..5 from the top) is opaque.
constexpr bool FontGlyphPixel(int g, int x, int y) {
    int tx = (g % 16) * 4 + x, ty = (g / 16) * 6 + y;
    return (kFontGlyphs[ty * 8 + tx / 8] >> (tx % 8)) & 1;
}

constexpr int kFontTextureSize = 64;
// The 64 x 64 luminance image of the font texture: 255 where a bit is set, 0 elsewhere
// (rows 36 to 63 stay 0). Rows top first.
std::array<uint8_t, 64 * 64> FontTexels();

// Creates the font texture (2D texturing enabled, nearest filtering, clamped to the edge)
// and leaves it bound. Needs a current GL context. Returns its GL name.
uint32_t BuildFontTexture();
// The font texture's GL name (0 before BuildFontTexture).
uint32_t FontTexture();
// Draws one glyph as a textured quad; codes outside 32..127 draw as a space. Unless
// absolute, (x, y) is a text column and row (column 0, row 0 is the top-left corner of a
// 200 x 100 grid); else the top-left corner in device coordinates. Expects the font
// texture bound, 2D texturing on and identity matrices; sets no GL state.
void DrawChar(int c, bool absolute, float x, float y);
// Draws up to 255 characters of s from left to right, one cell apart, from (x, y) as in
// DrawChar.
void DrawText(std::string_view s, bool absolute, float x, float y);
