// render_targets.cpp -- creation of the render and noise textures, and the noise overlay.
#include "effects/render_targets.h"

#include <vector>

#include "effects/fex.h"
#include "engine/gl.h"
#include "engine/random.h"
#include "render/renderer.h"

namespace {

// Creates the textures that effects draw into and read from, along with the noise overlay and the
// full-screen quad. CreateRenderTargets fills the state once a GL context exists; RenderTexture
// then turns an operator's index into a GL name. DrawNoise sets its own matrices and blending,
// then calls FullScreenQuad, which draws with the current state.
void MakeRenderTexture(uint32_t &name, int w, int h, const std::vector<uint8_t> &scratch) {
    qglEnable(GL_TEXTURE_2D);
    name = MakeTexture2D(w, h, 4, GL_RGBA, GL_LINEAR, true, scratch.data());
}

} // namespace

void CreateRenderTargets(RenderTargetState &targets, int width, int height) {
    // Cached scenes were loaded with the name of a render texture, so they must not outlive the
    // textures being replaced here.
    FexClearSceneCache();
    targets.sx = static_cast<float>(width) / 1024.0f;
    targets.sy = static_cast<float>(height) / 768.0f;

    std::vector<uint8_t> noise(256 * 256);
    for (uint32_t &name : targets.noiseTex) {
        for (uint8_t &b : noise)
            b = static_cast<uint8_t>(RandomBelow(256));
        name = MakeTexture2D(256, 256, 1, GL_LUMINANCE, GL_LINEAR, false, noise.data());
    }

    // Initial content is undefined; a zeroed buffer costs little and keeps tools quiet.
    std::vector<uint8_t> scratch(static_cast<size_t>(width) * height * 4 > 256 * 256 * 4
                                     ? static_cast<size_t>(width) * height * 4
                                     : 256 * 256 * 4);
    // One scratch buffer serves both sizes, hence the larger of the two byte counts above.
    for (uint32_t &name : targets.screenTex)
        MakeRenderTexture(name, width, height, scratch);
    for (uint32_t &name : targets.smallTex)
        MakeRenderTexture(name, 256, 256, scratch);
}

uint32_t RenderTexture(const RenderTargetState &targets, int r) {
    if (r >= 0 && r < 4) return targets.screenTex[r];
    if (r >= 4 && r < 8) return targets.smallTex[r - 4];
    return 0;
}

// Changes GL state and does not restore it: lighting, culling and depth test stay off, and the
// texture matrix stays current.
void DrawNoise(const RenderTargetState &targets, float b) {
    qglBindTexture(GL_TEXTURE_2D, targets.noiseTex[RandomBelow(31)]);
    qglEnable(GL_TEXTURE_2D);
    qglDisable(GL_LIGHTING);
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    qglMatrixMode(GL_TEXTURE);
    qglLoadIdentity();
    SetBlendMode(kBlendAdd);
    qglColor3f(b, b, b);
    qglDisable(GL_CULL_FACE);
    qglDisable(GL_DEPTH_TEST);
    FullScreenQuad(true);
}

void FullScreenQuad(bool flipped) {
    // Flipped, the top left corner gets texture (0, 0).
    const float top = flipped ? 0.0f : 1.0f, bottom = 1.0f - top;
    qglBegin(GL_QUADS);
    qglTexCoord2f(1, top);
    qglVertex2f(1, 1);
    qglTexCoord2f(0, top);
    qglVertex2f(-1, 1);
    qglTexCoord2f(0, bottom);
    qglVertex2f(-1, -1);
    qglTexCoord2f(1, bottom);
    qglVertex2f(1, -1);
    qglEnd();
}
