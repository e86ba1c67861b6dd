// scene.cpp -- releasing a scene's arrays and texture references.
#include "scene/scene.h"

void ReleaseScene(GRV_SCENE &s) {
    for (GRV_LIGHT &l : s.lights) {
        l.poskeys.reset();
        l.poskeycount = 0;
    }
    for (GRV_OBJECT &o : s.objects) {
        o.strip.reset();
        o.vertices.reset();
        o.faces.reset();
        o.facecenters.reset();
        o.neighbours.reset();
        o.facenormals.reset();
        o.normals.reset();
        // The file's unsplit face list goes too: nothing else would ever free it.
        o.basefaces.reset();
        o.colors.reset();
        o.uvs.reset();
        o.poskeys.reset();
        o.rotkeys.reset();
        o.scalekeys.reset();
        o.planes.reset();
        o.lightvisible.reset();
        o.contour.reset();
    }
    s.camposkeys.reset();
    s.camtargetkeys.reset();
    s.camposease.reset();
    s.camtargetease.reset();
    s.camposkeycount = s.camtargetkeycount = 0;
    s.materials.reset();
    s.objects.reset();
    s.materialcount = s.objectcount = 0;
    s.volumearray.reset();
    s.volumeindex.reset();
    s.particles.reset();
    s.particlecount = 0;
}
