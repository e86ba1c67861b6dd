// audio_test.cpp -- the audio module: output fallback, stream formats, seeking, end notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "modules/audio/audio.h"
#include "modules/base/base.h"
#include "tests/audio/ogg_fixture.h"

namespace {

// Everything the output mixes, as stereo frames.
struct Capture {
    std::mutex lock;
    std::vector<int16_t> samples;
    static void Tap(const int16_t *s, size_t frames, void *user) {
        auto *c = static_cast<Capture *>(user);
        std::lock_guard<std::mutex> g(c->lock);
        c->samples.insert(c->samples.end(), s, s + frames * 2);
    }
    size_t frames() {
        std::lock_guard<std::mutex> g(lock);
        return samples.size() / 2;
    }
};

// Waits (bounded) until pred holds; the output runs in real time on the dummy driver.
template <class Pred> bool WaitFor(Pred pred, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// RMS of channel ch over frames [from, to) of an interleaved stereo buffer.
double Rms(const std::vector<int16_t> &s, size_t from, size_t to, int ch) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i * 2 + ch]) * s[i * 2 + ch];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

class AudioModule : public ::testing::Test {
  protected:
    std::string err; // why the audio module refused the last call
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SYS_SetLogTarget("");
        ASSERT_TRUE(SndInit(0, 44100, err)) << err;
    }
    void TearDown() override {
        SndSetMixTap(nullptr, nullptr);
        SndFree();
    }
    // Plays a stream from memory from byte `from` and captures at least `frames` frames.
    std::vector<int16_t> PlayAndCapture(const std::vector<uint8_t> &ogg, uint64_t from,
                                        size_t frames, uint32_t *handleOut = nullptr) {
        uint32_t h = SndStreamCreateFile(true, ogg.data(), 0, ogg.size(), 0, err);
        EXPECT_NE(h, 0u) << err;
        EXPECT_TRUE(SndChannelSetPosition(h, from));
        SndSetMixTap(&Capture::Tap, &cap);
        EXPECT_TRUE(SndStreamPlay(h, false));
        SndStart();
        EXPECT_TRUE(WaitFor([&] { return cap.frames() >= frames || !SndChannelIsActive(h); }));
        SndStop();
        SndSetMixTap(nullptr, nullptr);
        if (handleOut) *handleOut = h;
        return cap.samples;
    }
    Capture cap;
};

TEST(AudioOutput, FallsBackToSilentOutputAndRefusesBadDevices) {
    SYS_SetLogTarget("");
    std::string err;
    const char *saved = std::getenv("SDL_AUDIODRIVER");
    std::string keep = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        LogCapture log;
        ASSERT_TRUE(SndInit(0, 44100, err)) << err;
        EXPECT_STREQ(SndDriverName(), "dummy");
        EXPECT_NE(log.text().find("plays silently"), std::string::npos) << log.text();
        EXPECT_GT(SndBufferBytes(), 0u);
        EXPECT_FALSE(SndInit(0, 44100, err)); // already open
        SndFree();
        EXPECT_STREQ(SndDriverName(), "");
    }
    if (saved)
        setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // An explicit device that does not exist is an error, not a silent fallback.
    EXPECT_FALSE(SndInit(40, 44100, err));
    EXPECT_NE(err.find("no output device 40"), std::string::npos) << err;
    EXPECT_FALSE(SndStart());
    EXPECT_EQ(SndStreamCreateFile(false, "x.ogg", 0, 0, 0, err), 0u);
}

// Files at other rates and channel counts come out as 44.1 kHz stereo with the same pitch.
TEST_F(AudioModule, ConvertsEveryFormatTo44kStereo) {
    struct Case {
        int rate, channels;
    } cases[] = {{44100, 2}, {22050, 1}, {48000, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch");
        std::vector<uint8_t> ogg = SineOgg(c.rate, c.channels, 400, 1000.0);
        cap.samples.clear();
        uint32_t h = 0;
        std::vector<int16_t> s = PlayAndCapture(ogg, 0, 11025, &h);
        // 400 ms of source is 17640 output frames whatever the source rate.
        EXPECT_EQ(SndChannelGetLength(h), 17640u * 4);
        ASSERT_GE(s.size() / 2, 11025u);
        // Skip the first 50 ms (encoder warm-up) and count sign changes over 200 ms.
        size_t a = 2205, b = 2205 + 8820;
        int crossings = 0;
        for (size_t i = a + 1; i < b; ++i)
            if ((s[i * 2] >= 0) != (s[(i - 1) * 2] >= 0)) ++crossings;
        EXPECT_NEAR(crossings, 400, 8); // 1 kHz: two crossings a millisecond
        EXPECT_NEAR(Rms(s, a, b, 0), 0.5 * 32767 / std::sqrt(2.0), 1500);
        double diff = 0;
        for (size_t i = a; i < b; ++i)
            diff = std::max(diff, std::abs(double(s[i * 2]) - s[i * 2 + 1]));
        EXPECT_LT(diff, 400); // both channels carry the same tone
        SndStreamFree(h);
    }
}

// Frequency of channel ch from its rising zero crossings over frames [from, to), each placed
// between samples by linear interpolation.
double MeasureHz(const std::vector<int16_t> &s, size_t from, size_t to, int ch) {
    double first = -1, last = -1;
    int periods = -1;
    for (size_t i = from + 1; i < to; ++i) {
        double a = s[(i - 1) * 2 + ch], b = s[i * 2 + ch];
        if (a < 0 && b >= 0) {
            last = double(i - 1) + a / (a - b);
            if (first < 0) first = last;
            ++periods;
        }
    }
    return periods > 0 ? periods * 44100.0 / (last - first) : 0;
}

// Lag in output frames of a hz tone on channel ch starting at frame `at` against the ideal
// 0.5 sin(2 pi hz t + phase), t counted from the start of the stream. Coding noise moves it
// by up to 0.2 frames; a frame slipped or a shifted filter moves it by a whole frame.
double LagFrames(const int16_t *s, size_t frames, uint64_t at, int ch, double hz, double phase) {
    double si = 0, co = 0;
    for (size_t k = 0; k < frames; ++k) {
        double w = 2 * M_PI * hz * double(at + k) / 44100.0 + phase;
        si += s[k * 2 + ch] * std::sin(w);
        co += s[k * 2 + ch] * std::cos(w);
    }
    return -std::atan2(co, si) / (2 * M_PI * hz) * 44100.0;
}

// Every common rate, mono and stereo, comes out at its pitch and at its place: the length,
// the measured frequency and where a seek lands do not depend on the file's rate.
TEST_F(AudioModule, ConvertedStreamsKeepPitchAndPosition) {
    const double hz = 1000;
    const long ms = 1200;
    // 44056 Hz has 11025 phases against 44.1 kHz: its taps are worked out frame by frame.
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 44056}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " ch");
            // 1.2 s: 52920 output frames, or what whole source frames make at an odd rate.
            const long srcFrames = rate * ms / 1000;
            const size_t frames = static_cast<size_t>(srcFrames * 44100 / rate);
            // Right is a quarter period ahead of left, so a swap or a shift shows.
            std::vector<uint8_t> ogg = EncodeOgg(rate, channels, srcFrames, [&](long i, int c) {
                return static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / rate + c * M_PI / 2));
            });
            uint32_t h = SndStreamCreateFile(true, ogg.data(), 0, ogg.size(), 0, err);
            ASSERT_NE(h, 0u) << err;
            EXPECT_EQ(SndChannelGetLength(h), frames * 4);
            std::vector<int16_t> whole((frames + 100) * 2);
            EXPECT_EQ(SndChannelGetData(h, whole.data(), frames + 100), frames);
            for (int ch = 0; ch < 2; ++ch) {
                double phase = channels == 2 ? ch * M_PI / 2 : 0;
                EXPECT_NEAR(MeasureHz(whole, 4410, frames - 4410, ch), hz, hz * 1e-4) << ch;
                EXPECT_NEAR(LagFrames(&whole[22050 * 2], 4410, 22050, ch, hz, phase), 0, 0.35);
            }
            // A seek lands on the frame asked for and plays what playing from the start does.
            for (uint64_t at : {uint64_t(0), uint64_t(1), uint64_t(9999), uint64_t(30001),
                                uint64_t(frames - 441)}) {
                ASSERT_TRUE(SndChannelSetPosition(h, at * 4 + 2));
                std::vector<int16_t> part(441 * 2); // ten periods
                ASSERT_EQ(SndChannelGetData(h, part.data(), 441), 441u);
                for (size_t i = 0; i < part.size(); ++i) {
                    ASSERT_EQ(part[i], whole[at * 2 + i]) << "frame " << at << " sample " << i;
                }
                if (at > 4410 && at < frames - 4410) {
                    EXPECT_NEAR(LagFrames(part.data(), 441, at, 0, hz, 0), 0, 0.35) << at;
                }
            }
            SndStreamFree(h);
        }
    }
}

// Silence for 300 ms, then a loud tone: where a seek lands decides what is heard first.
TEST_F(AudioModule, SeekPlaysFromTheByteAskedFor) {
    const long step = 13230; // 300 ms at 44.1 kHz
    std::vector<uint8_t> ogg = EncodeOgg(44100, 2, 2 * step, [&](long i, int) {
        return i < step ? 0.0f : static_cast<float>(0.5 * std::sin(i * 0.1));
    });
    // 50 ms before the tone: about 50 ms of quiet, then loud.
    std::vector<int16_t> s = PlayAndCapture(ogg, (step - 2205) * 4, 6615);
    ASSERT_GE(s.size() / 2, 6615u);
    EXPECT_LT(Rms(s, 0, 1500, 0), 600);
    EXPECT_GT(Rms(s, 2600, 6615, 0), 8000);
    // Just after the tone starts: loud from the first buffer on.
    cap.samples.clear();
    s = PlayAndCapture(ogg, (step + 441) * 4, 4410);
    ASSERT_GE(s.size() / 2, 4410u);
    EXPECT_GT(Rms(s, 0, 1024, 0), 8000);
}

// Decoding after a seek gives exactly the samples a decode from the start has at that frame.
TEST_F(AudioModule, SeekIsSampleExact) {
    std::vector<uint8_t> ogg = SineOgg(44100, 2, 500, 440);
    uint32_t h = SndStreamCreateFile(true, ogg.data(), 0, ogg.size(), 0, err);
    ASSERT_NE(h, 0u) << err;
    std::vector<int16_t> whole(22050 * 2 + 64);
    ASSERT_EQ(SndChannelGetData(h, whole.data(), 22050 + 32), 22050u); // ends at its length
    EXPECT_EQ(SndChannelGetPosition(h), 22050u * 4);
    for (uint64_t frame : {0ull, 1ull, 1000ull, 7777ull, 22049ull}) {
        ASSERT_TRUE(SndChannelSetPosition(h, frame * 4 + 3));
        std::vector<int16_t> part(256 * 2);
        size_t got = SndChannelGetData(h, part.data(), 256);
        ASSERT_EQ(got, std::min<uint64_t>(256, 22050 - frame));
        for (size_t i = 0; i < got * 2; ++i)
            ASSERT_EQ(part[i], whole[frame * 2 + i]) << "frame " << frame << " sample " << i;
    }
}

TEST_F(AudioModule, PositionsAreWholeFramesAndClampAtTheEnd) {
    std::vector<uint8_t> ogg = SineOgg(44100, 2, 300, 440);
    uint32_t h = SndStreamCreateFile(true, ogg.data(), 0, ogg.size(), 0, err);
    ASSERT_NE(h, 0u) << err;
    uint64_t len = SndChannelGetLength(h);
    EXPECT_EQ(len, 13230u * 4);
    struct Case {
        uint64_t asked, at;
    } cases[] = {{0, 0}, {529, 528}, {40000, 40000}, {40003, 40000}, {len, len}, {len * 10, len}};
    for (const Case &c : cases) {
        EXPECT_TRUE(SndChannelSetPosition(h, c.asked));
        EXPECT_EQ(SndChannelGetPosition(h), c.at) << "asked " << c.asked;
    }
    // Clamped to the end: the stream ends at once and its notice waits for dispatch.
    static int notices = 0;
    static std::thread::id where;
    SndChannelSetEndSync(
        h,
        [](uint32_t, uint32_t, uint32_t, void *) {
            ++notices;
            where = std::this_thread::get_id();
        },
        nullptr);
    EXPECT_TRUE(SndStreamPlay(h, false));
    SndStart();
    EXPECT_TRUE(WaitFor([&] { return SndChannelIsActive(h) == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(notices, 0); // never called from the output thread
    EXPECT_EQ(SndDispatchSyncs(), 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_EQ(SndDispatchSyncs(), 0);
    // Playing again from the start gives the whole stream.
    EXPECT_TRUE(SndStreamPlay(h, true));
    EXPECT_EQ(SndChannelIsActive(h), 1);
    EXPECT_TRUE(WaitFor([&] { return SndChannelIsActive(h) == 0; }));
    EXPECT_EQ(SndChannelGetPosition(h), len);
    EXPECT_EQ(SndDispatchSyncs(), 1);
    EXPECT_TRUE(SndStreamFree(h));
    EXPECT_FALSE(SndStreamFree(h));
    EXPECT_FALSE(SndChannelSetPosition(h, 0));
    EXPECT_EQ(SndChannelIsActive(h), 0);
}

TEST_F(AudioModule, RefusesWhatIsNotAPlayableStream) {
    std::vector<uint8_t> ogg = SineOgg(44100, 2, 200, 440);
    std::vector<uint8_t> junk(4096, 0x5A);
    std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + 60);
    std::string missing = WriteTemp("present.ogg", ogg) + ".gone";
    EXPECT_EQ(SndStreamCreateFile(true, junk.data(), 0, junk.size(), 0, err), 0u);
    EXPECT_NE(err.find("not an Ogg Vorbis stream"), std::string::npos);
    EXPECT_EQ(SndStreamCreateFile(true, cut.data(), 0, cut.size(), 0, err), 0u);
    EXPECT_EQ(SndStreamCreateFile(true, ogg.data(), 0, 0, 0, err), 0u); // no length
    EXPECT_EQ(SndStreamCreateFile(false, missing.c_str(), 0, 0, 0, err), 0u);
    EXPECT_NE(err.find(missing), std::string::npos);
    std::string path = WriteTemp("offset.ogg", ogg);
    EXPECT_EQ(SndStreamCreateFile(false, path.c_str(), ogg.size() + 1, 0, 0, err), 0u);
    // The same data behind a prefix plays when the offset skips it.
    std::vector<uint8_t> prefixed(100 + ogg.size(), 0);
    std::copy(ogg.begin(), ogg.end(), prefixed.begin() + 100);
    std::string p2 = WriteTemp("prefixed.ogg", prefixed);
    uint32_t h = SndStreamCreateFile(false, p2.c_str(), 100, 0, 0, err);
    EXPECT_NE(h, 0u) << err;
    EXPECT_EQ(SndChannelGetLength(h), 8820u * 4);
}

} // namespace
