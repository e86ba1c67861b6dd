// ogg_fixture.cpp -- Ogg Vorbis test signals, the log collector and temporary files.
#include "tests/audio/ogg_fixture.h"

#include "modules/base/base.h"
#include "modules/vorbisenc/vorbisenc.h"

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

// Samples a signal function frame by frame into one interleaved float buffer and encodes it in
// memory as Ogg Vorbis; the sine and click builders only supply a frame count and a signal, and an
// encoder failure reaches them as a std::runtime_error.
std::vector<uint8_t> EncodeOgg(int rate, int channels, long frames,
                               const std::function<float(long, int)> &signal) {
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * size_t(channels) + size_t(c)] = signal(i, c);
    VorbisEncodeParams params;
    params.rate = rate;
    params.channels = channels;
    params.quality = 0.6f;
    params.serial = 1234;
    std::vector<uint8_t> out;
    std::string error;
    if (!VorbisEncode(samples, params, out, error)) throw std::runtime_error(error);
    return out;
}

std::vector<uint8_t> SineOgg(int rate, int channels, int ms, double hz) {
    // Widened before multiplying, since rate * ms can pass the int range; a fraction of a frame is
    // dropped.
    long frames = static_cast<long>(rate) * ms / 1000;
    return EncodeOgg(rate, channels, frames, [&](long i, int) {
        return static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
    });
}

std::vector<uint8_t> ClickTrackOgg(double bpm, double firstMs, int seconds) {
    const int rate = 44100;
    const double beat = 60000 / bpm;
    return EncodeOgg(rate, 1, static_cast<long>(seconds) * rate, [&](long i, int) {
        // Both times are in milliseconds: at 120 bpm with firstMs 100, frame 26460 is 600 ms, so t
        // is 500 and in is 0, a new click.
        const double t = double(i) * 1000 / rate - firstMs, in = std::fmod(t, beat);
        // Before the first beat fmod turns negative and the decay would grow instead, hence the t
        // < 0 test.
        return t < 0 || in > 20 ? 0.0f
                                : float(0.6 * std::exp(-in / 4) * std::sin(2 * M_PI * 1.5 * in));
    });
}
