// ife_draw.cpp -- drawing interface layers, and the loading screen.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gl.h"
#include "interface/ife.h"
#include "interface/ife_fused.h"
#include "render/renderer.h"

namespace {

IfeLoadingScreen loading; // what the loading steps draw, and how many there were
bool onePass = true;      // runs of added layers in one shader pass
IfeOnePassCounts onePassDrawn;

// True while a layer's fragments are its texture times its colour and reach the colour buffer
// alone: texture unit 0 modulated and no other unit on, no fog, no colour sum, no logic
// operation, no stencil test (IfeDraw turns lighting, depth and alpha tests off itself). The
// layers LeavesEveryPixel names then change no pixel.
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

// True when the target keeps alpha. Without alpha bits no fragment's alpha reaches a pixel:
// the GL keeps none and reads the destination's as 1, so a change to alpha alone is none.
bool TargetKeepsAlpha() {
    GLint bits = 0;
    qglGetIntegerv(GL_ALPHA_BITS, &bits);
    return bits > 0;
}

// Where a layer is at a time and in which colour; keyed is false for a layer without keys.
struct LayerPlace {
    bool keyed = false;
    float x = 0, y = 0, w = 0, hh = 0, angle = 0; // centre, half width and height, degrees
    float red = 0, green = 0, blue = 0, alpha = 0;
};

LayerPlace Place(const ife_layer &layer, float time) {
    LayerPlace p;
    ife_keys k;
    if (!IfeLayerAt(layer, time, k)) return p;
    p.keyed = true;
    p.angle = k.angle;
    p.x = k.x;
    p.y = k.y;
    p.w = k.width / 2;
    p.hh = k.height / 2;
    p.red = k.red;
    p.green = k.green;
    p.blue = k.blue;
    p.alpha = k.alpha;
    return p;
}

// Whether the layer at p keeps every pixel as it is, its fragments being its texture times its
// colour (ZeroLayersChangeNothing). Added or colour-blended at colour 0, it adds nothing to red,
// green or blue, and nothing to alpha at alpha 0 or on a target that keeps no alpha (a fade's
// flash after its end: colour 0 at full alpha). Alpha-blended at alpha 0, it keeps all. Blended
// by inverse alpha, untextured at full alpha, its own factor is 0 and the target's 1 (a fade
// from black once it is over).
bool LeavesEveryPixel(const ife_layer &layer, const LayerPlace &p, bool alphaKept) {
    switch (layer.blend) {
    case kBlendAdd:
    case kBlendColour:
        return p.red == 0 && p.green == 0 && p.blue == 0 && (p.alpha == 0 || !alphaKept);
    case kBlendAlpha:
        return p.alpha == 0;
    case kBlendInverseAlpha:
        return layer.texName.view() == "white.tga" && p.alpha >= 255;
    default:
        return false;
    }
}

// Captures are stored bottom row first; image files arrive top row first.
bool IsCapture(const ife_layer &layer) {
    std::string_view name = layer.texName.view();
    return name == "RT" || name == "GLOW";
}

// Sets the state a layer draws with (and leaves behind): matrices, blend mode, texture,
// colour. A layer without keys sets the matrices, blend mode and texture only.
void SetLayerState(const ife_layer &layer, const LayerPlace &p) {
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
    if (!p.keyed) return;
    qglColor4f(p.red / 255, p.green / 255, p.blue / 255, p.alpha / 255);
    qglTranslatef(p.x, p.y, 0);
    qglRotatef(p.angle, 0, 0, 1);
    if (layer.texName.view() == "white.tga")
        qglDisable(GL_TEXTURE_2D);
    else
        qglEnable(GL_TEXTURE_2D);
}

// Draws the layer at time. With skipInvisible, a layer that would change no pixel sets the
// state it would have set and draws nothing: at a fade's ends the full-screen passes cost as
// much as visible ones on a software renderer.
void DrawLayer(const ife_layer &layer, float time, bool skipInvisible, bool alphaKept) {
    const LayerPlace p = Place(layer, time);
    SetLayerState(layer, p);
    // A layer without keys has nothing to place: draw nothing for it.
    if (!p.keyed) return;
    if (skipInvisible && LeavesEveryPixel(layer, p, alphaKept)) return;

    bool capture = IsCapture(layer);
    float top = capture ? 1.0f : 0.0f;
    float bottom = capture ? 0.0f : 1.0f;
    const float w = p.w, hh = p.hh;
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

// The end of the run of layers from first that can be drawn in one pass: added layers with
// keys over one texture (not the untextured white.tga). The caller checks the run's length
// and what the layers look like at the time.
size_t RunEnd(const ife_interface &ife, size_t first) {
    const ife_layer &head = ife.layers[first];
    auto joins = [&](const ife_layer &l) {
        return l.blend == kBlendAdd && !l.keys.empty() && l.glTexture != 0 &&
               l.glTexture == head.glTexture && l.texName.view() == head.texName.view() &&
               l.texName.view() != "white.tga";
    };
    size_t end = first;
    while (end < ife.layers.size() && end - first < static_cast<size_t>(kIfeMaxFusedTaps) &&
           joins(ife.layers[end]))
        ++end;
    return end;
}

// Draws layers [first, end) in one shader pass and leaves the state the last of them
// leaves; false (nothing drawn, no state changed but the texture binding) when a layer
// is turned or the pass cannot be drawn. Layers that change no pixel add nothing.
bool DrawRun(const ife_interface &ife, size_t first, size_t end, float time, bool alphaKept) {
    GLint vp[4] = {};
    qglGetIntegerv(GL_VIEWPORT, vp);
    std::vector<IfeTap> taps;
    LayerPlace last;
    for (size_t i = first; i < end; ++i) {
        const ife_layer &layer = ife.layers[i];
        last = Place(layer, time);
        if (LeavesEveryPixel(layer, last, alphaKept)) continue;
        if (std::fmod(last.angle, 360.0f) != 0) return false;
        // The layer's corners in window coordinates, as the orthographic projection and the
        // viewport place them: u runs from x - w to x + w, v from the bottom to the top.
        auto wx = [&](double x) { return vp[0] + x / 1024 * vp[2]; };
        auto wy = [&](double y) { return vp[1] + y / 768 * vp[3]; };
        double xl = wx(last.x - last.w), xr = wx(last.x + last.w);
        double yb = wy(last.y - last.hh), yt = wy(last.y + last.hh);
        if (xl == xr || yb == yt) continue; // covers no pixel
        bool capture = IsCapture(layer);
        double vTop = capture ? 1 : 0, vBottom = capture ? 0 : 1;
        IfeTap tap{};
        tap.x0 = std::min(xl, xr), tap.x1 = std::max(xl, xr);
        tap.y0 = std::min(yb, yt), tap.y1 = std::max(yb, yt);
        tap.su = 1 / (xr - xl), tap.ou = -xl / (xr - xl);
        tap.sv = (vTop - vBottom) / (yt - yb), tap.ov = vBottom - yb * tap.sv;
        float rgba[4] = {last.red, last.green, last.blue, last.alpha};
        for (int c = 0; c < 4; ++c)
            tap.colour[c] = std::clamp(rgba[c] / 255, 0.0f, 1.0f); // as the GL clamps colours
        taps.push_back(tap);
    }
    const ife_layer &tail = ife.layers[end - 1];
    if (!taps.empty()) {
        SetBlendMode(tail.blend);
        if (!IfeDrawFusedTaps(static_cast<uint32_t>(tail.glTexture), taps, vp)) return false;
    }
    ++onePassDrawn.runs;
    onePassDrawn.layers += end - first;
    SetLayerState(tail, last);
    return true;
}

} // namespace

bool IfeLayerAt(const ife_layer &layer, float time, ife_keys &out) {
    int n = static_cast<int>(layer.keys.size());
    if (n == 0) return false;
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
    out = a;
    out.angle = IfeInterpolate(type, a.angle, b.angle, t);
    out.x = IfeInterpolate(type, a.x, b.x, t);
    out.y = IfeInterpolate(type, a.y, b.y, t);
    out.width = IfeInterpolate(type, a.width, b.width, t);
    out.height = IfeInterpolate(type, a.height, b.height, t);
    out.red = IfeInterpolate(type, a.red, b.red, t);
    out.green = IfeInterpolate(type, a.green, b.green, t);
    out.blue = IfeInterpolate(type, a.blue, b.blue, t);
    out.alpha = IfeInterpolate(type, a.alpha, b.alpha, t);
    return true;
}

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
    // The one-pass run and the skipped layers both assume fragments are texture times colour.
    const bool plainState = ZeroLayersChangeNothing();
    const bool alphaKept = TargetKeepsAlpha();
    for (size_t i = 0; i < ife.layers.size();) {
        size_t end = plainState && onePass ? RunEnd(ife, i) : i;
        if (end - i >= 2 && DrawRun(ife, i, end, time, alphaKept)) {
            i = end;
            continue;
        }
        DrawLayer(ife.layers[i], time, plainState, alphaKept);
        ++i;
    }
    qglMatrixMode(GL_MODELVIEW);
    qglPopMatrix();
}

void IfeSetOnePass(bool on) { onePass = on; }

IfeOnePassCounts IfeOnePassDrawn() { return onePassDrawn; }

bool IfeOnePassPays(const char *renderer) {
    if (!renderer) return true;
    for (const char *software : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (std::strstr(renderer, software)) return false;
    return true;
}

void IfeSetLoadingScreen(const IfeLoadingScreen &screen) { loading = screen; }

const IfeLoadingScreen &IfeGetLoadingScreen() { return loading; }

void IfeLoadingStep() {
    ++loading.steps;
    if (loading.bar) IfeDraw(*loading.bar, static_cast<float>(loading.steps * loading.stepTime));
    if (loading.present) loading.present();
}
