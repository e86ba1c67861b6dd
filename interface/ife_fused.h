// ife_fused.h -- a run of added layers over one texture, drawn in one shader pass.
#pragma once

#include <cstdint>
#include <vector>

// One added layer of a run, as the window sees it: the rectangle it covers and how its
// texture coordinates follow the window position.
struct IfeTap {
    double x0, y0, x1, y1; // window rectangle, x0 < x1 and y0 < y1
    double su, ou;         // texture coordinate u = su * window x + ou
    double sv, ov;         // texture coordinate v = sv * window y + ov
    float colour[4];       // the layer's colour, 0 .. 1
};

// Most layers one pass takes; a longer run is drawn in several passes.
constexpr int kIfeMaxFusedTaps = 16;

// Draws the taps (at most kIfeMaxFusedTaps, each an added layer of texture tex, unit 0)
// in one pass over the current target with the current blend state, giving what one added
// pass per tap gives: each tap's texture times colour rounded to the target's 8 bits, then
// summed (saturating sums commute). The viewport is vx, vy, vw, vh. Returns false and draws
// nothing when the GL has no GLSL 1.30 fragment shaders, the program does not build, the
// texture is not sampled as the pass samples it (linear, clamped to the edge, one level), a
// tap is not one texel per pixel (stretched or shrunk), or a tap's edge falls on a pixel
// centre, where only the rasteriser's own rule knows the side.
bool IfeDrawFusedTaps(uint32_t tex, const std::vector<IfeTap> &taps, const int viewport[4]);
