// import_view.h -- the importer's camera-and-lights step.
#pragma once

#include <string>
#include <vector>

#include <assimp/scene.h>

#include "scene/scene.h"
#include "tools/grvtool/import.h"
#include "tools/grvtool/import_common.h"

// Scene frames of one camera cycle: a turn of the orbit, a swing of the model's camera.
constexpr int32_t kCameraCycleFrames = 400;

// How much of the model a camera sees: the share of its vertices inside the 4:3 view
// (in front, between the clip planes, within the picture) and the share of the picture
// covered by the extent of those vertices.
struct CameraSight {
    float inView = 0, cover = 0;
};
CameraSight SightOf(const GRV_SCENE &s, GRV_VECTOR eye, GRV_VECTOR target, float fov,
                    float nearClip, float farClip);
// True when a camera with that sight shows the model: nearly all of it in view, and large
// enough to be seen.
bool SightShowsModel(const CameraSight &sight);

// A camera that circles the bounding sphere (centre c, radius r) once per
// kCameraCycleFrames, `cycles` times, a little above it, framing it. It starts in front
// (-Y), or at the side (-X) when the model is much thinner across X than across Y, so that
// a flat model is not first seen edge on.
void OrbitCamera(GRV_SCENE &s, GRV_VECTOR c, float r, int32_t cycles = 1,
                 GRV_VECTOR size = {1, 1, 1});
// The model's first camera: its place and view direction, its field of view turned into
// the vertical angle of the engine's 4:3 picture, and its clip planes, all placed as the
// geometry is. It swings 20 degrees either way about its target (the point of its view
// line nearest the model's centre c), once per kCameraCycleFrames, `cycles` times. False,
// with the reason in why, when the camera has no usable place or direction or does not
// show the model (s.objects must be filled) from every point of its swing.
bool ModelCamera(GRV_SCENE &s, const aiScene *scene, const std::string &ext, const Frame &frame,
                 GRV_VECTOR c, float r, int32_t cycles, std::vector<std::string> &warnings,
                 std::string &why);
// The model's lights (the first kGrvLightCount), or one key light when it has none; the
// slots left are named "unused<i>". Returns how many lights are on.
int ImportLights(GRV_SCENE &s, const aiScene *scene, const Frame &frame, GRV_VECTOR c, float r,
                 ImportResult &result);
