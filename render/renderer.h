// renderer.h -- the fixed-function scene renderer: camera, lights, material state, objects.
#pragma once

#include <cstdint>

#include "scene/scene.h"

// Renderer settings: fixed defaults at start; the show never changes them.
struct RenderSettings {
    GRV_VECTOR globaloffset{0, 0, 0};   // added to every object's vertices after the scale
    GRV_VECTOR globalscale{1, 1, 1};    // applied to every object's vertices first
    float projectionscale = 1;          // uniform scale after the projection (shadow pre-pass)
    bool anisotropic = true;            // material textures get the driver's largest anisotropy
    bool clipenabled = false;           // user clip plane 0 during RenderScene
    double clipplane[4] = {0, 0, 0, 0}; // its equation in world coordinates
};

// The current settings.
const RenderSettings &GetRenderSettings();
// Puts every setting back to its default.
void ResetRenderSettings();
// Translation applied to every object after the global scale.
void SetGlobalOffset(float x, float y, float z);
void SetGlobalScale(float x, float y, float z);
void SetProjectionScale(float scale);
void SetAnisotropicFiltering(bool enabled);
// Turns the user clip plane of RenderScene on or off; a, b, c, d in world coordinates.
void SetClipPlane(bool enabled, double a, double b, double c, double d);

// Camera eye and target of the last camera evaluation (particles and flares face them).
const GRV_VECTOR &CameraEye();
const GRV_VECTOR &CameraTarget();
// Overwrites the camera state as an evaluation would.
void SetCameraState(const GRV_VECTOR &eye, const GRV_VECTOR &target);

// Draws the scene at time t: camera from its tracks, the eight lights, every visible object
// pass by pass. A scene without camera keys logs why and draws nothing.
void RenderScene(const GRV_SCENE &scene, float t);
// The look of shadowed areas, first step of a shadowed image: as RenderScene but with the
// projection scale, lights given before the view, receivers darkened by shadowfactor,
// vertex colours, no clip plane, fog, global offset or environment pass.
void RenderSceneShadowPass(const GRV_SCENE &scene, float t);
// Draws object index with its current GL material state (set by the caller).
void DrawObject(const GRV_SCENE &scene, int32_t index, float t);
// The shadow pre-pass form of DrawObject.
void DrawObjectShadowPass(const GRV_SCENE &scene, int32_t index, float t);

// Building blocks shared with the renderer's other entry points.
//
// True when both camera tracks have keys; otherwise logs the renderer's message.
bool CheckCameraTracks(const GRV_SCENE &scene);
// Depth test on, texture and projection matrices reset, perspective from the scene's
// camera (aspect 4/3) scaled by scale.
void LoadSceneProjection(const GRV_SCENE &scene, float scale);
// Evaluates the camera tracks at t into the camera state.
void EvalSceneCamera(const GRV_SCENE &scene, float t);
// Loads the camera state's view (Z up) into the model-view matrix.
void LoadCameraView();
// Gives GL the scene's eight lights at time t, in the current model-view space.
void SetSceneLights(const GRV_SCENE &scene, float t);
// Alpha test, blending, depth writes, depth test and depth comparison of a material.
void SetMaterialState(const GRV_MATERIAL &material);
// Blend bytes, as materials and interface layers give them.
enum : uint8_t { kBlendOff, kBlendAdd, kBlendAlpha, kBlendInverseAlpha, kBlendColour };
// Blending for a blend byte: off, added, alpha, inverse alpha or colour; any other value
// leaves the blend state as it is.
void SetBlendMode(uint8_t mode);
// Calls draw(index) for every visible object that has a material, pass by pass (0 to
// maxpassno) and in index order within a pass: the order every drawing of a scene follows.
template <typename Draw> void ForEachPassObject(const GRV_SCENE &s, Draw draw) {
    for (int32_t p = 0; p <= s.maxpassno; ++p)
        for (int32_t i = 0; i < s.objectcount && i < s.objects.length; ++i) {
            const GRV_OBJECT &o = s.objects[i];
            if (!o.visible || o.passno != p) continue;
            if (o.material < 0 || o.material >= s.materials.length) continue;
            draw(i);
        }
}
