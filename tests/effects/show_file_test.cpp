// show_file_test.cpp -- the show file: the built-in show through its JSON, and files refused
// with their JSON path and problem.
#include <gtest/gtest.h>

#include <string>

#include "effects/show_file.h"

namespace {

// Compares field by field, so a new field of the show or of a part must be added here, or its loss
// in the JSON would go unseen. The tempo is compared exactly: a value such as 127.85 must come
// back as the same double.
bool Same(const ShowFile &a, const ShowFile &b) {
    if (a.title != b.title || a.group != b.group || a.length != b.length || a.music != b.music ||
        a.bpm != b.bpm || a.beatMs != b.beatMs || a.parts.size() != b.parts.size())
        return false;
    // The part counts were found equal above, so one index serves both lists.
    for (size_t i = 0; i < a.parts.size(); ++i) {
        const ShowPart &p = a.parts[i], &q = b.parts[i];
        if (p.name != q.name || p.project != q.project || p.start != q.start || p.end != q.end ||
            p.divisor != q.divisor || p.truncate != q.truncate)
            return false;
    }
    return true;
}

} // namespace

TEST(ShowFile, TheBuiltInShowGoesThroughItsJsonUnchanged) {
    ShowFile builtin = BuiltinShow(), back;
    // An ASSERT, since the two lines below index into the list and would read past a shorter one.
    ASSERT_EQ(builtin.parts.size(), 8u);
    EXPECT_EQ(builtin.parts[3].name, "part3b");
    EXPECT_EQ(builtin.parts[6].name, "part6");
    std::string error;
    ASSERT_TRUE(ParseShowFile(ShowFileJson(builtin), back, error)) << error;
    EXPECT_TRUE(Same(builtin, back)) << ShowFileJson(back);
}

TEST(ShowFile, TheMusicsBeatIsWrittenOnlyWhenTheShowHasOne) {
    // The built-in show has no tempo, which is stored as bpm 0. That 0 must not be written,
    // because the parser refuses "bpm": 0.
    const std::string plain = ShowFileJson(BuiltinShow());
    EXPECT_EQ(plain.find("bpm"), std::string::npos);
    EXPECT_EQ(plain.find("beat_ms"), std::string::npos);
    ShowFile s, back;
    std::string error;
    ASSERT_TRUE(ParseShowFile(plain, s, error)) << error;
    EXPECT_EQ(s.bpm, 0);
    // The fields that were left out come back as zeros and are left out again, so saving a show
    // without a tempo does not alter its text.
    EXPECT_EQ(ShowFileJson(s), plain); // byte for byte
    s.bpm = 127.85;
    s.beatMs = 250;
    const std::string beat = ShowFileJson(s);
    EXPECT_NE(beat.find(R"("music": "music.ogg", "bpm": 127.85, "beat_ms": 250,)"),
              std::string::npos)
        << beat;
    ASSERT_TRUE(ParseShowFile(beat, back, error)) << error;
    EXPECT_TRUE(Same(s, back)) << ShowFileJson(back);
    // The text is compared as well as the fields, so the tempo must also print the same way after
    // being read back.
    EXPECT_EQ(ShowFileJson(back), beat);
    // The first beat may be left out: the music starts on it.
    ASSERT_TRUE(ParseShowFile(R"({"title": "t", "length_ms": 5000, "bpm": 90,
        "parts": [{"project": "a.fex", "start_ms": 0, "end_ms": 4000}]})",
                              back, error))
        << error;
    EXPECT_EQ(back.bpm, 90);
    EXPECT_EQ(back.beatMs, 0u);
}

TEST(ShowFile, ShortestFormTakesDefaults) {
    // Filled three times in this test. The checks after the second parse, such as divisor 24 where
    // it was 3, also show that a parse replaces the parts of the one before.
    ShowFile s;
    std::string error;
    ASSERT_TRUE(ParseShowFile(R"({"title": "t", "length_ms": 5000,
        "parts": [{"project": "C:\\show\\data\\intro.fex", "start_ms": 1000, "end_ms": 4000,
                   "divisor": 3}]})",
                              s, error))
        << error;
    EXPECT_EQ(s.group, "");
    EXPECT_EQ(s.music, ""); // a silent show
    // The folder is cut off at the last backslash, so the show keeps the bare file name.
    EXPECT_EQ(s.parts[0].project, "intro.fex");
    // A part without a name takes its project's file name without the extension.
    EXPECT_EQ(s.parts[0].name, "intro");
    EXPECT_FALSE(s.parts[0].truncate);
    // Without a divisor the value runs 0 to 1000 over the part.
    ASSERT_TRUE(ParseShowFile(R"({"title": "t", "length_ms": 60000, "parts": [
        {"project": "a.fex", "start_ms": 0, "end_ms": 24000, "truncate": true},
        {"project": "b.fex", "start_ms": 24000, "end_ms": 25000}]})",
                              s, error))
        << error;
    // The divisor is the number of milliseconds for one unit of the value: 24000 ms / 1000 = 24.
    // The second part lasts 1000 ms and gets 1.
    EXPECT_EQ(s.parts[0].divisor, 24u);
    EXPECT_TRUE(s.parts[0].truncate);
    EXPECT_EQ(s.parts[1].divisor, 1u);
    // A part of no whole number of seconds must say its divisor.
    EXPECT_FALSE(ParseShowFile(R"({"title": "t", "length_ms": 5000,
        "parts": [{"project": "a.fex", "start_ms": 0, "end_ms": 1500}]})",
                               s, error));
    // 1500 / 1000 leaves a remainder, and a rounded divisor would end the value at 1500 or 750
    // instead of 1000. The parser asks for the divisor instead of choosing one.
    EXPECT_EQ(error, "parts[0].divisor: missing, and the part's 1500 ms are not whole seconds: "
                     "give the divisor (the value is (t - start_ms) / divisor)");
}

TEST(ShowFile, RefusesWhatCannotPlayWithItsPath) {
    // The fields a part needs besides its times. With them filled in, a case about times cannot
    // fail for a missing project or divisor.
    const std::string part = R"("project": "a.fex", "divisor": 1)";
    // Many cases have an empty parts list, which is an error too. They work because the show's own
    // fields are checked before the list, so the order of the checks is part of what is tested.
    struct Case {
        std::string text;
        const char *error;
    } cases[] = {
        {"{\"title\": ", "not JSON: "},
        {R"({"title": "t", "length_ms": 1e500, "parts": []})", "not JSON: "}, // past a double
        {"[]", "(top): expected an object"},
        {R"({"length_ms": 5, "parts": []})", "title: missing"},
        {R"({"title": "t", "length_ms": 0, "parts": []})", "length_ms: a show cannot last 0 ms"},
        {R"({"title": "t", "length_ms": 86400001, "parts": []})",
         "length_ms: expected a whole number of milliseconds, 0 to 86400000"},
        {R"({"title": "t", "length_ms": 5, "parts": []})",
         "parts: expected a list of at least one part"},
        {R"({"title": "t", "length_ms": 5, "lenght": 1, "parts": []})", "lenght: unknown field"},
        {R"({"title": "t", "length_ms": 5, "music": "..", "parts": []})",
         "music: \"..\" is not a file name"},
        {R"({"title": "t", "length_ms": 9, "parts": [{"start_ms": 4, "end_ms": 4, )" + part + "}]}",
         "parts[0].end_ms: 4 is not after start_ms 4"},
        {R"({"title": "t", "length_ms": 9, "parts": [{"start_ms": 0, "end_ms": 5, )" + part +
             R"(}, {"start_ms": 4, "end_ms": 8, )" + part + "}]}",
         "parts[1].start_ms: 4 overlaps parts[0], which ends at 5"},
        {R"({"title": "t", "length_ms": 9, "parts": [{"start_ms": 0, "end_ms": 5,
             "project": "a.fex", "divisor": 0}]})",
         "parts[0].divisor: expected a whole number above 0"},
        {R"({"title": "t", "length_ms": 9, "parts": [{"start_ms": 0, "end_ms": 5,
             "divisor": 2}]})",
         "parts[0].project: missing"},
        {R"({"title": "t", "length_ms": 9, "parts": [{"start_ms": -1, "end_ms": 5, )" + part +
             "}]}",
         "parts[0].start_ms: expected a whole number of milliseconds, 0 to 86400000"},
        {R"({"title": "t", "length_ms": 9, "bpm": 0, "parts": []})",
         "bpm: 0 is no tempo: give 20 to 400 beats a minute, or leave it out"},
        {R"({"title": "t", "length_ms": 9, "bpm": 400.5, "parts": []})",
         "bpm: expected the music's tempo, 20 to 400 beats a minute"},
        {R"({"title": "t", "length_ms": 9, "bpm": "fast", "parts": []})",
         "bpm: expected the music's tempo"},
        {R"({"title": "t", "length_ms": 9, "beat_ms": 5, "parts": []})",
         "beat_ms: given without bpm"},
        {R"({"title": "t", "length_ms": 9, "bpm": 120, "beat_ms": 9, "parts": []})",
         "beat_ms: 9 is not before the show's end at length_ms 9"},
        {R"({"title": "t", "length_ms": 9, "bpm": 120, "beat_ms": -1, "parts": []})",
         "beat_ms: expected a whole number of milliseconds"},
        {R"({"title": "t", "length_ms": 9, "parts": [{"start_ms": 0, "end_ms": 5,
             "truncate": 1, )" +
             part + "}]}",
         "parts[0].truncate: expected true or false"},
    };
    for (const Case &c : cases) {
        ShowFile s;
        std::string error;
        EXPECT_FALSE(ParseShowFile(c.text, s, error)) << c.text;
        // The expected text need only be the start of the message. That lets the "not JSON" cases
        // leave out the parser's wording, but the path and problem must come first.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n" << error;
    }
}

TEST(ShowFile, TimesSnapToTheNearestBeatAndReadAsBarAndBeat) {
    ShowFile s;
    s.length = 60000;
    s.bpm = 120; // a beat every 500 ms from 250 ms on
    s.beatMs = 250;
    // Snapping goes to the nearest beat, while the bar text and the beat number give the last beat
    // reached. At 501 the two differ: the nearest beat is 750, but the beat at 250 is still
    // running.
    struct Case {
        uint32_t t, snapped;
        const char *barBeat;
        // Counted from 0 at the first beat and signed, because times before it belong to beat -1.
        // With four beats to a bar, beat 119 is 29 full bars and 3 more beats, so it reads 30.4.
        int64_t beat;
    } cases[] = {
        {0, 250, "0.4", -1},    // before the first beat: the one before it, carried back
        {249, 250, "0.4", -1},  // half a ms before a beat is still the one before
        {250, 250, "1.1", 0},   // the first beat
        {499, 250, "1.1", 0},   // nearer the first beat than the second
        {501, 750, "1.1", 0},   // nearer the second, still in the first
        {1000, 1250, "1.2", 1}, // half way: the later one
        {1750, 1750, "1.4", 3}, // the bar's last beat
        {2250, 2250, "2.1", 4}, // the second bar
        {59990, 59750, "30.4", 119},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShowSnapToBeat(s, c.t), c.snapped) << c.t;
        EXPECT_EQ(ShowBarBeatText(s, c.t), c.barBeat) << c.t;
        EXPECT_EQ(ShowBeatAt(s, c.t), c.beat) << c.t;
    }
    // 250 - 500 = -250. The result has to be signed, as an earlier beat can lie before the show's
    // start.
    EXPECT_DOUBLE_EQ(ShowBeatTime(s, -1), -250);
    EXPECT_DOUBLE_EQ(ShowBeatTime(s, 4), 2250);
    // Beats between whole ms (128 BPM: 468.75 ms): a beat snapped to, rounded to whole ms,
    // reads as that beat.
    s.bpm = 128;
    s.beatMs = 0;
    // Beat 3 takes the times from 1171.875 to 1640.625, half a beat to each side. 1200 and 1640
    // lie just inside those limits.
    for (uint32_t t : {1200u, 1406u, 1407u, 1640u}) {
        const uint32_t snapped = ShowSnapToBeat(s, t);
        EXPECT_EQ(snapped, 1406u) << t; // 3 * 468.75 = 1406.25
        // The snapped time 1406 is a quarter of a millisecond before the true beat at 1406.25.
        // Rounding down without allowing for that would read 1.3.
        EXPECT_EQ(ShowBarBeatText(s, snapped), "1.4");
    }
    EXPECT_EQ(ShowSnapToBeat(s, 1700), 1875u); // 4 * 468.75
    // A key's value in a part from 1000 ms, 24 ms a value unit: the value at the nearest beat,
    // before the part's start too.
    s.bpm = 120;
    ShowPart p;
    p.start = 1000;
    p.divisor = 24;
    // A value stands for the time 1000 + 24 * value, with beats every 500 ms from 0. Value 20 is
    // 1480 ms, which snaps to 1500, and 500 / 24 = 20.8 rounds to 21. Value -15 is 640 ms, snaps
    // to 500 and gives -21, so rounding is to the nearest below zero too.
    struct ValueCase {
        int32_t value, snapped;
    } values[] = {{10, 0}, {20, 21}, {-5, 0}, {-15, -21}, {0, 0}, {1000, 1000}};
    for (const ValueCase &v : values)
        EXPECT_EQ(ShowSnapValueToBeat(s, p, v.value), v.snapped) << v.value;
    // Without a tempo nothing moves and no bar is shown.
    s.bpm = 0;
    // A bpm of 0 would make the beat length a division by zero, so it has to be handled before any
    // beat is worked out.
    EXPECT_EQ(ShowSnapToBeat(s, 1234), 1234u);
    EXPECT_EQ(ShowSnapValueToBeat(s, p, 17), 17);
    EXPECT_EQ(ShowBarBeatText(s, 1234), "");
}

TEST(ShowFile, ATimelineWithATempoOutOfRangeOrAFirstBeatAfterTheEndIsNoShow) {
    ShowFile s = BuiltinShow();
    // No tempo at all is allowed; the range of 20 to 400 applies once one is given.
    EXPECT_EQ(ShowTimelineProblem(s), "");
    s.bpm = 120;
    // The last millisecond before the show's end at 225000 ms, which is the 3:45.000 of the
    // message below. A first beat on the end itself is already refused.
    s.beatMs = 224999;
    EXPECT_EQ(ShowTimelineProblem(s), "");
    s.beatMs = 225000;
    EXPECT_EQ(ShowTimelineProblem(s), "the first beat at 3:45.000 would be after the show's end");
    // Put back to a valid first beat, so that the tempo is the one thing wrong in the checks that
    // follow.
    s.beatMs = 0;
    s.bpm = 19.5;
    EXPECT_EQ(ShowTimelineProblem(s), "a tempo of 19.5 BPM: the music's tempo must be 20 to 400");
    s.bpm = -3;
    // A negative tempo must not pass for "no tempo", which is 0 exactly.
    EXPECT_NE(ShowTimelineProblem(s), "");
}
