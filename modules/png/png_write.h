// png_write.h -- writing RGB frames as PNG files.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height RGB pixels (rows bottom first, as GL reads them back) to path as
// an 8-bit RGB PNG, top row first. The same pixels always give the same bytes.
// Returns false with the reason in error.
bool WritePngRgb(const std::string &path, int width, int height, const uint8_t *bottomUp,
                 std::string &error);
