// image_files.cpp -- writers of the small test images.
#include "tests/tl/image_files.h"

#include <stb/stb_image_write.h>
#include <turbojpeg.h>

#include <cstdio>
#include <jpeglib.h>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "modules/jpegenc/jpegenc.h"

namespace testimg {

// Builds small image files in memory so that a test knows which colour each pixel must decode to.
// Lossless writers share one position-based pattern, which stays within a byte up to 5 x 3: blue
// falls to 250 - 120 - 40 = 90 and alpha rises to 40 + 100 + 100 = 240. JPEG writers use four flat
// quadrants instead, because loss would blur a pattern. DXT blocks are made first and the caller
// wraps them in a DDS header. The resulting bytes can be cut short or written to a temporary
// directory.
Px Pattern(int x, int y) {
    return {static_cast<uint8_t>(20 + 40 * x), static_cast<uint8_t>(30 + 70 * y),
            static_cast<uint8_t>(250 - 30 * x - 20 * y),
            static_cast<uint8_t>(40 + 25 * x + 50 * y)};
}

const Px kQuadrant[4] = {
    {220, 30, 30, 255}, {30, 200, 40, 255}, {40, 50, 210, 255}, {230, 220, 60, 255}};

namespace {

// Low byte first, as TGA, BMP and DDS headers need on any host; bits above the low 16 are dropped.
void Put16(Bytes &b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes &b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

} // namespace

Bytes Tga(int w, int h, int bits, bool rle, bool topDown) {
    Bytes b = {0, 0, static_cast<uint8_t>(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, w);
    Put16(b, h);
    b.push_back(static_cast<uint8_t>(bits));
    // Bit 0x20 marks the first stored row as the top one; the low bits give the number of alpha
    // bits per pixel.
    b.push_back(static_cast<uint8_t>((topDown ? 0x20 : 0) | (bits == 32 ? 8 : 0)));
    std::vector<Bytes> pixels; // in storage order
    for (int row = 0; row < h; ++row) {
        // The pattern is always addressed from the top, so a bottom-up file of height 3 stores y =
        // 2, 1, 0.
        int y = topDown ? row : h - 1 - row;
        for (int x = 0; x < w; ++x) {
            Px p = Pattern(x, y);
            Bytes px = {p.b, p.g, p.r};
            if (bits == 32) px.push_back(p.a);
            pixels.push_back(px);
        }
    }
    if (!rle) {
        for (const Bytes &px : pixels)
            b.insert(b.end(), px.begin(), px.end());
        return b;
    }
    // Raw packets of at most 3 pixels, so packets also break inside rows.
    for (size_t i = 0; i < pixels.size(); i += 3) {
        size_t n = std::min<size_t>(3, pixels.size() - i);
        // A clear top bit marks a raw packet and the rest is the count minus one, so 3 pixels give
        // 2. At width 5 the second packet holds pixels 3, 4 and 5 and so crosses into the next
        // row.
        b.push_back(static_cast<uint8_t>(n - 1));
        for (size_t k = 0; k < n; ++k)
            b.insert(b.end(), pixels[i + k].begin(), pixels[i + k].end());
    }
    return b;
}

Bytes Bmp(int w, int h, bool topDown) {
    // BMP rows are padded to 4 bytes: width 5 needs 15 bytes, and (15 + 3) & ~3 gives 16.
    uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    // Pixels start at 54, after the 14-byte file header and the 40-byte info header.
    Put32(b, 54 + row * h);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(w));
    // A top-down height is stored as two's complement, so -3 becomes 0xFFFFFFFD.
    Put32(b, static_cast<uint32_t>(topDown ? -h : h));
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, row * h);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    for (int r = 0; r < h; ++r) {
        int y = topDown ? r : h - 1 - r;
        for (int x = 0; x < w; ++x) {
            Px p = Pattern(x, y);
            b.insert(b.end(), {p.b, p.g, p.r});
        }
        for (uint32_t k = static_cast<uint32_t>(w) * 3; k < row; ++k)
            b.push_back(0);
    }
    return b;
}

Bytes Png(int w, int h, int channels) {
    Bytes raw;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Px p = Pattern(x, y);
            raw.insert(raw.end(), {p.r, p.g, p.b});
            if (channels == 4) raw.push_back(p.a);
        }
    Bytes out;
    stbi_write_png_to_func(
        [](void *ctx, void *data, int size) {
            auto *o = static_cast<Bytes *>(ctx);
            o->insert(o->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
        },
        &out, w, h, channels, raw.data(), w * channels);
    // The writer skips the callback when encoding fails, so an empty buffer means failure.
    if (out.empty()) throw std::runtime_error("PNG writer failed");
    return out;
}

Bytes QuadrantJpeg(int w, int h) {
    Bytes raw;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Adding 2 for the lower half and 1 for the right half gives the table index: in a 16
            // x 16 image, (12, 4) gives 1, top-right.
            Px p = kQuadrant[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            raw.insert(raw.end(), {p.r, p.g, p.b});
        }
    JpegEncodeParams params;
    params.quality = 100;
    // Full-resolution chroma keeps each 8 x 8 block inside one quadrant of a 16 x 16 image, so
    // colours don't bleed across the edges.
    params.subsample = false;
    Bytes out;
    std::string error;
    if (!JpegEncode(raw.data(), w, h, 3, params, out, error))
        throw std::runtime_error("JPEG writer failed: " + error);
    return out;
}

const Ink kQuadrantInk[4] = {{255, 0, 0, 0}, {0, 255, 255, 0}, {0, 0, 0, 128}, {51, 102, 153, 64}};

Bytes CmykJpeg(int w, int h, CmykStore store) {
    // The Adobe convention stores 255 minus the ink, so full ink becomes 0; the plain form keeps
    // the ink amount.
    bool inverted = store != CmykStore::CmykPlain;
    Bytes raw;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Ink p = kQuadrantInk[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            for (uint8_t v : {p.c, p.m, p.y, p.k})
                raw.push_back(inverted ? static_cast<uint8_t>(255 - v) : v);
        }
    if (store == CmykStore::YcckAdobe444 || store == CmykStore::YcckAdobe420) {
        std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), &tjDestroy);
        // Starting from null lets TurboJPEG allocate the buffer, which must then go back through
        // tjFree.
        unsigned char *jpeg = nullptr;
        unsigned long size = 0;
        int sub = store == CmykStore::YcckAdobe444 ? TJSAMP_444 : TJSAMP_420;
        if (!tj || tjCompress2(tj.get(), raw.data(), w, w * 4, h, TJPF_CMYK, &jpeg, &size, sub, 100,
                               0) != 0)
            throw std::runtime_error("JPEG writer failed");
        Bytes out(jpeg, jpeg + size);
        tjFree(jpeg);
        return out;
    }
    // TurboJPEG always writes YCCK; libjpeg can write CMYK as it is, with or without the
    // Adobe marker.
    jpeg_compress_struct ci{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    ci.err = jpeg_std_error(&err);
    jpeg_create_compress(&ci);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&ci, &mem, &size);
    ci.image_width = static_cast<JDIMENSION>(w);
    ci.image_height = static_cast<JDIMENSION>(h);
    ci.input_components = 4;
    ci.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so it is set before this call; quality and colour
    // space follow because the defaults would overwrite them.
    jpeg_set_defaults(&ci);
    jpeg_set_colorspace(&ci, JCS_CMYK);
    jpeg_set_quality(&ci, 100, TRUE);
    // Must follow jpeg_set_colorspace, which turns the marker on for CMYK and would undo a false
    // set earlier.
    ci.write_Adobe_marker = store == CmykStore::CmykAdobe;
    jpeg_start_compress(&ci, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = raw.data() + static_cast<size_t>(y) * w * 4;
        jpeg_write_scanlines(&ci, &row, 1);
    }
    jpeg_finish_compress(&ci);
    jpeg_destroy_compress(&ci);
    // mem and size are final once jpeg_finish_compress has run, since the buffer may move as it
    // grows. The copy is taken before the free.
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

// Indices must be 0 to 3. Multiplying by 0x55 repeats the two bits for all four pixels of a row: 2
// becomes 0xAA. The order of c0 and c1 is kept, because c0 > c1 selects four-colour mode and
// anything else three colours plus transparent.
Bytes Dxt1Block(uint16_t c0, uint16_t c1, std::array<int, 4> rowIndex) {
    Bytes b;
    Put16(b, c0);
    Put16(b, c1);
    for (int r = 0; r < 4; ++r)
        b.push_back(static_cast<uint8_t>(rowIndex[r] * 0x55));
    return b;
}

// The header comes to 128 bytes: the 4-byte magic and 124 bytes of fields. fourcc must have at
// least four characters, and mipCount is written as given, even if data holds fewer levels.
Bytes Dds(const char *fourcc, uint32_t w, uint32_t h, uint32_t mipCount, const Bytes &data) {
    Bytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    Put32(b, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000 | (mipCount > 1 ? 0x20000 : 0));
    Put32(b, h);
    Put32(b, w);
    Put32(b, static_cast<uint32_t>(data.size()));
    Put32(b, 0);
    Put32(b, mipCount);
    for (int i = 0; i < 11; ++i)
        Put32(b, 0);
    Put32(b, 32);
    Put32(b, 0x4);
    b.insert(b.end(), fourcc, fourcc + 4);
    for (int i = 0; i < 5; ++i)
        Put32(b, 0);
    Put32(b, 0x1000 | (mipCount > 1 ? 0x400008 : 0));
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// n is clamped to the size, so cutting too much gives an empty vector.
Bytes Cut(const Bytes &bytes, size_t n) {
    return Bytes(bytes.begin(), bytes.end() - static_cast<ptrdiff_t>(std::min(n, bytes.size())));
}

std::string MakeTempDir() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array. The
    // caller removes the directory.
    char name[] = "/tmp/morrowen-tex-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    return name;
}

std::string WriteFile(const std::string &path, const Bytes &bytes) {
    // An existing file is truncated. It is closed before the caller gets control back, so it can
    // be loaded at once.
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    // An empty vector's data() may be null, which fwrite must not be given.
    if (!f ||
        (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()))
        throw std::runtime_error("cannot write " + path);
    return path;
}

} // namespace testimg
