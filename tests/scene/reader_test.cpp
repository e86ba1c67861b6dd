// reader_test.cpp -- the scene file reader's odd cases and the checks on malformed files.
#include <gtest/gtest.h>

#include "modules/base/base.h"
#include "scene/loader.h"
#include "tests/scene/scene_fixture.h"

namespace {

// Builds small scene files in memory, chunk by chunk, and checks what the reader makes of them.
// Read writes a builder's bytes to a temp file, passes that to ReadScene and returns the filled
// scene, so a test can compare plain fields. One group of tests covers damage the reader gets past
// by skipping or dropping chunks, another covers files it must refuse, where the error text is
// compared too. The missing-file and malformed-content tests go through LoadScene instead, whose
// errors include those about counts and indices that do not fit together.
GRV_SCENE Read(const FileBuilder &f, const std::string &name, bool expectOk = true) {
    GRV_SCENE s;
    std::string error;
    EXPECT_EQ(ReadScene(s, WriteTemp(name, f.bytes), error), expectOk) << error;
    return s;
}

// Compares whole lines, so a message that is merely part of a longer line does not count.
int CountLines(const SceneLog &log, const std::string &line) {
    int n = 0;
    for (const auto &l : log.lines())
        n += l == line;
    return n;
}

TEST(SceneReader, FileWithoutCountChunksHasNoMaterialsOrObjects) {
    FileBuilder f;
    // Chunks 5 and 6, which carry the material and object counts, are left out, so neither array
    // gets allocated. CheckScene must accept that state, because both counts stay 0.
    f.version(1, 2).text(3, 0, "empty").f32(7, 0, 0.5f);
    GRV_SCENE s = Read(f, "empty.grv");
    EXPECT_EQ(s.name.str(), "empty");
    EXPECT_FLOAT_EQ(s.camerafov, 0.5f);
    EXPECT_FALSE(s.materials.present());
    EXPECT_FALSE(s.objects.present());
    std::string error;
    EXPECT_TRUE(CheckScene(s, "empty.grv", error)) << error;
}

TEST(SceneReader, StrayWordsAreSkippedButAMisalignedRunLosesTheRest) {
    FileBuilder f;
    // Both stray runs are 4 bytes long, so the next tag still falls on the 4-byte steps in which
    // the reader searches. The second run starts with a 'P' but has no '!', which must not pass
    // for a tag.
    f.raw({1, 2, 3, 4}).f32(7, 0, 1.5f).raw({'P', 'x', 0, 0}).f32(8, 0, 2.5f);
    GRV_SCENE s = Read(f, "stray4.grv");
    EXPECT_FLOAT_EQ(s.camerafov, 1.5f);
    EXPECT_FLOAT_EQ(s.cameranear, 2.5f);

    FileBuilder g;
    // Each f32 chunk is 24 bytes. After the first one the search looks at offsets 24, 28, 32 and
    // so on, while the three stray bytes push the next tags to 27 and 51. Neither is ever hit, so
    // both later fields keep their 0.
    g.f32(7, 0, 1.5f).raw({9, 9, 9}).f32(8, 0, 2.5f).f32(9, 0, 3.5f);
    GRV_SCENE t = Read(g, "stray3.grv");
    EXPECT_FLOAT_EQ(t.camerafov, 1.5f);
    EXPECT_FLOAT_EQ(t.cameranear, 0.0f);
    EXPECT_FLOAT_EQ(t.camerafar, 0.0f);
}

TEST(SceneReader, UnassignedIdsAndPackedChunksChangeNothing) {
    FileBuilder f;
    // The two chunks with unassigned ids carry the float 4.0, a value that would show up if it
    // landed in a field by mistake.
    f.f32(7, 0, 1.0f);
    f.chunk(4, 85, 0, {0, 0, 0x80, 0x40}); // id 85: not assigned
    f.chunk(4, 200, 0, {0, 0, 0x80, 0x40});
    // The reader has to move on by the packed length of 7, not by the size of 4. Stopping 3 bytes
    // short of the next tag would lose that chunk, as a misaligned run does, and cameranear would
    // stay 0.
    f.chunk(4, 7, 0, {1, 2, 3, 4, 5, 6, 7}, 1, 4, 7); // packed: 7 bytes, dropped
    f.f32(8, 0, 2.0f);
    GRV_SCENE s = Read(f, "skip.grv");
    EXPECT_FLOAT_EQ(s.camerafov, 1.0f);
    EXPECT_FLOAT_EQ(s.cameranear, 2.0f);
}

TEST(SceneReader, SizeCorruptionIsLoggedOnceAndLoadingGoesOn) {
    // Declared before the read, since it collects just what is logged while it exists.
    SceneLog log;
    FileBuilder f;
    // The damage must not sit in the first chunk, because a file that starts with a broken chunk
    // is refused outright.
    f.f32(9, 0, 5.0f);                                   // a sound first chunk
    f.chunk(4, 7, 0, {0, 0, 0x80, 0x3f, 0xAA, 0xBB}, 1); // 6 bytes for one float
    f.f32(8, 0, 2.0f);
    GRV_SCENE s = Read(f, "corrupt.grv");
    EXPECT_EQ(CountLines(log, "Chunk size corruption !"), 1);
    EXPECT_FLOAT_EQ(s.camerafov, 1.0f); // the field takes its 4 bytes, the rest is skipped
    EXPECT_FLOAT_EQ(s.cameranear, 2.0f);

    // Without this the line from the first file would still be there and the next count would be
    // 2.
    log.clear();
    FileBuilder g;
    g.f32(9, 0, 5.0f).chunk(14, 7, 0, {0, 0, 0x80, 0x3f}, 1, 4).f32(8, 0, 2.0f); // code 14: no size
    GRV_SCENE t = Read(g, "typecode.grv");
    EXPECT_EQ(CountLines(log, "Chunk size corruption !"), 1);
    EXPECT_FLOAT_EQ(t.cameranear, 2.0f);
}

// A file with no chunk, or whose first chunk is already broken, holds no scene: refused,
// not read as an empty one.
TEST(SceneReader, FilesThatHoldNoSceneAreRefused) {
    FileBuilder cut;
    // One whole float chunk is 24 bytes; taking the last one off leaves a complete head with 3 of
    // its 4 data bytes.
    cut.f32(7, 0, 1.0f);
    cut.bytes.pop_back();
    FileBuilder corrupt;
    corrupt.chunk(4, 7, 0, {0, 0, 0x80, 0x3f, 0xAA, 0xBB}, 1).f32(8, 0, 2.0f);
    FileBuilder headless;
    // Seven bytes: tag, type, id and three of the four count bytes, so the head itself is
    // incomplete. With just three bytes, as in another case below, there is not even a full 4-byte
    // word to test for a tag, and the message is a different one.
    headless.raw({'P', '!', 4, 7, 1, 0, 0});
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *why;
    } cases[] = {
        {"empty", {}, "not a scene file (the file is empty)"},
        {"noise", std::vector<uint8_t>(300, 0x9c), "not a scene file (no chunk in it)"},
        {"three bytes", {'P', '!', 4}, "not a scene file (no chunk in it)"},
        {"cut first chunk", cut.bytes,
         "not a scene file (the first chunk, at offset 0, is cut short)"},
        {"cut chunk head", headless.bytes,
         "not a scene file (the first chunk, at offset 0, is cut short)"},
        {"corrupt first chunk", corrupt.bytes,
         "not a scene file (the first chunk, at offset 0, gives 6 bytes for 1 elements of type "
         "4)"},
    };
    // The whole message is compared, path included, so the wording in the table must match to the
    // letter.
    for (const auto &c : cases) {
        GRV_SCENE s;
        std::string error, path = WriteTemp("noscene.grv", c.bytes);
        EXPECT_FALSE(ReadScene(s, path, error)) << c.name;
        EXPECT_EQ(error, "scene file " + path + ": " + c.why) << c.name;
    }
}

TEST(SceneReader, ShortFieldChunkLeavesTheField) {
    FileBuilder f;
    // The second chunk gives 2 bytes for a 4-byte float. Unlike the chunk with 6 bytes, which
    // still fills the field from its first 4, this one has too little to fill it, so the earlier
    // 3.0 stays.
    f.f32(7, 0, 3.0f).chunk(4, 7, 0, {1, 2}, 1, 2);
    EXPECT_FLOAT_EQ(Read(f, "short.grv").camerafov, 3.0f);
}

TEST(SceneReader, SecondVertexChunkReplacesTheArray) {
    FileBuilder f = FileBuilder::OneTriangle();
    // The count chunk is not sent again. The length must stay 3, not grow to 6, and the new
    // coordinates must be the ones found.
    f.vecs(51, 0, {{5, 6, 7}, {8, 9, 10}, {11, 12, 13}});
    GRV_SCENE s = Read(f, "twice51.grv");
    ASSERT_EQ(s.objects[0].vertices.length, 3);
    EXPECT_FLOAT_EQ(s.objects[0].vertices[0].x, 5);
    EXPECT_FLOAT_EQ(s.objects[0].vertices[2].z, 13);
}

TEST(SceneReader, TruncatedTailIsDropped) {
    FileBuilder f;
    f.f32(7, 0, 1.0f).f32(8, 0, 2.0f);
    f.bytes.resize(f.bytes.size() - 1); // the second chunk lacks a data byte
    GRV_SCENE s = Read(f, "tail.grv");
    EXPECT_FLOAT_EQ(s.camerafov, 1.0f);
    EXPECT_FLOAT_EQ(s.cameranear, 0.0f);

    FileBuilder g;
    // The tail looks like the start of a chunk, but the read still succeeds and keeps what came
    // before it.
    g.f32(7, 0, 1.0f).raw({'P', '!'}); // fewer than 4 bytes where a tag is due
    EXPECT_FLOAT_EQ(Read(g, "tail2.grv").camerafov, 1.0f);
}

TEST(SceneReader, ElementChunksOutsideTheirArraysAreIgnored) {
    FileBuilder f;
    f.text(33, 0, "early");                        // before the objects exist
    f.i32(5, 0, 1).i32(6, 0, 1).text(12, 1, "m1"); // material 1 of 1
    // Lights need no count chunk: there are always eight, so index 7 is the last one taken and 8
    // is the first one ignored.
    f.text(33, -1, "neg").text(72, 8, "light8").text(72, 7, "light7");
    GRV_SCENE s = Read(f, "index.grv");
    EXPECT_EQ(s.objects[0].name.str(), "");
    EXPECT_EQ(s.materials[0].name.str(), "");
    EXPECT_EQ(s.lights[7].name.str(), "light7");
}

TEST(SceneReader, ArraysAreTaggedWithSceneAndObjectNames) {
    FileBuilder f = FileBuilder::OneTriangle();
    // The names must come before the vertices, because the tag is made from the names known when
    // the array is allocated. The objects were allocated earlier, while the scene was still called
    // "scn", which is why their tag keeps that name. Three vectors of three floats give the 36
    // bytes.
    f.text(3, 0, "tagscene").text(33, 0, "Box").vecs(51, 0, {{}, {}, {}});
    GRV_SCENE s = Read(f, "tags.grv");
    EXPECT_EQ(SYS_MemTagBytes("tagscene Box vertex vectors"), 36u);
    EXPECT_GT(SYS_MemTagBytes("scn objects"), 0u);
    // Releasing must bring the tag's byte count back to 0, which shows that the array was freed
    // under the tag it was allocated with.
    ReleaseScene(s);
    EXPECT_EQ(SYS_MemTagBytes("tagscene Box vertex vectors"), 0u);
}

TEST(SceneReader, MissingFileIsRefusedWithTheLogLines) {
    SceneLog log;
    GRV_SCENE s;
    std::string error;
    EXPECT_FALSE(LoadScene(s, "/nonexistent/x.grv", error));
    EXPECT_EQ(error, "File (/nonexistent/x.grv) not found.");
    EXPECT_EQ(CountLines(log, "[grv] load: /nonexistent/x.grv"), 1);
    EXPECT_EQ(CountLines(log, "File (/nonexistent/x.grv) not found."), 1);
    std::string dir = std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(LoadScene(s, dir, error)); // a folder is not a scene file
    EXPECT_EQ(error, "File (" + dir + ") not found.");
}

// Malformed files: each case spoils a valid one-triangle file with later chunks, which
// override what came before. The file must be refused with a message naming the problem.
struct BadCase {
    const char *name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*spoil)(FileBuilder &);
    const char *message; // part of the expected error
};

// The base file has one material and one object with three vertices and one face. The valid vertex
// indices are therefore 0 to 2, and the sole valid material and face index is 0. Several cases use
// the first value past such a limit, for example vertex 3 or material 1.
const BadCase kBadCases[] = {
    {"huge material count", [](FileBuilder &f) { f.i32(5, 0, 2000000000); },
     "material count 2000000000 is outside 0..5001"},
    {"negative object count", [](FileBuilder &f) { f.i32(6, 0, -1); },
     "object count -1 is outside 0..8001"},
    {"negative chunk size", [](FileBuilder &f) { f.chunk(3, 34, 0, {}, 1, -4); }, "negative size"},
    {"face count beyond faces", [](FileBuilder &f) { f.i32(35, 0, 2); },
     "object 0 (Tri): faces holds 1 entries, its count says 2"},
    {"vertex count beyond vertices", [](FileBuilder &f) { f.i32(34, 0, 4); },
     "object 0 (Tri): vertices holds 3 entries, its count says 4"},
    {"face index past the vertices",
     [](FileBuilder &f) {
         f.faces(52, 0, {GRV_FACE{{0, 1, 3}}});
     },
     "object 0 (Tri): face 0 uses vertex 3, but the object has 3 vertices"},
    {"negative face index",
     [](FileBuilder &f) {
         f.faces(52, 0, {GRV_FACE{{-1, 1, 2}}});
     },
     "face 0 uses vertex -1"},
    {"material past the materials", [](FileBuilder &f) { f.i32(36, 0, 1); },
     "object 0 (Tri): material 1 is outside 0..0"},
    {"neighbour not a face",
     [](FileBuilder &f) {
         // A neighbour entry is a face index or -1 for none. With a single face, 1 already points
         // past the end.
         f.faces(86, 0, {GRV_FACE{{-1, 1, -1}}});
     },
     "neighbour entry of face 0 is 1"},
    {"uv flag without uvs", [](FileBuilder &f) { f.flag(42, 0, true); },
     "object 0 (Tri): uvs missing (3 expected)"},
    {"negative key count", [](FileBuilder &f) { f.i32(37, 0, -2); },
     "poskeycount -2 is outside 0..500001"},
    {"key count without keys", [](FileBuilder &f) { f.i32(38, 0, 2); },
     "rotkeys missing (2 expected)"},
    {"strip past the vertices",
     [](FileBuilder &f) {
         // The strip count is set to 1 first so that it agrees with the one entry that follows;
         // otherwise the count would be reported before the vertex. The bytes 9, 0 are the 16-bit
         // value 9, low byte first.
         f.i32(40, 0, 1).chunk(2, 50, 0, {9, 0});
     },
     "strip entry 0 uses vertex 9"},
    {"camera count without keys", [](FileBuilder &f) { f.i32(10, 0, 3); },
     "scene: camposkeys missing (3 expected)"},
    {"light key count too big", [](FileBuilder &f) { f.text(72, 2, "Omni").i32(73, 2, 600000); },
     "light 2 (Omni): poskeycount 600000 is outside 0..500001"},
};

TEST(SceneReader, MalformedFilesAreRefusedWithAClearMessage) {
    for (const BadCase &c : kBadCases) {
        SCOPED_TRACE(c.name);
        // A new builder for each case keeps the damage of one from leaking into the next.
        FileBuilder f = FileBuilder::OneTriangle();
        c.spoil(f);
        std::string path = WriteTemp("bad.grv", f.bytes), error;
        GRV_SCENE s;
        EXPECT_FALSE(LoadScene(s, path, error));
        EXPECT_NE(error.find("scene file " + path + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The unspoilt file loads.
    GRV_SCENE s;
    // This guards the table itself: if the base file were refused too, the cases above would prove
    // nothing about their own damage.
    std::string error;
    EXPECT_TRUE(LoadScene(s, WriteTemp("good.grv", FileBuilder::OneTriangle().bytes), error))
        << error;
}

} // namespace
