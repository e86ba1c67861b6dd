// shadows.cpp -- silhouette edges, extruded volume quads and the two stencil passes.
#include "render/shadows.h"

#include <algorithm>

#include "engine/gl.h"
#include "render/animation.h"
#include "render/renderer.h"

namespace {

// The per-face arrays the load step makes; an object without them casts nothing rather
// than reading past an array.
bool CasterReady(const GRV_OBJECT &o) {
    const int32_t F = o.facecount;
    return F >= 0 && o.faces.length >= F && o.facecenters.length >= F &&
           o.facenormals.length >= F && o.lightvisible.length >= F && o.contour.length >= 3 * F &&
           o.neighbours.length >= F;
}

GRV_VECTOR Extrude(const GRV_VECTOR &p, const GRV_VECTOR &light, float k) {
    return {p.x + k * (p.x - light.x), p.y + k * (p.y - light.y), p.z + k * (p.z - light.z)};
}

} // namespace

void MarkLightFacing(GRV_OBJECT &o, const GRV_VECTOR &light, const GRV_VECTOR &offset) {
    for (int32_t f = 0; f < o.facecount; ++f) {
        const GRV_VECTOR &c = o.facecenters[f];
        const GRV_VECTOR &n = o.facenormals[f];
        float dot = (c.x + offset.x - light.x) * n.x + (c.y + offset.y - light.y) * n.y +
                    (c.z + offset.z - light.z) * n.z;
        o.lightvisible[f] = dot > 0;
    }
}

void FindContour(GRV_OBJECT &o) {
    const int32_t F = o.facecount;
    std::fill(o.contour.data(), o.contour.data() + 3 * size_t(F), false);
    for (int32_t f = 0; f < F; ++f) {
        if (!o.lightvisible[f]) continue;
        for (int e = 0; e < 3; ++e) {
            int32_t n = o.neighbours[f][e];
            // A neighbour index outside the object counts as an open border.
            if (n < 0 || n >= F || !o.lightvisible[n]) o.contour[3 * size_t(f) + e] = true;
        }
    }
}

void BuildVolumeQuads(GRV_SCENE &s, const GRV_OBJECT &o, const GRV_VECTOR &light,
                      const GRV_VECTOR &offset) {
    const float k = s.volumelength;
    for (int32_t f = 0; f < o.facecount; ++f)
        for (int e = 0; e < 3; ++e) {
            if (!o.contour[3 * size_t(f) + e]) continue;
            int32_t a = o.faces[f][e], b = o.faces[f][(e + 1) % 3];
            if (a < 0 || a >= o.vertices.length || b < 0 || b >= o.vertices.length) continue;
            size_t m = size_t(s.volumequadcount);
            if ((m + 1) * 4 > size_t(std::max(s.volumearray.length, 0))) return;
            const GRV_VECTOR &va = o.vertices[a], &vb = o.vertices[b];
            GRV_VECTOR p{va.x + offset.x, va.y + offset.y, va.z + offset.z};
            GRV_VECTOR q{vb.x + offset.x, vb.y + offset.y, vb.z + offset.z};
            s.volumearray[4 * m] = p;
            s.volumearray[4 * m + 1] = Extrude(p, light, k);
            s.volumearray[4 * m + 2] = Extrude(q, light, k);
            s.volumearray[4 * m + 3] = q;
            ++s.volumequadcount;
        }
}

void RenderShadowVolumes(GRV_SCENE &s, const GRV_VECTOR &light, float t) {
    qglEnable(GL_CULL_FACE);
    qglEnable(GL_DEPTH_TEST);
    qglEnable(GL_STENCIL_TEST);
    qglDepthMask(GL_FALSE);
    qglDepthFunc(GL_LEQUAL);
    qglDisable(GL_LIGHTING);
    qglDisable(GL_TEXTURE_2D);
    qglDisable(GL_BLEND);
    qglStencilFunc(GL_ALWAYS, 0, ~0u);
    qglColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);

    const bool buffers =
        qglBindBufferARB && qglBufferDataARB && s.volumebuffer != 0 && s.volumeindexbuffer != 0;
    s.volumequadcount = 0;
    for (int32_t i = 0; i < s.objectcount && i < s.objects.length; ++i) {
        GRV_OBJECT &o = s.objects[i];
        if (!o.visible || !o.castshadow || !CasterReady(o)) continue;
        s.volumequadcount = 0;
        GRV_VECTOR offset{0, 0, 0};
        if (o.poskeycount != 0) offset = EvalObjectPosition(s, i, t);
        MarkLightFacing(o, light, offset);
        FindContour(o);
        BuildVolumeQuads(s, o, light, offset);
        // Two triangles (six indices) per quad, never more than the index pattern holds.
        int32_t indices = std::min(s.volumequadcount * 6, s.volumeindex.length * 3);
        if (indices <= 0) continue;

        const void *vertices = s.volumearray.data();
        const void *index = s.volumeindex.data();
        if (buffers) {
            qglBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(s.volumebuffer));
            qglBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(s.volumequadcount) * 4 * 12,
                             s.volumearray.data(), GL_DYNAMIC_DRAW_ARB);
            qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLuint(s.volumeindexbuffer));
            vertices = nullptr;
            index = nullptr;
        }
        qglEnableClientState(GL_VERTEX_ARRAY);
        qglVertexPointer(3, GL_FLOAT, 12, vertices);

        qglStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        qglCullFace(GL_BACK);
        qglDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, index);
        qglStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        qglCullFace(GL_FRONT);
        qglDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, index);

        qglDisableClientState(GL_VERTEX_ARRAY);
        if (buffers) {
            qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
    }

    qglCullFace(GL_BACK);
    qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qglStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    qglDepthMask(GL_TRUE);
    qglEnable(GL_TEXTURE_2D);
}

GRV_VECTOR ShadowLightPosition(const GRV_SCENE &s, float t) {
    return s.lights[0].poskeycount > 0 ? EvalLightPosition(s, 0, t) : s.lights[0].pos;
}

void RenderSceneWithShadows(GRV_SCENE &s, float t) {
    RenderSceneShadowPass(s, t);
    RenderShadowVolumes(s, ShadowLightPosition(s, t), t);
    qglClear(GL_DEPTH_BUFFER_BIT);
    qglStencilFunc(GL_EQUAL, 0, ~0u);
    RenderScene(s, t);
    qglDisable(GL_STENCIL_TEST);
}
