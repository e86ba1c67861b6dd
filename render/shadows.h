// shadows.h -- stencil shadow volumes from one point light (depth-pass counting, no caps).
#pragma once

#include "scene/scene.h"

// How the volumes reach the stencil buffer. Every choice leaves the lit pass the same
// picture as the plain one (all off: each caster's whole volume, counted in two passes);
// the others only save work.
struct ShadowVolumeMethod {
    // Cut the volumes down to the part that can lie in front of a surface the view shows:
    // inside the scene's bounds, less the sides of them the eye lies beyond.
    bool bounded = true;
    // Where GL has separate front and back stencil operations and wrapping counts: one
    // draw adds front faces and takes back faces away, shared by every caster whose count
    // cannot go below zero (a closed mesh whose volume keeps clear of the near plane).
    // Other casters keep the two passes.
    bool onePass = true;
};
inline constexpr ShadowVolumeMethod kPlainShadowVolumes{false, false};

// Draws the shadow volume of every visible caster into the stencil buffer (colour and
// depth untouched): +1 where a volume front face lies in front of the depth, -1 for a back
// face, per caster in index order. Leaves the stencil test on with an always-pass
// function, depth comparison less-or-equal, culling of back faces, colour and depth writes
// and 2D texturing on.
void RenderShadowVolumes(GRV_SCENE &scene, const GRV_VECTOR &light, float t,
                         ShadowVolumeMethod method = {});

// What the last RenderShadowVolumes sent.
struct ShadowVolumeStats {
    int32_t casters = 0;        // casters whose volume was built
    int32_t onePassCasters = 0; // of those, counted in shared one-pass draws
    int32_t draws = 0;          // draw calls
    int64_t triangles = 0;      // volume triangles uploaded (each drawn once or twice)
    bool cut = false;           // the volumes were cut to the view's bounds
};
const ShadowVolumeStats &LastShadowVolumeStats();
// Marks each face of object whose front side is turned towards light, with the object
// moved by offset.
void MarkLightFacing(GRV_OBJECT &object, const GRV_VECTOR &light, const GRV_VECTOR &offset);
// Marks the silhouette edges: edges of light-facing faces whose neighbour across the edge
// is turned away or missing.
void FindContour(GRV_OBJECT &object);
// Appends one extruded quad per silhouette edge of object to the scene's volumearray,
// counting them in volumequadcount (stops when the array is full).
void BuildVolumeQuads(GRV_SCENE &scene, const GRV_OBJECT &object, const GRV_VECTOR &light,
                      const GRV_VECTOR &offset);

// Position of the light that casts the shadows (light 0) at time t.
GRV_VECTOR ShadowLightPosition(const GRV_SCENE &scene, float t);
// The scene operator's whole shadowed image: pre-pass, volumes from light 0, depth clear,
// lit pass where the stencil holds 0, stencil test off. The stencil buffer must hold 0
// before the call.
void RenderSceneWithShadows(GRV_SCENE &scene, float t, ShadowVolumeMethod method = {});
