// beat.cpp -- tempo and first beat: aubio's tracker reports beats, a least-squares grid
// through them gives the tempo and the phase, and aubio's onsets say which sounds fall on it.
#include "modules/beat/beat.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/video/audio_decode.h"

namespace {

constexpr int kRate = 44100;
// 5.8 ms steps at 44.1 kHz: the tracker's beats come out between steps, the onset's on one.
constexpr unsigned kHop = 256, kWindow = 1024;
// Tempi outside this are not taken as a beat (the show file's own range).
constexpr double kMinBpm = 20, kMaxBpm = 400;
// How near a grid line (in beats) a beat or a sound must be to be on it: the tracker's beats
// on a steady track are within a hundredth; a quarter beat off is the off-beat. The first
// fit, from the tracker's own tempo (a percent or two off), takes in more.
constexpr double kOnBeat = 0.06, kFirstFit = 0.15;
// Quieter than this (-60 dBFS) is not yet sound.
constexpr float kSound = 0.001f;

// aubio's objects for one track, fed a hop at a time.
struct Tracker {
    aubio_tempo_t *tempo = nullptr;
    aubio_onset_t *onset = nullptr;
    aubio_filter_t *low = nullptr; // the bass, below about 150 Hz
    fvec_t *in = nullptr, *out = nullptr, *onsetOut = nullptr, *bass = nullptr;
    unsigned filled = 0;
    uint64_t frames = 0;
    unsigned lastBeat = 0;
    std::vector<double> beats;    // ms
    std::vector<double> onsets;   // ms
    std::vector<float> bassLevel; // the bass's RMS of each hop
    double sound = -1;            // ms of the first sample that is not silence, -1 for none
    int rate;

    explicit Tracker(int r) : rate(r) {
        tempo = new_aubio_tempo("default", kWindow, kHop, static_cast<uint_t>(r));
        onset = new_aubio_onset("default", kWindow, kHop, static_cast<uint_t>(r));
        in = new_fvec(kHop);
        out = new_fvec(2);
        onsetOut = new_fvec(1);
        bass = new_fvec(kHop);
        // A second-order low-pass (Q 0.71) at 150 Hz.
        const double w = 2 * M_PI * 150 / r, alpha = std::sin(w) / (2 * M_SQRT1_2);
        const double a0 = 1 + alpha, c = std::cos(w);
        low = new_aubio_filter_biquad((1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0,
                                      (1 - alpha) / a0);
    }
    ~Tracker() {
        if (tempo) del_aubio_tempo(tempo);
        if (onset) del_aubio_onset(onset);
        if (in) del_fvec(in);
        if (out) del_fvec(out);
        if (onsetOut) del_fvec(onsetOut);
        if (bass) del_fvec(bass);
        if (low) del_aubio_filter(low);
    }
    Tracker(const Tracker &) = delete;
    Tracker &operator=(const Tracker &) = delete;
    bool ok() const { return tempo && onset && in && out && onsetOut && bass && low; }

    void Hop() {
        aubio_tempo_do(tempo, in, out);
        // A beat can fall on a hop's first sample (out[0] is then 0) or in a quiet hop (aubio
        // unsets out[0] there): the last beat's place moving is what tells a new beat.
        const unsigned last = aubio_tempo_get_last(tempo);
        if (last != lastBeat && aubio_tempo_get_last_ms(tempo) >= 0) {
            lastBeat = last;
            beats.push_back(aubio_tempo_get_last_ms(tempo));
        }
        aubio_onset_do(onset, in, onsetOut);
        if (onsetOut->data[0] != 0)
            onsets.push_back(std::max(0.0f, aubio_onset_get_last_ms(onset)));
        fvec_copy(in, bass);
        aubio_filter_do(low, bass);
        double sum = 0;
        for (unsigned i = 0; i < kHop; ++i)
            sum += double(bass->data[i]) * bass->data[i];
        bassLevel.push_back(static_cast<float>(std::sqrt(sum / kHop)));
    }
    void Feed(const float *mono, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (sound < 0 && std::abs(mono[i]) >= kSound)
                sound = static_cast<double>(frames + i) * 1000 / rate;
            in->data[filled++] = mono[i];
            if (filled == kHop) {
                Hop();
                filled = 0;
            }
        }
        frames += n;
    }
};

struct Grid {
    double at = 0, period = 0; // beat k is at at + k * period (ms)
    int used = 0;
};

// How far t is from grid g's nearest line, in periods (0 to 0.5).
double OffGrid(const Grid &g, double t) {
    const double k = (t - g.at) / g.period;
    return std::abs(k - std::round(k));
}

// One least-squares line through the beats in [from, to] that lie within tolerance (in
// periods) of grid g's lines, each beat numbered by its nearest line.
bool Refit(const std::vector<double> &beats, double from, double to, double tolerance, Grid &g) {
    double n = 0, sk = 0, st = 0, skk = 0, skt = 0;
    for (double t : beats) {
        if (t < from || t > to || OffGrid(g, t) > tolerance) continue;
        const double k = std::round((t - g.at) / g.period);
        n += 1, sk += k, st += t, skk += k * k, skt += k * t;
    }
    const double d = n * skk - sk * sk;
    if (n < 2 || d <= 0) return false;
    const double period = (n * skt - sk * st) / d;
    if (!(period > 0)) return false;
    g.period = period;
    g.at = (st - period * sk) / n;
    g.used = static_cast<int>(n);
    return true;
}

// The grid through the tracker's beats from the one at anchor: fitted over eight beats
// either side, then over twice as far, and so on, so that each beat is numbered by a grid
// already close enough not to slip a beat however long the track.
bool FitFrom(const std::vector<double> &beats, double anchor, double period, Grid &g) {
    g = Grid{anchor, period, 0};
    const double span = beats.back() - beats.front();
    double tolerance = kFirstFit;
    for (double reach = 8 * period;; reach *= 2) {
        for (int i = 0; i < 2; ++i, tolerance = kOnBeat)
            if (!Refit(beats, anchor - reach, anchor + reach, tolerance, g)) return false;
        if (reach >= span) return true;
    }
}

// The tracker takes a few seconds to lock on and, in music with strong off-beats, locks on
// them for a while now and then: each stretch is a grid of its own, and the one that most of
// the track's beats lie on is the music's. Grids are tried from beats spread over the track.
bool FitGrid(const std::vector<double> &beats, double period, Grid &best) {
    constexpr size_t kAnchors = 32;
    const size_t stride = std::max<size_t>(1, beats.size() / kAnchors);
    for (size_t j = 0; j < beats.size(); j += stride) {
        Grid g;
        if (FitFrom(beats, beats[j], period, g) && g.used > best.used) best = g;
    }
    return best.used > 0;
}

// How much the bass rises at grid g's lines moved by shift ms: the sum, over the lines, of
// the largest rise of its level from one hop to the next around each.
double BassOnLines(const Grid &g, double shift, const std::vector<float> &level, double hopMs) {
    double sum = 0;
    const double end = static_cast<double>(level.size()) * hopMs;
    for (double k = std::ceil(-(g.at + shift) / g.period);; k += 1) {
        const double t = g.at + shift + k * g.period;
        if (t >= end) break;
        const long h = static_cast<long>(t / hopMs);
        double rise = 0;
        for (long i = std::max(1L, h - 1); i <= h + 2 && i < static_cast<long>(level.size()); ++i)
            rise = std::max(rise, double(level[static_cast<size_t>(i)]) -
                                      level[static_cast<size_t>(i) - 1]);
        sum += rise;
    }
    return sum;
}

// The first beat: the grid line through the first sound that falls on the beat (the very
// first sound, or an onset; an intro's pad before the drums does not), else the first line
// after the music's first sound.
uint32_t FirstBeat(const Grid &g, double sound, const std::vector<double> &onsets) {
    double first = -1;
    std::vector<double> starts{sound};
    starts.insert(starts.end(), onsets.begin(), onsets.end());
    for (double t : starts)
        if (OffGrid(g, t) <= kOnBeat) {
            first = g.at + std::round((t - g.at) / g.period) * g.period;
            break;
        }
    if (first < 0) {
        const double from = sound - g.period / 4;
        first = g.at + std::ceil((from - g.at) / g.period) * g.period;
    }
    if (first < -0.5) first += std::ceil(-first / g.period) * g.period;
    return static_cast<uint32_t>(std::lround(std::max(0.0, first)));
}

bool Finish(Tracker &tr, BeatFound &found, std::string &error) {
    found = BeatFound{};
    found.seconds = static_cast<double>(tr.frames) / tr.rate;
    found.beats = static_cast<int>(tr.beats.size());
    const std::string in = " in " + std::to_string(static_cast<int>(found.seconds)) + " s of music";
    if (tr.sound < 0) {
        error = "no sound" + in;
        return false;
    }
    const double bpm = aubio_tempo_get_bpm(tr.tempo);
    Grid g;
    const bool fitted = tr.beats.size() >= 8 && bpm >= kMinBpm && bpm <= kMaxBpm &&
                        FitGrid(tr.beats, 60000.0 / bpm, g) && g.used >= 8 &&
                        60000.0 / g.period >= kMinBpm && 60000.0 / g.period <= kMaxBpm;
    if (!fitted) {
        error = "no steady beat" + in + " (" + std::to_string(tr.beats.size()) +
                " beats that fit no one tempo)";
        return false;
    }
    // Where the off-beat is the sharper sound (a hat between the kicks) the tracker may follow
    // it: the beat is where the bass comes in.
    const double hopMs = 1000.0 * kHop / tr.rate;
    if (BassOnLines(g, g.period / 2, tr.bassLevel, hopMs) >
        1.5 * BassOnLines(g, 0, tr.bassLevel, hopMs))
        g.at += g.period / 2;
    // A steady tone or a hum makes the tracker tick too: a beat is heard as sounds that start
    // on the grid's lines.
    int heard = 0;
    double line = -1e300;
    for (double t : tr.onsets)
        if (OffGrid(g, t) <= kOnBeat) {
            const double at = std::round((t - g.at) / g.period);
            heard += at != line;
            line = at;
        }
    if (heard < 8) {
        error = "no steady beat" + in + " (" + std::to_string(heard) +
                " sounds start on the beat the tracker found)";
        return false;
    }
    found.bpm = std::round(6000000.0 / g.period) / 100;
    found.onGrid = g.used;
    found.firstMs = FirstBeat(g, tr.sound, tr.onsets);
    return true;
}

} // namespace

bool BeatDetect(const float *mono, size_t frames, int rate, BeatFound &found, std::string &error) {
    if (rate < 8000 || rate > 192000) {
        error = "a rate of " + std::to_string(rate) + " Hz is not music's";
        return false;
    }
    Tracker tr(rate);
    if (!tr.ok()) {
        error = "the beat tracker cannot start at " + std::to_string(rate) + " Hz";
        return false;
    }
    tr.Feed(mono, frames);
    return Finish(tr, found, error);
}

bool BeatDetectFile(const std::string &path, uint32_t maxMs, BeatFound &found, std::string &error) {
    Tracker tr(kRate);
    if (!tr.ok()) {
        error = "the beat tracker cannot start";
        return false;
    }
    std::vector<float> mono;
    uint64_t frames = 0;
    const bool read = AudDecodeStream(
        path, kRate, static_cast<uint64_t>(maxMs) * kRate / 1000,
        [&](const float *stereo, size_t n, std::string &) {
            mono.resize(n);
            for (size_t i = 0; i < n; ++i)
                mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
            tr.Feed(mono.data(), n);
            return true;
        },
        frames, error);
    return read && Finish(tr, found, error);
}
