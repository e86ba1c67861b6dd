// grvtool_test.cpp -- the grvtool program: JSON dumps, config round trip, errors.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

#include "scene/loader.h"
#include "scene/writer.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"

namespace {

// Runs grvtool with args; err receives what it wrote on standard error.
ToolRun Tool(const std::string &args, std::string *err = nullptr) {
    // Each call is a separate process, so one command can pass results to the next only through
    // files.
    ToolRun r = RunTool(GRVTOOL_PATH, args);
    if (err) *err = r.err;
    return r;
}

// A unit square of two triangles that share the edge between vertices 1 and 2. The vertex and face
// counts are set along with the arrays. Minor version 1 matters: the load step computes neighbours
// for that format.
FileBuilder TwoFaceFile() {
    FileBuilder f = FileBuilder::OneTriangle(1);
    f.i32(34, 0, 4).i32(35, 0, 2);
    f.vecs(51, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    f.faces(52, 0, {GRV_FACE{{0, 1, 2}}, GRV_FACE{{2, 1, 3}}});
    f.faces(99, 0, {GRV_FACE{{0, 1, 2}}, GRV_FACE{{2, 1, 3}}});
    return f;
}

TEST(GrvTool, DumpShowsTheFileAndDerivedDumpAddsTheLoadStep) {
    std::string path = WriteTemp("tool.grv", TwoFaceFile().bytes);
    ToolRun plain = Tool("dump " + path);
    // An assertion, so that output of a failed run is not parsed.
    ASSERT_EQ(plain.code, 0);
    auto j = nlohmann::json::parse(plain.out);
    EXPECT_EQ(j["name"], "scn");
    EXPECT_EQ(j["versionminor"], 1);
    EXPECT_EQ(j["objects"][0]["name"], "Tri");
    EXPECT_EQ(j["objects"][0]["faces"][1], nlohmann::json({2, 1, 3}));
    EXPECT_EQ(j["objects"][0]["vertices"][3]["x"], 1.0);
    EXPECT_TRUE(j["objects"][0]["neighbours"].is_null()); // not in the file
    EXPECT_FALSE(j.contains("maxfacecount"));
    EXPECT_EQ(j["lights"].size(), 8u);

    ToolRun derived = Tool("dump --derived " + path);
    ASSERT_EQ(derived.code, 0);
    auto d = nlohmann::json::parse(derived.out);
    // Entry k belongs to the edge from corner k to the next. Edge 1 of face 0 (1-2) is edge 0 of
    // face 1 (2-1), so those two entries name each other's face and the rest stay -1.
    EXPECT_EQ(d["objects"][0]["neighbours"], nlohmann::json({{-1, 1, -1}, {0, -1, -1}}));
    // The corners run counterclockwise in the xy plane, yet the normal has z = -1: it points to
    // the back of the face.
    EXPECT_EQ(d["objects"][0]["facenormals"][0]["z"], -1.0);
    EXPECT_EQ(d["maxfacecount"], 2);
    EXPECT_EQ(d["volumelength"], 1000.0);
    EXPECT_EQ(d["materials"][0]["bpp"], 24);
}

TEST(GrvTool, ConfigApplyAndGeometry) {
    std::string path = WriteTemp("tool.grv", TwoFaceFile().bytes);
    std::string cfg = TempPath("tool.cfg"), out = TempPath("tool_out.grv");
    ASSERT_EQ(Tool("config " + path + " " + cfg).code, 0);
    std::string text = ReadText(cfg);
    EXPECT_EQ(text.rfind("# Gravont config file\r\n", 0), 0u);
    // The appended lines come after the ones the tool wrote, and the later value wins. The
    // temporary stream closes at the end of the statement, so the text is on disk before the next
    // command reads it.
    std::ofstream(cfg, std::ios::app) << "camerafov=0.2500\r\nobject(Tri).passno=3\r\n";
    ASSERT_EQ(Tool("apply " + path + " " + cfg + " " + out).code, 0);
    GRV_SCENE s;
    std::string error;
    ASSERT_TRUE(ReadScene(s, out, error)) << error;
    EXPECT_FLOAT_EQ(s.camerafov, 0.25f);
    EXPECT_EQ(s.objects[0].passno, 3);
    // The input was minor version 1; saving raises it to 2.
    EXPECT_EQ(s.versionminor, 2);
    // The older file's neighbours are found before it is saved as format 1.2.
    ASSERT_TRUE(s.objects[0].neighbours.present());
    EXPECT_EQ(s.objects[0].neighbours[0][1], 1);

    std::string prefix = TempPath("toolgeo");
    ASSERT_EQ(Tool("geometry " + path + " " + prefix).code, 0);
    // Faces are numbered from 1 but their vertices from 0: the last line is face 2 with vertices
    // 2, 1 and 3.
    EXPECT_EQ(ReadText(prefix + "f"), "Tri\r\n \r\n1 0 1 2\r\n2 2 1 3\r\n");
}

// The config text writes suggested blend and pass values, not the stored ones: applying it
// unedited keeps what the file holds; an edited line, or --suggested, changes them.
TEST(GrvTool, ConfigThenApplyWithoutEditsKeepsBlendAndPass) {
    GRV_SCENE s;
    std::string error;
    ASSERT_TRUE(ReadScene(s, WriteTemp("fence.grv", TwoFaceFile().bytes), error)) << error;
    s.materials[0].bpp = 32; // an alpha-channel texture: the text suggests blend and pass 2
    // Blend and pass are stored as 0 so that they differ from the suggested 2, and a value that
    // was wrongly taken over shows.
    s.materials[0].blend = 0;
    s.materials[0].texturename = text255("fence.tga");
    s.objects[0].passno = 0;
    s.camerafov = 1.04719758f; // written "1.0472" in the text
    std::string path = TempPath("fence_in.grv"), cfg = TempPath("fence.cfg");
    ASSERT_TRUE(SaveScene(s, path, error)) << error;
    ASSERT_EQ(Tool("config " + path + " " + cfg).code, 0);
    const std::string text = ReadText(cfg);
    // Checks the premise first: if the text did not hold suggestions that differ from the file,
    // the unedited case would prove nothing.
    ASSERT_NE(text.find("material(Mat).blend=2\r\n"), std::string::npos) << text;
    ASSERT_NE(text.find("object(Tri).passno=2\r\n"), std::string::npos) << text;

    // The unedited text must keep 0, 0 and the full camerafov. The appended edits must give 1, 1
    // and 0.5. With --suggested the text counts as it stands, so camerafov also becomes the
    // rounded 1.0472.
    struct Case {
        const char *what;
        std::string text, options;
        int blend, passno;
        float fov;
    } cases[] = {
        {"unedited", text, "", 0, 0, 1.04719758f},
        {"edited", text + "material(Mat).blend=1\r\nobject(Tri).passno=1\r\ncamerafov=0.5000\r\n",
         "", 1, 1, 0.5f},
        {"--suggested", text, " --suggested", 2, 2, 1.0472f},
    };
    for (const Case &c : cases) {
        std::string edited = TempPath("fence_edit.cfg"), out = TempPath("fence_out.grv");
        WriteFile(edited, c.text);
        // Every case starts from the same input file and writes to another, so no case sees the
        // changes of the one before.
        ASSERT_EQ(Tool("apply " + path + " " + edited + " " + out + c.options).code, 0) << c.what;
        GRV_SCENE t;
        ASSERT_TRUE(ReadScene(t, out, error)) << error;
        EXPECT_EQ(t.materials[0].blend, c.blend) << c.what;
        EXPECT_EQ(t.objects[0].passno, c.passno) << c.what;
        // Compared exactly, since 1.04719758 and 1.0472 are close but different floats and an
        // unedited line must not round the stored one.
        EXPECT_EQ(t.camerafov, c.fov) << c.what;
    }
}

TEST(GrvTool, ErrorsGoToStandardErrorWithAFailureCode) {
    std::string err;
    ToolRun missing = Tool("dump /nonexistent/none.grv", &err);
    EXPECT_NE(missing.code, 0);
    // The whole text is compared, so a second message or a changed prefix fails too.
    EXPECT_EQ(err, "grvtool: File (/nonexistent/none.grv) not found.\n");
    EXPECT_TRUE(missing.out.empty());

    FileBuilder bad = FileBuilder::OneTriangle();
    // The file has three vertices, so index 9 is out of range. Both commands that need the
    // geometry must refuse it.
    bad.faces(52, 0, {GRV_FACE{{0, 1, 9}}});
    std::string path = WriteTemp("toolbad.grv", bad.bytes);
    ToolRun derived = Tool("dump --derived " + path, &err);
    EXPECT_NE(derived.code, 0);
    EXPECT_NE(err.find("face 0 uses vertex 9"), std::string::npos) << err;
    EXPECT_NE(Tool("geometry " + path + " " + TempPath("x")).code, 0);
    EXPECT_NE(Tool("dump").code, 0); // no file named

    // A file that holds no scene is not dumped as an empty one.
    std::string empty = WriteTemp("toolempty.grv", std::vector<uint8_t>{});
    ToolRun nothing = Tool("dump " + empty, &err);
    EXPECT_EQ(nothing.code, 1);
    EXPECT_EQ(err, "grvtool: scene file " + empty + ": not a scene file (the file is empty)\n");
    // Standard output must stay empty, so that a reader of the dump does not take a failed run for
    // a scene.
    EXPECT_TRUE(nothing.out.empty());

    // A name in another tool's 8-bit encoding still gives valid JSON.
    FileBuilder latin = FileBuilder::OneTriangle();
    // The byte E9 at the end of a string is not valid UTF-8, which JSON text requires. The dump
    // puts the replacement character U+FFFD in its place, the bytes EF BF BD expected below.
    latin.text(33, 0, "caf\xE9");
    ToolRun dump = Tool("dump " + WriteTemp("latin.grv", latin.bytes));
    ASSERT_EQ(dump.code, 0);
    EXPECT_EQ(nlohmann::json::parse(dump.out)["objects"][0]["name"], "caf\xEF\xBF\xBD");
}

} // namespace
