// fex_test.cpp -- effect projects: interpolation, loading, and the non-scene operators.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "effects/fex.h"
#include "tests/effects/fex_fixture.h"
#include "effects/render_targets.h"
#include "engine/gl.h"
#include "engine/paths.h"
#include "engine/random.h"
#include "interface/ife.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

} // namespace

// Checks effect projects at three levels: the key interpolation on its own, the loader on files
// encoded by the fixture, and the evaluation of operators on a real GL context. The loading tests
// write a project to disk, load it and compare fields, or damage single bytes and compare the
// error text. The evaluation tests build projects in memory, run them at a chosen time and read
// back pixels, GL state or scene records. The random generator, the loading screen and the GL
// context are shared state, so tests reset what they depend on before using it.
TEST(FexInterpolate, CurvesAndEdges) {
    // Kind 0 through (0, 500, 1000) over [0, 1000] is the identity.
    for (float t : {0.0f, 1.0f, 250.5f, 499.0f, 500.0f, 731.25f, 1000.0f})
        EXPECT_FLOAT_EQ(FexInterpolate(0, 0, 1000, 0, 500, 1000, t), t);
    // At 25 the first half of the span is half done. Kind 2 starts slowly: 50 * (1 - cos 45°) =
    // 14.64. Kind 1 starts fast: 50 * sin 45° = 35.36. In the second half the shapes swap, so at
    // 75 kind 2 gives 50 + 35.36 and kind 1 gives 50 + 14.64.
    EXPECT_NEAR(FexInterpolate(2, 0, 100, 0, 50, 100, 25), 14.64f, 0.01f);
    EXPECT_NEAR(FexInterpolate(2, 0, 100, 0, 50, 100, 75), 85.36f, 0.01f);
    EXPECT_NEAR(FexInterpolate(1, 0, 100, 0, 50, 100, 25), 35.36f, 0.01f);
    EXPECT_NEAR(FexInterpolate(1, 0, 100, 0, 50, 100, 75), 64.64f, 0.01f);
    // Before and after the span: the end values, however far.
    EXPECT_EQ(FexInterpolate(1, 100, 200, 7, 8, 9, 99.5f), 7);
    EXPECT_EQ(FexInterpolate(1, 100, 200, 7, 8, 9, 200.5f), 9);
    // A span of one instant: start value before, middle at it, end value after.
    EXPECT_EQ(FexInterpolate(0, 50, 50, 1, 2, 3, 49.9f), 1);
    // A zero-length span leaves nothing to divide by, so the exact instant is a case of its own
    // and yields the middle value.
    EXPECT_EQ(FexInterpolate(0, 50, 50, 1, 2, 3, 50), 2);
    EXPECT_EQ(FexInterpolate(0, 50, 50, 1, 2, 3, 50.1f), 3);
}

TEST(FexInterpolate, RandomKeyDrawsWholeNumbersBelow1000) {
    // The draws come from a shared generator, so restarting it makes this sequence independent of
    // the tests that ran before.
    RandomRestart();
    std::vector<float> first;
    bool varied = false;
    for (int i = 0; i < 200; ++i) {
        // A start value of -303 turns the key into a random draw, and the 5 and 9 are then not
        // used. The times run from 0 to 19, past the end at 10, so the draw also replaces the end
        // value that other keys would hold.
        float v = FexInterpolate(0, 0, 10, -303, 5, 9, static_cast<float>(i % 20));
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 999);
        EXPECT_EQ(v, std::floor(v));
        if (!first.empty() && v != first.back()) varied = true;
        first.push_back(v);
    }
    EXPECT_TRUE(varied);
    // The generator is never seeded from the clock: the same sequence every run.
    RandomRestart();
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(FexInterpolate(0, 0, 10, -303, 5, 9, static_cast<float>(i % 20)), first[i]);
}

TEST(FexLoad, ReadsHeaderOperatorsAndKeysInOrder) {
    FexFileContents contents;
    contents.name = "part test";
    contents.reserved[0] = 11;
    contents.reserved[3] = -4;
    // Parameters 0 and 31 are the first and last of the 32 bytes, so a record read with a shift
    // would show at one end or the other.
    FEX_Operator a = Op(1000, {Key(0, 10, 1, 2, 3, 2), Key(11, 20, 4, 5, 6)}, {{0, 9}, {31, 7}}, 3);
    a.name.assign("clear it");
    // The operator without keys stands between two that have some: if it took a key by mistake,
    // the last operator would get the wrong one.
    FEX_Operator none = Op(1004, {});
    FEX_Operator c = Op(1, {Key(-5, 5, -303, 0, 0, 1)});
    contents.operators = {a, none, c};
    FEX_Project p;
    std::string err;
    ASSERT_TRUE(FexLoad(p, WriteTemp("ops.fex", FexEncode(contents)), {}, err)) << err;
    EXPECT_EQ(p.name.view(), "part test");
    EXPECT_EQ(p.reserved[0], 11);
    EXPECT_EQ(p.reserved[3], -4);
    EXPECT_EQ(p.scenecount, 0);
    EXPECT_EQ(p.interfacecount, 0);
    ASSERT_EQ(p.operatorcount, 3);
    ASSERT_EQ(p.operators.size(), 3u);
    EXPECT_EQ(p.operators[0].kind, 1000);
    EXPECT_EQ(p.operators[0].target, 3);
    EXPECT_EQ(p.operators[0].param[0], 9);
    EXPECT_EQ(p.operators[0].param[31], 7);
    EXPECT_EQ(p.operators[0].name.view(), "clear it");
    ASSERT_EQ(p.operators[0].keys.size(), 2u);
    EXPECT_EQ(p.operators[0].keys[0].curve, 2);
    EXPECT_EQ(p.operators[0].keys[1].ve, 6);
    EXPECT_TRUE(p.operators[1].keys.empty()); // no keys: the next operator's follow directly
    ASSERT_EQ(p.operators[2].keys.size(), 1u);
    EXPECT_EQ(p.operators[2].keys[0].start, -5);
    EXPECT_EQ(p.operators[2].keys[0].vs, -303);
    EXPECT_EQ(p.operators[2].keys[0].curve, 1);
}

TEST(FexLoad, BaseNamesAndLoadingSteps) {
    EXPECT_EQ(FexBaseName("C:\\demo\\scenes\\room.grv"), "room.grv");
    EXPECT_EQ(FexBaseName("room.grv"), "room.grv");
    // Both separators count, and every folder before the last one is dropped, so a stored path
    // cannot lead out of the folder the loader chooses.
    EXPECT_EQ(FexBaseName("../../etc/passwd"), "passwd");
    EXPECT_EQ(FexBaseName("dir\\"), "");
    // Only a last component that is a file's name may be opened; the file system reads a
    // name up to its first NUL byte.
    using namespace std::string_literals;
    // The s suffix keeps the bytes after an embedded NUL, which a plain literal would lose on
    // conversion. "data/..\0.grv" ends in .grv as a string, but the file system would read it as
    // "data/..", a folder.
    for (const std::string &folder : {"data/"s, "data/."s, "textures/.."s, "data\\.."s,
                                      "data/..\0.grv"s, "data/\0x.grv"s, ""s, "\0"s})
        EXPECT_FALSE(NamesAFile(folder)) << folder;
    // Dots alone do not disqualify a name: "...jpg" and "..grv" are ordinary files. In
    // "data/a\0/.." the part before the NUL is "data/a", so the ".." behind it does not matter.
    for (const std::string &file :
         {"data/room.grv"s, "textures/...jpg"s, "data/..grv"s, "data/a\0/.."s, "x"s})
        EXPECT_TRUE(NamesAFile(file)) << file;

    // An empty project takes no loading step.
    IfeSetLoadingScreen({});
    FEX_Project p;
    std::string err;
    ASSERT_TRUE(FexLoad(p, WriteTemp("empty.fex", FexEncode(FexFileContents{})), {}, err)) << err;
    EXPECT_EQ(IfeGetLoadingScreen().steps, 0);
}

TEST(FexLoad, InterfacesComeFromDataByBaseNameWithOneStepEach) {
    ASSERT_TRUE(OpenTestContext(64, 64));
    fs::path home = fs::path(::testing::TempDir()) / "fex_home";
    fs::create_directories(home / "data");
    // No BUF2.JPG is written anywhere, so the layer can only get its texture from entry 2 of the
    // render texture table, which is set to 42 below.
    std::ofstream(home / "data" / "layer.ife") << "1\n0\nBUF2.JPG\na\nb\n1\n2\n0 512 384\n";
    fs::path old = fs::current_path();
    fs::current_path(home);
    FexFileContents contents;
    // Both entries reduce to layer.ife and load the same file from data. The duplicate is not
    // merged: two interfaces and two loading steps are expected.
    contents.interfacePaths = {"D:\\work\\show\\layer.ife", "layer.ife"};
    std::vector<uint8_t> bytes = FexEncode(contents);
    std::ofstream("data/p.fex", std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    IfeRenderTextures renderTextures;
    renderTextures.name[2] = 42;
    IfeSetLoadingScreen({});
    FEX_Project p;
    std::string err;
    LogCapture log;
    bool ok = FexLoad(p, "data\\p.fex", renderTextures, err);
    // The working directory belongs to the whole process and a failing ASSERT returns at once, so
    // it is restored before the result is checked.
    fs::current_path(old);
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(IfeGetLoadingScreen().steps, 2);
    ASSERT_EQ(p.interfaces.size(), 2u);
    EXPECT_EQ(p.interfaces[0].layers.at(0).glTexture, 42);
    EXPECT_EQ(p.interfaces[1].layers.at(0).keys.at(0).x, 512);
    EXPECT_NE(log.text().find("[ife] load: data\\layer.ife\n"), std::string::npos) << log.text();
}

TEST(FexLoad, BadProjectsAreRefusedWithFileAndOffset) {
    FexFileContents one;
    one.operators = {Op(1000, {Key(0, 1, 0, 0, 0), Key(2, 3, 0, 0, 0)})};
    std::vector<uint8_t> good = FexEncode(one);
    // Returns a copy of the valid file with one little-endian 32-bit value replaced at the given
    // offset. The cast to unsigned makes the shifts give the two's complement bytes of a negative
    // value.
    auto withInt = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return b;
    };
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    // The sizes follow from a 284-byte header, 256 bytes a path, 304 an operator and 24 a key. The
    // valid file is 284 + 304 + 2 * 24 = 636 bytes. Three keys would need 588 + 72 = 660, and five
    // operators 284 + 1520 = 1804. The huge count needs more than 32 bits: 2000000000 * 256 + 284.
    const Case cases[] = {
        {"short.fex", std::vector<uint8_t>(good.begin(), good.begin() + 100),
         "too short at offset 0: the header fields need 284 bytes, the file has 100"},
        {"negative.fex", withInt(272, -1), "negative scene count -1 at offset 272"},
        {"huge.fex", withInt(276, 2000000000),
         "too short at offset 284: the scene and interface paths need 512000000284 bytes, the "
         "file has 636"},
        {"ops.fex", withInt(280, 5), "at offset 284: the operator records need 1804 bytes"},
        {"keys.fex", withInt(284 + 44, 3), "at offset 588: the keys of operator 0 need 660 bytes"},
        {"negkeys.fex", withInt(284 + 44, -2), "negative key count -2 at offset 328"},
        {"cut.fex", std::vector<uint8_t>(good.begin(), good.end() - 1),
         "the keys of operator 0 need 636 bytes, the file has 635"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FEX_Project p;
        std::string err;
        std::string path = WriteTemp(c.name, c.bytes);
        EXPECT_FALSE(FexLoad(p, path, {}, err));
        EXPECT_NE(err.find(path + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    FEX_Project p;
    std::string err;
    // The message gives the path as passed and, in brackets, the form with forward slashes that
    // was tried.
    EXPECT_FALSE(FexLoad(p, "data\\missing.fex", {}, err));
    EXPECT_EQ(err, "cannot read effect project data\\missing.fex (data/missing.fex): No such "
                   "file or directory");
}

// Gives each test a GL context with its own render targets and a known state. Blending or a
// scissor box left on by an earlier test would change the pixels that are read back.
class FexEvalTest : public ::testing::Test {
  protected:
    // Both sides are 0.3125 of 1024 x 768, so one factor serves for width and height.
    static constexpr int W = 320, H = 240;
    void SetUp() override {
        ASSERT_TRUE(OpenTestContext(W, H));
        CreateRenderTargets(targets, W, H);
        qglViewport(0, 0, W, H);
        qglDisable(GL_BLEND);
        qglDisable(GL_SCISSOR_TEST);
    }
    // Builds a project without a file. The count is stored beside the vector, so the two have to
    // be set together.
    FEX_Project Project(std::initializer_list<FEX_Operator> ops) {
        FEX_Project p;
        p.operators = ops;
        p.operatorcount = static_cast<int32_t>(p.operators.size());
        return p;
    }
    RenderTargetState targets;
};

TEST_F(FexEvalTest, ClearScalesColourByTheKeyAndTouchesOnlyTheChosenBuffers) {
    // Colour (200, 100, 50) at v = 500: half of it, alpha 0.5.
    FEX_Project p =
        Project({Op(1000, {Key(0, 100, 500, 500, 500)}, {{0, 200}, {1, 100}, {2, 50}, {3, 1}})});
    qglClearDepth(0.25);
    qglClear(GL_DEPTH_BUFFER_BIT);
    // The key value is a fraction of 1000: 200 * 500 / 1000 = 100, and likewise 50 and 25.
    // Parameter 3 turns the colour clear on and parameter 4, left at 0, the depth clear.
    FexEvaluate(p, 10, targets);
    auto px = ReadPixel(5, 5);
    EXPECT_NEAR(px[0], 100, 1);
    EXPECT_NEAR(px[1], 50, 1);
    EXPECT_NEAR(px[2], 25, 1);
    float depth = 0;
    qglReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-3); // depth flag 0: depth kept
    qglClearDepth(1.0);

    // Two overlapping keys act twice, in key order: the second colour wins.
    FEX_Project twice =
        Project({Op(1000, {Key(0, 100, 1000, 1000, 1000), Key(50, 60, 1000, 1000, 1000)},
                    {{0, 255}, {3, 1}}),
                 Op(1000, {Key(55, 56, 1000, 1000, 1000)}, {{2, 255}, {3, 1}})});
    // At 55.5 both keys of the first operator and the key of the second are active. The blue clear
    // runs last and replaces the red entirely.
    FexEvaluate(twice, 55.5f, targets);
    px = ReadPixel(5, 5);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 255);
}

TEST_F(FexEvalTest, KeysAreActiveUpToEndPlusOne) {
    // The key acts while start <= t < end + 1. Past the end it holds the end value, so 200.5 and
    // 200.999 still give full red and 201 gives nothing. At 150 the middle value applies: 255 *
    // 0.5 rounds to 128.
    FEX_Project p = Project({Op(1000, {Key(100, 200, 0, 500, 1000)}, {{0, 255}, {3, 1}})});
    struct Case {
        float t;
        int red; // -1: the key is not active, the screen keeps its grey
    };
    for (Case c : {Case{99.99f, -1}, Case{100, 0}, Case{150, 128}, Case{200.5f, 255},
                   Case{200.999f, 255}, Case{201, -1}}) {
        SCOPED_TRACE(c.t);
        qglClearColor(0.5f, 0.5f, 0.5f, 1);
        qglClear(GL_COLOR_BUFFER_BIT);
        FexEvaluate(p, c.t, targets);
        auto px = ReadPixel(5, 5);
        if (c.red < 0) {
            EXPECT_EQ(px[1], 128);
        } else {
            EXPECT_NEAR(px[0], c.red, 1);
            EXPECT_EQ(px[1], 0);
        }
    }
}

TEST_F(FexEvalTest, ViewportScalesWithScreenAndKey) {
    // On a 320 x 240 screen (0.3125 of 1024 x 768) a full-size viewport is 320 x 240.
    FEX_Project p = Project({Op(1, {Key(0, 10, 1000, 1000, 1000), Key(20, 30, 500, 500, 500)},
                                {{0, 7}, {2, 3}, {4, 0x00}, {5, 4}, {6, 0x00}, {7, 3}})});
    // The screen factors come from the render targets: on 640 x 480 a full-size viewport is
    // 640 x 480.
    struct Case {
        int screenW, screenH, time;
        int width, height;
        bool origin; // the corner is checked too
    };
    // The parameters are little-endian pairs: bytes 4 and 5 make 0x0400 = 1024 and bytes 6 and 7
    // make 0x0300 = 768. At time 25 the key is 500, so on 320 x 240 the width is 1024 * 0.3125 *
    // 0.5 = 160.
    const Case cases[] = {{W, H, 5, 320, 240, true},
                          {W, H, 25, 160, 120, false},
                          {640, 480, 5, 640, 480, false},
                          {640, 480, 25, 320, 240, false}};
    int screenW = W;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.screenW) + " x " + std::to_string(c.screenH) + " at " +
                     std::to_string(c.time));
        if (c.screenW != screenW) CreateRenderTargets(targets, c.screenW, c.screenH);
        screenW = c.screenW;
        FexEvaluate(p, static_cast<float>(c.time), targets);
        GLint vp[4];
        qglGetIntegerv(GL_VIEWPORT, vp);
        if (c.origin) {
            EXPECT_EQ(vp[0], 7);
            EXPECT_EQ(vp[1], 3);
        }
        EXPECT_EQ(vp[2], c.width);
        EXPECT_EQ(vp[3], c.height);
    }
    CreateRenderTargets(targets, W, H);
    qglViewport(0, 0, W, H);
}

TEST_F(FexEvalTest, ShaderPassesDrawTheirTextureWithOrWithoutAProgram) {
    // Render texture 4 holds a green frame; pass A with an empty slot draws it full screen.
    qglClearColor(0, 1, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    // The copy takes the green frame from the screen before it is cleared to red, so a green pixel
    // later can only come from the texture.
    qglBindTexture(GL_TEXTURE_2D, RenderTexture(targets, 4));
    qglCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 64, 64, 0);
    qglClearColor(1, 0, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    FEX_Project p = Project({Op(2001, {Key(0, 10, 250, 250, 250)}, {{0, 4}})});
    FexEvaluate(p, 1, targets);
    auto px = ReadPixel(W / 2, H / 2);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);

    // With a program in slot B, the program draws: here it paints SIZE (the key as a
    // fraction) into red and the texture's green into green.
    ASSERT_NE(qglCreateProgramObjectARB, nullptr);
    const char *fs = "uniform float SIZE; uniform sampler2D texture;"
                     "void main() { gl_FragColor = vec4(SIZE, texture2D(texture, "
                     "gl_TexCoord[0].xy).g, 0.0, 1.0); }";
    const char *vs =
        "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }";
    GLhandleARB prog = qglCreateProgramObjectARB();
    for (auto [type, src] :
         {std::pair{GL_FRAGMENT_SHADER_ARB, fs}, std::pair{GL_VERTEX_SHADER_ARB, vs}}) {
        GLhandleARB sh = qglCreateShaderObjectARB(type);
        qglShaderSourceARB(sh, 1, &src, nullptr);
        qglCompileShaderARB(sh);
        qglAttachObjectARB(prog, sh);
    }
    qglLinkProgramARB(prog);
    GLint linked = 0;
    qglGetObjectParameterivARB(prog, GL_OBJECT_LINK_STATUS_ARB, &linked);
    ASSERT_TRUE(linked);
    // Operator 2002 uses slot B as 2001 uses slot A. Its key of 500 reaches the shader as SIZE =
    // 0.5, which reads back as 128.
    targets.programB = prog;
    FEX_Project q = Project({Op(2002, {Key(0, 10, 500, 500, 500)}, {{0, 4}})});
    FexEvaluate(q, 1, targets);
    targets.programB = 0;
    px = ReadPixel(W / 2, H / 2);
    EXPECT_NEAR(px[0], 128, 1);
    EXPECT_EQ(px[1], 255);
    GLint current = -1;
    qglGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0); // no program stays current
}

TEST_F(FexEvalTest, CaptureAndOverlayRoundTrip) {
    // Left half red, right half green; capture the whole screen into render texture 5
    // (the second 256 x 256 one), clear, and draw it back full screen.
    qglClearColor(0, 1, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    qglEnable(GL_SCISSOR_TEST);
    qglScissor(0, 0, W / 2, H);
    qglClearColor(1, 0, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    qglDisable(GL_SCISSOR_TEST);
    // The three operators run in list order within one evaluation: capture the screen into texture
    // 5, clear to black, draw the texture in white. After the clear, only the captured texture can
    // bring the two halves back.
    FEX_Project p = Project(
        {Op(3000, {Key(0, 10, 1000, 1000, 1000)}, {{4, 0x00}, {5, 4}, {6, 0x00}, {7, 3}, {8, 5}}),
         Op(1000, {Key(0, 10, 1000, 1000, 1000)}, {{3, 1}}),
         Op(1005, {Key(0, 10, 1000, 1000, 1000)}, {{0, 255}, {1, 255}, {2, 255}, {3, 5}, {4, 0}})});
    FexEvaluate(p, 1, targets);
    GLint w = 0;
    qglBindTexture(GL_TEXTURE_2D, RenderTexture(targets, 5));
    qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, W); // the texture takes the size of the rectangle
    auto left = ReadPixel(W / 4, H / 2), right = ReadPixel(3 * W / 4, H / 2);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[1], 255);

    // Additive overlay at half strength over grey.
    FEX_Project add = Project(
        {Op(1005, {Key(0, 10, 500, 500, 500)}, {{0, 255}, {1, 255}, {2, 255}, {3, 5}, {4, 1}})});
    qglClearColor(0.2f, 0.2f, 0.2f, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    FexEvaluate(add, 1, targets);
    left = ReadPixel(W / 4, H / 2);
    // The grey is 0.2 * 255 = 51. The overlay adds half of the texture's 255 in red and nothing in
    // green, so only red rises, to 179.
    EXPECT_NEAR(left[0], 51 + 128, 2);
    EXPECT_NEAR(left[1], 51, 2);
}

TEST_F(FexEvalTest, SceneRecordOperatorsAndIgnoredKinds) {
    FEX_Project p;
    p.scenes.resize(1);
    p.scenecount = 1;
    GRV_SCENE &s = p.scenes[0];
    s.objects = GrvAlloc<GRV_OBJECT>(3);
    s.objectcount = 3;
    // The keys split the rotations by time: at 5 only object 1 turns, at 25 all three do. Kinds
    // 1003 and 4001 are active both times and must change nothing.
    p.operators = {Op(6, {Key(0, 10, 45, 45, 45)}, {{0, 1}, {2, 2}}),            // object 1, z
                   Op(6, {Key(20, 30, 90, 90, 90)}, {{0, 200}, {2, 0}, {3, 1}}), // all, x
                   Op(7, {Key(0, 10, 90, 90, 90)}),
                   Op(1003, {Key(0, 100, 1000, 1000, 1000)}, {{3, 1}}),
                   Op(4001, {Key(0, 100, 1000, 1000, 1000)}, {{3, 1}})};
    FexEvaluate(p, 5, targets);
    EXPECT_EQ(s.objects[1].rotation.z, 45);
    EXPECT_EQ(s.objects[0].rotation.z, 0);
    // Object rotations stay in degrees as the key gives them, while the camera angle is converted
    // to radians: 90 becomes pi / 2.
    EXPECT_NEAR(s.camerafov, 3.14159265f / 2, 1e-6);
    FexEvaluate(p, 25, targets);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.objects[i].rotation.x, 90);
    // Out-of-range targets and objects are left alone instead of read past their arrays.
    p.operators = {Op(6, {Key(0, 10, 1, 1, 1)}, {{0, 9}}), Op(7, {Key(0, 10, 1, 1, 1)}, {}, 5)};
    FexEvaluate(p, 5, targets);
}
