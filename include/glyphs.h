// glyphs.h -- the built-in 4 x 6 bitmap font's glyph table, for every text the engine and
// its dialogs draw.
#pragma once

#include <array>
#include <cstdint>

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

// Shapes of the Latin-1 characters 160 to 255, drawn as kFontGlyphArt is, for text the
// tools draw into pictures (titles). Capitals under an accent are a row shorter.
inline constexpr const char *kFontLatin1Art[96] = {
    "",                         // 160 no-break space
    ".#.//.#./.#./.#.",         // 161 inverted !
    ".#./.##/#../.##/.#.",      // 162 cent
    ".##/.#./###/.#./###",      // 163 pound
    "#.#/.#./#.#",              // 164 currency
    "#.#/#.#/.#./###/.#.",      // 165 yen
    ".#./.#.//.#./.#.",         // 166 broken bar
    ".##/##./#.#/.##/##.",      // 167 section
    "#.#",                      // 168 diaeresis
    "###/##./###",              // 169 copyright
    ".##/#.#/.##//###",         // 170 feminine ordinal
    "/.#.#/#.#./.#.#",          // 171 left guillemet
    "/###/..#",                 // 172 not
    "//##.",                    // 173 soft hyphen
    "##./#.#/##./#.#",          // 174 registered
    "###",                      // 175 macron
    ".#./#.#/.#.",              // 176 degree
    ".#./###/.#./###",          // 177 plus-minus
    "##./.#./###",              // 178 superscript 2
    "###/.##/###",              // 179 superscript 3
    "..#/.#.",                  // 180 acute
    "/#.#/#.#/#.#/###/#..",     // 181 micro
    ".##/###/.##/..#/..#",      // 182 pilcrow
    "//.#.",                    // 183 middle dot
    "////..#/.#.",              // 184 cedilla
    ".#./##./.#.",              // 185 superscript 1
    ".#./#.#/.#.//###",         // 186 masculine ordinal
    "/#.#./.#.#/#.#.",          // 187 right guillemet
    "#.../#.#./.#../#.#./..##", // 188 one quarter
    "#.../#.##/.#../#.#./..##", // 189 one half
    "##../.##./##../.#.#/..##", // 190 three quarters
    ".#.//.#./#../.##",         // 191 inverted ?
    "#../###/#.#/###/#.#",      // 192 A grave
    "..#/###/#.#/###/#.#",      // 193 A acute
    ".#./###/#.#/###/#.#",      // 194 A circumflex
    "###/###/#.#/###/#.#",      // 195 A tilde
    "#.#/###/#.#/###/#.#",      // 196 A diaeresis
    "##./###/#.#/###/#.#",      // 197 A ring
    ".###/#.#./####/#.#./#.##", // 198 AE
    ".##/#../#../#../.##/.#.",  // 199 C cedilla
    "#../###/##./#../###",      // 200 E grave
    "..#/###/##./#../###",      // 201 E acute
    ".#./###/##./#../###",      // 202 E circumflex
    "#.#/###/##./#../###",      // 203 E diaeresis
    "#../###/.#./.#./###",      // 204 I grave
    "..#/###/.#./.#./###",      // 205 I acute
    ".#./###/.#./.#./###",      // 206 I circumflex
    "#.#/###/.#./.#./###",      // 207 I diaeresis
    "##./#.#/###/#.#/##.",      // 208 ETH
    "###/##./#.#/#.#/#.#",      // 209 N tilde
    "#../###/#.#/#.#/###",      // 210 O grave
    "..#/###/#.#/#.#/###",      // 211 O acute
    ".#./###/#.#/#.#/###",      // 212 O circumflex
    "###/###/#.#/#.#/###",      // 213 O tilde
    "#.#/###/#.#/#.#/###",      // 214 O diaeresis
    "/#.#/.#./#.#",             // 215 multiplication
    "..#/###/#.#/###/#..",      // 216 O stroke
    "#../#.#/#.#/#.#/###",      // 217 U grave
    "..#/#.#/#.#/#.#/###",      // 218 U acute
    ".#./#.#/#.#/#.#/###",      // 219 U circumflex
    "#.#/#.#/#.#/#.#/###",      // 220 U diaeresis
    "..#/#.#/#.#/.#./.#.",      // 221 Y acute
    "#../###/#.#/###/#..",      // 222 THORN
    ".#./#.#/##./#.#/##./#..",  // 223 sharp s
    "#../.##/#.#/#.#/.##",      // 224 a grave
    "..#/.##/#.#/#.#/.##",      // 225 a acute
    ".#./.##/#.#/#.#/.##",      // 226 a circumflex
    "###/.##/#.#/#.#/.##",      // 227 a tilde
    "#.#/.##/#.#/#.#/.##",      // 228 a diaeresis
    "##./.##/#.#/#.#/.##",      // 229 a ring
    "/##./.###/###./.###",      // 230 ae
    "/.##/#../#../.##/.#.",     // 231 c cedilla
    "#../.#./###/#../.##",      // 232 e grave
    "..#/.#./###/#../.##",      // 233 e acute
    ".#./.#./###/#../.##",      // 234 e circumflex
    "#.#/.#./###/#../.##",      // 235 e diaeresis
    "#../##./.#./.#./###",      // 236 i grave
    "..#/##./.#./.#./###",      // 237 i acute
    ".#./##./.#./.#./###",      // 238 i circumflex
    "#.#/##./.#./.#./###",      // 239 i diaeresis
    "##./.##/.##/#.#/.#.",      // 240 eth
    "###/##./#.#/#.#/#.#",      // 241 n tilde
    "#../.#./#.#/#.#/.#.",      // 242 o grave
    "..#/.#./#.#/#.#/.#.",      // 243 o acute
    ".#./.#./#.#/#.#/.#.",      // 244 o circumflex
    "###/.#./#.#/#.#/.#.",      // 245 o tilde
    "#.#/.#./#.#/#.#/.#.",      // 246 o diaeresis
    ".#./.../###/.../.#.",      // 247 division
    "/..#/.##/###/##./#..",     // 248 o stroke
    "#../#.#/#.#/#.#/.##",      // 249 u grave
    "..#/#.#/#.#/#.#/.##",      // 250 u acute
    ".#./#.#/#.#/#.#/.##",      // 251 u circumflex
    "#.#/#.#/#.#/#.#/.##",      // 252 u diaeresis
    "..#/#.#/#.#/.##/..#/##.",  // 253 y acute
    "#../##./#.#/##./#..",      // 254 thorn
    "#.#//#.#/.##/..#/##.",     // 255 y diaeresis
};

// Packs 96 glyph shapes into a 64-pixel-wide, 36-row bit table, as the built-in font's.
constexpr std::array<uint8_t, 288> PackGlyphs(const char *const (&art)[96]) {
    std::array<uint8_t, 288> table{};
    for (int g = 0; g < 96; ++g) {
        int x0 = (g % 16) * 4, y0 = (g / 16) * 6;
        int row = 0, col = 0;
        for (const char *p = art[g]; *p && row < 6; ++p) {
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

// The glyph table: byte k of a row covers pixels 8k to 8k + 7, least significant bit
// leftmost; glyph g sits in cell column g mod 16, cell row g div 16, each cell 4 x 6 pixels.
inline constexpr std::array<uint8_t, 288> kFontGlyphs = PackGlyphs(kFontGlyphArt);

// The Latin-1 glyphs (160 to 255), packed the same way.
inline constexpr std::array<uint8_t, 288> kFontLatin1Glyphs = PackGlyphs(kFontLatin1Art);

// Glyph index for a character code: code - 32 for 32..127, else 0 (the space).
constexpr int FontGlyphIndex(int c) { return c >= 32 && c <= 127 ? c - 32 : 0; }
// True when pixel (x, y) of glyph g (x 0..3, y 0..5 from the top) is opaque.
constexpr bool FontGlyphPixel(int g, int x, int y) {
    int tx = (g % 16) * 4 + x, ty = (g / 16) * 6 + y;
    return (kFontGlyphs[ty * 8 + tx / 8] >> (tx % 8)) & 1;
}

// True for a Unicode code point the font can draw: printable ASCII and Latin-1.
constexpr bool FontHasChar(uint32_t c) { return (c >= 32 && c <= 126) || (c >= 160 && c <= 255); }
// True when pixel (x, y) of the glyph of code point c is opaque. A code point the font
// lacks draws as a hollow box the size of the cell, so that it is seen to be missing.
constexpr bool FontCharPixel(uint32_t c, int x, int y) {
    if (!FontHasChar(c)) return x == 0 || x == 3 || y == 0 || y == 5;
    if (c < 128) return FontGlyphPixel(static_cast<int>(c) - 32, x, y);
    int g = static_cast<int>(c) - 160, tx = (g % 16) * 4 + x, ty = (g / 16) * 6 + y;
    return (kFontLatin1Glyphs[ty * 8 + tx / 8] >> (tx % 8)) & 1;
}
