// font.h -- the built-in bitmap font as a GL texture, and text drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "include/glyphs.h"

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
