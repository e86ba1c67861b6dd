// shadow_bounds.h -- the geometry behind the faster shadow volumes: where objects can lie,
// the camera read from GL's matrices, the sides of the scene's bounds that clip volumes,
// and the cone a caster's volume can cover.
#pragma once

#include <algorithm>
#include <vector>

#include "scene/scene.h"

// An axis-aligned box; empty until a point is added.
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

// The camera of the current matrices: the eye, and a ball around it that holds the whole
// near rectangle. Only for a perspective projection (rays from one eye).
struct View {
    GRV_VECTOR eye{0, 0, 0};
    float nearRadius = 0;
    bool known = false;
};

// A half-space n . p + d >= 0.
struct Plane {
    GRV_VECTOR n;
    float d;
    float Side(const GRV_VECTOR &p) const { return n.x * p.x + n.y * p.y + n.z * p.z + d; }
};

// Where the object's vertices can lie in the world as the renderer places them: its box
// moved by offset, or, when it is rotated about its pivot, the ball around the pivot that
// holds every vertex in any rotation.
Box PlacedBounds(const GRV_OBJECT &o, const GRV_VECTOR &offset);

// Where the renderer moves object i at time t (its position track, if it has one).
GRV_VECTOR ObjectOffset(const GRV_SCENE &s, int32_t i, float t);

// The material the renderer would draw object i with, or null when it draws nothing.
const GRV_MATERIAL *DrawnMaterial(const GRV_SCENE &s, int32_t i);

// Whether the renderer draws the scene where it lies: no global offset or scale.
bool DefaultPlacement();

// The camera of GL's current modelview and projection matrices; not known for any
// other projection than a perspective one or for a singular matrix.
View CurrentView();

// Depth-pass counting only sees volume faces between the near plane and the surface
// stored in the depth buffer. When every pixel the lit pass draws holds the depth of a
// point inside the scene's bounds, those faces lie in the hull of the eye and the bounds;
// the sides of the bounds (a little enlarged) that have the eye inside them enclose it.
// Returns no planes when the bounds cannot be trusted: a pass draws with other
// transforms, an object draws without writing depth, or a scrolled alpha-tested texture
// may let the lit pass draw where the pre-pass left no depth.
std::vector<Plane> ViewBounds(const GRV_SCENE &s, float t, const View &view);

// Cuts a convex polygon by the planes. Each crossing point is found from the inside
// corner towards the outside one, so two polygons that share an edge get the same point.
void ClipPolygon(std::vector<GRV_VECTOR> &poly, std::vector<GRV_VECTOR> &spare,
                 const std::vector<Plane> &planes);

// Whether the near rectangle lies clear of everything the caster's volume can cover: the
// cone from the light around the caster's bounding ball, beyond the ball's near side.
bool ViewOutsideVolume(const Box &caster, const GRV_VECTOR &light, const View &view);
