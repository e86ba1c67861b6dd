// fex_tool_test.cpp -- "grvtool fex dump" and "grvtool fex build": effect projects as JSON and
// back to the same bytes; wrong JSON refused with its path and problem.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "effects/fex.h"
#include "tests/effects/fex_fixture.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"
#include "tools/showmaker/showmaker.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path Dir() {
    fs::path d = fs::path(::testing::TempDir()) / "fex_tool";
    fs::create_directories(d);
    return d;
}

CommandResult Tool(const std::string &args) {
    return RunCommand(std::string(GRVTOOL_PATH) + " " + args + " 2>&1");
}
// Standard output alone (warnings on standard error are dropped).
CommandResult ToolOut(const std::string &args) {
    return RunCommand(std::string(GRVTOOL_PATH) + " " + args + " 2>/dev/null");
}

fs::path Write(const std::string &name, const std::string &bytes) {
    fs::path p = Dir() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}
fs::path WriteFex(const std::string &name, const FexFileContents &c) {
    std::vector<uint8_t> b = FexEncode(c);
    return Write(name, std::string(b.begin(), b.end()));
}

// Dumps file, builds the dump again and expects the very same bytes.
void ExpectRoundTrip(const fs::path &file) {
    fs::path jsonFile = file.string() + ".json", again = file.string() + ".again";
    CommandResult d = ToolOut("fex dump " + file.string() + " > " + jsonFile.string());
    ASSERT_EQ(d.code, 0) << file;
    CommandResult b = Tool("fex build " + jsonFile.string() + " " + again.string());
    ASSERT_EQ(b.code, 0) << b.out;
    EXPECT_TRUE(ReadText(again) == ReadText(file)) << file << " changed through JSON";
}

// Edge cases a showmaker project never has.
FexFileContents EdgeCases() {
    FexFileContents c;
    c.name = std::string(255, 'n');
    c.reserved[0] = INT_MIN;
    c.reserved[1] = -1;
    c.reserved[2] = 7;
    c.reserved[3] = INT_MAX;
    c.scenePaths = {"C:\\shows\\a\\hall.grv", std::string(251, 'p') + ".grv", ""};
    c.interfacePaths = {"fade.ife"};
    FEX_Operator noKeys = Op(kFexClear, {}, {{0, 255}, {31, 1}}, -5);
    noKeys.name = text255(std::string(255, 'o'));
    FEX_Operator keyed =
        Op(kFexScene, {Key(INT_MIN, INT_MAX, -303, 0, 1, 2), Key(0, 0, 0, 0, 0, 255)}, {}, 2);
    keyed.name = text255("caf\xc3\xa9 \xff\xfe raw"); // UTF-8 and bytes that are not
    c.operators = {noKeys, keyed, Op(kFexNoise, {})};
    return c;
}

} // namespace

TEST(FexTool, EveryGeneratedProjectRoundTrips) {
    fs::path data = Dir() / "generated";
    fs::create_directories(data);
    std::string error;
    ASSERT_TRUE(WriteProjects(data.string(), error)) << error;
    int projects = 0;
    for (const auto &e : fs::directory_iterator(data))
        if (e.path().extension() == ".fex") {
            ++projects;
            ExpectRoundTrip(e.path());
        }
    EXPECT_EQ(projects, 8);
}

TEST(FexTool, EdgeCasesRoundTrip) {
    ExpectRoundTrip(WriteFex("edge.fex", EdgeCases()));
    ExpectRoundTrip(WriteFex("empty.fex", FexFileContents{}));
}

TEST(FexTool, DumpShowsEveryField) {
    CommandResult r = ToolOut("fex dump " + WriteFex("fields.fex", EdgeCases()).string());
    ASSERT_EQ(r.code, 0);
    json j = json::parse(r.out);
    EXPECT_EQ(j["name"], std::string(255, 'n'));
    EXPECT_EQ(j["reserved"], json({INT_MIN, -1, 7, INT_MAX}));
    EXPECT_EQ(j["scenecount"], 3);
    EXPECT_EQ(j["interfacecount"], 1);
    EXPECT_EQ(j["operatorcount"], 3);
    EXPECT_EQ(j["scenes"][0], json({{"path", "C:\\shows\\a\\hall.grv"}, {"base", "hall.grv"}}));
    EXPECT_EQ(j["interfaces"][0]["base"], "fade.ife");
    const json &op0 = j["operators"][0];
    EXPECT_EQ(op0["kind"], kFexClear);
    EXPECT_EQ(op0["target"], -5);
    ASSERT_EQ(op0["param"].size(), 32u);
    EXPECT_EQ(op0["param"][0], 255);
    EXPECT_EQ(op0["param"][31], 1);
    EXPECT_EQ(op0["keycount"], 0);
    EXPECT_TRUE(op0["keys"].empty());
    const json &op1 = j["operators"][1];
    EXPECT_EQ(op1["name"], json({{"hex", "636166c3a920fffe20726177"}}));
    EXPECT_EQ(op1["keys"][0], json({{"start", INT_MIN},
                                    {"end", INT_MAX},
                                    {"curve", 2},
                                    {"vs", -303},
                                    {"vm", 0},
                                    {"ve", 1}}));
    EXPECT_EQ(op1["keys"][1]["curve"], 255);
}

TEST(FexTool, DumpWarnsAboutIgnoredBytesAndBuildWritesZeros) {
    std::vector<uint8_t> b = FexEncode(EdgeCases());
    std::vector<uint8_t> clean = b;
    const size_t ops = kFexHeaderSize + 4 * kFexNameSize;
    b[kFexHeaderSize + 1 + 30] = 'g';      // after the first path
    b[ops + kFexOperatorSize + 40] = 0x7f; // key-list reference of operator 1
    b.push_back(9);                        // a byte after the last key
    fs::path file = Write("ignored.fex", std::string(b.begin(), b.end()));
    CommandResult r =
        RunCommand(std::string(GRVTOOL_PATH) + " fex dump " + file.string() + " 2>&1 >/dev/null");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("bytes the player ignores are not zero (first at offset " +
                         std::to_string(kFexHeaderSize + 1 + 30) + ")"),
              std::string::npos)
        << r.out;
    ASSERT_EQ(ToolOut("fex dump " + file.string() + " > " + file.string() + ".json").code, 0);
    ASSERT_EQ(Tool("fex build " + file.string() + ".json " + file.string() + ".out").code, 0);
    EXPECT_TRUE(ReadText(file.string() + ".out") == std::string(clean.begin(), clean.end()));
}

TEST(FexTool, DumpRefusesAMissingOrShortFile) {
    fs::path missing = Dir() / "missing.fex";
    CommandResult m = Tool("fex dump " + missing.string());
    EXPECT_EQ(m.code, 1);
    EXPECT_EQ(m.out, "grvtool: cannot read " + missing.string() + ": No such file or directory\n");

    fs::path file = Write("short.fex", std::string(200, '\0'));
    CommandResult r = Tool("fex dump " + file.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "grvtool: " + file.string() +
                         ": too short at offset 0: the header fields need 284 bytes, the file "
                         "has 200\n");
}

TEST(FexTool, BuildRefusesWrongJsonWithItsPath) {
    CommandResult d = ToolOut("fex dump " + WriteFex("base.fex", EdgeCases()).string());
    ASSERT_EQ(d.code, 0);
    const json good = json::parse(d.out);
    struct Case {
        const char *what;
        void (*edit)(json &);
        const char *message;
    };
    const Case cases[] = {
        {"missing field", [](json &j) { j["operators"][1]["keys"][1].erase("vm"); },
         "operators[1].keys[1].vm: missing"},
        {"string for an integer", [](json &j) { j["operators"][1]["keys"][1]["start"] = "1"; },
         "operators[1].keys[1].start: expected an integer"},
        {"fraction", [](json &j) { j["reserved"][2] = 1.5; }, "reserved[2]: expected an integer"},
        {"over int32", [](json &j) { j["operators"][0]["kind"] = 2147483648LL; },
         "operators[0].kind: 2147483648 is out of the range -2147483648 to 2147483647"},
        {"under int32", [](json &j) { j["operators"][2]["target"] = -2147483649LL; },
         "operators[2].target: -2147483649 is out of the range -2147483648 to 2147483647"},
        {"curve over a byte", [](json &j) { j["operators"][1]["keys"][0]["curve"] = 256; },
         "operators[1].keys[0].curve: 256 is out of the range 0 to 255"},
        {"negative parameter", [](json &j) { j["operators"][0]["param"][3] = -1; },
         "operators[0].param[3]: -1 is out of the range 0 to 255"},
        {"31 parameters", [](json &j) { j["operators"][2]["param"].erase(0); },
         "operators[2].param: expected 32 bytes, found 31"},
        {"parameters not a list", [](json &j) { j["operators"][2]["param"] = 0; },
         "operators[2].param: expected an array"},
        {"256-byte name", [](json &j) { j["name"] = std::string(256, 'n'); },
         "name: longer than 255 bytes (256)"},
        {"256-byte hex name",
         [](json &j) {
             j["operators"][0]["name"] = {{"hex", std::string(512, 'a')}};
         },
         "operators[0].name: longer than 255 bytes (256)"},
        {"bad hex",
         [](json &j) {
             j["scenes"][0]["path"] = {{"hex", "4g"}};
         },
         "scenes[0].path.hex: not a hexadecimal digit at character 0"},
        {"name not text", [](json &j) { j["interfaces"][0]["path"] = 3; },
         "interfaces[0].path: expected a string or {\"hex\": ...}"},
        {"unknown field", [](json &j) { j["operators"][1]["keys"][0]["strat"] = 0; },
         "operators[1].keys[0].strat: unknown field"},
        {"key count disagrees", [](json &j) { j["operators"][1]["keycount"] = 3; },
         "operators[1].keycount: 3, but keys has 2 entries"},
        {"scene count disagrees", [](json &j) { j["scenecount"] = 2; },
         "scenecount: 2, but scenes has 3 entries"},
        {"base name disagrees", [](json &j) { j["scenes"][0]["base"] = "other.grv"; },
         "scenes[0].base: \"other.grv\" is not the base name of the path"},
        {"three reserved values", [](json &j) { j["reserved"].erase(3); },
         "reserved: expected 4 integers, found 3"},
        {"operator not an object", [](json &j) { j["operators"][2] = json::array(); },
         "operators[2]: expected an object"},
        {"no operators", [](json &j) { j.erase("operators"); }, "operators: missing"},
        {"top not an object", [](json &j) { j = json::array(); }, "(top): expected an object"},
    };
    for (const Case &c : cases) {
        json j = good;
        c.edit(j);
        fs::path in = Write("bad.json", j.dump()), out = Dir() / "bad.fex";
        fs::remove(out);
        CommandResult r = Tool("fex build " + in.string() + " " + out.string());
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_EQ(r.out, "grvtool: " + in.string() + ": " + c.message + "\n") << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    // The optional counts may be left out.
    json j = good;
    for (const char *k : {"scenecount", "interfacecount", "operatorcount"})
        j.erase(k);
    j["operators"][0].erase("keycount");
    j["scenes"][0].erase("base");
    fs::path in = Write("lean.json", j.dump());
    ASSERT_EQ(Tool("fex build " + in.string() + " " + (Dir() / "lean.fex").string()).code, 0);
    EXPECT_TRUE(ReadText(Dir() / "lean.fex") == ReadText(Dir() / "base.fex"));
}

TEST(FexTool, BuildRefusesTextThatIsNotJson) {
    fs::path in = Write("broken.json", "{\"name\": ");
    CommandResult r = Tool("fex build " + in.string() + " " + (Dir() / "x.fex").string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.rfind("grvtool: " + in.string() + ": not JSON: ", 0), 0u) << r.out;
}
