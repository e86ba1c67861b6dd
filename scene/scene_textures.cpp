// scene_textures.cpp -- dropping the texture references a scene holds.
#include "scene/scene.h"
#include "textures/texture_manager.h"

// Must run before ReleaseScene, which empties the arrays walked here; the ids and flags stay set,
// so a second call would release the same ids again.
void ReleaseSceneTextures(GRV_SCENE &s) {
    for (const GRV_MATERIAL &m : s.materials) {
        if (m.textured) TexRelease(static_cast<uint32_t>(m.textureid));
        if (m.envmap) TexRelease(static_cast<uint32_t>(m.envmapid));
    }
    for (const GRV_OBJECT &o : s.objects)
        if (o.particle.particleenabled && o.particle.particletexture.len > 0)
            TexRelease(static_cast<uint32_t>(o.particle.particletextureid));
}
