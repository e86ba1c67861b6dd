// shadows.cpp -- silhouette edges, extruded volume quads and the two stencil passes.
#include "render/shadows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

// Everything below serves the faster ways of drawing the same volumes.

struct Box {
    GRV_VECTOR lo{0, 0, 0}, hi{0, 0, 0};
    bool empty = true;
    void Add(const GRV_VECTOR &p) {
        if (empty) {
            lo = hi = p;
            empty = false;
            return;
        }
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    void Merge(const Box &b) {
        if (!b.empty) Add(b.lo), Add(b.hi);
    }
};

float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// Where the object's vertices can lie in the world as the renderer places them: its box
// moved by offset, or, when it is rotated about its pivot, the ball around the pivot that
// holds every vertex in any rotation.
Box PlacedBounds(const GRV_OBJECT &o, const GRV_VECTOR &offset) {
    Box b;
    const int32_t count = std::min(o.vertexcount, o.vertices.length);
    if (o.rotation.x == 0 && o.rotation.y == 0 && o.rotation.z == 0) {
        for (int32_t v = 0; v < count; ++v) {
            const GRV_VECTOR &p = o.vertices[v];
            b.Add({p.x + offset.x, p.y + offset.y, p.z + offset.z});
        }
        return b;
    }
    float r = 0;
    for (int32_t v = 0; v < count; ++v) {
        const GRV_VECTOR &p = o.vertices[v];
        r = std::max(r, Length(p.x - o.pivot.x, p.y - o.pivot.y, p.z - o.pivot.z));
    }
    const GRV_VECTOR c{o.pivot.x + offset.x, o.pivot.y + offset.y, o.pivot.z + offset.z};
    if (count > 0) b.Add({c.x - r, c.y - r, c.z - r}), b.Add({c.x + r, c.y + r, c.z + r});
    return b;
}

GRV_VECTOR ObjectOffset(const GRV_SCENE &s, int32_t i, float t) {
    return s.objects[i].poskeycount != 0 ? EvalObjectPosition(s, i, t) : GRV_VECTOR{0, 0, 0};
}

// The material the renderer would draw object i with, or null when it draws nothing.
const GRV_MATERIAL *DrawnMaterial(const GRV_SCENE &s, int32_t i) {
    const GRV_OBJECT &o = s.objects[i];
    if (!o.visible || o.material < 0 || o.material >= s.materials.length) return nullptr;
    return &s.materials[o.material];
}

bool DefaultPlacement() {
    const RenderSettings &g = GetRenderSettings();
    return g.globaloffset.x == 0 && g.globaloffset.y == 0 && g.globaloffset.z == 0 &&
           g.globalscale.x == 1 && g.globalscale.y == 1 && g.globalscale.z == 1;
}

// 4 x 4 column-major matrices, as GL gives them.
using Matrix = std::array<double, 16>;

Matrix ReadMatrix(GLenum which) {
    GLfloat m[16] = {};
    qglGetFloatv(which, m);
    Matrix r;
    for (int i = 0; i < 16; ++i)
        r[size_t(i)] = m[i];
    return r;
}

Matrix Multiply(const Matrix &a, const Matrix &b) {
    Matrix r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                r[size_t(c * 4 + row)] += a[size_t(k * 4 + row)] * b[size_t(c * 4 + k)];
    return r;
}

// Gauss-Jordan elimination with pivoting; false for a singular matrix.
bool Invert(Matrix m, Matrix &inv) {
    inv = Matrix{};
    for (int i = 0; i < 4; ++i)
        inv[size_t(i * 5)] = 1;
    auto at = [](Matrix &x, int row, int col) -> double & { return x[size_t(col * 4 + row)]; };
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(at(m, row, col)) > std::fabs(at(m, pivot, col))) pivot = row;
        if (std::fabs(at(m, pivot, col)) < 1e-300) return false;
        for (int k = 0; k < 4; ++k)
            std::swap(at(m, col, k), at(m, pivot, k)),
                std::swap(at(inv, col, k), at(inv, pivot, k));
        const double d = at(m, col, col);
        for (int k = 0; k < 4; ++k)
            at(m, col, k) /= d, at(inv, col, k) /= d;
        for (int row = 0; row < 4; ++row) {
            if (row == col) continue;
            const double f = at(m, row, col);
            for (int k = 0; k < 4; ++k)
                at(m, row, k) -= f * at(m, col, k), at(inv, row, k) -= f * at(inv, col, k);
        }
    }
    return true;
}

bool Transform(const Matrix &m, double x, double y, double z, GRV_VECTOR &out) {
    const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (std::fabs(w) < 1e-300) return false;
    out = {float((m[0] * x + m[4] * y + m[8] * z + m[12]) / w),
           float((m[1] * x + m[5] * y + m[9] * z + m[13]) / w),
           float((m[2] * x + m[6] * y + m[10] * z + m[14]) / w)};
    return true;
}

// The camera of the current matrices: the eye, and a ball around it that holds the whole
// near rectangle. Only for a perspective projection (rays from one eye).
struct View {
    GRV_VECTOR eye{0, 0, 0};
    float nearRadius = 0;
    bool known = false;
};

View CurrentView() {
    View v;
    const Matrix mv = ReadMatrix(GL_MODELVIEW_MATRIX), p = ReadMatrix(GL_PROJECTION_MATRIX);
    if (p[3] != 0 || p[7] != 0 || p[15] != 0 || p[11] == 0) return v;
    Matrix mvInv, all;
    if (!Invert(mv, mvInv) || !Invert(Multiply(p, mv), all)) return v;
    if (!Transform(mvInv, 0, 0, 0, v.eye)) return v;
    for (double x : {-1.0, 1.0})
        for (double y : {-1.0, 1.0}) {
            GRV_VECTOR c;
            if (!Transform(all, x, y, -1, c)) return v;
            v.nearRadius = std::max(v.nearRadius,
                                    Length(c.x - v.eye.x, c.y - v.eye.y, c.z - v.eye.z) * 1.001f);
        }
    v.known = std::isfinite(v.nearRadius);
    return v;
}

// A half-space n . p + d >= 0.
struct Plane {
    GRV_VECTOR n;
    float d;
    float Side(const GRV_VECTOR &p) const { return n.x * p.x + n.y * p.y + n.z * p.z + d; }
};

// Depth-pass counting only sees volume faces between the near plane and the surface
// stored in the depth buffer. When every pixel the lit pass draws holds the depth of a
// point inside the scene's bounds, those faces lie in the hull of the eye and the bounds;
// the sides of the bounds (a little enlarged) that have the eye inside them enclose it.
// Returns no planes when the bounds cannot be trusted: a pass draws with other
// transforms, an object draws without writing depth, or a scrolled alpha-tested texture
// may let the lit pass draw where the pre-pass left no depth.
std::vector<Plane> ViewBounds(const GRV_SCENE &s, float t, const View &view) {
    if (!view.known || !DefaultPlacement() || GetRenderSettings().projectionscale != 1) return {};
    Box all;
    for (int32_t i = 0; i < s.objectcount && i < s.objects.length; ++i) {
        const GRV_MATERIAL *m = DrawnMaterial(s, i);
        if (!m) continue;
        const GRV_OBJECT &o = s.objects[i];
        if (m->depthtest != 0 && m->depthtest != 2) return {};
        const GRV_VECTOR &scroll = o.texturescroll;
        if (m->alphatest > 0 && m->textured && (scroll.x != 0 || scroll.y != 0 || scroll.z != 0))
            return {};
        all.Merge(PlacedBounds(o, ObjectOffset(s, i, t)));
    }
    if (all.empty) return {};
    const float size = Length(all.hi.x - all.lo.x, all.hi.y - all.lo.y, all.hi.z - all.lo.z);
    const float margin = 0.01f * size + 1e-3f;
    const GRV_VECTOR &e = view.eye;
    std::vector<Plane> planes;
    auto side = [&](GRV_VECTOR n, float lo, float hi, float eye) {
        if (eye > lo - margin) planes.push_back({n, -(lo - margin)});
        if (eye < hi + margin) planes.push_back({{-n.x, -n.y, -n.z}, hi + margin});
    };
    side({1, 0, 0}, all.lo.x, all.hi.x, e.x);
    side({0, 1, 0}, all.lo.y, all.hi.y, e.y);
    side({0, 0, 1}, all.lo.z, all.hi.z, e.z);
    return planes;
}

// Cuts a convex polygon by the planes. Each crossing point is found from the inside
// corner towards the outside one, so two polygons that share an edge get the same point.
void ClipPolygon(std::vector<GRV_VECTOR> &poly, std::vector<GRV_VECTOR> &spare,
                 const std::vector<Plane> &planes) {
    for (const Plane &pl : planes) {
        if (poly.empty()) return;
        spare.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const GRV_VECTOR &a = poly[i], &b = poly[(i + 1) % poly.size()];
            const float da = pl.Side(a), db = pl.Side(b);
            if (da >= 0) spare.push_back(a);
            if ((da >= 0) != (db >= 0)) {
                const GRV_VECTOR &in = da >= 0 ? a : b, &out = da >= 0 ? b : a;
                const float din = da >= 0 ? da : db, dout = da >= 0 ? db : da;
                const float k = din / (din - dout);
                spare.push_back({in.x + k * (out.x - in.x), in.y + k * (out.y - in.y),
                                 in.z + k * (out.z - in.z)});
            }
        }
        poly.swap(spare);
    }
}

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

// Whether the near rectangle lies clear of everything the caster's volume can cover: the
// cone from the light around the caster's bounding ball, beyond the ball's near side.
bool ViewOutsideVolume(const Box &caster, const GRV_VECTOR &light, const View &view) {
    const GRV_VECTOR c{(caster.lo.x + caster.hi.x) / 2, (caster.lo.y + caster.hi.y) / 2,
                       (caster.lo.z + caster.hi.z) / 2};
    const float r = Length(caster.hi.x - c.x, caster.hi.y - c.y, caster.hi.z - c.z) * 1.001f;
    const float d = Length(c.x - light.x, c.y - light.y, c.z - light.z);
    if (!(d > r * 1.001f)) return false;
    const GRV_VECTOR u{(c.x - light.x) / d, (c.y - light.y) / d, (c.z - light.z) / d};
    const GRV_VECTOR v{view.eye.x - light.x, view.eye.y - light.y, view.eye.z - light.z};
    const float along = v.x * u.x + v.y * u.y + v.z * u.z;
    if (along + view.nearRadius < d - r) return true; // wholly on the light's side
    const float across =
        Length(v.x - along * u.x, v.y - along * u.y, v.z - along * u.z); // from the axis
    const float sinA = r / d, cosA = std::sqrt(1 - sinA * sinA);
    // Distance to the cone's surface from a point outside it.
    const bool beyondApex = along * cosA + across * sinA < 0;
    const float gap = beyondApex ? Length(v.x, v.y, v.z) : across * cosA - along * sinA;
    return gap > view.nearRadius;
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
