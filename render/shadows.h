// shadows.h -- stencil shadow volumes from one point light (depth-pass counting, no caps).
#pragma once

#include "scene/scene.h"

// Draws the shadow volume of every visible caster into the stencil buffer (colour and
// depth untouched): +1 where a volume front face lies in front of the depth, -1 for a back
// face. Leaves the stencil test on with an always-pass function, depth comparison
// less-or-equal, culling of back faces, colour and depth writes and 2D texturing on.
void RenderShadowVolumes(GRV_SCENE &scene, const GRV_VECTOR &light, float t);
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
void RenderSceneWithShadows(GRV_SCENE &scene, float t);
