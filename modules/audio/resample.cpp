// resample.cpp -- exact-ratio windowed-sinc conversion to stereo at the output rate.
#include "modules/audio/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr int kZeroCrossings = 16; // on each side of the kernel's centre
constexpr int kTableSteps = 256;   // kernel table entries per zero crossing
constexpr double kRolloff = 0.95;  // pass band as a share of the lower Nyquist frequency
constexpr double kKaiserBeta = 8.0;
constexpr int64_t kTrimFrames = 8192;        // consumed source frames kept before they are dropped
constexpr uint64_t kMaxPhaseTable = 1 << 18; // weights kept for every phase, at most

// Zeroth-order modified Bessel function of the first kind (for the Kaiser window).
double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// Share of each Vorbis channel in the left and right output. Beyond stereo the side
// channels go to their side, centres to both at -3 dB and the LFE is left out; each side
// is then scaled so that full-scale input cannot clip.
void DownmixTable(int channels, float mix[8][2]) {
    static constexpr float L[2] = {1, 0}, R[2] = {0, 1}, C[2] = {0.70710678f, 0.70710678f},
                           X[2] = {0, 0};
    static const float *const order[9][8] = {
        {},
        {C},
        {L, R},
        {L, C, R},
        {L, R, L, R},
        {L, C, R, L, R},
        {L, C, R, L, R, X},
        {L, C, R, L, R, C, X},
        {L, C, R, L, R, L, R, X},
    };
    if (channels == 1) { // mono is both sides at full level
        mix[0][0] = mix[0][1] = 1;
        return;
    }
    float total[2] = {0, 0};
    for (int ch = 0; ch < channels; ++ch)
        for (int side = 0; side < 2; ++side) {
            mix[ch][side] = order[channels][ch][side];
            total[side] += mix[ch][side];
        }
    if (channels > 2)
        for (int ch = 0; ch < channels; ++ch)
            for (int side = 0; side < 2; ++side)
                mix[ch][side] /= total[side];
}

// The taps of an output frame that lies `phase` / den of a source frame after a source
// frame, scaled to sum to one. Tap j reads the source frame j - (half - 1) from that frame.
void PhaseWeights(const SndConverter &c, uint64_t phase, float *w) {
    double frac = double(phase) / double(c.den);
    float sum = 0;
    for (int j = 0; j < 2 * c.half; ++j) {
        double d = std::abs(double(c.half - 1 - j) + frac) * c.scale;
        size_t k = static_cast<size_t>(d);
        w[j] = 0;
        if (k + 1 < c.kernel.size()) {
            float f = static_cast<float>(d - double(k));
            w[j] = c.kernel[k] + (c.kernel[k + 1] - c.kernel[k]) * f;
        }
        sum += w[j];
    }
    for (int j = 0; j < 2 * c.half; ++j)
        w[j] /= sum;
}

// The source frame at or before output frame `frame`, and how far past it the frame lies,
// in 1/den of a source frame. Wide arithmetic: a damaged file may claim any length.
int64_t SourceFrameOf(const SndConverter &c, uint64_t frame, uint64_t *phase = nullptr) {
    unsigned __int128 pos = static_cast<unsigned __int128>(frame) * c.num;
    if (phase) *phase = static_cast<uint64_t>(pos % c.den);
    return static_cast<int64_t>(
        std::min<unsigned __int128>(pos / c.den, std::numeric_limits<int64_t>::max() / 2));
}

int64_t BufferedEnd(const SndConverter &c) {
    return c.bufStart + static_cast<int64_t>(c.buf.size() / 2);
}

} // namespace

bool SndConverterSetup(SndConverter &c, int inRate, int channels, int outRate) {
    if (inRate <= 0 || outRate <= 0 || channels < 1 || channels > 8) return false;
    c = SndConverter{};
    c.channels = channels;
    DownmixTable(channels, c.mix);
    uint64_t g = std::gcd(static_cast<uint64_t>(inRate), static_cast<uint64_t>(outRate));
    c.num = static_cast<uint64_t>(inRate) / g;
    c.den = static_cast<uint64_t>(outRate) / g;
    if (c.num == c.den) { // same rate: every output frame is a source frame
        c.half = 1;
        return true;
    }
    // Cut-off in cycles per source frame: below the lower of the two Nyquist frequencies.
    double cutoff = 0.5 * kRolloff * std::min(1.0, double(outRate) / inRate);
    double width = kZeroCrossings / (2 * cutoff); // half the kernel, in source frames
    c.half = static_cast<int>(std::ceil(width));
    c.scale = kTableSteps * 2 * cutoff;
    int size = kZeroCrossings * kTableSteps + 2;
    c.kernel.resize(static_cast<size_t>(size));
    double norm = BesselI0(kKaiserBeta);
    for (int k = 0; k < size; ++k) {
        double z = double(k) / kTableSteps; // distance in zero crossings
        double r = z / kZeroCrossings;
        double w = r < 1 ? BesselI0(kKaiserBeta * std::sqrt(1 - r * r)) / norm : 0;
        double s = k == 0 ? 1 : std::sin(M_PI * z) / (M_PI * z);
        c.kernel[static_cast<size_t>(k)] = static_cast<float>(s * w);
    }
    size_t taps = static_cast<size_t>(2 * c.half);
    c.weights.resize(taps);
    // Common rate pairs have few phases (147 from 48 kHz to 44.1 kHz): keep them all.
    if (c.den * taps <= kMaxPhaseTable) {
        c.phaseWeights.resize(c.den * taps);
        for (uint64_t p = 0; p < c.den; ++p)
            PhaseWeights(c, p, &c.phaseWeights[p * taps]);
    }
    return true;
}

int64_t SndConverterSeek(SndConverter &c, uint64_t frame) {
    c.outFrame = frame;
    c.srcEnd = -1;
    c.buf.clear();
    int64_t centre = SourceFrameOf(c, frame);
    c.bufStart = centre - c.half + 1;
    if (c.bufStart >= 0) return c.bufStart;
    c.buf.assign(static_cast<size_t>(-c.bufStart) * 2, 0.0f); // before the start: silence
    return 0;
}

void SndConverterPush(SndConverter &c, float *const *pcm, int frames) {
    if (frames <= 0) return;
    size_t at = c.buf.size();
    c.buf.resize(at + static_cast<size_t>(frames) * 2);
    float *dst = c.buf.data() + at;
    for (int i = 0; i < frames; ++i) {
        float l = 0, r = 0;
        for (int ch = 0; ch < c.channels; ++ch) {
            l += pcm[ch][i] * c.mix[ch][0];
            r += pcm[ch][i] * c.mix[ch][1];
        }
        dst[i * 2] = l;
        dst[i * 2 + 1] = r;
    }
}

void SndConverterEnd(SndConverter &c) { c.srcEnd = BufferedEnd(c); }

size_t SndConverterPull(SndConverter &c, int16_t *out, size_t frames) {
    auto toPcm = [](float v) {
        return static_cast<int16_t>(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
    };
    size_t done = 0;
    while (done < frames) {
        uint64_t phase = 0;
        int64_t centre = SourceFrameOf(c, c.outFrame, &phase);
        if (c.srcEnd >= 0 && centre >= c.srcEnd) break;
        int64_t first = centre - c.half + 1, last = centre + c.half;
        int64_t have = BufferedEnd(c);
        if (c.srcEnd < 0 && have <= last) break; // the decoder has to deliver more first
        const float *src = c.buf.data() + (first - c.bufStart) * 2;
        float l = 0, r = 0;
        if (c.num == c.den) {
            l = src[0];
            r = src[1];
        } else {
            const float *w = c.weights.data();
            if (!c.phaseWeights.empty())
                w = &c.phaseWeights[phase * c.weights.size()];
            else
                PhaseWeights(c, phase, c.weights.data());
            // Past the source's end the taps read silence.
            int taps = static_cast<int>(std::min(last, have - 1) - first + 1);
            for (int j = 0; j < taps; ++j) {
                l += src[j * 2] * w[j];
                r += src[j * 2 + 1] * w[j];
            }
        }
        out[done * 2] = toPcm(l);
        out[done * 2 + 1] = toPcm(r);
        ++done;
        ++c.outFrame;
    }
    // Drop what no later output frame reads.
    int64_t keepFrom = SourceFrameOf(c, c.outFrame) - c.half + 1;
    if (keepFrom - c.bufStart > kTrimFrames) {
        int64_t drop = std::min(keepFrom, BufferedEnd(c)) - c.bufStart;
        c.buf.erase(c.buf.begin(), c.buf.begin() + drop * 2);
        c.bufStart += drop;
    }
    return done;
}
