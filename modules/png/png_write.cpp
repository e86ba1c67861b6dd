// png_write.cpp -- PNG output through libpng, fast compression, no time stamps.
#include "modules/png/png_write.h"

#include "modules/base/file_write.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Writes 8-bit RGB pixels, stored bottom row first, as a PNG through an AtomicFile. libpng reads
// the rows through a table of pointers in reverse order, so no pixels are copied to flip the
// picture. An early return leaves the temporary file to the AtomicFile destructor, and the target
// stays as it was.
bool WritePngRgb(const std::string &path, int width, int height, const uint8_t *bottomUp,
                 std::string &error) {
    AtomicFile f;
    std::string why;
    if (!AtomicOpen(f, path, why)) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    // Has to follow AtomicOpen, which turns sync on.
    f.sync = false; // frames by the thousand; the rename alone keeps half files out
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "cannot write " + path + ": out of memory";
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(
            bottomUp + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 3);
    // libpng reports errors by jumping back here. The row table is built before this point because
    // a jump runs no destructors for objects created after it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path + ": the PNG library failed (disk full?)";
        return false;
    }
    png_init_io(png, f.file);
    png_set_compression_level(png, 1); // frames are many and big: favour speed
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB); // one filter, not a trial of five
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may still fail to reach the disk after libpng has finished, so success is
    // known only from the commit.
    if (!AtomicCommit(f, why)) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}
