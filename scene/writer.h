// writer.h -- storing a scene as a scene file, and a text dump of its geometry.
#pragma once

#include <string>
#include <string_view>

#include "scene/scene.h"

// Writes scene to path in format 1.2 (creating or overwriting the file). Refuses a scene
// whose arrays disagree with their counts. Returns false with the reason in *error.
bool SaveScene(const GRV_SCENE &scene, std::string_view path, std::string &error);
// Writes the vertices of every object to path + "v" and the faces to path + "f".
bool DumpSceneGeometry(const GRV_SCENE &scene, std::string_view path, std::string &error);
