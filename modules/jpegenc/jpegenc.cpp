// jpegenc.cpp -- the JPEG encoder over libturbojpeg.
#include "modules/jpegenc/jpegenc.h"

#include <turbojpeg.h>

#include <memory>

// Compresses the pixels in one libturbojpeg call into a buffer the library allocates, then copies
// that into out. The compressor handle is released on every return by its unique_ptr, and out is
// changed only on success.
bool JpegEncode(const uint8_t *pixels, int w, int h, int channels, const JpegEncodeParams &params,
                std::vector<uint8_t> &out, std::string &error) {
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), &tjDestroy);
    if (!tj) {
        error = "cannot start the JPEG encoder";
        return false;
    }
    // A null pointer with size 0 tells the library to allocate the output itself, so the buffer
    // must go back through tjFree, which also accepts null after a failure.
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj.get(), pixels, w, w * channels, h, channels == 4 ? TJPF_RGBA : TJPF_RGB,
                         &jpeg, &size, params.subsample ? TJSAMP_420 : TJSAMP_444, params.quality,
                         params.accurateDct ? TJFLAG_ACCURATEDCT : 0);
    if (rc == 0)
        out.assign(jpeg, jpeg + size);
    else
        error = tjGetErrorStr2(tj.get());
    tjFree(jpeg);
    return rc == 0;
}
