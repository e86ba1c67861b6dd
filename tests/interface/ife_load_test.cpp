// ife_load_test.cpp -- reading interface files: line rules, key words, names, bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "interface/ife.h"
#include "modules/base/base.h"
#include "tests/support/support.h"
#include "textures/texture_manager.h"

namespace {

namespace fs = std::filesystem;

// Writes text to a file in this test's own folder (tests may run side by side) and
// returns its path.
std::string WriteIfe(const std::string &name, const std::string &text) {
    // The folder is named after the running test, and current_test_info() is null outside one, so
    // call this only from a test or its fixture.
    fs::path dir = fs::path(::testing::TempDir()) / "ife" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    WriteFile(dir / name, text);
    return (dir / name).string();
}

// One layer with a reserved name (no file texture) and the given key lines.
std::string OneLayer(const std::string &keys, int keyCount, const std::string &tex = "BUF0.JPG") {
    return "1\n0\n" + tex + "\nsecond\nthird\n" + std::to_string(keyCount) + "\n2\n" + keys;
}

class IfeLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
        // context.
        ASSERT_TRUE(OpenTestContext(64, 64));
        // Distinct numbers show which slot a name picked: BUF3.JPG must give 103.
        for (int i = 0; i < 8; ++i)
            renderTextures.name[i] = 100 + i;
    }
    // Writes text to t.ife, loads it and checks the outcome against expectOk. The interface is
    // returned after a refusal too, so callers can check that it is empty. Another call in the
    // same test overwrites both the file and lastError.
    ife_interface Load(const std::string &text, bool expectOk = true) {
        ife_interface ife;
        std::string err;
        bool ok = IfeLoad(ife, WriteIfe("t.ife", text), "data", renderTextures, err);
        // Fatal assertions need a function returning void, so a wrong outcome is only recorded
        // here and the test goes on. Callers therefore check layers.size() before indexing.
        EXPECT_EQ(ok, expectOk) << err;
        lastError = err;
        return ife;
    }
    std::string lastError;
    // Load passes this to IfeLoad, so a test that needs other values must set them before calling
    // Load.
    IfeRenderTextures renderTextures;
};

} // namespace

TEST_F(IfeLoadTest, CommentsBlankLinesAndTrimming) {
    LogCapture log;
    // Comment lines and the blank lines right after them are skipped. Tabs, spaces and the
    // carriage return are trimmed from the ends of a value, while the space inside "text two"
    // stays.
    ife_interface ife = Load("# made by hand\n\n\n  1 \r\n# second comment\n7\n"
                             "\tBUF3.JPG  \n  text two\n# c\n\n text three\n0\n1\n");
    ASSERT_EQ(ife.layers.size(), 1u);
    EXPECT_EQ(ife.layerCount, 1);
    EXPECT_EQ(ife.param, 7);
    EXPECT_EQ(ife.layers[0].texName.view(), "BUF3.JPG");
    EXPECT_EQ(ife.layers[0].text2.view(), "text two");
    EXPECT_EQ(ife.layers[0].text3.view(), "text three");
    EXPECT_EQ(ife.layers[0].glTexture, 103);
    EXPECT_EQ(ife.layers[0].blend, 1);
    EXPECT_EQ(log.lines().front().substr(0, 12), "[ife] load: ");

    // A line with blanks before "#" is a value, not a comment.
    ife_interface bad = Load("  # not a comment\n0\n", false);
    // The message quotes the value after trimming, so the two leading blanks are gone from it.
    EXPECT_NE(lastError.find("bad layer count \"# not a comment\""), std::string::npos)
        << lastError;
    // Lines longer than 255 characters are cut: the name keeps its first 255.
    ife_interface longName = Load(OneLayer("", 0, std::string(300, 'Q')));
    ASSERT_EQ(longName.layers.size(), 1u);
    // The 45 characters cut off must be dropped, not read as the next line: otherwise "third"
    // would land on the key count and the load would fail.
    EXPECT_EQ(longName.layers[0].texName.view(), std::string(255, 'Q'));
}

TEST_F(IfeLoadTest, KeyLineWords) {
    struct Case {
        const char *line;
        ife_keys k;
    };
    // A single space ends a word, so in "1  2 3" the second word is empty and x is 0, y 2, interp
    // 3. Missing words and malformed ones such as "x" or "-" give 0. The whole-number fields round
    // halves to even: time 2.5 becomes 2 and interp 3.5 becomes 4. An empty line is still a key,
    // all zeros.
    const Case cases[] = {
        {"100 512 384 0 0 1024 768 255 255 255 255",
         {100, 512, 384, 0, 0, 1024, 768, 255, 255, 255, 255}},
        {"1 1,5 3", {1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}}, // comma word and short line
        {"1  2 3", {1, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0}},  // double space shifts
        {"2.5 -1.5e1 .5 3.5 4. +7 1E2 x 1e 5x -", {2, -15, 0.5f, 4, 4, 7, 100, 0, 0, 0, 0}},
        {"-2.5 0 0 1e9999", {-2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, // halves to even; overflow 0
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ife_interface ife = Load(OneLayer(std::string(c.line) + "\n", 1));
        ASSERT_EQ(ife.layers.at(0).keys.size(), 1u);
        const ife_keys &k = ife.layers[0].keys[0];
        EXPECT_EQ(k.time, c.k.time);
        EXPECT_FLOAT_EQ(k.x, c.k.x);
        EXPECT_FLOAT_EQ(k.y, c.k.y);
        EXPECT_EQ(k.interp, c.k.interp);
        EXPECT_FLOAT_EQ(k.angle, c.k.angle);
        EXPECT_FLOAT_EQ(k.width, c.k.width);
        EXPECT_FLOAT_EQ(k.height, c.k.height);
        EXPECT_FLOAT_EQ(k.red, c.k.red);
        EXPECT_FLOAT_EQ(k.alpha, c.k.alpha);
    }
}

TEST_F(IfeLoadTest, ReservedAndOrdinaryTextureNames) {
    struct Case {
        const char *name;
        int32_t gl;
    };
    // BUF0.JPG to BUF7.JPG stand for the eight slots. BUF8.JPG is one past them and BUFFER.TGA
    // only shares the first letters, so neither may pick up a slot's number.
    const Case cases[] = {{"BUF0.JPG", 100}, {"BUF7.JPG", 107}, {"BUF8.JPG", 0},
                          {"BUFFER.TGA", 0}, {"RT", 55},        {"GLOW", 66}};
    renderTextures.frame = 55;
    renderTextures.glow = 66;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ife_interface ife = Load(OneLayer("", 0, c.name));
        ASSERT_EQ(ife.layers.size(), 1u);
        EXPECT_EQ(ife.layers[0].glTexture, c.gl);
    }
    // A reserved name in lower case is an ordinary file name: the texture manager is asked
    // for it (and, the file being absent, reports it).
    LogCapture log;
    ife_interface lower = Load(OneLayer("", 0, "buf1.jpg"));
    EXPECT_NE(log.text().find("data/buf1.jpg"), std::string::npos) << log.text();
    ASSERT_EQ(lower.layers.size(), 1u);
    // 101 is slot 1, which a match that ignored case would have given.
    EXPECT_NE(lower.layers[0].glTexture, 101);
}

TEST_F(IfeLoadTest, SameFileTwiceIsLoadedOnce) {
    // A 2 x 2 uncompressed 24-bit TGA, written by hand.
    fs::path tex = fs::path(::testing::TempDir()) / "ife_tex";
    fs::create_directories(tex);
    const unsigned char tga[] = {0, 0,  2, 0,   0, 0, 0,   0, 0, 0,   0, 0, 2,   0, 2,
                                 0, 24, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    // Binary mode keeps the bytes unchanged, and the temporary stream closes the file at the end
    // of this statement, before anything loads it.
    std::ofstream(tex / "shared.tga", std::ios::binary)
        .write(reinterpret_cast<const char *>(tga), sizeof tga);
    TexReset();
    std::string text = OneLayer("", 0, "shared.tga");
    std::string err;
    ife_interface a, b;
    // Calls IfeLoad directly because Load always uses the folder "data"; here the texture lies in
    // tex, and two different interface files name it.
    ASSERT_TRUE(IfeLoad(a, WriteIfe("a.ife", text), tex.string(), renderTextures, err)) << err;
    ASSERT_TRUE(IfeLoad(b, WriteIfe("b.ife", text), tex.string(), renderTextures, err)) << err;
    ASSERT_EQ(a.layers.size(), 1u);
    ASSERT_EQ(b.layers.size(), 1u);
    // Rules out 0 for both, which would let the equality below pass without a texture.
    ASSERT_GT(a.layers[0].glTexture, 0);
    EXPECT_EQ(a.layers[0].glTexture, b.layers[0].glTexture);
    int reqs = 0;
    // Adds up the requests of the nodes in use that carry the shared texture: one from a and one
    // from b make 2.
    for (int i = 0; i <= 1000; ++i)
        if (!TexNode(i).free && TexNode(i).glRef == uint32_t(a.layers[0].glTexture))
            reqs += TexNode(i).reqs;
    EXPECT_EQ(reqs, 2);
    IfeFree(a);
    EXPECT_EQ(a.layerCount, 0);
    EXPECT_TRUE(a.layers.empty());
    IfeFree(b);
}

TEST_F(IfeLoadTest, BadFilesAreRefusedWithTheReason) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Counts are checked against the lines left: one layer takes five, so two layers do not fit in
    // the sixth case. Negative counts get the same message. The parameter must be a whole number,
    // unlike a key's time, where 2.5 is rounded. 99999999999 does not fit in 32 bits and is
    // refused, not cut down.
    const Case cases[] = {
        {"", "line 1: bad layer count \"\""},
        {"x\n0\n", "line 1: bad layer count \"x\""},
        {"1\n2.5\n", "line 2: bad parameter \"2.5\""},
        {"-1\n0\n", "line 1: layer count -1 is more than the file holds"},
        {"2000000000\n0\n", "layer count 2000000000 is more than the file holds"},
        {"2\n0\nBUF0.JPG\na\nb\n0\n0\n", "layer count 2 is more than the file holds"},
        {OneLayer("1 2 3\n", 5), "line 6: key count 5 is more than the file holds"},
        {OneLayer("", -3), "key count -3 is more than the file holds"},
        {"1\n0\nBUF0.JPG\na\nb\nmany\n0\n", "line 6: bad key count \"many\""},
        {"1\n0\nBUF0.JPG\na\nb\n0\n99999999999\n", "line 7: bad blend mode \"99999999999\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ife_interface ife = Load(c.text, false);
        EXPECT_NE(lastError.find(c.message), std::string::npos) << lastError;
        EXPECT_EQ(ife.layerCount, 0);
        EXPECT_TRUE(ife.layers.empty());
    }
    ife_interface ife;
    std::string err;
    // Load would create its file, so IfeLoad is called directly. The message gives the path as
    // passed and, in brackets, the form with forward slashes.
    EXPECT_FALSE(IfeLoad(ife, "data\\no_such.ife", "data", renderTextures, err));
    EXPECT_EQ(err, "cannot read interface file data\\no_such.ife (data/no_such.ife): No such "
                   "file or directory");
}

TEST_F(IfeLoadTest, BlocksAreCountedUnderTheirTags) {
    // The test compares against the totals at the start, so blocks already counted under these
    // tags do no harm.
    size_t layersBefore = SYS_MemTagBytes("Interface layers");
    size_t keysBefore = SYS_MemTagBytes("Animation keys for interface");
    {
        ife_interface ife = Load(OneLayer("1\n2\n3\n", 3));
        // Equality means exactly one layer and three keys are counted; spare capacity in either
        // block would break it.
        EXPECT_EQ(SYS_MemTagBytes("Interface layers"), layersBefore + sizeof(ife_layer));
        EXPECT_EQ(SYS_MemTagBytes("Animation keys for interface"),
                  keysBefore + 3 * sizeof(ife_keys));
    }
    // There is no IfeFree call: the end of the scope alone has to give both blocks back.
    EXPECT_EQ(SYS_MemTagBytes("Interface layers"), layersBefore);
    EXPECT_EQ(SYS_MemTagBytes("Animation keys for interface"), keysBefore);
}
