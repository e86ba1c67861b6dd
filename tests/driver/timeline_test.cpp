// timeline_test.cpp -- option word, part table, FPS text and debug seeking.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/timeline.h"
#include "driver/window.h"

TEST(OptionWord, ResolutionPrecedenceAndFlags) {
    struct Case {
        uint32_t word;
        uint16_t w, h;
        bool full, vsync;
        bool desktop = false;
    };
    const Case cases[] = {
        {0x08, 640, 480, false, false},
        {0x10, 800, 600, false, false},
        {0x20, 1024, 768, false, false},
        {0x40, 1280, 1024, false, false},
        {0x10 | 0x20, 1024, 768, false, false},
        {0x20 | 0x40, 1280, 1024, false, false},
        {0x10 | 0x40, 1280, 1024, false, false},
        {0x08 | 0x40, 640, 480, false, false},
        {0x08 | 0x10 | 0x20 | 0x40, 640, 480, false, false},
        {0x21, 1024, 768, true, false},
        {0x23, 1024, 768, true, true},
        {0x02, 0, 0, false, true},        // no resolution bit: the size stays 0
        {0xFFFFFF04, 0, 0, false, false}, // other bits are ignored
        {0x81, 0, 0, true, false, true},  // the desktop's size, full screen
        {0x88, 640, 480, false, false},   // a size of the show's own wins over the desktop
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        DecodedOptions o = DecodeOptionWord(c.word);
        EXPECT_EQ(o.width, c.w);
        EXPECT_EQ(o.height, c.h);
        EXPECT_EQ(o.fullscreen, c.full);
        EXPECT_EQ(o.vsync, c.vsync);
        EXPECT_EQ(o.desktop, c.desktop);
    }
}

TEST(PartTable, WindowsAndValuesAtTheBoundaries) {
    struct Case {
        uint32_t t;
        int part;
        float value;
    };
    const Case cases[] = {
        {0, 0, 0.0f},
        {23, 0, 0.0f}, // truncated: 23 / 24 -> 0
        {23999, 0, 999.0f},
        {24000, 1, 0.0f},
        {47999, 1, 999.0f},
        {48000, 2, 0.0f},
        {48001, 2, 1.0f / 64.0f}, // fractional
        {90999, 2, 42999.0f / 64.0f},
        {91000, 3, 0.0f},
        {111999, 3, 999.0f},
        {112000, 4, 0.0f},
        {133000, 5, 0.0f},
        {133001, 5, static_cast<float>(1.0L / 39.0L)},
        {171999, 5, static_cast<float>(38999.0L / 39.0L)},
        {172000, 6, 0.0f},
        {214999, 6, static_cast<float>(42999.0L / 43.0L)},
        {215000, 7, 0.0f},
        {224999, 7, 909.0f},
        {225500, 7, static_cast<float>(10500.0L / 11.0L)}, // inside the window, past the show
        {226000, -1, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        PartValue pv = SelectPart(c.t);
        EXPECT_EQ(pv.part, c.part);
        EXPECT_EQ(pv.value, c.value); // exact: the same rounding to float
    }
    EXPECT_EQ(PartFile(3), "data\\part3b.fex");
    EXPECT_EQ(PartFile(7), "data\\part7.fex");
    // Parts are named as the show file names them: the built-in show by its projects.
    EXPECT_EQ(CurrentShow().parts[3].name, "part3b");
    EXPECT_EQ(CurrentShow().parts[6].name, "part6");
}

TEST(Timeline, AnotherShowGivesItsPartsGapsAndTitle) {
    ShowFile show;
    show.title = "Tiny";
    show.group = "Crew";
    show.length = 9000;
    show.parts = {{"intro", "a.fex", 1000, 3000, 2, true},
                  {"outro", "b.fex", 5000, 9000, 3, false}};
    SetShow(show);
    EXPECT_EQ(SelectPart(999).part, -1); // before the first part, and between parts: none
    EXPECT_EQ(SelectPart(2999).part, 0);
    EXPECT_EQ(SelectPart(2999).value, 999.0f);
    EXPECT_EQ(SelectPart(4000).part, -1);
    EXPECT_EQ(SelectPart(5001).part, 1);
    EXPECT_EQ(SelectPart(5001).value, static_cast<float>(1.0L / 3.0L));
    EXPECT_EQ(ShowTitle(FpsCounter{}), "Tiny - Crew / FPS : [0]");
    show.group = "";
    SetShow(show);
    EXPECT_EQ(ShowTitle(FpsCounter{}), "Tiny / FPS : [0]");
    SetShow(BuiltinShow());
}

TEST(FrameRate, RefreshesEvery200msAndSurvivesSeekingBack) {
    FpsCounter fps;
    EXPECT_EQ(ShowTitle(fps), "morrowen - KELVAR / FPS : [0]");
    // 12 frames at 16 ms, 17 ms, ...: the text stays "0" until t reaches 200.
    uint32_t t = 0;
    for (int i = 0; i < 12; ++i, t += 16)
        EXPECT_FALSE(CountFrame(fps, t));
    EXPECT_EQ(fps.text, "0");
    EXPECT_TRUE(CountFrame(fps, 200)); // 13 frames in 200 ms
    EXPECT_EQ(fps.text, "65.00");
    EXPECT_EQ(ShowTitle(fps), "morrowen - KELVAR / FPS : [65.00]");

    // Two decimals, no padding.
    FpsCounter f2;
    f2.lastTime = 1000;
    f2.frames = 2;
    EXPECT_TRUE(CountFrame(f2, 1299)); // 3 frames in 299 ms
    EXPECT_EQ(f2.text, "10.03");

    // After a seek back the figure waits until t passes the last update by 200 again,
    // while frames keep counting.
    FpsCounter f3;
    f3.lastTime = 5000;
    f3.text = "60.00";
    EXPECT_FALSE(CountFrame(f3, 100));
    EXPECT_FALSE(CountFrame(f3, 5199));
    EXPECT_EQ(f3.frames, 2);
    EXPECT_TRUE(CountFrame(f3, 5200));
    EXPECT_EQ(f3.text, "15.00");
}

namespace {
struct SeekLog {
    std::vector<uint32_t> bytes;
    static void Set(uint32_t b, void *user) { static_cast<SeekLog *>(user)->bytes.push_back(b); }
};
} // namespace

TEST(Seeking, MusicBytesAndClockPerKey) {
    EXPECT_EQ(MusicBytesAt(1000), 176400u);
    EXPECT_EQ(MusicBytesAt(1), 176u); // 176.4 rounds down
    EXPECT_EQ(MusicBytesAt(3), 529u); // 529.2
    EXPECT_EQ(MusicBytesAt(5), 882u); // 882.0
    EXPECT_EQ(MusicBytesAt(-600), 0u);
    EXPECT_EQ(MusicBytesAt(230000), 40572000u);

    struct Case {
        int key;
        uint32_t t;
        uint32_t startBefore, now;
        uint32_t startAfter;
        std::vector<uint32_t> bytes;
    };
    const uint32_t now = 500000;
    const Case cases[] = {
        {VK_RIGHT_CODE, 10000, now - 10000, now, now - 11000, {MusicBytesAt(11000)}},
        {VK_LEFT_CODE, 10000, now - 10000, now, now - 9000, {MusicBytesAt(9000)}},
        // Left at t = 400: the start would lie in the future, so both restart at 0.
        {VK_LEFT_CODE, 400, now - 400, now, now, {0, 0}},
        {VK_LEFT_CODE, 1000, now - 1000, now, now, {0}}, // exactly back to the start
        {VK_HOME_CODE, 70000, now - 70000, now, now, {0}},
        {VK_NEXT_CODE, 10000, now - 10000, now, now - 15000, {MusicBytesAt(15000)}},
        {VK_PRIOR_CODE, 10000, now - 10000, now, now - 5000, {MusicBytesAt(5000)}},
        {VK_PRIOR_CODE, 4999, now - 4999, now, now, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " t " << c.t);
        uint8_t keys[256] = {};
        keys[c.key] = 1;
        uint32_t start = c.startBefore;
        SeekLog log;
        ApplySeekKeys(keys, c.t, start, c.now, &SeekLog::Set, &log);
        EXPECT_EQ(start, c.startAfter);
        EXPECT_EQ(log.bytes, c.bytes);
    }

    // No key, no seek; keys are handled in order Right, Left, Home, Page Down, Page Up.
    uint8_t keys[256] = {};
    uint32_t start = now - 20000;
    SeekLog none;
    ApplySeekKeys(keys, 20000, start, now, &SeekLog::Set, &none);
    EXPECT_TRUE(none.bytes.empty());
    EXPECT_EQ(start, now - 20000);
    keys[VK_RIGHT_CODE] = keys[VK_HOME_CODE] = 1;
    SeekLog both;
    ApplySeekKeys(keys, 20000, start, now, &SeekLog::Set, &both);
    EXPECT_EQ(both.bytes, (std::vector<uint32_t>{MusicBytesAt(21000), 0}));
    EXPECT_EQ(start, now);
}
