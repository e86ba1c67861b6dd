// render_targets.h -- render textures, noise textures, screen factors and shader slots.
#pragma once

#include <cstdint>

#include "interface/ife.h"

struct RenderTargetState {
    float sx = 1, sy = 1;       // screen width / 1024, height / 768
    uint32_t screenTex[4] = {}; // screen-size render textures, r 0..3
    uint32_t smallTex[4] = {};  // 256 x 256 render textures, r 4..7
    uint32_t noiseTex[32] = {}; // luminance noise, 256 x 256
    uint32_t programA = 0;      // shader program slots; 0 draws with the fixed pipeline
    uint32_t programB = 0;
    ife_interface blurH, blurH1, blurV; // the blur operator's three passes
};

// The blur operator's passes: each one's interface file in data (whose layers take their
// textures from data too) and the record it is loaded into.
struct BlurPass {
    const char *file; // "h_blur.ife"
    ife_interface RenderTargetState::*ife;
};
inline constexpr BlurPass kBlurPasses[] = {{"h_blur.ife", &RenderTargetState::blurH},
                                           {"h1_blur.ife", &RenderTargetState::blurH1},
                                           {"v_blur.ife", &RenderTargetState::blurV}};

// Creates every render and noise texture for a screen of width x height and sets the
// screen factors. Needs a current GL context; call once.
void CreateRenderTargets(RenderTargetState &targets, int width, int height);
// GL name of render texture r (0..3 screen-size, 4..7 small); 0 outside that range.
uint32_t RenderTexture(const RenderTargetState &targets, int r);
// Adds a random noise texture (one of 0..30) over the whole screen at brightness b (1 full).
void DrawNoise(const RenderTargetState &targets, float brightness);
// The quad that covers the screen under identity matrices, texture (0, 0) at the bottom
// left, or at the top left when flipped (pictures stored top row first).
void FullScreenQuad(bool flipped = false);
