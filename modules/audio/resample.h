// resample.h -- rate and channel conversion of decoded audio to the output's stereo frames.
//
// Output frame n sounds source position n * inRate / outRate exactly: the step is kept as a
// reduced fraction and advanced in integers, so the pitch is right at any pair of rates and
// never drifts over a long stream. Each output frame is a Kaiser-windowed sinc over the
// source frames around it, band-limited to the lower of the two rates. The result depends
// only on the output frame number and the source samples, so decoding after a seek gives
// the same samples as decoding from the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SndConverter {
    int channels = 0;     // source channels
    float mix[8][2] = {}; // share of each source channel in left and right
    uint64_t num = 1;     // source frames per output frame: num / den, reduced
    uint64_t den = 1;
    int half = 1;       // source frames used on each side of a position
    double scale = 1.0; // kernel table entries per source frame of distance
    std::vector<float> kernel;
    std::vector<float> weights;      // one output frame's taps (scratch)
    std::vector<float> phaseWeights; // every phase's taps, when there are few phases
    std::vector<float> buf;          // stereo source frames from bufStart on
    int64_t bufStart = 0;            // source frame of buf[0]
    int64_t srcEnd = -1;             // frames past it are silence; -1 while the decoder runs
    uint64_t outFrame = 0;           // next output frame
};

// Prepares conversion from inRate Hz with `channels` channels (1 to 8, Vorbis channel
// order) to outRate Hz stereo. False for rates or channel counts it cannot take.
bool SndConverterSetup(SndConverter &c, int inRate, int channels, int outRate);
// Starts over at output frame `frame`; returns the source frame the decoder must deliver
// next (frames before the start of the source are silence and need not be decoded).
int64_t SndConverterSeek(SndConverter &c, uint64_t frame);
// Appends decoded frames (one array per channel, as the decoder gives them).
void SndConverterPush(SndConverter &c, float *const *pcm, int frames);
// The decoder has nothing more: what follows the frames pushed so far is silence, and no
// output frame lies at or after the source's end.
void SndConverterEnd(SndConverter &c);
// Writes up to `frames` stereo 16-bit frames that the pushed input allows. Returns how many;
// fewer means more input is needed, or, after SndConverterEnd, the end was reached.
size_t SndConverterPull(SndConverter &c, int16_t *out, size_t frames);
