// render_targets_test.cpp -- render and noise textures, screen factors, noise overlay.
#include <gtest/gtest.h>

#include <algorithm>

#include "effects/render_targets.h"
#include "engine/gl.h"
#include "tests/support/support.h"

namespace {

// Checks the sizes, formats and scale factors that CreateRenderTargets leaves in a
// RenderTargetState, then the pixels DrawNoise puts on screen. Each test opens a GL context of a
// given size, creates the targets for that size, and only then queries or draws, because textures
// exist only in a current context. TexLevel reads level 0 and leaves the queried texture bound.
GLint TexLevel(GLuint tex, GLenum what) {
    GLint v = 0;
    qglBindTexture(GL_TEXTURE_2D, tex);
    qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
    return v;
}

} // namespace

TEST(RenderTargets, TexturesAndScreenFactors) {
    RenderTargetState targets;
    ASSERT_TRUE(OpenTestContext(320, 200));
    CreateRenderTargets(targets, 320, 200);
    EXPECT_FLOAT_EQ(targets.sx, 320.0f / 1024.0f);
    EXPECT_FLOAT_EQ(targets.sy, 200.0f / 768.0f);
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        GLuint t = RenderTexture(targets, r);
        ASSERT_NE(t, 0u);
        EXPECT_EQ(TexLevel(t, GL_TEXTURE_WIDTH), r < 4 ? 320 : 256); // not rounded to 2^n
        EXPECT_EQ(TexLevel(t, GL_TEXTURE_HEIGHT), r < 4 ? 200 : 256);
        EXPECT_EQ(TexLevel(t, GL_TEXTURE_ALPHA_SIZE), 8);
    }
    // Valid indices run from 0 to 7; one step outside at either end must give 0, which names no
    // texture.
    EXPECT_EQ(RenderTexture(targets, 8), 0u);
    EXPECT_EQ(RenderTexture(targets, -1), 0u);
    for (GLuint t : targets.noiseTex) {
        EXPECT_EQ(TexLevel(t, GL_TEXTURE_WIDTH), 256);
        EXPECT_EQ(TexLevel(t, GL_TEXTURE_LUMINANCE_SIZE), 8);
    }
    EXPECT_EQ(targets.programA, 0u);

    struct Case {
        int w, h;
        float sx, sy;
    };
    // The same state object is filled again after each new context, and the axes scale separately:
    // 1280 / 1024 is 1.25 while 1024 / 768 is 1.3333.
    for (Case c : {Case{1024, 768, 1, 1}, Case{640, 480, 0.625f, 0.625f},
                   Case{1280, 1024, 1.25f, 1.3333334f}}) {
        ASSERT_TRUE(OpenTestContext(c.w, c.h));
        CreateRenderTargets(targets, c.w, c.h);
        EXPECT_FLOAT_EQ(targets.sx, c.sx);
        EXPECT_FLOAT_EQ(targets.sy, c.sy);
    }
}

TEST(RenderTargets, NoiseAddsNothingAtZeroAndGrainAtFull) {
    RenderTargetState targets;
    ASSERT_TRUE(OpenTestContext(128, 128));
    CreateRenderTargets(targets, 128, 128);
    qglViewport(0, 0, 128, 128);
    auto meanAndSpread = [](const std::vector<uint8_t> &px, double &mean, int &lo, int &hi) {
        double sum = 0;
        lo = 255, hi = 0;
        // A pixel takes four bytes, so this step samples its first channel only, which is enough
        // for grey.
        for (size_t i = 0; i < px.size(); i += 4) {
            sum += px[i];
            lo = std::min<int>(lo, px[i]);
            hi = std::max<int>(hi, px[i]);
        }
        mean = sum / (px.size() / 4);
    };
    qglClearColor(0.2f, 0.2f, 0.2f, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    DrawNoise(targets, 0);
    double mean;
    int lo, hi;
    meanAndSpread(ReadFrame(128, 128), mean, lo, hi);
    // 0.2 * 255 is 51, and equal extremes mean that no pixel changed.
    EXPECT_EQ(lo, 51);
    EXPECT_EQ(hi, 51);

    qglClearColor(0, 0, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    DrawNoise(targets, 1);
    meanAndSpread(ReadFrame(128, 128), mean, lo, hi);
    EXPECT_NEAR(mean, 127.5, 12);
    // The mean alone would also pass for flat mid-grey, so the extremes must lie far apart too.
    EXPECT_LT(lo, 40);
    EXPECT_GT(hi, 215);
    GLboolean blend = GL_FALSE;
    qglGetBooleanv(GL_BLEND, &blend);
    EXPECT_TRUE(blend); // additive blending stays on afterwards
}
