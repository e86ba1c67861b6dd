// scene_textures.cpp -- dropping the texture references a scene holds.
#include "scene/scene.h"

#if __has_include("textures/texture_manager.h")
#include "textures/texture_manager.h"

void ReleaseSceneTextures(GRV_SCENE &s) {
    for (const GRV_MATERIAL &m : s.materials) {
        if (m.textured) TexRelease(static_cast<uint32_t>(m.textureid));
        if (m.envmap) TexRelease(static_cast<uint32_t>(m.envmapid));
    }
    for (const GRV_OBJECT &o : s.objects)
        if (o.particle.particleenabled && o.particle.particletexture.len > 0)
            TexRelease(static_cast<uint32_t>(o.particle.particletextureid));
}
#endif
// ---- Needs the texture manager (textures/texture_manager.h, TexRelease(uint32_t)). ----
// Until that header is in the tree, ReleaseSceneTextures is declared but not defined, so a
// caller fails to link instead of silently keeping its references.
