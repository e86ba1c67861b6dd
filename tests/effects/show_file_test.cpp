// show_file_test.cpp -- the show file: the built-in show through its JSON, and files refused
// with their JSON path and problem.
#include <gtest/gtest.h>

#include <string>

#include "effects/show_file.h"

namespace {

bool Same(const ShowFile &a, const ShowFile &b) {
    if (a.title != b.title || a.group != b.group || a.length != b.length || a.music != b.music ||
        a.parts.size() != b.parts.size())
        return false;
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
    ASSERT_EQ(builtin.parts.size(), 8u);
    EXPECT_EQ(builtin.parts[3].name, "part3b");
    EXPECT_EQ(builtin.parts[6].name, "part6");
    std::string error;
    ASSERT_TRUE(ParseShowFile(ShowFileJson(builtin), back, error)) << error;
    EXPECT_TRUE(Same(builtin, back)) << ShowFileJson(back);
}

TEST(ShowFile, ShortestFormTakesDefaults) {
    ShowFile s;
    std::string error;
    ASSERT_TRUE(ParseShowFile(R"({"title": "t", "length_ms": 5000,
        "parts": [{"project": "C:\\show\\data\\intro.fex", "start_ms": 1000, "end_ms": 4000,
                   "divisor": 3}]})",
                              s, error))
        << error;
    EXPECT_EQ(s.group, "");
    EXPECT_EQ(s.music, ""); // a silent show
    EXPECT_EQ(s.parts[0].project, "intro.fex");
    EXPECT_EQ(s.parts[0].name, "intro");
    EXPECT_FALSE(s.parts[0].truncate);
    // Without a divisor the value runs 0 to 1000 over the part.
    ASSERT_TRUE(ParseShowFile(R"({"title": "t", "length_ms": 60000, "parts": [
        {"project": "a.fex", "start_ms": 0, "end_ms": 24000, "truncate": true},
        {"project": "b.fex", "start_ms": 24000, "end_ms": 25000}]})",
                              s, error))
        << error;
    EXPECT_EQ(s.parts[0].divisor, 24u);
    EXPECT_TRUE(s.parts[0].truncate);
    EXPECT_EQ(s.parts[1].divisor, 1u);
    // A part of no whole number of seconds must say its divisor.
    EXPECT_FALSE(ParseShowFile(R"({"title": "t", "length_ms": 5000,
        "parts": [{"project": "a.fex", "start_ms": 0, "end_ms": 1500}]})",
                               s, error));
    EXPECT_EQ(error, "parts[0].divisor: missing, and the part's 1500 ms are not whole seconds: "
                     "give the divisor (the value is (t - start_ms) / divisor)");
}

TEST(ShowFile, RefusesWhatCannotPlayWithItsPath) {
    const std::string part = R"("project": "a.fex", "divisor": 1)";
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
        {R"({"title": "t", "length_ms": 9, "parts": [{"start_ms": 0, "end_ms": 5,
             "truncate": 1, )" +
             part + "}]}",
         "parts[0].truncate: expected true or false"},
    };
    for (const Case &c : cases) {
        ShowFile s;
        std::string error;
        EXPECT_FALSE(ParseShowFile(c.text, s, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n" << error;
    }
}
