// particles.h -- the scene's particle pool: emission, camera-facing additive sprites, motion.
#pragma once

#include <cstdint>

#include "scene/scene.h"

// Gives the scene a pool of n free particles (n below 0 counts as 0; a pool of 0 emits
// nothing). Returns false, with a log line and no pool, when the memory cannot be had.
bool SetupParticles(GRV_SCENE &scene, int32_t n);
// One simulation step: every enabled emitter emits its quota at time t, then every live
// particle is drawn as an additive sprite facing the renderer's camera and moved. Draw
// the scene first in the same frame (it sets the camera). A camera looking along the Y
// axis draws nothing and leaves the pool as it was.
//
// batched draws every sprite of one texture with one bind and one draw call; otherwise
// each sprite gets its own bind and four-vertex strip, the plain way, kept to measure
// against (the picture is the same: additive blending does not depend on the order).
void RenderParticles(GRV_SCENE &scene, float t, bool batched = true);
// Hands the pool back and sets particlecount to 0.
void ReleaseParticles(GRV_SCENE &scene);
