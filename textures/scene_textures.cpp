// scene_textures.cpp -- loading and releasing the material, environment-map and particle
// textures of a scene.
#include "textures/scene_textures.h"

#include <string>

#include "engine/paths.h"
#include "textures/texture_manager.h"

namespace {
// Names come from the scene file: only their last component is used, so no scene can
// reach outside the texture folder.
std::string InDir(std::string_view dir, const text255 &name) {
    return std::string(dir) + "/" + std::string(BaseName(name.view()));
}
} // namespace

void LoadSceneTextures(GRV_SCENE &scene, std::string_view dir, int32_t frameTexture) {
    for (GRV_MATERIAL &m : scene.materials) {
        if (m.textured) {
            if (m.texturename.view() == "$framebuffer$.jpg") {
                m.textureid = frameTexture;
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

void ReleaseSceneTextures(GRV_SCENE &s) {
    for (const GRV_MATERIAL &m : s.materials) {
        if (m.textured) TexRelease(static_cast<uint32_t>(m.textureid));
        if (m.envmap) TexRelease(static_cast<uint32_t>(m.envmapid));
    }
    for (const GRV_OBJECT &o : s.objects)
        if (o.particle.particleenabled && o.particle.particletexture.len > 0)
            TexRelease(static_cast<uint32_t>(o.particle.particletextureid));
}
