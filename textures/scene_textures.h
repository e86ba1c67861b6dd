// scene_textures.h -- loading the textures a scene's materials and emitters name.
#pragma once

#include <cstdint>
#include <string_view>

#include "scene/scene.h"

// Loads every material texture, environment map and particle sprite of the scene from
// dir ("textures"), filling textureid, bpp, envmapid and particletextureid. The material
// texture "$framebuffer$.jpg" shows frameTexture (the GL name of the frame capture)
// instead of a file.
void LoadSceneTextures(GRV_SCENE &scene, std::string_view dir, int32_t frameTexture);
// Drops one texture-manager reference on each texture the scene's materials and particle
// emitters hold.
void ReleaseSceneTextures(GRV_SCENE &scene);
