// jpegenc.h -- the JPEG encoder: RGB or RGBA pixels in, a JPEG file's bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct JpegEncodeParams {
    int quality = 90;         // 1..100
    bool subsample = true;    // 4:2:0 chroma; false keeps every chroma sample (4:4:4)
    bool accurateDct = false; // the slower, exact DCT
};
// Encodes w x h pixels of channels bytes each (3: RGB, 4: RGBA with alpha dropped), rows
// top first and packed. Returns false with the encoder's reason in error.
bool JpegEncode(const uint8_t *pixels, int w, int h, int channels, const JpegEncodeParams &params,
                std::vector<uint8_t> &out, std::string &error);
