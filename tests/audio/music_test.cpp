// music_test.cpp -- the music list: init results, playing, seeking, looping, limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "driver/music.h"
#include "driver/timeline.h"
#include "modules/base/base.h"
#include "tests/audio/ogg_fixture.h"

namespace {

class Music : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SYS_SetLogTarget("");
        MusicBindAudio(nullptr);
        MusicResetForTests();
    }
    void TearDown() override {
        MusicFree();
        MusicBindAudio(nullptr);
        MusicResetForTests();
    }
    static std::string ShortFile() {
        static std::string path = WriteTemp("short.ogg", SineOgg(44100, 2, 300, 440));
        return path;
    }
    static std::string LongFile() {
        static std::string path = WriteTemp("long.ogg", SineOgg(44100, 2, 3000, 440));
        return path;
    }
};

TEST_F(Music, InitResultsAndTheFailedState) {
    static bool initCalled;
    initCalled = false;
    MusicAudioTable wrongVersion = MusicDefaultAudio();
    wrongVersion.getVersion = [] { return kMusicAudioVersion + 1; };
    wrongVersion.init = [](int, uint32_t, std::string &) { return initCalled = true; };
    MusicBindAudio(&wrongVersion);
    std::string error;
    EXPECT_EQ(MusicInit(0, nullptr, error), 1);
    EXPECT_FALSE(initCalled); // the device is never touched by a wrong version
    EXPECT_NE(error.find("version"), std::string::npos) << error;
    // Failed: everything does nothing, and asking again gives the same answer.
    EXPECT_EQ(MusicAddFile(ShortFile().c_str()), -1);
    EXPECT_FALSE(MusicPlay(0));
    MusicSetPosition(1000);
    MusicPoll();
    MusicFree();
    std::string again;
    EXPECT_EQ(MusicInit(0, nullptr, again), 1);
    EXPECT_EQ(again, error);

    MusicResetForTests();
    MusicAudioTable noDevice = MusicDefaultAudio();
    noDevice.init = [](int, uint32_t, std::string &) { return false; };
    MusicBindAudio(&noDevice);
    EXPECT_EQ(MusicInit(0, nullptr, error), 2);
    EXPECT_EQ(MusicAddFile(ShortFile().c_str()), -1);

    // The real module: an output device that does not exist, then the default one.
    MusicResetForTests();
    MusicBindAudio(nullptr);
    EXPECT_EQ(MusicInit(40, nullptr, error), 2);
    EXPECT_NE(error.find("no output device"), std::string::npos) << error;
    MusicResetForTests();
    error.clear();
    EXPECT_EQ(MusicInit(0, nullptr, error), 0) << error;
    EXPECT_EQ(error, "");
}

TEST_F(Music, LoopsWhenTheStreamEnds) {
    std::string error;
    ASSERT_EQ(MusicInit(0, nullptr, error), 0) << error;
    ASSERT_EQ(MusicAddFile(ShortFile().c_str()), 0);
    ASSERT_TRUE(MusicPlay(0));
    uint32_t first = MusicCurrentStream();
    EXPECT_EQ(SndChannelIsActive(first), 1);
    // The end is noticed on the output thread, and the restart happens here, in the poll.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (MusicCurrentStream() == first && std::chrono::steady_clock::now() < end) {
        MusicPoll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    uint32_t second = MusicCurrentStream();
    ASSERT_NE(second, first) << "the music did not restart";
    EXPECT_EQ(MusicCurrentIndex(), 0);
    EXPECT_EQ(SndChannelIsActive(second), 1);
    EXPECT_LT(SndChannelGetPosition(second), 13230u * 4); // from the start again
    EXPECT_EQ(SndChannelGetLength(first), 0u);            // the ended stream was freed
}

TEST_F(Music, PlayOutsideTheListLeavesTheCurrentStreamPlaying) {
    std::string error;
    ASSERT_EQ(MusicInit(0, nullptr, error), 0) << error;
    ASSERT_EQ(MusicAddFile(LongFile().c_str()), 0);
    ASSERT_TRUE(MusicPlay(0));
    uint32_t h = MusicCurrentStream();
    for (int bad : {1, -1, kMusicStreams, 1000}) {
        EXPECT_FALSE(MusicPlay(bad)) << bad;
        EXPECT_EQ(MusicCurrentStream(), h);
        EXPECT_EQ(SndChannelIsActive(h), 1);
    }
    // A file that cannot be played: false, and the show goes on without music.
    ASSERT_EQ(MusicAddFile("no/such/music.ogg"), 1);
    LogCapture log;
    EXPECT_FALSE(MusicPlay(1));
    EXPECT_NE(log.text().find("no/such/music.ogg"), std::string::npos) << log.text();
    EXPECT_EQ(MusicCurrentStream(), 0u);
    EXPECT_EQ(SndChannelIsActive(h), 0);
    MusicSetPosition(1000); // no current stream: nothing to move
}

TEST_F(Music, SeeksMoveTheCurrentStreamToTheDriversBytePosition) {
    std::string error;
    ASSERT_EQ(MusicInit(0, nullptr, error), 0) << error;
    ASSERT_EQ(MusicAddFile(LongFile().c_str()), 0);
    ASSERT_TRUE(MusicPlay(0));
    uint32_t h = MusicCurrentStream();
    uint64_t buffer = SndBufferBytes();
    for (int64_t ms : {2000, 3, 1000, 0}) {
        uint32_t bytes = MusicBytesAt(ms);
        MusicSetPosition(bytes);
        uint64_t at = SndChannelGetPosition(h);
        // The stream moves to the whole frame at the byte; the output may have taken one
        // more buffer since.
        uint64_t frame = bytes / 4 * 4;
        EXPECT_GE(at, frame) << ms << " ms";
        EXPECT_LE(at, frame + buffer) << ms << " ms";
    }
    // Past the end: clamped, so the music ends and starts over.
    MusicSetPosition(MusicBytesAt(230000));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (MusicCurrentStream() == h && std::chrono::steady_clock::now() < end) {
        MusicPoll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(MusicCurrentStream(), h);
    EXPECT_EQ(SndChannelIsActive(MusicCurrentStream()), 1);
}

TEST_F(Music, PauseHoldsTheStreamAtOneSampleAndResumeGoesOnFromIt) {
    std::string error;
    ASSERT_EQ(MusicInit(0, nullptr, error), 0) << error;
    ASSERT_EQ(MusicAddFile(LongFile().c_str()), 0);
    ASSERT_TRUE(MusicPlay(0));
    uint32_t h = MusicCurrentStream();
    const uint32_t held = MusicBytesAt(1234);
    MusicPause(held);
    EXPECT_TRUE(MusicPaused());
    EXPECT_EQ(SndChannelGetPosition(h), held / 4 * 4);
    // The output mixes nothing while paused: the position stays on that sample.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(SndChannelGetPosition(h), held / 4 * 4);
    const uint32_t resumed = MusicBytesAt(2000);
    MusicResume(resumed);
    EXPECT_FALSE(MusicPaused());
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SndChannelGetPosition(h) <= resumed && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(SndChannelGetPosition(h), resumed);
}

TEST_F(Music, TheListHolds32StreamsAndRefusesMore) {
    std::string error;
    ASSERT_EQ(MusicInit(0, nullptr, error), 0) << error;
    for (int i = 0; i < kMusicStreams; ++i)
        ASSERT_EQ(MusicAddFile(ShortFile().c_str()), i);
    LogCapture log;
    EXPECT_EQ(MusicAddFile("extra.ogg"), -1);
    EXPECT_NE(log.text().find("extra.ogg not added"), std::string::npos) << log.text();
    EXPECT_TRUE(MusicPlay(kMusicStreams - 1));
    EXPECT_FALSE(MusicPlay(kMusicStreams));
    MusicFree();
    EXPECT_EQ(MusicCurrentStream(), 0u);
    EXPECT_STREQ(SndDriverName(), ""); // the output is closed
}

} // namespace
