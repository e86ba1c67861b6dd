// ife_one_pass_test.cpp -- runs of added layers drawn in one shader pass, against the same
// layers drawn one by one: the show's blur interfaces, hand-made runs, and runs that must
// not be joined.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/gl.h"
#include "interface/ife.h"
#include "render/renderer.h"
#include "tests/support/support.h"
#include "tools/showmaker/showmaker.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = 640, H = 480;

ife_keys Key(int32_t time, float x, float y, float w, float h, float r, float g, float b, float a,
             float angle = 0) {
    return ife_keys{time, x, y, 0, angle, w, h, r, g, b, a};
}

ife_layer Layer(const char *tex, uint32_t gl, uint8_t blend, std::vector<ife_keys> keys) {
    ife_layer l;
    l.texName.assign(tex);
    l.blend = blend;
    l.glTexture = static_cast<int32_t>(gl);
    for (const ife_keys &k : keys)
        l.keys.push_back(k);
    l.keyCount = static_cast<int32_t>(l.keys.size());
    return l;
}

// A texture made as the effects make their render textures (linear, clamped to the edge),
// holding noise over gradients: every level, and neighbours far apart.
GLuint PatternTexture(int w, int h, uint32_t seed) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    uint32_t r = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * 4];
            for (int c = 0; c < 4; ++c) {
                r = r * 1664525u + 1013904223u;
                int noise = static_cast<int>(r >> 26) - 32; // -32 .. 31
                int base = c == 0 ? x * 255 / w : c == 1 ? y * 255 / h : c == 2 ? 128 : 255;
                p[c] = static_cast<uint8_t>(
                    std::clamp(((x / 7 + y / 5) % 9 == 0 ? 255 - base : base) + noise, 0, 255));
            }
        }
    GLuint t = 0;
    qglGenTextures(1, &t);
    qglBindTexture(GL_TEXTURE_2D, t);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    qglTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return t;
}

// What IfeDraw leaves behind for whoever draws next.
struct LeftState {
    GLint src = 0, dst = 0, texture = 0, program = -1;
    GLboolean blend = GL_FALSE, textured = GL_FALSE;
    std::array<float, 4> colour{};
    bool operator==(const LeftState &) const = default;
};

struct Drawn {
    std::vector<uint8_t> frame;
    LeftState state;
    uint64_t runs = 0; // runs drawn in one pass
};

Drawn Draw(const ife_interface &ife, float time, bool onePass, float grey) {
    qglViewport(0, 0, W, H);
    qglDisable(GL_BLEND);
    qglClearColor(grey, grey, grey, grey);
    qglClear(GL_COLOR_BUFFER_BIT);
    IfeSetOnePass(onePass);
    uint64_t before = IfeOnePassDrawn().runs;
    IfeDraw(ife, time);
    IfeSetOnePass(true);
    Drawn d;
    d.runs = IfeOnePassDrawn().runs - before;
    LeftState &s = d.state;
    qglGetIntegerv(GL_BLEND_SRC, &s.src);
    qglGetIntegerv(GL_BLEND_DST, &s.dst);
    qglGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    qglGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    qglGetBooleanv(GL_BLEND, &s.blend);
    qglGetBooleanv(GL_TEXTURE_2D, &s.textured);
    qglGetFloatv(GL_CURRENT_COLOR, s.colour.data());
    d.frame = ReadFrame(W, H);
    return d;
}

struct Difference {
    int max = 0;
    double mean = 0;
    int at = 0; // byte index of the largest
};

Difference Compare(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int e = std::abs(int(a[i]) - int(b[i]));
        sum += e;
        if (e > d.max) d.max = e, d.at = static_cast<int>(i);
    }
    d.mean = sum / static_cast<double>(a.size());
    return d;
}

// Draws ife both ways and checks the bound; returns the runs the one-pass drawing took.
uint64_t ExpectWithinBound(const ife_interface &ife, float time, float grey,
                           const std::string &what) {
    Drawn layered = Draw(ife, time, false, grey);
    Drawn one = Draw(ife, time, true, grey);
    EXPECT_EQ(layered.runs, 0u) << what;
    Difference d = Compare(layered.frame, one.frame);
    int px = d.at / 4;
    EXPECT_LE(d.max, 2) << what << ": at pixel (" << px % W << ", " << px / W << ") channel "
                        << d.at % 4 << ", " << int(layered.frame[size_t(d.at)])
                        << " layer by layer, " << int(one.frame[size_t(d.at)]) << " in one pass";
    EXPECT_LT(d.mean, 0.5) << what;
    EXPECT_TRUE(layered.state == one.state) << what << ": the state left behind differs";
    std::printf("%s: largest difference %d, mean %.4f, %llu one-pass runs\n", what.c_str(), d.max,
                d.mean, static_cast<unsigned long long>(one.runs));
    return one.runs;
}

class IfeOnePass : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(OpenTestContext(W, H));
        if (!glExt.shader) GTEST_SKIP() << "no fragment shaders on this GL";
    }
};

} // namespace

// The three blur interfaces the show maker writes, on a screen-size capture, at times over
// their whole spread (the copies' offsets grow with time), from a cleared target as the
// blur draws them.
TEST_F(IfeOnePass, TheShowsBlurInterfacesStayWithinTwoLevels) {
    fs::path dir = fs::temp_directory_path() / ("ife-one-pass-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string error;
    ASSERT_TRUE(WriteInterfaces(dir.string(), error)) << error;
    GLuint capture = PatternTexture(W, H, 7);
    GLuint scan = PatternTexture(64, 64, 11);
    for (const char *file : {"h_blur.ife", "h1_blur.ife", "v_blur.ife"}) {
        ife_interface ife;
        ASSERT_TRUE(IfeRead(ife, (dir / file).string(), error)) << error;
        size_t added = 0;
        for (ife_layer &l : ife.layers) {
            bool buffer = l.texName.view().starts_with("BUF");
            l.glTexture = static_cast<int32_t>(buffer ? capture : scan);
            added += buffer && l.blend == kBlendAdd;
        }
        ASSERT_GE(added, 5u) << file;
        for (float t : {0.0f, 137.0f, 400.0f, 512.5f, 800.0f, 1000.0f}) {
            std::string what = std::string(file) + " at " + std::to_string(t);
            uint64_t runs = ExpectWithinBound(ife, t, 0, what);
            // At 400 and 1000 copies' edges fall on pixel centres at this size (offsets of
            // 1.5 and 7.5 pixels): those runs are drawn layer by layer.
            EXPECT_EQ(runs, t == 400 || t == 1000 ? 0u : 1u) << what;
        }
    }
    qglDeleteTextures(1, &capture);
    qglDeleteTextures(1, &scan);
    fs::remove_all(dir);
}

// Hand-made runs over a grey target (so sums saturate): offsets that are no whole pixel in
// either axis or both, a copy mostly off the screen, colours out of range and at zero, on
// a capture (stored bottom row first) and on a picture (top row first).
TEST_F(IfeOnePass, HandMadeRunsWithOddOffsetsAndColoursStayWithinTwoLevels) {
    GLuint screen = PatternTexture(W, H, 3);
    struct Case {
        const char *name;
        const char *tex;
        GLuint gl;
        float grey;
    };
    const Case cases[] = {{"capture", "RT", screen, 0.5f}, {"picture", "photo.jpg", screen, 0.25f}};
    for (const Case &c : cases) {
        ife_interface ife;
        auto add = [&](std::vector<ife_keys> keys) {
            ife.layers.push_back(Layer(c.tex, c.gl, kBlendAdd, std::move(keys)));
        };
        add({Key(0, 512, 384, 1024, 768, 61, 61, 61, 255)});
        add({Key(0, 515.3f, 384, 1024, 768, 200, 37, 90, 255),
             Key(1000, 530.1f, 384, 1024, 768, 20, 137, 9, 128)});
        add({Key(0, 512, 381.4f, 1024, 768, 13, 250, 128, 90)});
        add({Key(0, 504.23f, 390.9f, 1024, 768, 300, -20, 128, 255)});
        add({Key(0, 512, 384, 1024, 768, 0, 0, 0, 0)});              // changes nothing
        add({Key(0, 1430.7f, 101.1f, 1024, 768, 90, 90, 255, 255)}); // mostly off the screen
        add({Key(0, 520.2f, 376.3f, 1024, 768, 255, 255, 255, 255)});
        ife.layerCount = static_cast<int32_t>(ife.layers.size());
        for (float t : {0.0f, 321.7f}) {
            std::string what = std::string(c.name) + " at " + std::to_string(t);
            EXPECT_EQ(ExpectWithinBound(ife, t, c.grey, what), 1u) << what;
        }
    }
    qglDeleteTextures(1, &screen);
}

// Layers that only look like a run are drawn one by one: joined, the second texture or the
// other blend mode would be drawn as the first, far outside the bound.
TEST_F(IfeOnePass, RunsOfOtherTexturesModesOrTurnsAreNotJoined) {
    GLuint a = PatternTexture(W, H, 13);
    GLuint b = PatternTexture(W, H, 17);
    GLuint small = PatternTexture(97, 61, 5);
    auto copy = [](const char *tex, GLuint gl, uint8_t blend, float dx, float angle = 0,
                   float w = 1024) {
        return Layer(tex, gl, blend, {Key(0, 512 + dx, 384, w, 768, 90, 90, 90, 200, angle)});
    };
    struct Case {
        const char *name;
        std::vector<ife_layer> layers;
        uint64_t runs;
    };
    const std::vector<Case> cases = {
        {"textures in turn",
         {copy("a.tga", a, kBlendAdd, 0), copy("b.tga", b, kBlendAdd, 3.3f),
          copy("a.tga", a, kBlendAdd, 6.6f)},
         0},
        {"one name, two textures",
         {copy("a.tga", a, kBlendAdd, 0), copy("a.tga", b, kBlendAdd, 3.3f)},
         0},
        {"added, alpha, added",
         {copy("a.tga", a, kBlendAdd, 0), copy("a.tga", a, kBlendAlpha, 3.3f),
          copy("a.tga", a, kBlendAdd, 6.6f)},
         0},
        {"added then colour-blended",
         {copy("a.tga", a, kBlendAdd, 0), copy("a.tga", a, kBlendColour, 3.3f)},
         0},
        {"an edge on a pixel centre", // 0.8 units are half a pixel here
         {copy("a.tga", a, kBlendAdd, 0), copy("a.tga", a, kBlendAdd, 0.8f)},
         0},
        {"a turned copy",
         {copy("a.tga", a, kBlendAdd, 0), copy("a.tga", a, kBlendAdd, 3.3f, 30)},
         0},
        {"a stretched texture",
         {copy("s.tga", small, kBlendAdd, 0), copy("s.tga", small, kBlendAdd, 3.3f)},
         0},
        {"a copy wider than the screen",
         {copy("a.tga", a, kBlendAdd, 0), copy("a.tga", a, kBlendAdd, 3.3f, 0, 1100)},
         0},
        {"two runs", // joined: a, a | b, b
         {copy("a.tga", a, kBlendAdd, 0), copy("a.tga", a, kBlendAdd, 3.3f),
          copy("b.tga", b, kBlendAdd, -3.3f), copy("b.tga", b, kBlendAdd, 9.1f)},
         2},
    };
    for (const Case &c : cases) {
        ife_interface ife;
        for (const ife_layer &l : c.layers)
            ife.layers.push_back(l);
        ife.layerCount = static_cast<int32_t>(ife.layers.size());
        EXPECT_EQ(ExpectWithinBound(ife, 0, 0.2f, c.name), c.runs) << c.name;
    }
    qglDeleteTextures(1, &a);
    qglDeleteTextures(1, &b);
    qglDeleteTextures(1, &small);
}

TEST(IfeOnePassPays, NotOnSoftwareRenderers) {
    EXPECT_FALSE(IfeOnePassPays("llvmpipe (LLVM 15.0.7, 256 bits)"));
    EXPECT_FALSE(IfeOnePassPays("softpipe"));
    EXPECT_TRUE(IfeOnePassPays("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.7)"));
    EXPECT_TRUE(IfeOnePassPays(nullptr));
}
