// scene_textures.h -- loading the textures a scene's materials and emitters name.
#pragma once

#include <string_view>

#include "scene/scene.h"

// Loads every material texture, environment map and particle sprite of the scene from
// dir ("textures"), filling textureid, bpp, envmapid and particletextureid. The material
// texture "$framebuffer$.jpg" shows frame texture 0 instead of a file.
void LoadSceneTextures(GRV_SCENE &scene, std::string_view dir);
