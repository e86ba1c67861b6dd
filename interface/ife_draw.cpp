// ife_draw.cpp -- drawing interface layers, and the loading screen.
#include <cmath>

#include "engine/gl.h"
#include "interface/ife.h"
#include "render/renderer.h"

namespace {

IfeLoadingScreen loading; // what the loading steps draw, and how many there were

// True while a layer's fragments are its texture times its colour and reach the colour buffer
// alone: texture unit 0 modulated and no other unit on, no fog, no colour sum, no logic
// operation, no stencil test (IfeDraw turns lighting, depth and alpha tests off itself). A
// layer of colour and alpha 0 then changes no pixel in the blend modes LeavesEveryPixel names.
bool ZeroLayersChangeNothing() {
    GLboolean on = GL_FALSE;
    for (GLenum cap : {GL_FOG, GL_COLOR_SUM, GL_COLOR_LOGIC_OP, GL_STENCIL_TEST}) {
        qglGetBooleanv(cap, &on);
        if (on) return false;
    }
    GLint mode = 0;
    qglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    if (mode != GL_MODULATE) return false;
    if (!qglActiveTexture) return true; // one texture unit
    GLint active = 0, units = 1;
    qglGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    if (active != GL_TEXTURE0) return false;
    qglGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    bool others = false;
    for (GLint u = 1; u < units && !others; ++u) {
        qglActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP}) {
            qglGetBooleanv(target, &on);
            others = others || on;
        }
    }
    qglActiveTexture(GL_TEXTURE0);
    return !others;
}

// Added or colour-blended at colour and alpha 0, or alpha-blended at alpha 0, a layer adds
// nothing to any channel and keeps all of what is there.
bool LeavesEveryPixel(uint8_t blend, float red, float green, float blue, float alpha) {
    switch (blend) {
    case kBlendAdd:
    case kBlendColour:
        return red == 0 && green == 0 && blue == 0 && alpha == 0;
    case kBlendAlpha:
        return alpha == 0;
    default:
        return false;
    }
}

// Draws the layer at time. With skipInvisible, a layer that would change no pixel sets the
// state it would have set and draws nothing: at a fade's ends the full-screen passes cost as
// much as visible ones on a software renderer.
void DrawLayer(const ife_layer &layer, float time, bool skipInvisible) {
    qglMatrixMode(GL_TEXTURE);
    qglLoadIdentity();
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    qgluOrtho2D(0, 1024, 0, 768);
    SetBlendMode(layer.blend); // unknown modes leave the blend state as it is
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(layer.glTexture));

    // A layer without keys has nothing to place: draw nothing for it.
    int n = static_cast<int>(layer.keys.size());
    if (n == 0) return;
    int g = 0, h = n - 1;
    for (int j = 0; j < n; ++j) {
        if (time >= static_cast<float>(layer.keys[j].time)) g = j;
        if (time <= static_cast<float>(layer.keys[n - 1 - j].time)) h = n - 1 - j;
    }
    const ife_keys &a = layer.keys[g];
    const ife_keys &b = layer.keys[h];
    float t = 0.0f;
    // Equal key times would divide zero by zero: stay on key g.
    int64_t span = static_cast<int64_t>(b.time) - a.time;
    if (g != h && span != 0) t = (time - static_cast<float>(a.time)) / static_cast<float>(span);
    uint8_t type = static_cast<uint8_t>(a.interp & 0xFF);
    float angle = IfeInterpolate(type, a.angle, b.angle, t);
    float x = IfeInterpolate(type, a.x, b.x, t);
    float y = IfeInterpolate(type, a.y, b.y, t);
    float w = IfeInterpolate(type, a.width, b.width, t) / 2;
    float hh = IfeInterpolate(type, a.height, b.height, t) / 2;
    float red = IfeInterpolate(type, a.red, b.red, t);
    float green = IfeInterpolate(type, a.green, b.green, t);
    float blue = IfeInterpolate(type, a.blue, b.blue, t);
    float alpha = IfeInterpolate(type, a.alpha, b.alpha, t);

    qglColor4f(red / 255, green / 255, blue / 255, alpha / 255);
    qglTranslatef(x, y, 0);
    qglRotatef(angle, 0, 0, 1);
    std::string_view name = layer.texName.view();
    if (name == "white.tga")
        qglDisable(GL_TEXTURE_2D);
    else
        qglEnable(GL_TEXTURE_2D);
    if (skipInvisible && LeavesEveryPixel(layer.blend, red, green, blue, alpha)) return;

    // Captures are stored bottom row first; image files arrive top row first.
    bool capture = name == "RT" || name == "GLOW";
    float top = capture ? 1.0f : 0.0f;
    float bottom = capture ? 0.0f : 1.0f;
    qglBegin(GL_QUADS);
    qglTexCoord2f(1, top);
    qglVertex2f(w, hh);
    qglTexCoord2f(1, bottom);
    qglVertex2f(w, -hh);
    qglTexCoord2f(0, bottom);
    qglVertex2f(-w, -hh);
    qglTexCoord2f(0, top);
    qglVertex2f(-w, hh);
    qglEnd();
}

} // namespace

float IfeInterpolate(uint8_t type, float a, float b, float t) {
    constexpr float kHalfPi = 1.57079632679489661923f;
    switch (type) {
    case 0:
        return a + (b - a) * t;
    case 1:
        return a + (b - a) * std::sin(t * kHalfPi);
    case 2:
        return a + (b - a) * (1 - std::sin(kHalfPi + t * kHalfPi));
    default:
        return a; // unknown curves hold the segment's first key
    }
}

void IfeDraw(const ife_interface &ife, float time) {
    qglDisable(GL_LIGHTING);
    qglDisable(GL_DEPTH_TEST);
    qglDisable(GL_ALPHA_TEST);
    qglDisable(GL_CULL_FACE);
    qglMatrixMode(GL_MODELVIEW);
    qglPushMatrix();
    const bool skipInvisible = ZeroLayersChangeNothing();
    for (const ife_layer &layer : ife.layers)
        DrawLayer(layer, time, skipInvisible);
    qglMatrixMode(GL_MODELVIEW);
    qglPopMatrix();
}

void IfeSetLoadingScreen(const IfeLoadingScreen &screen) { loading = screen; }

const IfeLoadingScreen &IfeGetLoadingScreen() { return loading; }

void IfeLoadingStep() {
    ++loading.steps;
    if (loading.bar) IfeDraw(*loading.bar, static_cast<float>(loading.steps * loading.stepTime));
    if (loading.present) loading.present();
}
