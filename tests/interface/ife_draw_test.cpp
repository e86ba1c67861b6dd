// ife_draw_test.cpp -- interface layers on screen: blend modes, flip, rotation, curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/gl.h"
#include "interface/ife.h"
#include "tests/support/gl_stub.h"
#include "tests/support/support.h"

namespace {

// The window is a quarter of the 1024 x 768 virtual screen: one pixel per 4 units.
constexpr int W = 256, H = 192;

ife_keys Key(int32_t time, float x, float y, float w, float h, float r, float g, float b, float a,
             int32_t interp = 0, float angle = 0) {
    return ife_keys{time, x, y, interp, angle, w, h, r, g, b, a};
}

ife_layer Layer(const char *tex, uint8_t blend, std::initializer_list<ife_keys> keys,
                uint32_t gl = 0) {
    ife_layer l;
    l.texName.assign(tex);
    l.blend = blend;
    l.glTexture = static_cast<int32_t>(gl);
    for (const ife_keys &k : keys)
        l.keys.push_back(k);
    l.keyCount = static_cast<int32_t>(l.keys.size());
    return l;
}

ife_interface Interface(std::initializer_list<ife_layer> layers) {
    ife_interface ife;
    for (const ife_layer &l : layers)
        ife.layers.push_back(l);
    ife.layerCount = static_cast<int32_t>(ife.layers.size());
    return ife;
}

// Pixel at a virtual-screen position.
std::array<uint8_t, 4> At(float vx, float vy) {
    return ReadPixel(static_cast<int>(vx / 4), static_cast<int>(vy / 4));
}

// A 1 x 2 texture: first uploaded row red, second row blue.
GLuint TwoRowTexture() {
    const uint8_t px[] = {255, 0, 0, 255, 0, 0, 255, 255};
    GLuint t = 0;
    qglGenTextures(1, &t);
    qglBindTexture(GL_TEXTURE_2D, t);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    qglTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return t;
}

class IfeDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(OpenTestContext(W, H));
        qglViewport(0, 0, W, H);
        qglDisable(GL_BLEND);
    }
    void Background(float r, float g, float b) {
        qglClearColor(r, g, b, 1);
        qglClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace

TEST(IfeInterpolate, Curves) {
    EXPECT_FLOAT_EQ(IfeInterpolate(0, 0, 100, 0.5f), 50.0f);
    EXPECT_NEAR(IfeInterpolate(1, 0, 100, 0.5f), 70.71f, 0.01f);
    EXPECT_NEAR(IfeInterpolate(2, 0, 100, 0.5f), 29.29f, 0.01f);
    for (uint8_t type : {0, 1, 2}) {
        EXPECT_NEAR(IfeInterpolate(type, 10, 30, 0), 10, 1e-5) << int(type);
        EXPECT_NEAR(IfeInterpolate(type, 10, 30, 1), 30, 1e-5) << int(type);
    }
    EXPECT_FLOAT_EQ(IfeInterpolate(9, 10, 30, 0.5f), 10.0f);
}

TEST_F(IfeDrawTest, BlendModesOnScreen) {
    // An untextured ("white.tga") translucent orange square over a grey background.
    struct Case {
        uint8_t blend;
        std::array<int, 3> expected;
    };
    // Source colour (1, 0.502, 0) with alpha a = 0.251 over destination (0.4, 0.4, 0.4).
    const Case cases[] = {
        {0, {255, 128, 0}},   // no blending
        {1, {255, 230, 102}}, // added, clamped at 1
        {2, {140, 109, 76}},  // s * a + d * (1 - a)
        {3, {217, 121, 26}},  // s * (1 - a) + d * a
        {4, {255, 115, 102}}, // s * s + d * (1 - s)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.blend));
        Background(0.4f, 0.4f, 0.4f);
        ife_interface ife =
            Interface({Layer("white.tga", c.blend, {Key(0, 512, 384, 400, 400, 255, 128, 0, 64)})});
        IfeDraw(ife, 0);
        auto in = At(512, 384);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(in[i], c.expected[i], 3) << "channel " << i;
        auto out = At(100, 100);
        EXPECT_NEAR(out[0], 102, 1); // outside the square: background untouched
    }
}

TEST_F(IfeDrawTest, ImageLayersAreFlippedCapturesAreNot) {
    GLuint tex = TwoRowTexture();
    for (const char *name : {"BUF0.JPG", "RT"}) {
        SCOPED_TRACE(name);
        Background(0, 0, 0);
        ife_interface ife =
            Interface({Layer(name, 0, {Key(0, 512, 384, 512, 512, 255, 255, 255, 255)}, tex)});
        IfeDraw(ife, 0);
        auto top = At(512, 384 + 200);
        auto bottom = At(512, 384 - 200);
        bool flipped = std::string(name) != "RT";
        // The first uploaded row (red) is the image's top row: it belongs at the top.
        EXPECT_EQ(top[0], flipped ? 255 : 0);
        EXPECT_EQ(top[2], flipped ? 0 : 255);
        EXPECT_EQ(bottom[0], flipped ? 0 : 255);
        EXPECT_EQ(bottom[2], flipped ? 255 : 0);
    }
    qglDeleteTextures(1, &tex);
}

TEST_F(IfeDrawTest, RotationAndPositionFollowTheKeys) {
    // A thin horizontal bar rotated by 90 degrees becomes a vertical bar.
    Background(0, 0, 0);
    ife_interface ife =
        Interface({Layer("white.tga", 0, {Key(0, 512, 384, 600, 40, 255, 255, 255, 255, 0, 90)})});
    IfeDraw(ife, 0);
    EXPECT_EQ(At(512, 384 + 250)[0], 255);
    EXPECT_EQ(At(512 + 250, 384)[0], 0);

    // Keys at 0 and 100 moving x from 200 to 600: at time 50 each curve puts the square's
    // centre where the curve says (linear 400, fast start ~482.8, slow start ~317.2).
    struct Case {
        int32_t interp;
        float centre;
    };
    for (const Case &c : {Case{0, 400}, Case{1, 482.84f}, Case{2, 317.16f}, Case{256, 400}}) {
        SCOPED_TRACE(c.interp);
        Background(0, 0, 0);
        ife_interface moving =
            Interface({Layer("white.tga", 0,
                             {Key(0, 200, 384, 40, 40, 255, 255, 255, 255, c.interp),
                              Key(100, 600, 384, 40, 40, 255, 255, 255, 255)})});
        IfeDraw(moving, 50);
        EXPECT_EQ(At(c.centre, 384)[0], 255);
        EXPECT_EQ(At(c.centre - 32, 384)[0], 0);
        EXPECT_EQ(At(c.centre + 32, 384)[0], 0);
    }
}

TEST_F(IfeDrawTest, KeyPickingAtEdgesAndSingleKeys) {
    ife_interface two = Interface({Layer(
        "white.tga", 0,
        {Key(10, 200, 384, 40, 40, 255, 0, 0, 255), Key(20, 600, 384, 40, 40, 0, 0, 255, 255)})});
    struct Case {
        float time;
        float x;
        int red, blue;
    };
    // Before the first key, at a key, and after the last.
    for (const Case &c : {Case{0, 200, 255, 0}, Case{10, 200, 255, 0}, Case{20, 600, 0, 255},
                          Case{500, 600, 0, 255}}) {
        SCOPED_TRACE(c.time);
        Background(0, 0, 0);
        IfeDraw(two, c.time);
        auto px = At(c.x, 384);
        EXPECT_EQ(px[0], c.red);
        EXPECT_EQ(px[2], c.blue);
    }
    // A key colour (255, 128, 0, 255) becomes the GL colour (1, 0.50196, 0, 1).
    ife_interface single =
        Interface({Layer("white.tga", 0, {Key(40, 512, 384, 100, 100, 255, 128, 0, 255)})});
    for (float t : {0.0f, 40.0f, 1e6f}) {
        Background(0, 0, 0);
        IfeDraw(single, t);
        auto px = At(512, 384);
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[1], 128);
        EXPECT_EQ(px[2], 0);
    }
    GLfloat colour[4];
    qglGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_NEAR(colour[1], 128.0f / 255.0f, 1e-6);
    // Two keys at the same time: no division by zero, the earlier key's values.
    ife_interface same = Interface({Layer("white.tga", 0,
                                          {Key(5, 300, 384, 40, 40, 255, 255, 255, 255),
                                           Key(5, 700, 384, 40, 40, 255, 255, 255, 255)})});
    Background(0, 0, 0);
    IfeDraw(same, 5);
    EXPECT_EQ(At(300, 384)[0] + At(700, 384)[0], 255);
}

// A layer at zero strength leaves the picture exactly as it was; where the GL state gives its
// fragments colour of their own (here fog, all fog colour at the layer's depth) it shows.
TEST_F(IfeDrawTest, LayersAtZeroStrengthLeaveThePictureUnlessTheStateColoursThem) {
    struct Case {
        uint8_t blend;
        float alpha; // colour 0 in every case
        bool fog;
        bool shows;
    };
    const Case cases[] = {
        {1, 0, false, false}, {2, 0, false, false}, {4, 0, false, false}, {1, 0, true, true},
        {4, 0, true, true},   {2, 0, true, false}, // fog colours the fragment, not its alpha
    };
    const GLuint texture = TwoRowTexture();
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "blend " << int(c.blend) << " fog " << c.fog);
        Background(0.4f, 0.2f, 0.6f);
        const std::array<uint8_t, 4> before = At(512, 384);
        if (c.fog) {
            const GLfloat white[4] = {1, 1, 1, 1};
            qglEnable(GL_FOG);
            qglFogi(GL_FOG_MODE, GL_LINEAR);
            qglFogf(GL_FOG_START, -2); // eye depth 0 lies past the end: fog colour only
            qglFogf(GL_FOG_END, -1);
            qglFogfv(GL_FOG_COLOR, white);
        }
        ife_interface ife = Interface(
            {Layer("pic.tga", c.blend, {Key(0, 512, 384, 400, 400, 0, 0, 0, c.alpha)}, texture)});
        IfeDraw(ife, 0);
        qglDisable(GL_FOG);
        const std::array<uint8_t, 4> after = At(512, 384);
        if (c.shows)
            EXPECT_EQ(after[0], 255);
        else
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(after[i], before[i]) << "channel " << i;
    }
    qglDeleteTextures(1, &texture);
}

// A frame buffer object of the test window's size with the colour format given, bound for
// drawing and reading while it lives.
class TargetOfFormat {
  public:
    explicit TargetOfFormat(GLenum format) {
        qglGenFramebuffers(1, &fbo_);
        qglBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        qglGenRenderbuffers(1, &colour_);
        qglBindRenderbuffer(GL_RENDERBUFFER, colour_);
        qglRenderbufferStorage(GL_RENDERBUFFER, format, W, H);
        qglFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        complete_ = qglCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~TargetOfFormat() {
        qglBindFramebuffer(GL_FRAMEBUFFER, 0);
        qglDeleteRenderbuffers(1, &colour_);
        qglDeleteFramebuffers(1, &fbo_);
    }
    bool complete() const { return complete_; }

  private:
    GLuint fbo_ = 0, colour_ = 0;
    bool complete_ = false;
};

// Layers skipped as changing no pixel, against the same layers drawn: on a target with alpha
// bits and on one without, the picture after IfeDraw is the one the GL gives when it draws
// every layer. Colour sum on, with the secondary colour black, adds nothing to a fragment but
// makes IfeDraw draw every layer. Each case also says whether the drawn layer changes the
// picture, so that the near misses of each rule are seen to change it.
TEST_F(IfeDrawTest, SkippedLayersLeaveThePictureTheGLDraws) {
    if (!qglGenFramebuffers || !qglCheckFramebufferStatus)
        GTEST_SKIP() << "no frame buffer objects";
    // Two texels of each: an opaque one, and one at half alpha.
    const uint8_t opaque[] = {200, 90, 30, 255, 20, 160, 240, 255};
    const uint8_t half[] = {200, 90, 30, 128, 20, 160, 240, 128};
    GLuint textures[2] = {};
    qglGenTextures(2, textures);
    for (int i = 0; i < 2; ++i) {
        qglBindTexture(GL_TEXTURE_2D, textures[i]);
        qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        qglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      i ? half : opaque);
    }
    struct Case {
        const char *what;
        ife_layer layer;
        bool changesWithAlpha, changesWithout; // the picture, when the GL draws the layer
    };
    const Case cases[] = {
        {"added, black, full alpha",
         Layer("white.tga", 1, {Key(0, 512, 384, 2048, 2048, 0, 0, 0, 255)}), true, false},
        {"colour-blended texture, black, full alpha",
         Layer("pic.tga", 4, {Key(0, 512, 384, 2048, 2048, 0, 0, 0, 255)}, textures[0]), true,
         false},
        {"added, one level of green",
         Layer("white.tga", 1, {Key(0, 512, 384, 2048, 2048, 0, 1, 0, 255)}), true, true},
        {"inverse alpha, untextured, full alpha",
         Layer("white.tga", 3, {Key(0, 512, 384, 2048, 2048, 255, 255, 255, 255)}), false, false},
        {"inverse alpha, untextured, alpha 254",
         Layer("white.tga", 3, {Key(0, 512, 384, 2048, 2048, 255, 255, 255, 254)}), true, true},
        {"inverse alpha, texture at half alpha, full alpha",
         Layer("pic.tga", 3, {Key(0, 512, 384, 2048, 2048, 255, 255, 255, 255)}, textures[1]), true,
         true},
    };
    // The frame over a background at half alpha: the layer skipped where it changes nothing,
    // the layer always drawn, or no layer.
    enum Drawing { kSkipping, kEveryLayer, kBackground };
    auto frame = [&](const ife_layer &layer, Drawing drawing) {
        qglDisable(GL_BLEND);
        qglClearColor(0.4f, 0.2f, 0.6f, 0.5f);
        qglClear(GL_COLOR_BUFFER_BIT);
        if (drawing == kEveryLayer) qglEnable(GL_COLOR_SUM);
        if (drawing != kBackground) IfeDraw(Interface({layer}), 0);
        qglDisable(GL_COLOR_SUM);
        return ReadFrame(W, H);
    };
    for (GLenum format : {GL_RGBA8, GL_RGB8}) {
        TargetOfFormat target(format);
        ASSERT_TRUE(target.complete());
        GLint alphaBits = -1;
        qglGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        ASSERT_EQ(alphaBits > 0, format == GL_RGBA8);
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << c.what << (alphaBits ? ", alpha kept" : ", no alpha"));
            const std::vector<uint8_t> drawn = frame(c.layer, kEveryLayer);
            EXPECT_EQ(drawn != frame(c.layer, kBackground),
                      alphaBits ? c.changesWithAlpha : c.changesWithout);
            EXPECT_TRUE(frame(c.layer, kSkipping) == drawn);
        }
    }
    qglDeleteTextures(2, textures);
}

// The same layers recorded instead of drawn: in the plain state only the layers that can
// change a pixel reach the GL as quads, and on a target without alpha bits a change to alpha
// alone is none; with fog on, every layer is drawn. What each layer sets up (blend, texture,
// colour) is set either way.
TEST(IfeDrawCalls, LayersThatChangeNoPixelAreNotDrawn) {
    GLStubTable gl;
    static bool fog = false;
    static GLint alphaBits = 0;
    qglGetTexEnviv = [](GLenum, GLenum, GLint *v) { *v = GL_MODULATE; };
    qglGetIntegerv = [](GLenum name, GLint *v) {
        *v = name == GL_ACTIVE_TEXTURE      ? GL_TEXTURE0
             : name == GL_MAX_TEXTURE_UNITS ? 4
             : name == GL_ALPHA_BITS        ? alphaBits
                                            : 0;
    };
    qglGetBooleanv = [](GLenum name, GLboolean *v) { *v = name == GL_FOG && fog; };
    struct Case {
        ife_layer layer;
        bool drawnWithAlpha, drawnWithout; // in the plain state, on targets with and without
    };
    const Case cases[] = {
        {Layer("pic.tga", 1, {Key(0, 512, 384, 400, 400, 0, 0, 0, 0)}, 5), false, false},
        {Layer("pic.tga", 2, {Key(0, 512, 384, 400, 400, 255, 255, 255, 0)}, 5), false, false},
        {Layer("pic.tga", 4, {Key(0, 512, 384, 400, 400, 0, 0, 0, 0)}, 5), false, false},
        // colour 0 at full alpha: added or colour-blended, it changes alpha alone
        {Layer("pic.tga", 1, {Key(0, 512, 384, 400, 400, 0, 0, 0, 255)}, 5), true, false},
        {Layer("pic.tga", 4, {Key(0, 512, 384, 400, 400, 0, 0, 0, 255)}, 5), true, false},
        {Layer("pic.tga", 1, {Key(0, 512, 384, 400, 400, 0, 1, 0, 255)}, 5), true, true},
        {Layer("pic.tga", 2, {Key(0, 512, 384, 400, 400, 0, 0, 0, 1)}, 5), true, true},
        // inverse alpha at full alpha keeps the target, unless a texture brings its own alpha
        {Layer("white.tga", 3, {Key(0, 512, 384, 400, 400, 0, 0, 0, 255)}, 5), false, false},
        {Layer("white.tga", 3, {Key(0, 512, 384, 400, 400, 0, 0, 0, 254)}, 5), true, true},
        {Layer("pic.tga", 3, {Key(0, 512, 384, 400, 400, 0, 0, 0, 255)}, 5), true, true},
    };
    ife_interface ife;
    for (const Case &c : cases)
        ife.layers.push_back(c.layer);
    ife.layerCount = static_cast<int32_t>(ife.layers.size());
    auto count = [&](const std::string &name) {
        return std::count_if(gl.Calls().begin(), gl.Calls().end(),
                             [&](const GLCall &c) { return c.name == name; });
    };
    const long n = static_cast<long>(std::size(cases));
    for (GLint bits : {8, 0})
        for (bool withFog : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << (withFog ? "fog" : "plain") << ", alpha bits " << bits);
            fog = withFog, alphaBits = bits;
            long drawn = withFog ? n : 0;
            for (const Case &c : cases)
                drawn += !withFog && (bits ? c.drawnWithAlpha : c.drawnWithout);
            gl.Clear();
            IfeDraw(ife, 0);
            EXPECT_EQ(count("glBegin"), drawn) << gl.Trace();
            EXPECT_EQ(count("glColor4f"), n);
            EXPECT_EQ(count("glBindTexture"), n);
        }
    fog = false, alphaBits = 0;
}

TEST_F(IfeDrawTest, ModelViewStackIsBalanced) {
    ife_interface three =
        Interface({Layer("white.tga", 0, {Key(0, 100, 100, 10, 10, 255, 0, 0, 255)}),
                   Layer("white.tga", 1, {Key(0, 200, 100, 10, 10, 0, 255, 0, 255)}),
                   Layer("white.tga", 2, {Key(0, 300, 100, 10, 10, 0, 0, 255, 255)})});
    GLint before = 0, after = 0;
    qglMatrixMode(GL_MODELVIEW);
    qglGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
    IfeDraw(three, 0);
    qglGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_EQ(before, after);
}

TEST_F(IfeDrawTest, LoadingStepsAdvanceTheBar) {
    // A bar whose right edge moves with time: x from 0 to 1000 over key times 0 to 1000.
    ife_interface bar = Interface({Layer("white.tga", 0,
                                         {Key(0, 0, 384, 8, 40, 255, 255, 255, 255),
                                          Key(1000, 1000, 384, 8, 40, 255, 255, 255, 255)})});
    int presented = 0;
    static int *counter = nullptr;
    counter = &presented;
    IfeLoadingScreen screen;
    screen.bar = &bar;
    screen.present = [] {
        ++*counter;
        return uint8_t(0);
    };
    IfeSetLoadingScreen(screen);
    Background(0, 0, 0);
    for (int i = 0; i < 19; ++i)
        IfeLoadingStep();
    Background(0, 0, 0); // the step itself never clears: start from black for the 20th
    IfeLoadingStep();
    EXPECT_EQ(IfeGetLoadingScreen().steps, 20);
    EXPECT_EQ(presented, 20);
    // The 20th step draws at time 281.69, so the bar sits at x = 281.69.
    EXPECT_EQ(At(281.69f, 384)[0], 255);
    EXPECT_EQ(At(281.69f + 12, 384)[0], 0);
    EXPECT_EQ(At(281.69f - 12, 384)[0], 0);
    IfeSetLoadingScreen({});
}
