// entrypoints.h -- the renderer's further entry points: variants of RenderScene, picking,
// camera-only set-up, reflection, flares, outline and silhouette, name lookups, clearing.
#pragma once

#include <cstdint>
#include <string_view>

#include "scene/scene.h"

// Settings of these entry points: fixed defaults at start.
struct EntryPointSettings {
    int32_t pickx = 0, picky = 0; // PickObject's position, window pixels, y from the top
    int32_t flarepointsize = 5;   // size in pixels of the points of RenderFlareVisibility
};

const EntryPointSettings &GetEntryPointSettings();
// Puts every setting back to its default.
void ResetEntryPointSettings();
// The position PickObject examines. The row is flipped as for a window 480 pixels high
// whatever the real height: a caller whose window is h pixels high and who wants window
// row y (from the top) passes y + 480 - h.
void SetPickPosition(int32_t x, int32_t y);
void SetFlarePointSize(int32_t size);

// RenderScene with the model-view also scaled by the global scale after the view (lights
// and clip plane are given in that scaled space; objects get the global scale once more).
void RenderSceneScaled(const GRV_SCENE &scene, float t);
// RenderScene with the projection scale, no clip plane, and the depth comparison left as
// it is instead of each material's.
void RenderSceneFixedDepth(const GRV_SCENE &scene, float t);
// The 1-based number of the object under the pick position (the nearest one; on equal
// depth the first drawn), 0 for none. Draws in selection mode with the scene's camera at t
// and the projection scale; the frame buffer is not touched. A scene without camera keys
// picks nothing.
int32_t PickObject(const GRV_SCENE &scene, float t);
// Projection of the scene's camera at t with the view folded into the projection matrix
// (scaled by 0.00001 before the view) and an identity model-view. Draws nothing, sets no
// lights and leaves the camera state alone. Without camera keys it logs and changes
// nothing.
void SetupCamera(const GRV_SCENE &scene, float t);
// SetupCamera with the given eye and target. Logs the same message for a scene without
// camera keys, but sets the camera up all the same (it reads no keys).
void SetupCameraAt(const GRV_SCENE &scene, const GRV_VECTOR &eye, const GRV_VECTOR &target);
// Planar reflection: every object but the mirror drawn under the mirror scale of the
// projection, the mirror added one/one at time 0 under a z flip, then the others again.
void RenderReflection(const GRV_SCENE &scene, int32_t mirror, float t, float sx, float sy,
                      float sz);
// Flare visibility: hides every flare object (material flaresize > 0) for good, draws a
// point of its material's ambient colour at its centre, the other visible objects (flaresize
// exactly 0) as black silhouettes over it, and reads the largest colour of the 3 x 3
// pixels around the centre into its flarecolor. Draws into the frame buffer: clear after.
void RenderFlareVisibility(GRV_SCENE &scene, float t);
// Additive camera-facing sprites of every flare in its flarecolor. Needs the camera state
// of a renderer call in the same frame; a camera looking along the Y axis draws none.
void DrawFlares(const GRV_SCENE &scene, float t);
// The object's triangle edges as 2-pixel lines of the given grey (animated position, no
// rotation), in the current view.
void DrawObjectOutline(const GRV_SCENE &scene, int32_t index, float t, float grey);
// The object in black from its arrays in memory: its strip for rendermode 1, else its
// faces.
void DrawObjectSilhouette(const GRV_SCENE &scene, int32_t index, float t);
// Sets or clears visible of every object with exactly that name.
void ShowObject(GRV_SCENE &scene, std::string_view name);
void HideObject(GRV_SCENE &scene, std::string_view name);
// Index of the last object with exactly that name, 65535 when none.
int32_t FindObject(const GRV_SCENE &scene, std::string_view name);
// Clears colour (to black, alpha 0) and depth, then stencil.
void ClearBuffers();
