// debug_clock_test.cpp -- pause and loop on the show clock and the music, the overlay's
// text, screenshot names and scripted input, without a window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "driver/debug_keys.h"
#include "driver/hud.h"
#include "driver/music.h"
#include "driver/script_input.h"
#include "driver/timeline.h"
#include "driver/transport.h"
#include "driver/window.h"
#include "effects/show_clock.h"
#include "effects/show_player.h"
#include "modules/base/base.h"

namespace {

// What the music asked of the audio output, in order.
std::vector<std::string> calls;

MusicAudioTable RecordingAudio() {
    MusicAudioTable t = MusicDefaultAudio();
    t.getVersion = [] { return kMusicAudioVersion; };
    t.init = [](int, uint32_t, std::string &) { return true; };
    t.start = [] {
        calls.push_back("start");
        return true;
    };
    t.stop = [] {
        calls.push_back("stop");
        return true;
    };
    t.free = [] {};
    t.streamCreateFile = [](bool, const void *, uint64_t, uint64_t, uint32_t,
                            std::string &) -> uint32_t { return 5; };
    t.setEndSync = [](uint32_t, SndSyncProc, void *) -> uint32_t { return 1; };
    t.streamPlay = [](uint32_t, bool) {
        calls.push_back("play");
        return true;
    };
    t.isActive = [](uint32_t) { return 1; };
    t.streamFree = [](uint32_t) { return true; };
    t.setPosition = [](uint32_t, uint64_t bytes) {
        calls.push_back("pos " + std::to_string(bytes));
        return true;
    };
    t.dispatchSyncs = [] { return 0; };
    return t;
}

class DebugClock : public ::testing::Test {
  protected:
    void SetUp() override {
        SYS_SetLogTarget("");
        clock.start = 1000;
        clock.length = player.show.length;
        MusicResetForTests();
        MusicBindAudio(&audio);
        std::string error;
        ASSERT_EQ(MusicInit(0, nullptr, error), 0) << error;
        ASSERT_EQ(MusicAddFile("music.ogg"), 0);
        ASSERT_TRUE(MusicPlay(0));
        calls.clear();
    }
    void TearDown() override {
        MusicBindAudio(nullptr);
        MusicResetForTests();
    }
    // One frame: the clock reading now, the time shown, then the keys of the last pump.
    uint32_t Frame(uint32_t now, std::initializer_list<int> pressed = {}) {
        uint32_t t = TransportTime(clock, now);
        WindowInput input;
        input.presses.assign(pressed.begin(), pressed.end());
        DebugEndFrame(d, clock, player, input, t, now);
        return t;
    }
    MusicAudioTable audio = RecordingAudio();
    DebugState d;
    ShowPlayer player; // the built-in show's timeline; nothing loaded
    ShowClock clock;
};

TEST_F(DebugClock, PauseHoldsTheTimeAndTheMusicAtOneSample) {
    EXPECT_EQ(Frame(4000, {VK_SPACE_CODE}), 3000u);
    // Output paused, and the stream put at the sample of the time the picture holds.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "pos 529200"}));
    EXPECT_EQ(Frame(9000), 3000u);
    calls.clear();
    // A seek while paused moves the held time (and the music) and is shown at once.
    EXPECT_EQ(Frame(9500, {VK_RIGHT_CODE}), 3000u);
    EXPECT_EQ(calls, (std::vector<std::string>{"pos 705600"}));
    EXPECT_EQ(Frame(9600), 4000u);
    // The music's end while paused restarts the stream without resuming the output.
    calls.clear();
    MusicEndSync(0, MusicCurrentStream(), 0, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "play"}));
    calls.clear();
    // Resume: music at the held sample, output on; both go on from there together.
    EXPECT_EQ(Frame(9700, {VK_SPACE_CODE}), 4000u);
    EXPECT_EQ(calls, (std::vector<std::string>{"pos 705600", "start"}));
    EXPECT_FALSE(clock.paused);
    EXPECT_EQ(Frame(9950), 4250u);
}

TEST_F(DebugClock, LoopWrapsAtThePartEndWithTheMusicAndFollowsSeeks) {
    // L at 30 s loops part 2 (24 s to 48 s).
    Frame(1000 + 30000, {VK_L_CODE});
    EXPECT_TRUE(clock.looping);
    EXPECT_EQ(TransportLoopedPart(clock, player), 1);
    EXPECT_EQ(Frame(1000 + 47999), 47999u);
    calls.clear();
    EXPECT_EQ(Frame(1000 + 48000), 24000u);
    EXPECT_EQ(calls, (std::vector<std::string>{"pos 4233600"}));
    // The clock runs on from the part's start.
    EXPECT_EQ(Frame(1000 + 48500), 24500u);
    // A seek into part 3's window (48 s to 91 s): the loop now holds part 3.
    uint32_t now = 1000 + 48600;
    clock.start = now - 45000;
    Frame(now, {VK_NEXT_CODE});
    EXPECT_EQ(TransportLoopedPart(clock, player), 2);
    EXPECT_EQ(Frame(now + 100, {VK_L_CODE}), 50100u); // and L ends the loop
    EXPECT_FALSE(clock.looping);
    // The last part loops at the show's end, not at its window's end (226 s).
    clock.start = now - 216000;
    Frame(now, {VK_L_CODE});
    EXPECT_EQ(TransportLoopedPart(clock, player), 7);
    EXPECT_EQ(Frame(now + 8999), 224999u);
    EXPECT_EQ(Frame(now + 9000), 215000u);
}

TEST_F(DebugClock, SeekKeysMoveTheClockAndTheMusic) {
    struct Case {
        std::vector<int> keys;
        uint32_t t;
        uint32_t startAfter; // counted back from now
        std::vector<std::string> music;
    };
    const uint32_t now = 500000;
    auto pos = [](int64_t ms) { return "pos " + std::to_string(MusicBytesAt(ms)); };
    const Case cases[] = {
        {{VK_RIGHT_CODE}, 10000, 11000, {pos(11000)}},
        {{VK_LEFT_CODE}, 10000, 9000, {pos(9000)}},
        // Left at t = 400: the start would lie in the future, so both restart at 0.
        {{VK_LEFT_CODE}, 400, 0, {pos(0)}},
        {{VK_LEFT_CODE}, 1000, 0, {pos(0)}}, // exactly back to the start
        {{VK_HOME_CODE}, 70000, 0, {pos(0)}},
        {{VK_NEXT_CODE}, 10000, 15000, {pos(15000)}},
        {{VK_PRIOR_CODE}, 10000, 5000, {pos(5000)}},
        {{VK_PRIOR_CODE}, 4999, 0, {pos(0)}},
        {{}, 20000, 20000, {}}, // no key, no seek
        // Keys of one frame in the order Right, Left, Home, Page Down, Page Up.
        {{VK_HOME_CODE, VK_RIGHT_CODE}, 20000, 0, {pos(21000), pos(0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t << ", keys " << c.keys.size());
        clock.start = now - c.t;
        calls.clear();
        WindowInput input;
        input.presses = c.keys;
        EXPECT_EQ(TransportTime(clock, now), c.t);
        DebugEndFrame(d, clock, player, input, c.t, now);
        EXPECT_EQ(now - clock.start, c.startAfter);
        EXPECT_EQ(calls, c.music);
    }
}

TEST(Hud, LinesShowTimePartRateAndState) {
    EXPECT_EQ(ShowTimeText(0), "0:00.000");
    EXPECT_EQ(ShowTimeText(61234), "1:01.234");
    EXPECT_EQ(ShowTimeText(224999), "3:44.999");
    EXPECT_EQ(ScreenshotName(62345), "shot_1m02.345s.png");

    HudInfo info;
    info.t = 50000;
    info.part = 2;
    info.partName = "part3";
    info.value = 31.25f;
    info.fps = 59.94;
    info.frameMs = 16.7;
    EXPECT_EQ(HudLines(info, 80),
              (std::vector<std::string>{"time  0:50.000", "part  part3  value 31",
                                        "fps   59.9  frame 16.7 ms"}));
    info.paused = info.looping = true;
    info.part = -1;
    std::vector<std::string> lines = HudLines(info, 80);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "part  -");
    EXPECT_EQ(lines[3], "PAUSED  LOOP");

    // A long error is wrapped at spaces and no line is wider than the screen.
    info.paused = info.looping = false;
    info.reloadError = "data\\part1.fex: too short at offset 588: the keys of operator 0 need "
                       "612 bytes, the file has 611";
    lines = HudLines(info, 30);
    std::string joined;
    for (size_t i = 3; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 30u) << lines[i];
        joined += (i > 3 ? " " : "") + lines[i];
    }
    EXPECT_EQ(joined, "reload failed: " + info.reloadError);
}

TEST(Hud, ScaleKeepsTheTextReadableAtEveryResolution) {
    const int cases[][2] = {{480, 2}, {600, 2}, {768, 3}, {1024, 4}, {1200, 5}, {2160, 9}};
    for (const auto &c : cases)
        EXPECT_EQ(HudScale(c[0]), c[1]) << c[0];
    // The four overlay lines with their time fit across the narrowest screen.
    EXPECT_GE(HudColumns(640, 480), 40);
}

TEST(InputScript, StepsInFrameOrderAndClearErrors) {
    std::vector<InputScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseInputScript("5:key f12; 2:down tab; 2:stop; 3:click 10 20; 4:up pagedown",
                                 steps, error))
        << error;
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0].frame, 2);
    EXPECT_EQ(steps[0].kind, InputScriptStep::KeyDown);
    EXPECT_EQ(steps[0].key, SDLK_TAB);
    EXPECT_EQ(steps[1].kind, InputScriptStep::Stop);
    EXPECT_EQ(steps[2].kind, InputScriptStep::ButtonDown);
    EXPECT_EQ(steps[3].kind, InputScriptStep::ButtonUp);
    EXPECT_EQ(steps[3].x, 10);
    EXPECT_EQ(steps[4].kind, InputScriptStep::KeyUp);
    EXPECT_EQ(steps[4].key, SDLK_PAGEDOWN);
    EXPECT_EQ(steps[5].key, SDLK_F12);
    EXPECT_EQ(steps[6].kind, InputScriptStep::KeyUp);
    // Key codes the driver maps to the ones its keys are tested with.
    EXPECT_EQ(VirtualKeyFromSDL(steps[5].key), VK_F12_CODE);
    EXPECT_EQ(VirtualKeyFromSDL(SDLK_F5), VK_F5_CODE);
    EXPECT_EQ(VirtualKeyFromSDL('l'), VK_L_CODE);

    const char *bad[][2] = {
        {"x:key a", "want FRAME:ACTION"},    {"1:key f13", "unknown key"},
        {"1:jump a", "actions: click"},      {"1:click 4", "want click X Y"},
        {"-1:key a", "want FRAME:ACTION"},   {"1:drag 1 2 3", "want drag X0 Y0 X1 Y1"},
        {"1:key ctrl+", "unknown key"},      {"1:key ctrl+f13", "unknown key"},
        {"1:wheel 4 5", "want wheel X Y N"},
    };
    for (const auto &b : bad) {
        steps.clear();
        EXPECT_FALSE(ParseInputScript(b[0], steps, error)) << b[0];
        EXPECT_NE(error.find(b[1]), std::string::npos) << error;
    }
    steps.clear();
    ASSERT_TRUE(ParseInputScript("7:wheel 700 300 -3", steps, error)) << error;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].kind, InputScriptStep::Wheel);
    EXPECT_EQ(steps[0].key, -3);
    EXPECT_EQ(steps[0].x, 700);
    EXPECT_EQ(steps[0].y, 300);
}

TEST(InputScript, DragsSpanFourFramesAndModifiersAreHeldAroundTheirKey) {
    std::vector<InputScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseInputScript("3:drag 10 20 30 60; 4:key ctrl+shift+z", steps, error)) << error;
    using S = InputScriptStep;
    struct Want {
        int frame;
        S::Kind kind;
        int key, x, y, mod;
    } want[] = {
        {3, S::Motion, 0, 10, 20, 0},
        {3, S::ButtonDown, 0, 10, 20, 0},
        {4, S::Motion, 1, 20, 40, 0},
        {4, S::KeyDown, SDLK_LCTRL, 0, 0, KMOD_LCTRL},
        {4, S::KeyDown, SDLK_LSHIFT, 0, 0, KMOD_LCTRL | KMOD_LSHIFT},
        {4, S::KeyDown, 'z', 0, 0, KMOD_LCTRL | KMOD_LSHIFT},
        {4, S::KeyUp, 'z', 0, 0, KMOD_LCTRL | KMOD_LSHIFT},
        {4, S::KeyUp, SDLK_LSHIFT, 0, 0, KMOD_LCTRL},
        {4, S::KeyUp, SDLK_LCTRL, 0, 0, 0},
        {5, S::Motion, 1, 30, 60, 0},
        {6, S::ButtonUp, 0, 30, 60, 0},
    };
    ASSERT_EQ(steps.size(), std::size(want));
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].frame, want[i].frame) << i;
        EXPECT_EQ(steps[i].kind, want[i].kind) << i;
        EXPECT_EQ(steps[i].key, want[i].key) << i;
        EXPECT_EQ(steps[i].x, want[i].x) << i;
        EXPECT_EQ(steps[i].y, want[i].y) << i;
        EXPECT_EQ(steps[i].mod, want[i].mod) << i;
    }
}

} // namespace
