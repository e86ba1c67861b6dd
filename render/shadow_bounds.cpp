// shadow_bounds.cpp -- view bounds, clipping and cones for the shadow volumes.
#include "render/shadow_bounds.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/gl.h"
#include "render/animation.h"
#include "render/renderer.h"
#include "scene/vecmath.h"

namespace {

// 4 x 4 column-major matrices, as GL gives them.
using Matrix = std::array<double, 16>;

// Finds the bounds and regions that shadow drawing needs to cut volumes or group casters.
// CurrentView inverts GL's matrices to get the eye and a radius around the near rectangle, and the
// other view tests build on that result. ViewBounds merges the placed boxes of the drawn objects
// into planes, which ClipPolygon then applies to one polygon at a time. ViewOutsideVolume needs a
// caster's box, the light and a known view. When a test can't decide, it gives the cautious
// answer: no planes, an unknown view, or false.
Matrix ReadMatrix(GLenum which) {
    GLfloat m[16] = {};
    qglGetFloatv(which, m);
    Matrix r;
    for (int i = 0; i < 16; ++i)
        r[size_t(i)] = m[i];
    return r;
}

// The product applies b first and then a, so projection times modelview takes world points to clip
// space.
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
    // inv starts as the identity (indices 0, 5, 10 and 15 are the diagonal), and each row step
    // done on m is repeated on it.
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
        // d is a copy because the loop below overwrites the pivot itself; f further down is copied
        // for the same reason.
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

// Divides by w after the matrix; a point whose w is almost zero has no finite image, so out stays
// untouched and the result is false.
bool Transform(const Matrix &m, double x, double y, double z, GRV_VECTOR &out) {
    const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (std::fabs(w) < 1e-300) return false;
    out = {float((m[0] * x + m[4] * y + m[8] * z + m[12]) / w),
           float((m[1] * x + m[5] * y + m[9] * z + m[13]) / w),
           float((m[2] * x + m[6] * y + m[10] * z + m[14]) / w)};
    return true;
}

} // namespace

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
    // No angle is read here: the farthest vertex sets the radius. A vertex 3, 4, 0 away from the
    // pivot gives r = 5 and a box reaching 5 each way.
    float r = 0;
    for (int32_t v = 0; v < count; ++v) {
        const GRV_VECTOR &p = o.vertices[v];
        r = std::max(r, VecDistance(p, o.pivot));
    }
    const GRV_VECTOR c{o.pivot.x + offset.x, o.pivot.y + offset.y, o.pivot.z + offset.z};
    // Without vertices the box stays empty, so Merge skips it instead of taking in the pivot.
    if (count > 0) b.Add({c.x - r, c.y - r, c.z - r}), b.Add({c.x + r, c.y + r, c.z + r});
    return b;
}

GRV_VECTOR ObjectOffset(const GRV_SCENE &s, int32_t i, float t) {
    return s.objects[i].poskeycount != 0 ? EvalObjectPosition(s, i, t) : GRV_VECTOR{0, 0, 0};
}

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

View CurrentView() {
    View v;
    const Matrix mv = ReadMatrix(GL_MODELVIEW_MATRIX), p = ReadMatrix(GL_PROJECTION_MATRIX);
    // A perspective matrix takes w from z alone. An orthographic one has p[15] = 1 and p[11] = 0
    // and leaves here with known still false.
    if (p[3] != 0 || p[7] != 0 || p[15] != 0 || p[11] == 0) return v;
    Matrix mvInv, all;
    if (!Invert(mv, mvInv) || !Invert(Multiply(p, mv), all)) return v;
    // The eye is the origin of eye space, so the inverse modelview gives its world position.
    if (!Transform(mvInv, 0, 0, 0, v.eye)) return v;
    for (double x : {-1.0, 1.0})
        for (double y : {-1.0, 1.0}) {
            GRV_VECTOR c;
            // Depth -1 is the near plane in normalized coordinates; x and y of -1 and 1 are its
            // corners.
            if (!Transform(all, x, y, -1, c)) return v;
            v.nearRadius = std::max(v.nearRadius, VecDistance(c, v.eye) * 1.001f);
        }
    v.known = std::isfinite(v.nearRadius);
    return v;
}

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
    const float size = VecDistance(all.hi, all.lo);
    // One percent of the diagonal plus a constant, so that even a scene of a single point gets
    // some slack.
    const float margin = 0.01f * size + 1e-3f;
    const GRV_VECTOR &e = view.eye;
    std::vector<Plane> planes;
    auto side = [&](GRV_VECTOR n, float lo, float hi, float eye) {
        // A side the eye lies beyond gets no plane, since volume faces between the eye and the
        // bounds still count. With lo 0, hi 10, margin 0.1 and the eye at 15, only the low plane
        // is added; an eye at 5 gets both.
        if (eye > lo - margin) planes.push_back({n, -(lo - margin)});
        if (eye < hi + margin) planes.push_back({{-n.x, -n.y, -n.z}, hi + margin});
    };
    side({1, 0, 0}, all.lo.x, all.hi.x, e.x);
    side({0, 1, 0}, all.lo.y, all.hi.y, e.y);
    side({0, 0, 1}, all.lo.z, all.hi.z, e.z);
    return planes;
}

void ClipPolygon(std::vector<GRV_VECTOR> &poly, std::vector<GRV_VECTOR> &spare,
                 const std::vector<Plane> &planes) {
    // Each plane cuts what the one before left; the swap puts the result back in poly and reuses
    // both buffers.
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
                // din is at least 0 and dout below 0, so the divisor is positive. Distances 3 and
                // -1 give k = 0.75, three quarters of the way out.
                const float k = din / (din - dout);
                spare.push_back({in.x + k * (out.x - in.x), in.y + k * (out.y - in.y),
                                 in.z + k * (out.z - in.z)});
            }
        }
        poly.swap(spare);
    }
}

bool ViewOutsideVolume(const Box &caster, const GRV_VECTOR &light, const View &view) {
    const GRV_VECTOR c{(caster.lo.x + caster.hi.x) / 2, (caster.lo.y + caster.hi.y) / 2,
                       (caster.lo.z + caster.hi.z) / 2};
    const float r = VecDistance(caster.hi, c) * 1.001f;
    const float d = VecDistance(c, light);
    // With the light in or almost at the ball there is no usable cone. Passing this test also
    // keeps r / d below 1 for the square root further down.
    if (!(d > r * 1.001f)) return false;
    const GRV_VECTOR u{(c.x - light.x) / d, (c.y - light.y) / d, (c.z - light.z) / d};
    const GRV_VECTOR v{view.eye.x - light.x, view.eye.y - light.y, view.eye.z - light.z};
    const float along = v.x * u.x + v.y * u.y + v.z * u.z;
    if (along + view.nearRadius < d - r) return true; // wholly on the light's side
    const float across =
        VecLength({v.x - along * u.x, v.y - along * u.y, v.z - along * u.z}); // from the axis
    const float sinA = r / d, cosA = std::sqrt(1 - sinA * sinA);
    // Distance to the cone's surface from a point outside it.
    const bool beyondApex = along * cosA + across * sinA < 0;
    // Behind the light the nearest point of the cone is its apex, the light itself. Otherwise,
    // with r = 3 and d = 5 (sine 0.6, cosine 0.8), a point 4 along and 8 across has a gap of 6.4 -
    // 2.4 = 4. Inside the cone the gap is negative, so the answer is false.
    const float gap = beyondApex ? VecLength(v) : across * cosA - along * sinA;
    return gap > view.nearRadius;
}
