// timeline_test.cpp -- option word, part table, show time text, FPS text and music positions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/timeline.h"
#include "effects/show_player.h"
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
        PartValue pv = ShowPartAt(BuiltinShow(), c.t);
        EXPECT_EQ(pv.part, c.part);
        EXPECT_EQ(pv.value, c.value); // exact: the same rounding to float
    }
    EXPECT_EQ(ShowPartFile(BuiltinShow(), 3), "data\\part3b.fex");
    EXPECT_EQ(ShowPartFile(BuiltinShow(), 7), "data\\part7.fex");
    // Parts are named as the show file names them: the built-in show by its projects.
    EXPECT_EQ(BuiltinShow().parts[3].name, "part3b");
    EXPECT_EQ(BuiltinShow().parts[6].name, "part6");
    // The stretch a part plays ends at the show's end when its window runs past it.
    EXPECT_EQ(ShowPartEnd(BuiltinShow(), 6), 215000u);
    EXPECT_EQ(ShowPartEnd(BuiltinShow(), 7), 225000u);
}

TEST(Timeline, AnotherShowGivesItsPartsGapsAndTitle) {
    ShowFile show;
    show.title = "Tiny";
    show.group = "Crew";
    show.length = 9000;
    show.parts = {{"intro", "a.fex", 1000, 3000, 2, true},
                  {"outro", "b.fex", 5000, 9000, 3, false}};
    EXPECT_EQ(ShowPartAt(show, 999).part, -1); // before the first part, and between parts
    EXPECT_EQ(ShowPartAt(show, 2999).part, 0);
    EXPECT_EQ(ShowPartAt(show, 2999).value, 999.0f);
    EXPECT_EQ(ShowPartAt(show, 4000).part, -1);
    EXPECT_EQ(ShowPartAt(show, 5001).part, 1);
    EXPECT_EQ(ShowPartAt(show, 5001).value, static_cast<float>(1.0L / 3.0L));
    EXPECT_EQ(ShowTitle(show, FpsCounter{}), "Tiny - Crew / FPS : [0]");
    show.group = "";
    EXPECT_EQ(ShowTitle(show, FpsCounter{}), "Tiny / FPS : [0]");
}

TEST(FrameRate, RefreshesEvery200msAndSurvivesSeekingBack) {
    FpsCounter fps;
    EXPECT_EQ(ShowTitle(BuiltinShow(), fps), "morrowen - KELVAR / FPS : [0]");
    // 12 frames at 16 ms, 17 ms, ...: the text stays "0" until t reaches 200.
    uint32_t t = 0;
    for (int i = 0; i < 12; ++i, t += 16)
        EXPECT_FALSE(CountFrame(fps, t));
    EXPECT_EQ(fps.text, "0");
    EXPECT_TRUE(CountFrame(fps, 200)); // 13 frames in 200 ms
    EXPECT_EQ(fps.text, "65.00");
    EXPECT_EQ(ShowTitle(BuiltinShow(), fps), "morrowen - KELVAR / FPS : [65.00]");

    // Two decimals, no padding.
    FpsCounter f2;
    f2.lastTime = 1000;
    f2.frames = 2;
    EXPECT_TRUE(CountFrame(f2, 1299)); // 3 frames in 299 ms
    EXPECT_EQ(f2.text, "10.03");

    // A reading before the last update (the 32-bit clock wrapped) waits until it passes
    // that update by 200 again, while
    // frames keep counting.
    FpsCounter f3;
    f3.lastTime = 5000;
    f3.text = "60.00";
    EXPECT_FALSE(CountFrame(f3, 100));
    EXPECT_FALSE(CountFrame(f3, 5199));
    EXPECT_EQ(f3.frames, 2);
    EXPECT_TRUE(CountFrame(f3, 5200));
    EXPECT_EQ(f3.text, "15.00");
}

TEST(Seeking, MusicBytesAtAShowTime) {
    EXPECT_EQ(MusicBytesAt(1000), 176400u);
    EXPECT_EQ(MusicBytesAt(1), 176u); // 176.4 rounds down
    EXPECT_EQ(MusicBytesAt(3), 529u); // 529.2
    EXPECT_EQ(MusicBytesAt(5), 882u); // 882.0
    EXPECT_EQ(MusicBytesAt(-600), 0u);
    EXPECT_EQ(MusicBytesAt(230000), 40572000u);
}
