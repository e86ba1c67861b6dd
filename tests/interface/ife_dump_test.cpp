// ife_dump_test.cpp -- "grvtool ife dump": an interface file as JSON, without GL.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/files.h"

namespace {

// GRVTOOL_PATH is the program under test; the result carries its exit code in code and its output
// in out and err.
ToolRun Tool(const std::string &args) { return RunTool(GRVTOOL_PATH, args); }

// Both tests write into the same temporary directory, so they use different file names; the full
// path comes back ready to go on the command line.
std::string Write(const std::string &name, const std::string &text) {
    auto path = std::filesystem::path(::testing::TempDir()) / name;
    WriteFile(path, text);
    return path.string();
}

} // namespace

TEST(GrvToolIfe, DumpListsEveryLayerAndKeyField) {
    // The blank line after the # line is skipped, but the two after BUF4.JPG count as empty texts.
    // That makes 0 the key count and 260 the blend mode, of which 8 bits keep 260 - 256 = 4.
    std::string file = Write("dump.ife", "# two layers\n\n2\n5\nlogo.tga\nsecond\nthird\n2\n3\n"
                                         "0 512 384 1 45 100 50 255 128 0 255\n"
                                         "10 1,5\n"
                                         "BUF4.JPG\n\n\n0\n260\n");
    ToolRun r = Tool("ife dump " + file);
    // Stops the test on a failed run, because parse throws on text that is not JSON.
    ASSERT_EQ(r.code, 0) << r.out;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["layerCount"], 2);
    EXPECT_EQ(j["param"], 5);
    ASSERT_EQ(j["layers"].size(), 2u);
    const auto &l0 = j["layers"][0];
    EXPECT_EQ(l0["texName"], "logo.tga");
    EXPECT_EQ(l0["text2"], "second");
    EXPECT_EQ(l0["text3"], "third");
    EXPECT_EQ(l0["keyCount"], 2);
    EXPECT_EQ(l0["blend"], 3);
    const auto &k0 = l0["keys"][0];
    // Reading the fields as double lets one loop check whole-number and float fields alike; these
    // values are exact in both, so plain equality works.
    for (auto [field, value] :
         std::initializer_list<std::pair<const char *, double>>{{"time", 0},
                                                                {"x", 512},
                                                                {"y", 384},
                                                                {"interp", 1},
                                                                {"angle", 45},
                                                                {"width", 100},
                                                                {"height", 50},
                                                                {"red", 255},
                                                                {"green", 128},
                                                                {"blue", 0},
                                                                {"alpha", 255}})
        EXPECT_EQ(k0[field].get<double>(), value) << field;
    EXPECT_EQ(l0["keys"][1]["x"], 0);      // "1,5" reads as 0
    EXPECT_EQ(j["layers"][1]["blend"], 4); // 260 stored in 8 bits
    EXPECT_TRUE(j["layers"][1]["keys"].empty());
}

TEST(GrvToolIfe, BadFilesFailWithTheReason) {
    ToolRun missing = Tool("ife dump /nonexistent/x.ife");
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.err.find("cannot read interface file /nonexistent/x.ife"), std::string::npos)
        << missing.err;
    // Count 3 and parameter 0 are the whole file, while a layer takes at least five lines: name,
    // two texts, key count and blend mode.
    ToolRun bad = Tool("ife dump " + Write("bad.ife", "3\n0\n"));
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("layer count 3 is more than the file holds"), std::string::npos)
        << bad.err;
}
