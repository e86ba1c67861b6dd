// music.cpp -- the show's music: a small synthesizer playing an arranged piece, stored as
// Ogg Vorbis.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/vorbisenc/vorbisenc.h"

#include "modules/base/file_write.h"
#include "tools/showmaker/showmaker.h"

namespace {

constexpr int kRate = 44100;
constexpr double kBeat = 0.5; // 120 beats a minute
constexpr double kPi = 3.14159265358979323846;

struct Mix {
    std::vector<float> l, r, echo; // echo: a send bus fed into a stereo delay at the end
    explicit Mix(size_t n) : l(n), r(n), echo(n) {}
    size_t size() const { return l.size(); }
    void add(size_t i, float v, float pan, float send = 0) {
        if (i >= l.size()) return;
        l[i] += v * (1 - pan) * 2 * 0.5f;
        r[i] += v * pan * 2 * 0.5f;
        echo[i] += v * send;
    }
};

// A fixed noise source so every build of the data is the same.
struct Noise {
    uint32_t s = 12345;
    float next() {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1 << 23) - 1.0f;
    }
};

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }
size_t At(double seconds) { return size_t(std::max(0.0, seconds) * kRate); }

void Kick(Mix &m, double t0, float amp) {
    double phase = 0;
    for (size_t k = 0; k < At(0.45); ++k) {
        double t = double(k) / kRate;
        double f = 45 + 95 * std::exp(-t * 28);
        phase += 2 * kPi * f / kRate;
        float v = float(std::sin(phase) * std::exp(-t * 7) * amp);
        if (k < 40) v += float((40 - k) / 40.0 * 0.3 * amp); // click
        m.add(At(t0) + k, v, 0.5f);
    }
}

void Snare(Mix &m, Noise &n, double t0, float amp) {
    float prev = 0;
    for (size_t k = 0; k < At(0.3); ++k) {
        double t = double(k) / kRate;
        float x = n.next();
        float hp = x - prev;
        prev = x;
        float v = float(
            (0.6 * hp * std::exp(-t * 16) + 0.5 * std::sin(2 * kPi * 185 * t) * std::exp(-t * 30)) *
            amp);
        m.add(At(t0) + k, v, 0.55f, 0.15f);
    }
}

void Hat(Mix &m, Noise &n, double t0, float amp, bool open) {
    float prev = 0;
    double decay = open ? 10 : 55;
    for (size_t k = 0; k < At(open ? 0.4 : 0.08); ++k) {
        double t = double(k) / kRate;
        float x = n.next();
        float v = float((x - prev) * 0.5 * std::exp(-t * decay) * amp);
        prev = x;
        m.add(At(t0) + k, v, 0.62f);
    }
}

// Saw bass through a one-pole low-pass whose cut-off follows the note's envelope.
void Bass(Mix &m, double t0, double dur, int note, float amp, float bright) {
    double f = NoteHz(note), phase = 0;
    float lp = 0;
    for (size_t k = 0; k < At(dur + 0.05); ++k) {
        double t = double(k) / kRate;
        phase += f / kRate;
        phase -= std::floor(phase);
        float saw = float(2 * phase - 1);
        float env =
            float(std::min(1.0, t / 0.005) *
                  (t < dur ? std::exp(-t * 3) : std::exp(-dur * 3) * (1 - (t - dur) / 0.05)));
        float cut = float(0.02 + bright * 0.25 * std::exp(-t * 10));
        lp += cut * (saw - lp);
        m.add(At(t0) + k, lp * env * amp, 0.5f);
    }
}

// Pad: two detuned saws per note, slow attack and release, spread across the stereo field.
void Pad(Mix &m, double t0, double dur, const std::vector<int> &notes, float amp, float cutoff) {
    const double attack = 0.6, release = 0.8;
    for (size_t ni = 0; ni < notes.size(); ++ni) {
        double f = NoteHz(notes[ni]);
        double p1 = 0.1 * ni, p2 = 0.37 * ni;
        float lp1 = 0, lp2 = 0;
        float pan = 0.25f + 0.5f * float(ni) / float(std::max<size_t>(1, notes.size() - 1));
        for (size_t k = 0; k < At(dur + release); ++k) {
            double t = double(k) / kRate;
            p1 += f * 1.003 / kRate, p2 += f * 0.997 / kRate;
            p1 -= std::floor(p1), p2 -= std::floor(p2);
            float s = float(p1 + p2 - 1);
            lp1 += cutoff * (s - lp1);
            lp2 += cutoff * (lp1 - lp2);
            double env = std::min(1.0, t / attack);
            if (t > dur) env *= std::max(0.0, 1 - (t - dur) / release);
            m.add(At(t0) + k, lp2 * float(env) * amp, pan, 0.2f);
        }
    }
}

// Square lead with vibrato; sent to the echo.
void Lead(Mix &m, double t0, double dur, int note, float amp, float pan) {
    double f = NoteHz(note), phase = 0;
    float lp = 0;
    for (size_t k = 0; k < At(dur + 0.1); ++k) {
        double t = double(k) / kRate;
        phase += f * (1 + 0.004 * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t * 4)) / kRate;
        phase -= std::floor(phase);
        float sq = phase < 0.5 ? 1.0f : -1.0f;
        lp += 0.18f * (sq - lp);
        double env = std::min(1.0, t / 0.01) *
                     (t < dur ? 1.0 - 0.3 * t / dur : 0.7 * std::max(0.0, 1 - (t - dur) / 0.1));
        m.add(At(t0) + k, lp * float(env) * amp, pan, 0.45f);
    }
}

// Bell: a few inharmonic sines with long decay.
void Bell(Mix &m, double t0, int note, float amp, float pan) {
    double f = NoteHz(note);
    const double ratio[3] = {1.0, 2.76, 5.4}, gain[3] = {1.0, 0.5, 0.25};
    for (size_t k = 0; k < At(2.0); ++k) {
        double t = double(k) / kRate, v = 0;
        for (int h = 0; h < 3; ++h)
            v += gain[h] * std::sin(2 * kPi * f * ratio[h] * t) * std::exp(-t * (1.5 + h * 2));
        m.add(At(t0) + k, float(v * amp), pan, 0.5f);
    }
}

// A swell of filtered noise (risers at section changes).
void Riser(Mix &m, Noise &n, double t0, double dur, float amp) {
    float lp = 0;
    for (size_t k = 0; k < At(dur); ++k) {
        double u = double(k) / At(dur);
        lp += float(0.01 + 0.3 * u * u) * (n.next() - lp);
        m.add(At(t0) + k, lp * float(u * u * amp), 0.5f, 0.3f);
    }
}

// Chords by bar (two seconds): minor progressions, root notes for the bass.
struct Chord {
    int root;
    std::vector<int> notes;
};
const Chord kVerse[4] = {
    {45, {57, 60, 64}}, {41, {57, 60, 65}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}};
const Chord kDrive[4] = {
    {38, {57, 62, 65}}, {45, {57, 60, 64}}, {41, {57, 60, 65}}, {40, {56, 59, 64}}};

} // namespace

std::vector<float> SynthesizeMusic(double seconds) {
    const size_t n = At(seconds);
    Mix m(n);
    Noise noise;
    // Section boundaries in seconds, from the part table.
    double S[9];
    for (int i = 0; i < 8; ++i)
        S[i] = kPartStartsMs[i] / 1000.0;
    S[8] = seconds;
    auto section = [&](double t) {
        int s = 0;
        for (int i = 0; i < 8; ++i)
            if (t >= S[i]) s = i;
        return s;
    };
    const int bars = int(seconds / (4 * kBeat)) + 1;
    // Lead melodies, one note per eighth (-1 rest), over two bars.
    const int arp[16] = {0, 7, 12, 7, 3, 7, 12, 15, 0, 7, 12, 7, 3, 10, 12, 14};
    const int melody[16] = {12, -1, 15, 14, 12, -1, 10, 12, 7, -1, 8, 7, 5, 3, 5, 7};

    for (int bar = 0; bar < bars; ++bar) {
        double b0 = bar * 4 * kBeat;
        if (b0 >= seconds) break;
        int sec = section(b0);
        bool drive = sec == 5 || sec == 6;
        const Chord &ch = drive ? kDrive[bar % 4] : kVerse[bar % 4];
        // Pads everywhere but get brighter as the show goes on.
        float padCut = sec == 0 ? 0.015f : sec == 3 ? 0.02f : sec == 7 ? 0.012f : 0.035f;
        float padAmp = sec == 0 || sec == 3 || sec == 7 ? 0.16f : 0.1f;
        Pad(m, b0, 4 * kBeat, ch.notes, padAmp, padCut);

        for (int step = 0; step < 16; ++step) { // sixteenths
            double t = b0 + step * kBeat / 4;
            if (t >= seconds) break;
            int s = section(t);
            bool beat = step % 4 == 0;
            switch (s) {
            case 0: // intro: heartbeat and bells
                if (t > 8 && (step == 0 || step == 3)) Kick(m, t, 0.35f);
                if (step == 0 && bar % 2 == 0) Bell(m, t, ch.notes[2] + 12, 0.12f, 0.3f);
                if (step == 8 && bar % 2 == 1) Bell(m, t, ch.notes[1] + 12, 0.1f, 0.7f);
                break;
            case 1: // the hall: four to the floor, bass on eighths
                if (beat) Kick(m, t, 0.8f);
                if (step % 2 == 0)
                    Bass(m, t, kBeat / 2 * 0.9, ch.root, 0.35f, step % 4 == 2 ? 1.0f : 0.5f);
                if (step % 4 == 2) Hat(m, noise, t, 0.25f, false);
                break;
            case 2: // fountain: full beat and arpeggio
            case 5: // drive: full beat and melody
            case 6: // climax: everything
                if (beat) Kick(m, t, 0.85f);
                if (step == 4 || step == 12) Snare(m, noise, t, 0.6f);
                if (s == 6 && step == 14) Snare(m, noise, t, 0.3f);
                Hat(m, noise, t, step % 4 == 2 ? 0.3f : 0.14f, s == 6 && step % 8 == 6);
                if (step % 2 == 0 || s != 2)
                    Bass(m, t, kBeat / 4 * 0.9, ch.root + (step % 8 == 6 ? 12 : 0), 0.33f, 0.8f);
                if (s == 2 || s == 6) {
                    int e = (bar % 2) * 8 + step / 2;
                    if (step % 2 == 0)
                        Lead(m, t, kBeat / 2 * 0.7, ch.root + 24 + arp[e], 0.07f, 0.35f);
                }
                if (s == 5 || s == 6) {
                    int e = (bar % 2) * 8 + step / 2;
                    if (step % 2 == 0 && melody[e] >= 0)
                        Lead(m, t, kBeat / 2 * 0.95, 57 + melody[e] + (s == 6 ? 12 : 0), 0.09f,
                             0.6f);
                }
                break;
            case 3: // breakdown: half time, bells
                if (step == 0) Kick(m, t, 0.6f);
                if (step == 8 && bar % 2 == 1) Snare(m, noise, t, 0.35f);
                if (step % 4 == 0)
                    Bell(m, t, ch.notes[(step / 4) % 3] + 12, 0.07f, step % 8 ? 0.25f : 0.75f);
                if (beat) Bass(m, t, kBeat * 0.9, ch.root, 0.25f, 0.2f);
                break;
            case 4: // ring: build-up with rolling sixteenths
                if (beat) Kick(m, t, 0.8f);
                Hat(m, noise, t, 0.12f + 0.15f * float((t - S[4]) / (S[5] - S[4])), false);
                if (step == 4 || step == 12) Snare(m, noise, t, 0.45f);
                Bass(m, t, kBeat / 4 * 0.8, ch.root + ((step & 3) == 3 ? 7 : 0), 0.3f, 1.0f);
                if (step % 4 == 0)
                    Lead(m, t, kBeat * 0.3, ch.notes[(step / 4) % 3] + 12, 0.05f, 0.5f);
                break;
            case 7: // outro: heartbeat fading
                if (step == 0) Kick(m, t, 0.4f * float(std::max(0.0, 1 - (t - S[7]) / 9)));
                if (step == 0) Bell(m, t, ch.notes[0] + 24, 0.1f, 0.5f);
                break;
            }
        }
    }
    // Risers into the louder sections, a crash of noise at the climax.
    for (int s : {1, 2, 4, 5, 6})
        Riser(m, noise, S[s] - 4, 4, s == 6 ? 0.35f : 0.2f);

    // Stereo echo of the send bus: 3/8 of a beat left, 1/2 beat right.
    size_t dl = At(kBeat * 0.75), dr = At(kBeat);
    std::vector<float> el(n), er(n);
    for (size_t i = 0; i < n; ++i) {
        el[i] = m.echo[i] * 0.5f + (i >= dl ? er[i - dl] * 0.45f : 0);
        er[i] = m.echo[i] * 0.5f + (i >= dr ? el[i - dr] * 0.45f : 0);
    }
    std::vector<float> out(n * 2);
    float peak = 1e-6f;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        // Fade in over the first second, out over the last eight.
        double g = std::min(1.0, t / 1.0) * std::clamp((seconds - t) / 8.0, 0.0, 1.0);
        out[2 * i] = float((m.l[i] + 0.5f * el[i]) * g);
        out[2 * i + 1] = float((m.r[i] + 0.5f * er[i]) * g);
        peak = std::max({peak, std::abs(out[2 * i]), std::abs(out[2 * i + 1])});
    }
    // Soft limit, then normalise to leave a little headroom.
    for (float &v : out)
        v = std::tanh(v / peak * 1.3f) / std::tanh(1.3f) * 0.89f;
    return out;
}

bool WriteMusic(const std::string &path, double seconds, std::string &error) {
    std::vector<float> pcm = SynthesizeMusic(seconds);
    VorbisEncodeParams params;
    params.rate = kRate;
    params.channels = 2;
    params.quality = 0.1f;
    params.serial = 0x6d6f72; // fixed: the same input gives the same file
    params.tags = {{"TITLE", "morrowen"}, {"ARTIST", "KELVAR"}};
    std::vector<uint8_t> file;
    std::string why;
    if (!VorbisEncode(pcm, params, file, why)) {
        error = why + " for " + path;
        return false;
    }
    return WriteFileNamed(path, file.data(), file.size(), error);
}
