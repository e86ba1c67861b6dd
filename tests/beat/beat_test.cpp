// The music's beat: click tracks of known tempo, as raw samples and as Ogg files, and music
// that holds no beat or cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "modules/beat/beat.h"
#include "tests/audio/ogg_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

struct Track {
    double bpm, firstMs, seconds;
    bool band = false; // a kick on the beat, a softer hat on the off-beat, a pad from 0 s
};

// A metronome: a 20 ms click (a decaying 1.5 kHz tone) on every beat from firstMs on, the
// first of every four louder, over a quiet hum from the first beat on, so that the track
// never goes silent between the clicks. Or a band: a pad from the start, then a kick on the
// beat and a hat, half as loud, on the off-beat, as dance music goes.
float Sample(const Track &c, long frame) {
    const double s = static_cast<double>(frame) / kRate;
    const double t = s * 1000 - c.firstMs;
    const double pad = c.band ? 0.08 * std::sin(2 * M_PI * 220 * s) : 0;
    if (t < 0) return static_cast<float>(pad);
    const double period = 60000 / c.bpm;
    const double beat = std::floor(t / period), in = t - beat * period;
    if (c.band) {
        const double kick = 0.7 * std::exp(-in / 30) * std::sin(2 * M_PI * 0.08 * in);
        const double off = in - period / 2;
        const uint32_t h = static_cast<uint32_t>(frame) * 2654435761u;
        const double noise = static_cast<double>(h >> 8) / (1u << 24) * 2 - 1;
        const double hat = off >= 0 ? 0.35 * std::exp(-off / 10) * noise : 0;
        return static_cast<float>(pad + kick + hat);
    }
    const double hum = 0.01 * std::sin(2 * M_PI * 110 * s);
    if (in >= 20) return static_cast<float>(hum);
    const double loud = std::fmod(beat, 4) == 0 ? 0.8 : 0.5;
    return static_cast<float>(hum + loud * std::exp(-in / 4) * std::sin(2 * M_PI * 1.5 * in));
}

TEST(BeatDetect, ClickTracksGiveTheirTempoAndFirstBeat) {
    const Track tracks[] = {{128, 250, 30},  {90, 1000, 40},        {174, 40, 20},
                            {60.5, 600, 60}, {120, 1700, 40, true}, {97, 3300, 60, true}};
    for (const Track &c : tracks) {
        SCOPED_TRACE(std::to_string(c.bpm) + " BPM from " + std::to_string(c.firstMs) + " ms" +
                     (c.band ? ", band" : ""));
        const long frames = static_cast<long>(c.seconds * kRate);
        // As samples handed over whole.
        std::vector<float> mono(static_cast<size_t>(frames));
        for (long i = 0; i < frames; ++i)
            mono[static_cast<size_t>(i)] = Sample(c, i);
        BeatFound found;
        std::string error;
        ASSERT_TRUE(BeatDetect(mono.data(), mono.size(), kRate, found, error)) << error;
        EXPECT_NEAR(found.bpm, c.bpm, 0.5);
        EXPECT_NEAR(found.firstMs, c.firstMs, 10);
        EXPECT_NEAR(found.seconds, c.seconds, 0.01);
        EXPECT_GE(found.onGrid, found.beats * 3 / 4);
        // As an Ogg file on disk, decoded as the show's music is.
        const fs::path ogg = fs::path(::testing::TempDir()) / "beat_click.ogg";
        WriteFile(ogg, EncodeOgg(kRate, 2, frames, [&](long i, int) { return Sample(c, i); }));
        BeatFound fromFile;
        ASSERT_TRUE(BeatDetectFile(ogg.string(), 86400000, fromFile, error)) << error;
        EXPECT_NEAR(fromFile.bpm, c.bpm, 0.5);
        EXPECT_NEAR(fromFile.firstMs, c.firstMs, 10);
    }
}

TEST(BeatDetect, OnlyTheMusicUpToTheShowsLengthCounts) {
    const fs::path ogg = fs::path(::testing::TempDir()) / "beat_long.ogg";
    WriteFile(ogg, EncodeOgg(kRate, 1, 30 * kRate, [](long i, int) {
                  return Sample({128, 250, 30}, i);
              }));
    BeatFound found;
    std::string error;
    ASSERT_TRUE(BeatDetectFile(ogg.string(), 12000, found, error)) << error;
    EXPECT_NEAR(found.seconds, 12, 0.01);
    EXPECT_NEAR(found.bpm, 128, 0.5);
}

TEST(BeatDetect, MusicWithoutABeatOrThatCannotBeReadIsRefusedWithItsReason) {
    const fs::path dir = ::testing::TempDir();
    std::vector<float> quiet(10 * kRate, 0.0f), tone(10 * kRate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 220 * double(i) / kRate));
    BeatFound found;
    std::string error;
    EXPECT_FALSE(BeatDetect(quiet.data(), quiet.size(), kRate, found, error));
    EXPECT_EQ(error, "no sound in 10 s of music");
    EXPECT_FALSE(BeatDetect(tone.data(), tone.size(), kRate, found, error));
    EXPECT_NE(error.find("no steady beat"), std::string::npos) << error;
    EXPECT_FALSE(BeatDetect(tone.data(), kRate / 2, kRate, found, error));
    EXPECT_FALSE(error.empty());

    EXPECT_FALSE(BeatDetectFile((dir / "no_such_music.ogg").string(), 1000, found, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    WriteFile(dir / "beat_not_audio.ogg", std::string("this is not music at all"));
    EXPECT_FALSE(BeatDetectFile((dir / "beat_not_audio.ogg").string(), 1000, found, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
