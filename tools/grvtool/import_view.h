// import_view.h -- the importer's camera-and-lights step.
#pragma once

#include <string>
#include <vector>

#include <assimp/scene.h>

#include "scene/scene.h"
#include "tools/grvtool/import.h"
#include "tools/grvtool/import_common.h"

// A camera that circles the bounding sphere (centre c, radius r) once per 400 frames, a
// little above it, framing it.
void OrbitCamera(GRV_SCENE &s, GRV_VECTOR c, float r);
// The model's first camera, held still: its place and view direction, its field of view
// turned into the vertical angle of the engine's 4:3 picture, and its clip planes. False
// when the camera has no usable place or direction.
bool ModelCamera(GRV_SCENE &s, const aiScene *scene, const std::string &ext, const Frame &frame,
                 float r, std::vector<std::string> &warnings);
// The model's lights (the first kGrvLightCount), or one key light when it has none; the
// slots left are named "unused<i>". Returns how many lights are on.
int ImportLights(GRV_SCENE &s, const aiScene *scene, const Frame &frame, GRV_VECTOR c, float r,
                 ImportResult &result);
