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

// Every helper and test writes below this one folder, and it is not emptied between tests. File
// names must therefore differ wherever a test relies on an earlier file of its own still being
// there.
fs::path Dir() {
    fs::path d = fs::path(::testing::TempDir()) / "fex_tool";
    fs::create_directories(d);
    return d;
}

// Both streams land in the result, so a test can compare the whole text of an error message. Not
// for args that redirect standard output to a file: the 2>&1 appended here would come after that
// redirect and send the warnings into the file too.
CommandResult Tool(const std::string &args) {
    return RunCommand(std::string(GRVTOOL_PATH) + " " + args + " 2>&1");
}
// Standard output alone (warnings on standard error are dropped).
CommandResult ToolOut(const std::string &args) {
    // The redirect is appended after args, so args may hold a "> file" of its own: standard output
    // goes to that file and warnings still go nowhere.
    return RunCommand(std::string(GRVTOOL_PATH) + " " + args + " 2>/dev/null");
}

// An existing file of that name is written over, which the loops below use to feed one case after
// another under a single name.
fs::path Write(const std::string &name, const std::string &bytes) {
    fs::path p = Dir() / name;
    WriteFile(p, bytes);
    return p;
}
fs::path WriteFex(const std::string &name, const FexFileContents &c) {
    // The encoded project holds zero bytes, so the string is made from the iterator pair; built
    // from a char pointer it would end at the first of them.
    std::vector<uint8_t> b = FexEncode(c);
    return Write(name, std::string(b.begin(), b.end()));
}

// Dumps file, builds the dump again and expects the very same bytes.
void ExpectRoundTrip(const fs::path &file) {
    // Both names are appended to the full file name, so "x.fex" gives "x.fex.json" and
    // "x.fex.again". Neither ends in .fex, which matters to a caller that walks the folder by
    // extension.
    fs::path jsonFile = file.string() + ".json", again = file.string() + ".again";
    CommandResult d = ToolOut("fex dump " + file.string() + " > " + jsonFile.string());
    // A failed ASSERT leaves this helper but not the test that called it, so the calling test goes
    // on with its next file.
    ASSERT_EQ(d.code, 0) << file;
    CommandResult b = Tool("fex build " + jsonFile.string() + " " + again.string());
    ASSERT_EQ(b.code, 0) << b.out;
    // Compared inside EXPECT_TRUE, so a failure prints the file's name instead of two binary
    // strings.
    EXPECT_TRUE(ReadText(again) == ReadText(file)) << file << " changed through JSON";
}

// Edge cases a showmaker project never has.
FexFileContents EdgeCases() {
    FexFileContents c;
    // 255 characters is the longest name the format takes; 256 is refused in the build test below.
    c.name = std::string(255, 'n');
    c.reserved[0] = INT_MIN;
    c.reserved[1] = -1;
    c.reserved[2] = 7;
    c.reserved[3] = INT_MAX;
    // The second path is 251 + 4 = 255 characters, again the limit. The third is empty but still
    // counts as a scene, so scene indices run 0 to 2.
    c.scenePaths = {"C:\\shows\\a\\hall.grv", std::string(251, 'p') + ".grv", ""};
    c.interfacePaths = {"fade.ife"};
    // Target -5 is in no list, yet it must survive the round trip: the scene range check does not
    // apply to a clear operator. Byte 0 belongs to a named parameter and byte 31 to none, so the
    // dump has to show the two in different places.
    FEX_Operator noKeys = Op(kFexClear, {}, {{0, 255}, {31, 1}}, -5);
    noKeys.name = text255(std::string(255, 'o'));
    // Target 2 is the last valid scene index here. The first key spans the whole int32 range and
    // puts a different number in each field, so two swapped fields would show.
    FEX_Operator keyed =
        Op(kFexScene, {Key(INT_MIN, INT_MAX, -303, 0, 1, 2), Key(0, 0, 0, 0, 0, 255)}, {}, 2);
    keyed.name = text255("caf\xc3\xa9 \xff\xfe raw"); // UTF-8 and bytes that are not
    c.operators = {noKeys, keyed, Op(kFexNoise, {})};
    return c;
}

// Operators turned off in the editor: the kind stored negated, parameters and keys kept.
FexFileContents OffOperators() {
    FexFileContents c;
    c.scenePaths = {"hall.grv"};
    // The list mixes negated kinds that have a name, negative numbers that have none, and one
    // scene left on for comparison. INT_MIN is the special one: its negation does not fit an
    // int32, so it can only be kept as a number.
    c.operators = {Op(-kFexScene, {Key(0, 50, 0, 25, 50)}, {{2, 1}}, 0),
                   Op(-kFexClear, {}, {{0, 10}, {3, 1}, {31, 7}}),
                   Op(-5, {}, {{0, 1}}), // no kind of the table: a number, as on
                   Op(INT_MIN, {}), Op(kFexScene, {}, {{2, 1}})};
    return c;
}

} // namespace

TEST(FexTool, EveryGeneratedProjectRoundTrips) {
    // A folder of its own, because the other tests leave .fex files in the shared one and those
    // would spoil the count below.
    fs::path data = Dir() / "generated";
    fs::create_directories(data);
    std::string error;
    ASSERT_TRUE(WriteProjects(data.string(), error)) << error;
    int projects = 0;
    // ExpectRoundTrip adds files to this folder while it is being walked, and whether the iterator
    // meets them is unspecified. Their extensions are .json and .again, so the test on .fex passes
    // over them either way.
    for (const auto &e : fs::directory_iterator(data))
        if (e.path().extension() == ".fex") {
            ++projects;
            ExpectRoundTrip(e.path());
        }
    // Without the count an empty folder would pass, since the loop would then check nothing.
    EXPECT_EQ(projects, 8);
}

TEST(FexTool, EdgeCasesRoundTrip) {
    ExpectRoundTrip(WriteFex("edge.fex", EdgeCases()));
    // No scenes, interfaces or operators: the file is little more than its header and must still
    // come back the same.
    ExpectRoundTrip(WriteFex("empty.fex", FexFileContents{}));
    ExpectRoundTrip(WriteFex("off.fex", OffOperators()));
}

TEST(FexTool, OperatorsTurnedOffAreShownByNameAndBuildBackNegated) {
    fs::path file = WriteFex("off_dump.fex", OffOperators());
    ASSERT_EQ(ToolOut("fex dump " + file.string() + " > " + file.string() + ".txt").code, 0);
    json j = json::parse(ReadText(file.string() + ".txt"));
    // A const reference, so looking up an operator's field cannot add a null entry for it, as the
    // non-const operator[] would.
    const json &ops = j["operators"];
    EXPECT_EQ(ops[0]["kind"], "scene");
    EXPECT_EQ(ops[0]["off"], true);
    // Byte 2 is the shadows flag. The other two flags are zero in the file and are still listed,
    // as false.
    EXPECT_EQ(ops[0]["params"], json({{"burst", false}, {"particles", false}, {"shadows", true}}));
    // The one byte that is set has a name, so nothing is left over for the raw list and the list
    // is left out.
    EXPECT_FALSE(ops[0].contains("param"));
    EXPECT_EQ(ops[1]["kind"], "clear");
    EXPECT_EQ(ops[1]["off"], true);
    // Byte 0 holds the red value 10; bytes 1 and 2 were never set and read as 0.
    EXPECT_EQ(ops[1]["params"]["colour"], json({10, 0, 0}));
    // Byte 31 has no name, so its 7 can only come through in the raw list.
    EXPECT_EQ(ops[1]["param"][31], 7);
    // With no name to show, the sign stays in the number itself, and "off" is not used. The same
    // goes for INT_MIN on the next line.
    EXPECT_EQ(ops[2]["kind"], -5);
    EXPECT_EQ(ops[3]["kind"], INT_MIN);
    // Operators 2 and 3 have nameless kinds and operator 4 is on. A dump writes no "off": false,
    // although the build accepts it.
    for (int i : {2, 3, 4})
        EXPECT_FALSE(ops[i].contains("off")) << i;
    EXPECT_EQ(ops[4]["kind"], "scene");
    // Where a person reads it: right after the kind.
    EXPECT_NE(ReadText(file.string() + ".txt")
                  .find("   \"kind\": \"scene\",\n   \"off\": true,\n   \"target\": 0,"),
              std::string::npos);

    // Written by hand, off by name or by number, or a negated number with named parameters:
    // the same bytes. "off": false leaves the kind on.
    FexFileContents c;
    c.scenePaths = {"a.grv"}; // the operator's target
    c.operators = {Op(-kFexScene, {}, {{2, 1}})};
    // Differs from c in the sign of the kind alone, so the last way below proves that "off": false
    // does not negate.
    FexFileContents on = c;
    on.operators[0].kind = kFexScene;
    // The text stops inside the first operator, after its keys. Each way supplies the kind and
    // parameters and closes the operator, the list and the top object.
    const std::string head =
        R"({"name": "", "reserved": [0, 0, 0, 0], "scenes": [{"path": "a.grv"}],
        "interfaces": [], "operators": [{"target": 0, "name": "", "keys": [], )";
    // Each JSON ending is paired with the contents it must build to. The third shows that a kind
    // already negated still finds its parameter names, and the fourth sets the shadows flag
    // through raw byte 2.
    const std::pair<const char *, const FexFileContents *> ways[] = {
        {R"("kind": "scene", "off": true, "params": {"shadows": true}}]})", &c},
        {R"("kind": 1001, "off": true, "params": {"shadows": true}}]})", &c},
        {R"("kind": -1001, "params": {"shadows": true}}]})", &c},
        {R"("kind": "scene", "off": true, "param": [0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
           0,0,0,0,0,0,0,0,0,0,0,0]}]})",
         &c},
        {R"("kind": "scene", "off": false, "params": {"shadows": true}}]})", &on},
    };
    for (auto [way, want] : ways) {
        fs::path in = Write("off_way.json", head + way), out = Dir() / "off_way.fex";
        // Removed first, or a build that reported success without writing would be compared with
        // the file of the way before.
        fs::remove(out);
        CommandResult r = Tool("fex build " + in.string() + " " + out.string());
        ASSERT_EQ(r.code, 0) << way << "\n" << r.out;
        std::vector<uint8_t> bytes = FexEncode(*want);
        EXPECT_TRUE(ReadText(out) == std::string(bytes.begin(), bytes.end())) << way;
    }
}

TEST(FexTool, DumpShowsEveryField) {
    CommandResult r = ToolOut("fex dump " + WriteFex("fields.fex", EdgeCases()).string());
    ASSERT_EQ(r.code, 0);
    json j = json::parse(r.out);
    EXPECT_EQ(j["name"], std::string(255, 'n'));
    // The four values include both ends of the int32 range, so a dump that narrowed them or read
    // them as unsigned would fail.
    EXPECT_EQ(j["reserved"], json({INT_MIN, -1, 7, INT_MAX}));
    EXPECT_EQ(j["scenecount"], 3);
    EXPECT_EQ(j["interfacecount"], 1);
    EXPECT_EQ(j["operatorcount"], 3);
    // The base name is what follows the last backslash, on any platform. Comparing whole objects
    // also proves that a scene has no fields besides these two.
    EXPECT_EQ(j["scenes"][0], json({{"path", "C:\\shows\\a\\hall.grv"}, {"base", "hall.grv"}}));
    EXPECT_EQ(j["interfaces"][0]["base"], "fade.ife");
    const json &op0 = j["operators"][0];
    EXPECT_EQ(op0["kind"], "clear");
    EXPECT_FALSE(op0.contains("off"));
    EXPECT_EQ(op0["target"], -5);
    // The colour takes bytes 0 to 2, here 255, 0, 0. The four flags were not set and appear as
    // false, not as missing.
    EXPECT_EQ(op0["params"], json::parse(R"({"colour": [255, 0, 0], "clear_colour": false,
        "clear_depth": false, "clear_accum": false, "clear_stencil": false})"));
    // Byte 31, which no parameter names, is kept raw; named bytes are left to params.
    ASSERT_EQ(op0["param"].size(), 32u);
    // The file holds 255 in this byte, but params already gives it as red. Shown here as well, it
    // would be given twice, which the build refuses; a 0 in the raw list counts as not given.
    EXPECT_EQ(op0["param"][0], 0);
    EXPECT_EQ(op0["param"][31], 1);
    EXPECT_EQ(j["operators"][1]["params"],
              json({{"burst", false}, {"particles", false}, {"shadows", false}}));
    EXPECT_FALSE(j["operators"][1].contains("param"));
    // A kind that has a name but no named parameters gets an empty object.
    EXPECT_EQ(j["operators"][2]["params"], json::object());
    EXPECT_EQ(op0["keycount"], 0);
    EXPECT_TRUE(op0["keys"].empty());
    const json &op1 = j["operators"][1];
    // The bytes ff fe are not valid UTF-8, and a JSON string could not carry them unchanged. The
    // whole name is then written in hexadecimal, its readable letters too: 63 61 66 is "caf".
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
    // Copied before the three changes below, so it is what a build from the dump must give.
    std::vector<uint8_t> clean = b;
    // The operators start after the header and the four path records, three scenes and one
    // interface. A change to the paths in EdgeCases must be followed here.
    const size_t ops = kFexHeaderSize + 4 * kFexNameSize;
    // The first path is 19 characters after a length byte, so it fills bytes 0 to 19 of its
    // record. Byte 31 is past its end and has no effect on the path read.
    b[kFexHeaderSize + 1 + 30] = 'g';      // after the first path
    b[ops + kFexOperatorSize + 40] = 0x7f; // key-list reference of operator 1
    b.push_back(9);                        // a byte after the last key
    fs::path file = Write("ignored.fex", std::string(b.begin(), b.end()));
    // The order of the redirects matters: standard error is sent to the captured output first, and
    // only then is standard output dropped. The other way round both would be lost.
    CommandResult r =
        RunCommand(std::string(GRVTOOL_PATH) + " fex dump " + file.string() + " 2>&1 >/dev/null");
    // Ignored bytes are worth a warning but do not make the dump fail.
    EXPECT_EQ(r.code, 0);
    // Three places were changed; the message gives the offset of the lowest.
    EXPECT_NE(r.out.find("bytes the player ignores are not zero (first at offset " +
                         std::to_string(kFexHeaderSize + 1 + 30) + ")"),
              std::string::npos)
        << r.out;
    ASSERT_EQ(ToolOut("fex dump " + file.string() + " > " + file.string() + ".json").code, 0);
    ASSERT_EQ(Tool("fex build " + file.string() + ".json " + file.string() + ".out").code, 0);
    // The JSON has no field for ignored bytes, so they come back as zeros and the extra byte at
    // the end is gone. This is the one case here where a round trip does not keep the file as it
    // was.
    EXPECT_TRUE(ReadText(file.string() + ".out") == std::string(clean.begin(), clean.end()));
}

TEST(FexTool, DumpRefusesAMissingOrShortFile) {
    fs::path missing = Dir() / "missing.fex";
    CommandResult m = Tool("fex dump " + missing.string());
    EXPECT_EQ(m.code, 1);
    EXPECT_EQ(m.out, "grvtool: cannot read " + missing.string() + ": No such file or directory\n");

    // 200 bytes end inside the header, so the file is refused before any count in it could be
    // used.
    fs::path file = Write("short.fex", std::string(200, '\0'));
    CommandResult r = Tool("fex dump " + file.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "grvtool: " + file.string() +
                         ": too short at offset 0: the header fields need 284 bytes, the file "
                         "has 200\n");
}

TEST(FexTool, BuildRefusesWrongJsonWithItsPath) {
    // The base.fex written here is compared again at the end of the test, so no case may write to
    // that name.
    CommandResult d = ToolOut("fex dump " + WriteFex("base.fex", EdgeCases()).string());
    ASSERT_EQ(d.code, 0);
    const json good = json::parse(d.out);
    struct Case {
        const char *what;
        // A plain function pointer: the lambdas in the table must capture nothing, or they will
        // not convert to it.
        void (*edit)(json &);
        const char *message;
    };
    // Each edit spoils one thing in a copy of a good dump. In that dump operator 0 is a clear
    // without keys, operator 1 a scene with two keys and operator 2 a noise without parameters;
    // the indices in the messages depend on that order.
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
        {"31 parameters", [](json &j) { j["operators"][0]["param"].erase(0); },
         "operators[0].param: expected 32 bytes, found 31"},
        {"parameters not a list", [](json &j) { j["operators"][2]["param"] = 0; },
         "operators[2].param: expected an array"},
        {"off not a boolean", [](json &j) { j["operators"][1]["off"] = 1; },
         "operators[1].off: expected true or false"},
        {"off on a kind already negated",
         [](json &j) {
             // The kind already says "off" by its sign. Negating it once more would turn the
             // operator on, so the pair is refused.
             j["operators"][2]["kind"] = -1004;
             j["operators"][2]["off"] = true;
         },
         "operators[2].off: kind -1004 cannot be turned off: only a kind above 0 is stored "
         "negated"},
        {"off on kind 0",
         [](json &j) {
             // Zero negated is still zero, so the file would have no way to record that this
             // operator is off.
             j["operators"][2]["kind"] = 0;
             j["operators"][2]["off"] = true;
         },
         "operators[2].off: kind 0 cannot be turned off: only a kind above 0 is stored negated"},
        {"unknown kind name", [](json &j) { j["operators"][2]["kind"] = "fog"; },
         "operators[2].kind: unknown kind \"fog\" (grvtool fex kinds lists them)"},
        {"kind neither name nor number", [](json &j) { j["operators"][2]["kind"] = 1.5; },
         "operators[2].kind: expected a kind name or an integer"},
        {"flag not a boolean", [](json &j) { j["operators"][1]["params"]["shadows"] = 1; },
         "operators[1].params.shadows: expected true or false"},
        {"parameter of another kind", [](json &j) { j["operators"][1]["params"]["blend"] = 1; },
         "operators[1].params.blend: kind scene has no parameter blend (grvtool fex kinds "
         "lists them)"},
        {"colour of two values",
         [](json &j) {
             // Two plain numbers in braces make a JSON array. Braces around name and value pairs,
             // as in the "hex" cases further down, make an object.
             j["operators"][0]["params"]["colour"] = {1, 2};
         },
         "operators[0].params.colour: expected [red, green, blue], each 0 to 255"},
        {"colour over a byte",
         [](json &j) {
             j["operators"][0]["params"]["colour"] = {1, 256, 0};
         },
         "operators[0].params.colour[1]: 256 is out of the range 0 to 255"},
        {"render texture out of range",
         [](json &j) {
             // The whole operator is replaced, because a capture needs other parameters than the
             // noise it stood for. It has no keycount and no param, and neither is reported as
             // missing.
             j["operators"][2] = {{"kind", "capture"},
                                  {"target", 0},
                                  {"name", "c"},
                                  {"keys", json::array()},
                                  {"params", {{"texture", 8}}}};
         },
         "operators[2].params.texture: 8 is out of the range 0 to 7"},
        {"named parameters on an unknown kind",
         [](json &j) {
             j["operators"][2]["kind"] = 1003;
             j["operators"][2]["params"] = {{"x", 1}};
         },
         "operators[2].params.x: kind 1003 has no named parameters: use param"},
        {"a byte given twice", [](json &j) { j["operators"][0]["param"][4] = 1; },
         "operators[0].param[4]: this byte is also given by params.clear_depth: give it once"},
        {"256-byte name", [](json &j) { j["name"] = std::string(256, 'n'); },
         "name: longer than 255 bytes (256)"},
        {"256-byte hex name",
         [](json &j) {
             // 512 digits are 256 bytes: the limit holds for the decoded name, not for the length
             // of the text.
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
        // A target past the project's lists would draw nothing.
        {"scene target past the list", [](json &j) { j["operators"][1]["target"] = 3; },
         "operators[1].target: scene 3 is not among the project's 3 scenes (0 to 2)"},
        {"negative scene target", [](json &j) { j["operators"][1]["target"] = -1; },
         "operators[1].target: scene -1 is not among the project's 3 scenes (0 to 2)"},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so one edit cannot cause or hide the error of the next.
        json j = good;
        c.edit(j);
        fs::path in = Write("bad.json", j.dump()), out = Dir() / "bad.fex";
        fs::remove(out);
        CommandResult r = Tool("fex build " + in.string() + " " + out.string());
        EXPECT_EQ(r.code, 1) << c.what;
        // The whole output is compared, so a build reports one problem and stops, with nothing
        // printed before or after it.
        EXPECT_EQ(r.out, "grvtool: " + in.string() + ": " + c.message + "\n") << c.what;
        // A refused build must leave no output behind, not even an empty or half-written file.
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    // The optional counts may be left out.
    json j = good;
    // These fields repeat what the lists and paths already say. When present they are checked, as
    // the cases above show; when absent they are worked out.
    for (const char *k : {"scenecount", "interfacecount", "operatorcount"})
        j.erase(k);
    j["operators"][0].erase("keycount");
    j["scenes"][0].erase("base");
    fs::path in = Write("lean.json", j.dump());
    ASSERT_EQ(Tool("fex build " + in.string() + " " + (Dir() / "lean.fex").string()).code, 0);
    // The leaner JSON must lose nothing: the bytes equal those of the project the dump was made
    // from.
    EXPECT_TRUE(ReadText(Dir() / "lean.fex") == ReadText(Dir() / "base.fex"));
}

TEST(FexTool, BuildTakesNamesNumbersOrRawBytes) {
    // The same clear operator written three ways gives the same bytes.
    FexFileContents c;
    // Bytes 0 to 2 are the colour, byte 3 is clear_colour and byte 6 is clear_stencil. The single
    // key must match the one spelled out in the JSON below.
    c.operators = {Op(kFexClear, {Full(0, 999)}, {{0, 10}, {1, 20}, {2, 30}, {3, 1}, {6, 1}})};
    c.operators[0].name = text255("clear");
    const std::vector<uint8_t> expected = FexEncode(c);
    const std::string head = R"({"name": "", "reserved": [0, 0, 0, 0], "scenes": [],
        "interfaces": [], "operators": [{"target": 0, "name": "clear",
        "keys": [{"start": 0, "end": 999, "curve": 0, "vs": 1000, "vm": 1000, "ve": 1000}], )";
    // The second way mixes both forms: the colour and the stencil flag come by name, and byte 3
    // comes from the raw list. The zeros of that list do not clash with the bytes given by name.
    const char *ways[] = {
        R"("kind": "clear", "params": {"colour": [10, 20, 30], "clear_colour": true,
           "clear_stencil": true}}]})",
        R"("kind": 1000, "params": {"clear_stencil": true, "colour": [10, 20, 30]},
           "param": [0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]})",
        R"("kind": "clear", "param": [10,20,30,1,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
           0,0,0,0]}]})",
    };
    for (const char *way : ways) {
        fs::path in = Write("way.json", head + way), out = Dir() / "way.fex";
        fs::remove(out);
        CommandResult r = Tool("fex build " + in.string() + " " + out.string());
        ASSERT_EQ(r.code, 0) << way << "\n" << r.out;
        EXPECT_TRUE(ReadText(out) == std::string(expected.begin(), expected.end())) << way;
    }
    // --raw shows every byte and no names; a value outside its parameter's range (a flag of
    // 2) stays raw in a named dump, and both dumps build back to the same bytes.
    c.operators[0].param[4] = 2;
    fs::path odd = WriteFex("odd.fex", c);
    // If the tool failed, its output would not parse and the exception would fail the test, so the
    // exit code is not checked apart.
    json raw = json::parse(ToolOut("fex dump --raw " + odd.string()).out);
    EXPECT_EQ(raw["operators"][0]["kind"], "clear");
    EXPECT_FALSE(raw["operators"][0].contains("params"));
    EXPECT_EQ(raw["operators"][0]["param"][0], 10);
    json named = json::parse(ToolOut("fex dump " + odd.string()).out);
    // clear_depth is byte 4, now 2. Shown as true it would build back as 1 and change the file, so
    // the name is left out and the raw list keeps the 2.
    EXPECT_FALSE(named["operators"][0]["params"].contains("clear_depth"));
    EXPECT_EQ(named["operators"][0]["params"]["clear_colour"], true);
    EXPECT_EQ(named["operators"][0]["param"][4], 2);
    ExpectRoundTrip(odd);
    ASSERT_EQ(ToolOut("fex dump --raw " + odd.string() + " > " + odd.string() + ".raw").code, 0);
    // A raw dump has no params at all, so this build gets its 32 bytes from the raw list alone.
    ASSERT_EQ(Tool("fex build " + odd.string() + ".raw " + odd.string() + ".2").code, 0);
    EXPECT_TRUE(ReadText(odd.string() + ".2") == ReadText(odd));
}

TEST(FexTool, KindsPrintsTheTable) {
    CommandResult r = ToolOut("fex kinds");
    ASSERT_EQ(r.code, 0);
    // Parts of lines are searched for, spacing included, so a change to the table's column widths
    // fails here.
    for (const char *line :
         {"scene      1001  draws the target scene; target: scene",
          "  shadows        byte 2  flag    0 to 1      stencil shadows of light 0",
          "  texture        byte 8  rtex    0 to 7      render texture written"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(FexTool, BuildRefusesTextThatIsNotJson) {
    // Cut text, and a number past a double's range (which the parser reports otherwise).
    for (const char *text : {"{\"name\": ", "{\"name\": \"n\", \"reserved\": [1e500]}"}) {
        fs::path in = Write("broken.json", text);
        CommandResult r = Tool("fex build " + in.string() + " " + (Dir() / "x.fex").string());
        EXPECT_EQ(r.code, 1) << text;
        // A search backwards from position 0 can match at the start only, so this tests the
        // beginning of the message and leaves the parser's own wording open.
        EXPECT_EQ(r.out.rfind("grvtool: " + in.string() + ": not JSON: ", 0), 0u) << r.out;
        // The JSON library puts its exception name in front of its messages; the tool must strip
        // that before printing.
        EXPECT_EQ(r.out.find("json.exception"), std::string::npos) << r.out;
    }
    // Where, and what was expected.
    fs::path in = Write("broken.json", "{\n  \"name\": \"n\",\n  \"reserved\": [1, 2,]\n}");
    // The comma after the 2 is column 20 of the third line, and the bracket that should have been
    // a value is column 21.
    CommandResult r = Tool("fex build " + in.string() + " " + (Dir() / "x.fex").string());
    EXPECT_EQ(
        r.out.rfind("grvtool: " + in.string() +
                        ": not JSON: line 3, column 21: syntax error "
                        "while parsing value - unexpected ']'; expected '[', '{', or a literal",
                    0),
        0u)
        << r.out;
}
