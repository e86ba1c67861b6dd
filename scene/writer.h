// writer.h -- storing a scene as a scene file, and a text dump of its geometry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/scene.h"

// The scene file formats the writer makes: 1.2 holds each face's neighbours; 1.1 leaves
// them to the loader.
enum class GrvFileFormat : uint8_t { v1_1 = 1, v1_2 = 2 };

// Writes scene to path in the given format (creating or overwriting the file), whatever
// its version fields say. Refuses a scene whose arrays disagree with their counts. Returns
// false with the reason in *error.
bool SaveScene(const GRV_SCENE &scene, std::string_view path, std::string &error,
               GrvFileFormat format = GrvFileFormat::v1_2);
// Writes the vertices of every object to path + "v" and the faces to path + "f".
bool DumpSceneGeometry(const GRV_SCENE &scene, std::string_view path, std::string &error);
