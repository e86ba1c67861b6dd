// scene_textures.cpp -- material, environment-map and particle textures of a scene.
#include "textures/scene_textures.h"

#include <string>

#include "engine/paths.h"
#include "render/capture.h"
#include "textures/texture_manager.h"

namespace {
// Names come from the scene file: only their last component is used, so no scene can
// reach outside the texture folder.
std::string InDir(std::string_view dir, const text255 &name) {
    return std::string(dir) + "/" + std::string(BaseName(name.view()));
}
} // namespace

void LoadSceneTextures(GRV_SCENE &scene, std::string_view dir) {
    for (GRV_MATERIAL &m : scene.materials) {
        if (m.textured) {
            if (m.texturename.view() == "$framebuffer$.jpg") {
                m.textureid = frameTextures[0];
            } else {
                m.textureid = static_cast<int32_t>(TexLoad(InDir(dir, m.texturename), m.magtype));
                m.bpp = static_cast<uint8_t>(TexGetDepth(static_cast<uint32_t>(m.textureid)));
            }
        }
        if (m.envmap) m.envmapid = static_cast<int32_t>(TexLoad(InDir(dir, m.envmaptexture), 3));
    }
    for (GRV_OBJECT &o : scene.objects) {
        GRV_PARTICLEDATA &p = o.particle;
        if (p.particleenabled && p.particletexture.len > 0)
            p.particletextureid = static_cast<int32_t>(TexLoad(InDir(dir, p.particletexture), 3));
    }
}
