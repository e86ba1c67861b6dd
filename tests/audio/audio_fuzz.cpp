// audio_fuzz.cpp -- libFuzzer target: any bytes opened as a memory stream and decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <cstdlib>
#include <vector>

#include "modules/audio/audio.h"
#include "modules/base/base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SYS_SetLogTarget("");
        std::string err;
        return SndInit(0, 44100, err);
    }();
    if (!started || size == 0) return 0;
    std::string err;
    uint32_t h = SndStreamCreateFile(true, data, 0, size, 0, err);
    if (!h) return 0;
    std::vector<int16_t> buf(4096 * 2);
    uint64_t len = SndChannelGetLength(h);
    // Decode a bounded amount, seek into the middle and past the end, decode again.
    for (int i = 0; i < 64 && SndChannelGetData(h, buf.data(), 4096) == 4096; ++i) {
    }
    SndChannelSetPosition(h, len / 2 + (size & 7));
    SndChannelGetData(h, buf.data(), 4096);
    SndChannelSetPosition(h, len + 4096);
    SndChannelGetData(h, buf.data(), 4096);
    SndStreamFree(h);
    return 0;
}
