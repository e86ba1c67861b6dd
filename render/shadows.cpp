// shadows.cpp -- silhouette edges, extruded volume quads and the two stencil passes.
#include "render/shadows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/gl.h"
#include "render/animation.h"
#include "render/renderer.h"
#include "render/shadow_bounds.h"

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

// Everything below serves the faster ways of drawing the same volumes.

// Whether the depth buffer holds, at every pixel, the nearest surface drawn there: no
// object writes depth with its test off or with a greater-than comparison.
bool NearestDepth(const GRV_SCENE &s) {
    if (!DefaultPlacement()) return false;
    for (int32_t i = 0; i < s.objectcount && i < s.objects.length; ++i) {
        const GRV_MATERIAL *m = DrawnMaterial(s, i);
        if (!m) continue;
        if (m->depthtest > 3 || m->depthtest == 2) return false;
        if (m->depthtest == 0 && (m->depthfunc == 3 || m->depthfunc == 4)) return false;
    }
    return true;
}

// A closed mesh whose faces agree: every edge has a neighbour that names this face back,
// runs the other way and meets it at the same positions. The light-facing faces of such a
// mesh bound their volume completely, so the count along a ray never goes below zero
// unless the ray starts inside the volume.
bool ClosedMesh(const GRV_OBJECT &o) {
    const int32_t F = o.facecount;
    if (!o.basefaces.present() || o.basefaces.length < F) return false;
    for (int32_t f = 0; f < F; ++f)
        for (int e = 0; e < 3; ++e) {
            const int32_t n = o.neighbours[f][e];
            if (n < 0 || n >= F) return false;
            const int32_t a = o.basefaces[f][e], b = o.basefaces[f][(e + 1) % 3];
            int g = 0;
            while (g < 3 && !(o.basefaces[n][g] == b && o.basefaces[n][(g + 1) % 3] == a))
                ++g;
            if (g == 3 || o.neighbours[n][g] != f) return false;
            auto same = [&](int32_t i, int32_t j) {
                if (i < 0 || i >= o.vertices.length || j < 0 || j >= o.vertices.length)
                    return false;
                const GRV_VECTOR &p = o.vertices[i], &q = o.vertices[j];
                return p.x == q.x && p.y == q.y && p.z == q.z;
            };
            if (!same(o.faces[f][e], o.faces[n][(g + 1) % 3]) ||
                !same(o.faces[f][(e + 1) % 3], o.faces[n][g]))
                return false;
        }
    return true;
}

struct VolumeState {
    std::vector<GRV_VECTOR> triangles; // waiting to be drawn
    std::vector<GRV_VECTOR> polygon, spare;
    ShadowVolumeStats stats;
} vs;

// The object's quads in volumearray as triangles (two per quad, as the index pattern
// makes them), cut by the planes when there are any.
void AppendTriangles(const GRV_SCENE &s, const std::vector<Plane> &planes) {
    for (int32_t q = 0; q < s.volumequadcount; ++q) {
        const GRV_VECTOR *c = &s.volumearray[4 * size_t(q)];
        if (planes.empty()) {
            vs.triangles.insert(vs.triangles.end(), {c[0], c[1], c[2], c[2], c[3], c[0]});
            continue;
        }
        vs.polygon.assign(c, c + 4);
        ClipPolygon(vs.polygon, vs.spare, planes);
        for (size_t k = 2; k < vs.polygon.size(); ++k)
            vs.triangles.insert(vs.triangles.end(),
                                {vs.polygon[0], vs.polygon[k - 1], vs.polygon[k]});
    }
}

bool OnePassAvailable() {
    if (!glExt.stencilWrap || (!qglStencilOpSeparateATI && !qglActiveStencilFaceEXT)) return false;
    GLint bits = 0;
    qglGetIntegerv(GL_STENCIL_BITS, &bits);
    return bits >= 8; // counts that wrap only match clamped ones with room to spare
}

// Front faces add 1 and back faces take 1 away, both wrapping, in one draw.
void OnePassStencil(bool on) {
    if (qglStencilOpSeparateATI) {
        if (on) {
            qglStencilOpSeparateATI(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP_EXT);
            qglStencilOpSeparateATI(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP_EXT);
        } else {
            qglStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        }
        return;
    }
    if (on) {
        qglEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
        qglActiveStencilFaceEXT(GL_BACK);
        qglStencilFunc(GL_ALWAYS, 0, ~0u);
        qglStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP_EXT);
        qglActiveStencilFaceEXT(GL_FRONT);
        qglStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP_EXT);
    } else {
        qglDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
        qglStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
}

// Draws the waiting triangles with one upload: in one pass with both stencil operations,
// or in the plain two passes with clamped counts.
void FlushTriangles(GRV_SCENE &s, bool buffers, bool onePass) {
    if (vs.triangles.empty()) return;
    const auto count = GLsizei(vs.triangles.size());
    const void *vertices = vs.triangles.data();
    if (buffers) {
        qglBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(s.volumebuffer));
        qglBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(count) * 12, vertices,
                         GL_DYNAMIC_DRAW_ARB);
        vertices = nullptr;
    }
    qglEnableClientState(GL_VERTEX_ARRAY);
    qglVertexPointer(3, GL_FLOAT, 12, vertices);
    if (onePass) {
        OnePassStencil(true);
        qglDisable(GL_CULL_FACE);
        qglDrawArrays(GL_TRIANGLES, 0, count);
        qglEnable(GL_CULL_FACE);
        OnePassStencil(false);
        vs.stats.draws += 1;
    } else {
        qglStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        qglCullFace(GL_BACK);
        qglDrawArrays(GL_TRIANGLES, 0, count);
        qglStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        qglCullFace(GL_FRONT);
        qglDrawArrays(GL_TRIANGLES, 0, count);
        vs.stats.draws += 2;
    }
    vs.stats.triangles += count / 3;
    qglDisableClientState(GL_VERTEX_ARRAY);
    if (buffers) qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    vs.triangles.clear();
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

void RenderShadowVolumes(GRV_SCENE &s, const GRV_VECTOR &light, float t,
                         ShadowVolumeMethod method) {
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
    const bool plain = !method.bounded && !method.onePass;
    // Casters whose counts cannot go below zero may share one wrapping one-pass draw: their
    // sums are those of the clamped passes, in any order. The others keep their place and
    // the plain two passes.
    const bool merge = method.onePass && OnePassAvailable() && NearestDepth(s);
    const View view = plain ? View{} : CurrentView();
    const std::vector<Plane> planes =
        method.bounded ? ViewBounds(s, t, view) : std::vector<Plane>{};
    vs.stats = {};
    vs.stats.cut = !planes.empty();
    vs.triangles.clear();
    s.volumequadcount = 0;
    for (int32_t i = 0; i < s.objectcount && i < s.objects.length; ++i) {
        GRV_OBJECT &o = s.objects[i];
        if (!o.visible || !o.castshadow || !CasterReady(o)) continue;
        s.volumequadcount = 0;
        const GRV_VECTOR offset = ObjectOffset(s, i, t);
        MarkLightFacing(o, light, offset);
        FindContour(o);
        BuildVolumeQuads(s, o, light, offset);
        ++vs.stats.casters;
        if (!plain) {
            const GRV_MATERIAL *m = DrawnMaterial(s, i);
            const bool together = merge && view.known && m && m->depthtest == 0 &&
                                  !(m->alphatest > 0) && o.distancemode == 0 && o.passno >= 0 &&
                                  o.passno <= s.maxpassno && o.rotation.x == 0 &&
                                  o.rotation.y == 0 && o.rotation.z == 0 && ClosedMesh(o) &&
                                  ViewOutsideVolume(PlacedBounds(o, offset), light, view);
            if (!together) FlushTriangles(s, buffers, true);
            AppendTriangles(s, planes);
            if (together)
                ++vs.stats.onePassCasters;
            else
                FlushTriangles(s, buffers, false);
            continue;
        }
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
        vs.stats.draws += 2;
        vs.stats.triangles += indices / 3;

        qglDisableClientState(GL_VERTEX_ARRAY);
        if (buffers) {
            qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
    }
    FlushTriangles(s, buffers, true);

    qglCullFace(GL_BACK);
    qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qglStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    qglDepthMask(GL_TRUE);
    qglEnable(GL_TEXTURE_2D);
}

const ShadowVolumeStats &LastShadowVolumeStats() { return vs.stats; }

GRV_VECTOR ShadowLightPosition(const GRV_SCENE &s, float t) {
    return s.lights[0].poskeycount > 0 ? EvalLightPosition(s, 0, t) : s.lights[0].pos;
}

void RenderSceneWithShadows(GRV_SCENE &s, float t, ShadowVolumeMethod method) {
    RenderSceneShadowPass(s, t);
    RenderShadowVolumes(s, ShadowLightPosition(s, t), t, method);
    qglClear(GL_DEPTH_BUFFER_BIT);
    qglStencilFunc(GL_EQUAL, 0, ~0u);
    RenderScene(s, t);
    qglDisable(GL_STENCIL_TEST);
}
