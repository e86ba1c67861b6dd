// scenes.cpp -- the show's 3D scenes: meshes built from parametric surfaces, materials,
// lights and tracks, stored with the engine's scene writer.
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scene/loader.h"
#include "scene/vecmath.h"
#include "scene/writer.h"
#include "tools/showmaker/showmaker.h"

namespace {

constexpr float kPi = 3.14159265f;

GRV_VECTOR V(float x, float y, float z) { return GRV_VECTOR{x, y, z}; }

// The (unnormalised) normal of the triangle a, b, c, counter-clockwise seen from outside.
GRV_VECTOR FaceNormal(const GRV_VECTOR &a, const GRV_VECTOR &b, const GRV_VECTOR &c) {
    // The length is left in on purpose of the callers: it is twice the triangle's area, so summing
    // these normals gives large faces more weight. For (0,0,0), (1,0,0), (0,1,0) the result is
    // (0,0,1).
    GRV_VECTOR ab, ac, n;
    VecSub(b, a, ab);
    VecSub(c, a, ac);
    VecCross(ab, ac, n);
    return n;
}

// A normal of (almost) no length points up rather than nowhere.
GRV_VECTOR Unit(GRV_VECTOR a) {
    // Written as a negated comparison so that a length that is not a number also takes this
    // branch; a plain "less than" test would let it through.
    if (!(VecLength(a) > 1e-12f)) return V(0, 0, 1);
    VecNormalize(a, a);
    return a;
}

// Positions, normals and texture coordinates run in parallel, one entry each per vertex, and a
// face holds three indices into them. Whoever adds a vertex has to extend all three arrays.
struct Mesh {
    std::vector<GRV_VECTOR> v, n;
    std::vector<GRV_TEXTCOORD> uv;
    std::vector<GRV_FACE> f;

    void append(const Mesh &m) {
        // Taken before the vertices are inserted, since it is the index the first new one will
        // get. Appending to a mesh of 4 vertices turns the face 0, 1, 2 into 4, 5, 6. The argument
        // must be a different mesh, as a vector cannot insert its own range.
        int32_t base = int32_t(v.size());
        v.insert(v.end(), m.v.begin(), m.v.end());
        n.insert(n.end(), m.n.begin(), m.n.end());
        uv.insert(uv.end(), m.uv.begin(), m.uv.end());
        for (GRV_FACE g : m.f) {
            for (int k = 0; k < 3; ++k)
                g[k] += base;
            f.push_back(g);
        }
    }
};

// Positions that round to the same thousandth are one (seams and hard edges welded).
constexpr float kWeldGrid = 1000;

// A grid surface p(u, v) over [0,1]^2 with nu x nv cells; the cross product of the u and v
// directions is the outside (front faces counter-clockwise). Normals are smooth across the
// welded seams of the surface itself; inward flips the surface.
Mesh Surface(int nu, int nv, float uRepeat, float vRepeat, bool inward,
             const std::function<GRV_VECTOR(float, float)> &p) {
    Mesh m;
    // One more point than cells in each direction, stored row by row with i running fastest; idx()
    // below depends on this order. A closed surface gets its seam twice, once with u = 0 and once
    // with u = 1, so that the texture can end there without running backwards. A sphere of 24 x 14
    // cells has 25 x 15 = 375 vertices.
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            float u = float(i) / nu, v = float(j) / nv;
            m.v.push_back(p(u, v));
            m.uv.push_back(GRV_TEXTCOORD{u * uRepeat, v * vRepeat});
        }
    auto idx = [&](int i, int j) { return int32_t(j * (nu + 1) + i); };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            int32_t a = idx(i, j), b = idx(i + 1, j), c = idx(i + 1, j + 1), d = idx(i, j + 1);
            // Each cell is cut along the diagonal from a to c. Swapping the last two corners
            // reverses the winding, and as the normals are computed from these faces further down,
            // they turn around as well.
            if (inward) {
                m.f.push_back(GRV_FACE{{a, c, b}});
                m.f.push_back(GRV_FACE{{a, d, c}});
            } else {
                m.f.push_back(GRV_FACE{{a, b, c}});
                m.f.push_back(GRV_FACE{{a, c, d}});
            }
        }
    // Smooth normals: face normals summed at welded positions.
    std::vector<int32_t> id = WeldVertices(m.v, kWeldGrid).group;
    std::vector<GRV_VECTOR> acc(m.v.size());
    for (const GRV_FACE &g : m.f) {
        // Triangles that collapse to a line, as next to the poles of a sphere, have a cross
        // product of about zero and add almost nothing, so they need no special case.
        GRV_VECTOR fn = FaceNormal(m.v[g[0]], m.v[g[1]], m.v[g[2]]);
        for (int k = 0; k < 3; ++k) {
            GRV_VECTOR &a = acc[id[g[k]]];
            a.x += fn.x, a.y += fn.y, a.z += fn.z;
        }
    }
    // Vertices are read back through their group, so both sides of a seam get the same normal and
    // shading shows no line there. The loop adds one normal per vertex and keeps the arrays
    // parallel.
    for (size_t i = 0; i < m.v.size(); ++i)
        m.n.push_back(Unit(acc[id[i]]));
    return m;
}

Mesh Plane(float cx, float cy, float z, float sx, float sy, int div, float repeat) {
    // Centred on cx, cy: a size of 260 reaches from -130 to 130. u runs along x and v along y, so
    // the front looks towards positive z.
    return Surface(div, div, repeat, repeat, false, [=](float u, float v) {
        return V(cx + (u - 0.5f) * sx, cy + (v - 0.5f) * sy, z);
    });
}

Mesh Box(GRV_VECTOR c, GRV_VECTOR s, float repeat = 1) {
    Mesh m;
    float hx = s.x / 2, hy = s.y / 2, hz = s.z / 2;
    // Each side is a surface of its own. Welding happens inside Surface(), so normals are not
    // averaged across the box's edges and the sides stay flat: 24 vertices instead of 8.
    auto face = [&](auto fn) { m.append(Surface(1, 1, repeat, repeat, false, fn)); };
    // On each side the directions of u and v are chosen so that their cross product points out of
    // the box. Here y cross z gives positive x; the opposite side runs u backwards to turn it
    // round. A changed sign would make that side face inwards.
    face([=](float u, float v) {
        return V(c.x + hx, c.y + (u - .5f) * s.y, c.z + (v - .5f) * s.z);
    });
    face([=](float u, float v) {
        return V(c.x - hx, c.y + (.5f - u) * s.y, c.z + (v - .5f) * s.z);
    });
    face([=](float u, float v) {
        return V(c.x + (.5f - u) * s.x, c.y + hy, c.z + (v - .5f) * s.z);
    });
    face([=](float u, float v) {
        return V(c.x + (u - .5f) * s.x, c.y - hy, c.z + (v - .5f) * s.z);
    });
    face([=](float u, float v) {
        return V(c.x + (u - .5f) * s.x, c.y + (v - .5f) * s.y, c.z + hz);
    });
    face([=](float u, float v) {
        return V(c.x + (.5f - u) * s.x, c.y + (v - .5f) * s.y, c.z - hz);
    });
    return m;
}

Mesh Sphere(GRV_VECTOR c, float r, int seg, int rings) {
    // u goes round the vertical axis and v from the lower pole to the upper one. The whole first
    // and last rows fall on the poles, where the welding joins their normals.
    return Surface(seg, rings, 2, 1, false, [=](float u, float v) {
        float th = u * 2 * kPi, ph = (v - 0.5f) * kPi;
        return V(c.x + r * std::cos(ph) * std::cos(th), c.y + r * std::cos(ph) * std::sin(th),
                 c.z + r * std::sin(ph));
    });
}

Mesh Torus(GRV_VECTOR c, float R, float r, int seg, int sides) {
    return Surface(seg, sides, 4, 1, false, [=](float u, float v) {
        float th = u * 2 * kPi, ph = v * 2 * kPi;
        // Distance from the vertical axis. The hall's ring, with R = 16 and r = 1.6, runs between
        // 14.4 and 17.6, so r has to stay below R to leave a hole.
        float d = R + r * std::cos(ph);
        return V(c.x + d * std::cos(th), c.y + d * std::sin(th), c.z + r * std::sin(ph));
    });
}

// Upright cylinder without caps (open ends count as shadow silhouette).
Mesh Cylinder(GRV_VECTOR c, float r, float h, int seg, float uRep, float vRep) {
    // The given point is the centre of the bottom, not of the whole body: starting at z = -10 with
    // a height of 120 reaches up to 110.
    return Surface(seg, 1, uRep, vRep, false, [=](float u, float v) {
        float th = u * 2 * kPi;
        return V(c.x + r * std::cos(th), c.y + r * std::sin(th), c.z + v * h);
    });
}

// Crystal: a six-sided double pyramid with hard edges (each face its own vertices).
Mesh Crystal(GRV_VECTOR c, float r, float h) {
    Mesh m;
    for (int i = 0; i < 6; ++i) {
        float a0 = i * kPi / 3, a1 = (i + 1) * kPi / 3;
        GRV_VECTOR p0 = V(c.x + r * std::cos(a0), c.y + r * std::sin(a0), c.z);
        GRV_VECTOR p1 = V(c.x + r * std::cos(a1), c.y + r * std::sin(a1), c.z);
        // The upper tip is h above the centre ring and the lower one half as far below, so a
        // crystal at height 20 with h = 30 spans 5 to 50.
        GRV_VECTOR top = V(c.x, c.y, c.z + h), bottom = V(c.x, c.y, c.z - h * 0.5f);
        for (int half = 0; half < 2; ++half) {
            Mesh t;
            // The lower triangle takes the two ring points in reverse, because seen from below
            // they run the other way round; with the same order its face would point inwards.
            t.v = half ? std::vector<GRV_VECTOR>{p1, p0, bottom}
                       : std::vector<GRV_VECTOR>{p0, p1, top};
            GRV_VECTOR fn = Unit(FaceNormal(t.v[0], t.v[1], t.v[2]));
            // All three corners carry the face's own normal, which gives the hard edges. The
            // result has 12 faces and 36 unshared vertices.
            t.n = {fn, fn, fn};
            t.uv = {GRV_TEXTCOORD{0, 1}, GRV_TEXTCOORD{1, 1}, GRV_TEXTCOORD{0.5f, 0}};
            t.f = {GRV_FACE{{0, 1, 2}}};
            m.append(t);
        }
    }
    return m;
}

GRV_MATERIAL Mat(const char *name, const char *texture, GRV_RGB colour, bool lit) {
    GRV_MATERIAL m;
    m.name.assign(name);
    // A null texture means a plain coloured material: the name becomes empty and the textured flag
    // is cleared on the next line.
    m.texturename.assign(texture ? texture : "");
    m.textured = texture != nullptr;
    m.utile = m.vtile = 1;
    m.magtype = 3;
    m.constantalpha = 1;
    m.receivelight = lit;
    m.bpp = 24;
    // An unlit material carries its full colour as ambient, since no light will add to it. A lit
    // one starts at 60 percent, so a grey of 0.75 has an ambient of 0.45.
    m.ambient = lit ? GRV_RGB{colour.r * 0.6f, colour.g * 0.6f, colour.b * 0.6f} : colour;
    m.diffuse = colour;
    m.specular = GRV_RGB{0.5f, 0.5f, 0.5f};
    m.shine = 40;
    return m;
}

GRV_LIGHT Light(const char *name, GRV_VECTOR pos, GRV_RGB colour) {
    // The position given here is the resting place; SetTrack() adds movement separately. A tenth
    // of the colour goes into ambient, so each added light also raises the general brightness
    // slightly.
    GRV_LIGHT l;
    l.name.assign(name);
    l.pos = pos;
    l.enabled = true;
    l.ambient = GRV_RGB{colour.r * 0.1f, colour.g * 0.1f, colour.b * 0.1f};
    l.diffuse = colour;
    l.specular = colour;
    return l;
}

template <typename T> GrvArray<T> Array(const std::vector<T> &items) {
    // The array is allocated for exactly the items given. Callers store the count in its own field
    // of the record and must take it from the same vector.
    GrvArray<T> a = GrvAlloc<T>(int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        a[i] = items[i];
    return a;
}

std::vector<GRV_KEYVECTOR> Circle(int frames, int keys, float radius, float z, float turns,
                                  float phase = 0, float zWave = 0) {
    std::vector<GRV_KEYVECTOR> k;
    // Includes both ends, so there is one key more than asked for. Times are whole numbers,
    // rounded down: 1000 frames with 24 keys give 0, 41, 83 and so on, and exactly 1000 at the
    // end. With a whole number of turns the last point falls back on the first; the height wave
    // goes up and down twice per turn.
    for (int i = 0; i <= keys; ++i) {
        float a = phase + turns * 2 * kPi * float(i) / keys;
        k.push_back(GRV_KEYVECTOR{frames * i / keys, radius * std::cos(a), radius * std::sin(a),
                                  z + zWave * std::sin(a * 2)});
    }
    return k;
}

// Collects a scene, then turns it into the record the writer stores.
struct SceneBuild {
    // Also the name of the file: Save() appends ".grv", and the projects in projects.cpp refer to
    // the scene by that result.
    std::string name;
    std::vector<GRV_MATERIAL> materials;
    std::vector<GRV_OBJECT> objects;
    std::vector<GRV_KEYVECTOR> campos, camtarget;
    std::vector<GRV_LIGHT> lights;
    // The angle is kept in degrees here and turned into radians by record(), so 60 is stored as
    // about 1.047.
    float fov = 60, nearClip = 1, farClip = 2000, shadowfactor = 0.4f, viewdistance = 1000;
    bool oldFormat = false; // stored as format 1.1: the loader finds the neighbours itself

    int32_t material(const GRV_MATERIAL &m) {
        // The returned index is what object() and emitter() expect as material, so a material has
        // to be finished before it is added: later changes to the caller's copy have no effect.
        materials.push_back(m);
        return int32_t(materials.size() - 1);
    }
    // Returns a reference into the vector of objects. The next call of object() or emitter() may
    // move the vector's storage, so finish setting up one object before adding another. The order
    // of the calls gives the object numbers used by the rotation operators and the burst.
    GRV_OBJECT &object(const char *oname, const Mesh &mesh, int32_t mat, GRV_VECTOR pivot = {}) {
        GRV_OBJECT o;
        o.name.assign(oname);
        o.vertexcount = int32_t(mesh.v.size());
        o.facecount = int32_t(mesh.f.size());
        o.material = mat;
        o.hasnormals = o.hasuv = true;
        o.visible = true;
        o.backfacecull = true;
        o.pivot = pivot;
        for (int k = 0; k < 4; ++k)
            o.matrix.m[k][k] = 1;
        o.vertices = Array(mesh.v);
        o.normals = Array(mesh.n);
        o.uvs = Array(mesh.uv);
        o.faces = Array(mesh.f);
        // The base faces name one vertex per position, where the drawn faces keep separate
        // vertices for texture seams and hard edges. A box has 24 vertices but only 8 positions;
        // with the drawn indices its sides would look unconnected, and FindNeighbours() could not
        // pair them.
        std::vector<int32_t> id = WeldVertices(mesh.v, kWeldGrid).group;
        std::vector<GRV_FACE> base = mesh.f;
        for (GRV_FACE &g : base)
            for (int k = 0; k < 3; ++k)
                g[k] = id[g[k]];
        o.basefaces = Array(base);
        // The object is complete at this point except for its neighbours, which record() fills in.
        objects.push_back(o);
        return objects.back();
    }
    // A hidden single-triangle object that only emits particles.
    GRV_OBJECT &emitter(const char *oname, int32_t mat, GRV_VECTOR pivot) {
        Mesh m;
        // A tiny triangle at the pivot, so that the object has valid geometry although it is
        // hidden. Strength, direction and colour of the particles are left to the caller.
        m.v = {pivot, V(pivot.x + 0.1f, pivot.y, pivot.z), V(pivot.x, pivot.y + 0.1f, pivot.z)};
        m.n = {V(0, 0, 1), V(0, 0, 1), V(0, 0, 1)};
        m.uv = {GRV_TEXTCOORD{}, GRV_TEXTCOORD{}, GRV_TEXTCOORD{}};
        m.f = {GRV_FACE{{0, 1, 2}}};
        GRV_OBJECT &o = object(oname, m, mat, pivot);
        o.visible = false;
        o.particle.particleenabled = true;
        o.particle.particletexture.assign("spark.tga");
        return o;
    }

    GRV_SCENE record() const {
        GRV_SCENE s;
        s.versionmajor = 1;
        // Must agree with the file format that Save() picks from the same flag.
        s.versionminor = oldFormat ? 1 : 2;
        s.name.assign(name);
        s.materialcount = int32_t(materials.size());
        s.objectcount = int32_t(objects.size());
        s.camerafov = fov * kPi / 180;
        s.cameranear = nearClip;
        s.camerafar = farClip;
        s.viewdistance = viewdistance;
        s.shadowfactor = shadowfactor;
        s.materials = Array(materials);
        s.objects = Array(objects);
        // Done here rather than in object(), because the format may still change while the scene
        // is being built. The search uses the welded faces, so edges along seams and box corners
        // find their partner.
        for (GRV_OBJECT &o : s.objects)
            if (!oldFormat) o.neighbours = FindNeighbours(o.basefaces, o.facecount);
        s.camposkeycount = int32_t(campos.size());
        s.camtargetkeycount = int32_t(camtarget.size());
        s.camposkeys = Array(campos);
        s.camtargetkeys = Array(camtarget);
        // Lights beyond the fixed number of slots are dropped without a message. The loop after
        // this one names the free slots, and does nothing when all of them are taken.
        for (size_t i = 0; i < lights.size() && i < kGrvLightCount; ++i)
            s.lights[i] = lights[i];
        for (int i = int(lights.size()); i < kGrvLightCount; ++i)
            s.lights[i].name.assign("unused" + std::to_string(i));
        return s;
    }
};

void SetTrack(GRV_OBJECT &o, const std::vector<GRV_KEYVECTOR> &keys) {
    // Sets count and keys together, so they cannot drift apart; an empty vector leaves the object
    // without a track.
    o.poskeycount = int32_t(keys.size());
    o.poskeys = Array(keys);
}
void SetTrack(GRV_LIGHT &l, const std::vector<GRV_KEYVECTOR> &keys) {
    l.poskeycount = int32_t(keys.size());
    l.poskeys = Array(keys);
}
void Fog(GRV_OBJECT &o, uint8_t mode, float density, float start, float end, GRV_RGBA colour) {
    o.fogenabled = true;
    // Calls with mode 0 give a start and an end distance and a density of 0, while calls with
    // modes 1 and 2 give a density and a plain 0 to 1 range. Switching the mode therefore means
    // changing the numbers too.
    o.fogmode = mode;
    o.fog = GRV_FOGPARAM{density, start, end};
    o.fogcolor = colour;
}

// The hall: pillars, an orb on a track and a circling light throw stencil shadows on a
// tiled floor. Stored in the older format 1.1.
SceneBuild Hall() {
    // The object order is fixed from outside: floor 0, pillars 1 to 4, pedestal 5, orb 6 and the
    // ring 7, which part2.fex and part3b.fex rotate by number. New objects belong at the end.
    SceneBuild s;
    s.name.assign("hall");
    s.oldFormat = true;
    s.shadowfactor = 0.3f;
    GRV_MATERIAL floor = Mat("floor", "floor.jpg", {0.9f, 0.85f, 0.8f}, true);
    floor.utile = floor.vtile = 4;
    floor.specular = {0.15f, 0.15f, 0.15f};
    int32_t mFloor = s.material(floor);
    GRV_MATERIAL stone = Mat("stone", "metal.jpg", {0.75f, 0.75f, 0.85f}, true);
    int32_t mStone = s.material(stone);
    GRV_MATERIAL orb = Mat("orb", "metal.jpg", {0.9f, 0.35f, 0.25f}, true);
    orb.envmap = true;
    orb.envmaptexture.assign("envmap.jpg");
    orb.shine = 80;
    int32_t mOrb = s.material(orb);
    GRV_MATERIAL lamp = Mat("lamp", nullptr, {1.0f, 0.95f, 0.7f}, false);
    int32_t mLamp = s.material(lamp);
    GRV_MATERIAL fence = Mat("fence", "lattice.tga", {0.7f, 0.8f, 1.0f}, true);
    // Cuts the holes of the lattice out by alpha, so the fence needs no blending and no later
    // pass.
    fence.alphatest = 0.5f;
    fence.bpp = 32;
    int32_t mFence = s.material(fence);
    GRV_MATERIAL ring = Mat("ring", "metal.jpg", {0.6f, 0.7f, 1.0f}, true);
    ring.envmap = true;
    ring.envmaptexture.assign("envmap.jpg");
    ring.envalphablend = true;
    ring.envalpha = 0.6f;
    int32_t mRing = s.material(ring);

    GRV_OBJECT &f = s.object("floor", Plane(0, 0, 0, 260, 260, 16, 1), mFloor);
    f.receiveshadow = true;
    Fog(f, 0, 0, 120, 320, {0.02f, 0.03f, 0.08f, 1});
    for (int i = 0; i < 4; ++i) {
        // Puts the pillars on the diagonals, at about 26.9 in x and y. Their centre height of 18
        // is half of 36, which stands them on the floor.
        float a = kPi / 4 + i * kPi / 2;
        std::string n = "pillar" + std::to_string(i);
        GRV_OBJECT &p = s.object(
            n.c_str(), Box(V(38 * std::cos(a), 38 * std::sin(a), 18), V(8, 8, 36)), mStone);
        p.castshadow = p.receiveshadow = true;
    }
    GRV_OBJECT &ped = s.object("pedestal", Box(V(0, 0, 3), V(18, 18, 6)), mStone);
    ped.castshadow = ped.receiveshadow = true;
    // Modelled around the origin because the track supplies the position. At its lowest, height 14
    // with a radius of 7, it still clears the top of the pedestal at 6.
    GRV_OBJECT &o = s.object("orb", Sphere(V(0, 0, 0), 7, 24, 14), mOrb);
    o.castshadow = true;
    SetTrack(
        o,
        {{0, 0, 0, 14}, {250, 10, 0, 24}, {500, 0, 10, 16}, {750, -10, 0, 26}, {1000, 0, -8, 14}});
    // The pivot equals the centre of the torus, so the rotation turns it in place instead of
    // swinging it around the origin.
    GRV_OBJECT &t = s.object("ring", Torus(V(0, 0, 20), 16, 1.6f, 40, 10), mRing, V(0, 0, 20));
    t.backfacecull = true;
    GRV_OBJECT &l = s.object("lamp", Sphere(V(0, 0, 0), 1.5f, 10, 6), mLamp);
    // Shared by the visible lamp and the light further down, so the shadows fall away from the
    // bulb that is seen. Two turns at a radius of 52, with the height moving between 40 and 48. A
    // change to one of the two tracks alone would separate them.
    std::vector<GRV_KEYVECTOR> path = Circle(1000, 40, 52, 44, 2, 0.3f, 4);
    SetTrack(l, path);
    Mesh fenceMesh =
        Surface(1, 1, 6, 1, false, [](float u, float v) { return V(-90 + 180 * u, 70, v * 30); });
    GRV_OBJECT &fe = s.object("fence", fenceMesh, mFence);
    // The fence is a single sheet and the camera moves around the hall, so its back has to be
    // drawn as well.
    fe.backfacecull = false;
    fe.receiveshadow = true;

    GRV_LIGHT sun = Light("lamp light", V(50, 0, 44), {1.0f, 0.92f, 0.75f});
    SetTrack(sun, path);
    s.lights = {sun, Light("fill", V(-80, -60, 90), {0.15f, 0.18f, 0.3f})};
    s.campos = {{0, -150, -40, 90},
                {250, -90, -110, 70},
                {500, 40, -120, 60},
                {750, 120, -40, 80},
                {1000, 110, 70, 100}};
    s.camtarget = {{0, 0, 0, 10}, {500, 0, 0, 16}, {1000, 0, 10, 12}};
    return s;
}

// The fountain: a spray of sparks, rising smoke on orbiting emitters and, as object 2,
// the emitter that the burst pass moves around the sky.
SceneBuild Fountain() {
    // Ground and basin are added first so that the burst emitter becomes object 2; anything
    // inserted before it would hand that role to another object.
    SceneBuild s;
    s.name.assign("fountain");
    s.farClip = 3000;
    GRV_MATERIAL ground = Mat("ground", "clouds.jpg", {0.5f, 0.6f, 0.9f}, true);
    ground.utile = ground.vtile = 3;
    int32_t mGround = s.material(ground);
    GRV_MATERIAL basin = Mat("basin", "metal.jpg", {0.8f, 0.8f, 0.9f}, true);
    basin.envmap = true;
    basin.envmaptexture.assign("envmap.jpg");
    int32_t mBasin = s.material(basin);
    int32_t mNone = s.material(Mat("none", nullptr, {1, 1, 1}, false));
    GRV_MATERIAL glow = Mat("glow", "beam.jpg", {0.5f, 0.8f, 1.0f}, false);
    glow.blend = 1;
    glow.depthtest = 1;
    int32_t mGlow = s.material(glow);

    GRV_OBJECT &g = s.object("ground", Plane(0, 0, 0, 400, 400, 10, 1), mGround);
    Fog(g, 1, 0.004f, 0, 1, {0.01f, 0.01f, 0.04f, 1});
    s.object("basin", Torus(V(0, 0, 2), 22, 3, 48, 12), mBasin);
    // The position is only a starting place for the operator that moves it. The spread is equal on
    // all three axes and no main direction is set, so sparks leave to all sides, whereas the spray
    // below gets an upward direction.
    GRV_OBJECT &burst = s.emitter("burst", mNone, V(0, 0, 60));
    burst.particle.newparticle = 28;
    burst.particle.power = 1;
    burst.particle.deltapower = 0.035f;
    burst.particle.deltavectorspread = V(2.4f, 2.4f, 2.4f);
    burst.particle.color = GRV_RGB{1.0f, 0.6f, 0.25f};
    burst.particle.colorattrib = 1 | 2; // fades and shrinks
    burst.particle.size = 2.2f;
    GRV_OBJECT &spray = s.emitter("spray", mNone, V(0, 0, 6));
    spray.particle.newparticle = 8;
    spray.particle.power = 1;
    spray.particle.deltapower = 0.012f;
    spray.particle.deltavector = V(0, 0, 0.9f);
    spray.particle.deltavectorspread = V(0.7f, 0.7f, 0.4f);
    spray.particle.color = GRV_RGB{0.35f, 0.7f, 1.0f};
    spray.particle.colorattrib = 1;
    spray.particle.size = 1.6f;
    for (int i = 0; i < 2; ++i) {
        GRV_OBJECT &e = s.emitter(i ? "smoke1" : "smoke0", mNone, V(0, 0, 0));
        // Both emitters run the same circle, three turns at a radius of 40. The phase of half a
        // turn keeps them opposite each other.
        SetTrack(e, Circle(1000, 24, 40, 4, 3, i * kPi));
        e.particle.newparticle = 2;
        e.particle.power = 1;
        e.particle.deltapower = 0.016f;
        e.particle.deltavector = V(0, 0, 0.35f);
        e.particle.deltavectorspread = V(0.2f, 0.2f, 0.1f);
        e.particle.color = GRV_RGB{0.6f, 0.3f, 0.9f};
        e.particle.colorattrib = 4 | 8; // fades in and grows
        e.particle.size = 4;
    }
    GRV_OBJECT &col = s.object("column", Cylinder(V(0, 0, 0), 2.5f, 14, 16, 1, 1), mBasin);
    col.backfacecull = false;
    // Added onto the picture by its material, hence the later pass, and visible from both sides
    // because one looks through the near wall at the far one. The texture scrolls along the
    // height.
    GRV_OBJECT &beam = s.object("beam", Cylinder(V(0, 0, 0), 4, 90, 16, 2, 2), mGlow);
    beam.backfacecull = false;
    beam.passno = 1;
    beam.texturescroll = V(0, -0.01f, 0);

    s.lights = {Light("key", V(60, -60, 80), {0.9f, 0.85f, 1.0f}),
                Light("rim", V(-80, 60, 30), {0.3f, 0.2f, 0.5f})};
    s.campos = {{0, 0, -170, 30},   {200, 120, -120, 45}, {400, 160, 40, 70},
                {600, 30, 170, 60}, {800, -140, 90, 40},  {1000, -150, -80, 55}};
    s.camtarget = {{0, 0, 0, 22}, {500, 0, 0, 40}, {1000, 0, 0, 35}};
    return s;
}

// The ring stage: a floating crystal in a scrolling beam, orbs around the ring that the
// ring operator draws at height -10, a fogged floor just below it.
SceneBuild Rings() {
    // The crystal has to stay object 1, right after the floor, because part4.fex turns it by that
    // number.
    SceneBuild s;
    s.name.assign("rings");
    GRV_MATERIAL floor = Mat("floor", "floor.jpg", {0.35f, 0.4f, 0.6f}, true);
    floor.utile = floor.vtile = 6;
    int32_t mFloor = s.material(floor);
    GRV_MATERIAL crystal = Mat("crystal", "metal.jpg", {0.4f, 0.8f, 1.0f}, true);
    crystal.envmap = true;
    crystal.envmaptexture.assign("envmap.jpg");
    crystal.shine = 100;
    int32_t mCrystal = s.material(crystal);
    GRV_MATERIAL beam = Mat("beam", "beam.jpg", {0.6f, 0.9f, 1.0f}, false);
    beam.blend = 1;
    beam.depthtest = 1;
    int32_t mBeam = s.material(beam);
    GRV_MATERIAL orb = Mat("orb", "metal.jpg", {1.0f, 0.6f, 0.3f}, true);
    int32_t mOrb = s.material(orb);
    GRV_MATERIAL halo = Mat("halo", "spark.tga", {1.0f, 0.7f, 0.4f}, false);
    // The ring is drawn after the scene, 0.5 below the halos: the halos write depth where
    // they are visible (alpha test) so the ring passes under them.
    halo.blend = 1;
    halo.alphatest = 0.3f;
    halo.constantalpha = 0.9f;
    halo.bpp = 32;
    halo.transparency = 0.2f;
    int32_t mHalo = s.material(halo);

    // Heights here are staggered by half a unit: floor at -10.5, ring at -10, halos at -9.5.
    // Moving one of them means moving the others, or they cut into each other.
    GRV_OBJECT &f = s.object("floor", Plane(0, 0, -10.5f, 500, 500, 12, 1), mFloor);
    Fog(f, 2, 0.006f, 0, 1, {0, 0, 0, 1});
    // The pivot lies on the crystal's own vertical axis, so turning about that axis leaves it
    // standing in the middle.
    s.object("crystal", Crystal(V(0, 0, 20), 12, 30), mCrystal, V(0, 0, 25));
    GRV_OBJECT &b = s.object("beam", Cylinder(V(0, 0, -10), 7, 120, 20, 3, 2), mBeam);
    b.passno = 1;
    b.backfacecull = false;
    b.texturescroll = V(0, -0.004f, 0);
    for (int i = 0; i < 6; ++i) {
        // Six places, 60 degrees apart, at a radius of 75. The angle is captured by value in the
        // halo's surface below, which puts each halo exactly under its orb.
        float a = i * kPi / 3;
        std::string n = "orb" + std::to_string(i);
        GRV_OBJECT &o =
            s.object(n.c_str(), Sphere(V(75 * std::cos(a), 75 * std::sin(a), 0), 5, 16, 10), mOrb);
        Fog(o, 2, 0.004f, 0, 1, {0, 0, 0, 1});
        std::string h = "halo" + std::to_string(i);
        Mesh q = Surface(1, 1, 1, 1, false, [=](float u, float v) {
            return V(75 * std::cos(a) + (u - 0.5f) * 36, 75 * std::sin(a) + (v - 0.5f) * 36, -9.5f);
        });
        GRV_OBJECT &ho = s.object(h.c_str(), q, mHalo);
        // Drawn in a later pass than the beam, which uses pass 1, and the solid objects, which
        // keep the default.
        ho.passno = 2;
    }
    s.lights = {Light("top", V(0, 0, 90), {0.8f, 0.9f, 1.0f}),
                Light("warm", V(100, -100, 30), {0.7f, 0.4f, 0.2f})};
    // Three quarters of a turn, from (0, -150) to (-150, 0), so the path does not close; the
    // height moves between 95 and 125.
    s.campos = Circle(1000, 20, 150, 110, 0.75f, -kPi / 2, 15);
    s.camtarget = {{0, 0, 0, 5}, {1000, 0, 0, 0}};
    return s;
}

// The tunnel: a long fogged tube with scrolling rails, lattice gates and lights that run
// ahead of the camera.
SceneBuild Tunnel() {
    SceneBuild s;
    s.name.assign("tunnel");
    // Long enough to hide the open end: the camera stops at 1120 and the fog closes 260 further
    // on, at 1380, just before the tube ends. A longer camera path needs a longer tube.
    const float len = 1400;
    GRV_MATERIAL wall = Mat("wall", "panels.jpg", {0.8f, 0.85f, 1.0f}, true);
    wall.utile = 1;
    wall.vtile = 1;
    int32_t mWall = s.material(wall);
    GRV_MATERIAL rail = Mat("rail", "beam.jpg", {1.0f, 0.5f, 0.3f}, false);
    rail.blend = 1;
    rail.depthtest = 1;
    int32_t mRail = s.material(rail);
    GRV_MATERIAL gate = Mat("gate", "lattice.tga", {0.9f, 0.9f, 1.0f}, true);
    gate.alphatest = 0.5f;
    gate.bpp = 32;
    int32_t mGate = s.material(gate);
    GRV_MATERIAL crystal = Mat("crystal", "metal.jpg", {1.0f, 0.5f, 0.8f}, true);
    crystal.envmap = true;
    crystal.envmaptexture.assign("envmap.jpg");
    int32_t mCrystal = s.material(crystal);

    // (cos, v, sin) runs the other way round than the upright surfaces: its front faces
    // already look inwards.
    GRV_OBJECT &w = s.object("wall",
                             Surface(16, 40, 6, 40, false,
                                     [=](float u, float v) {
                                         float a = u * 2 * kPi;
                                         return V(22 * std::cos(a), v * len, 22 * std::sin(a));
                                     }),
                             mWall);
    // Wall, gates and crystals share the same fog range and colour. If one of them differed, it
    // would stand out against the others in the distance.
    Fog(w, 0, 0, 40, 260, {0.0f, 0.0f, 0.02f, 1});
    for (int side = 0; side < 2; ++side) {
        float x = side ? 12.0f : -12.0f;
        Mesh r = Surface(1, 1, 1, 60, false,
                         [=](float u, float v) { return V(x + (u - 0.5f) * 3, v * len, -19.5f); });
        GRV_OBJECT &ro = s.object(side ? "rail1" : "rail0", r, mRail);
        ro.passno = 1;
        ro.backfacecull = false;
        ro.texturescroll = V(0, -0.05f, 0);
        Fog(ro, 0, 0, 40, 260, {0, 0, 0, 1});
    }
    // All gates go into one mesh and so count as a single object. Eight of them stand every 150
    // units, from 150 to 1200.
    Mesh gates;
    for (int i = 1; i < 9; ++i) {
        float y = i * 150.0f;
        for (int side = 0; side < 2; ++side) {
            // Two panels, from -22 to -8 and from 8 to 22, leave a gap 16 wide in the middle. The
            // camera sways by at most 7 to each side and so passes between them; a wider sway
            // would run it into a panel.
            float x0 = side ? 8.0f : -22.0f;
            gates.append(Surface(1, 1, 1, 2, false, [=](float u, float v) {
                return V(x0 + u * 14, y, -22 + v * 44);
            }));
        }
    }
    GRV_OBJECT &g = s.object("gates", gates, mGate);
    g.backfacecull = false;
    Fog(g, 0, 0, 40, 260, {0.0f, 0.0f, 0.02f, 1});
    for (int i = 0; i < 4; ++i) {
        std::string n = "crystal" + std::to_string(i);
        // Crystals stand at 220, 500, 780 and 1060, alternately left and right, which keeps them
        // clear of the gates at multiples of 150.
        float y = 220 + i * 280.0f, x = (i % 2 ? 9.0f : -9.0f);
        GRV_OBJECT &c = s.object(n.c_str(), Crystal(V(x, y, -6), 4, 9), mCrystal, V(x, y, -4));
        Fog(c, 0, 0, 40, 260, {0.0f, 0.0f, 0.02f, 1});
    }
    std::vector<GRV_KEYVECTOR> cam, target, lamp1, lamp2;
    // Eleven keys 100 frames apart, each 110 units further along. Camera, target and both lights
    // are computed from the same y, so their distances hold all the way: the target is 80 ahead,
    // the lights 60 and 160. Changing the speed in one place moves them all.
    for (int i = 0; i <= 10; ++i) {
        float y = 20 + i * 110.0f;
        float sway = std::sin(i * 1.3f) * 7;
        cam.push_back({i * 100, sway, y, std::cos(i * 0.9f) * 5});
        target.push_back({i * 100, -sway * 0.5f, y + 80, std::cos(i * 0.9f + 1) * 4});
        lamp1.push_back({i * 100, 10, y + 60, 14});
        lamp2.push_back({i * 100, -12, y + 160, -10});
    }
    s.campos = cam;
    s.camtarget = target;
    GRV_LIGHT l1 = Light("ahead", V(0, 60, 0), {1.0f, 0.8f, 0.6f});
    SetTrack(l1, lamp1);
    GRV_LIGHT l2 = Light("far", V(0, 160, 0), {0.3f, 0.5f, 1.0f});
    SetTrack(l2, lamp2);
    s.lights = {l1, l2};
    return s;
}

// The crystal garden: a ring of environment-mapped crystals that the rotation operator
// spins, with glitter falling in and smoke rings rising.
SceneBuild Garden() {
    SceneBuild s;
    s.name.assign("garden");
    GRV_MATERIAL disc = Mat("disc", "clouds.jpg", {0.6f, 0.5f, 0.9f}, true);
    disc.utile = disc.vtile = 2;
    int32_t mDisc = s.material(disc);
    GRV_MATERIAL crystal = Mat("crystal", "metal.jpg", {0.5f, 0.7f, 1.0f}, true);
    crystal.envmap = true;
    crystal.envmaptexture.assign("envmap.jpg");
    crystal.shine = 90;
    int32_t mCrystal = s.material(crystal);
    GRV_MATERIAL glass = Mat("glass", "metal.jpg", {1.0f, 0.6f, 0.9f}, true);
    glass.blend = 2;
    glass.constantalpha = 0.45f;
    glass.transparency = 0.55f;
    glass.depthtest = 1;
    int32_t mGlass = s.material(glass);
    int32_t mNone = s.material(Mat("none", nullptr, {1, 1, 1}, false));

    GRV_OBJECT &d =
        s.object("disc",
                 Surface(48, 6, 4, 1, true, // angle along u, radius along v: flipped to face up
                         [](float u, float v) {
                             float a = u * 2 * kPi, r = 5 + v * 120;
                             return V(r * std::cos(a), r * std::sin(a), 0);
                         }),
                 mDisc);
    Fog(d, 0, 0, 120, 300, {0.02f, 0.0f, 0.05f, 1});
    s.object("heart", Crystal(V(0, 0, 10), 10, 34), mCrystal, V(0, 0, 14));
    GRV_OBJECT &glitter = s.emitter("glitter", mNone, V(0, 0, 70));
    glitter.particle.newparticle = 6;
    glitter.particle.power = 1;
    glitter.particle.deltapower = 0.01f;
    glitter.particle.deltavector = V(0, 0, -0.5f);
    glitter.particle.deltavectorspread = V(1.4f, 1.4f, 0.3f);
    glitter.particle.color = GRV_RGB{0.9f, 0.8f, 1.0f};
    glitter.particle.colorattrib = 4 | 2; // fades in, shrinks
    glitter.particle.size = 1.8f;
    // Placed at height 44, the upper tip of the heart crystal (10 + 34), so the smoke rises from
    // its point.
    GRV_OBJECT &rings = s.emitter("rings", mNone, V(0, 0, 44));
    rings.particle.newparticle = 3;
    rings.particle.power = 1;
    rings.particle.deltapower = 0.012f;
    rings.particle.deltavector = V(0, 0, 0.25f);
    rings.particle.deltavectorspread = V(0.9f, 0.9f, 0.05f);
    rings.particle.color = GRV_RGB{0.3f, 0.5f, 1.0f};
    rings.particle.colorattrib = 1 | 8; // fades out, grows
    rings.particle.size = 3;
    for (int i = 0; i < 7; ++i) {
        // Every second crystal stands 10 further out, at 52 instead of 42. Size and height follow
        // i % 3: number 5 has radius 7 and height 28.
        float a = i * 2 * kPi / 7, r = 42 + 10 * (i % 2);
        std::string n = "crystal" + std::to_string(i);
        GRV_VECTOR c = V(r * std::cos(a), r * std::sin(a), 4);
        // Every third crystal, numbers 2 and 5, is glass. Its material blends, so it goes to pass
        // 1 after the solid ones. The last argument makes each crystal's own centre its pivot.
        s.object(n.c_str(), Crystal(c, 5 + i % 3, 16 + 6 * (i % 3)), i % 3 == 2 ? mGlass : mCrystal,
                 c)
            .passno = i % 3 == 2 ? 1 : 0;
    }
    s.lights = {Light("blue", V(80, 0, 60), {0.4f, 0.6f, 1.0f}),
                Light("pink", V(-70, 50, 40), {1.0f, 0.4f, 0.7f}),
                Light("low", V(0, -90, 10), {0.4f, 0.3f, 0.2f})};
    // Has to come after the list is assigned, as the assignment replaces all lights. Only the
    // first one moves, three times round the garden.
    SetTrack(s.lights[0], Circle(1000, 24, 80, 60, 3));
    s.campos = {{0, 0, -160, 25},    {200, 110, -90, 45}, {400, 120, 60, 90},
                {600, -20, 120, 35}, {800, -110, 20, 20}, {1000, -60, -100, 60}};
    s.camtarget = {{0, 0, 0, 20}, {500, 0, 0, 15}, {1000, 0, 0, 25}};
    return s;
}

bool Save(const SceneBuild &b, const std::string &dataDir, std::string &error) {
    std::string path = (std::filesystem::path(dataDir) / (b.name + ".grv")).string();
    std::string why;
    // The record is built anew from the collected parts for this call. On failure the writer's
    // reason is put behind the path, so the caller can tell which scene it was.
    if (!SaveScene(b.record(), path, why,
                   b.oldFormat ? GrvFileFormat::v1_1 : GrvFileFormat::v1_2)) {
        error = "cannot write scene " + path + ": " + why;
        return false;
    }
    return true;
}

} // namespace

bool WriteScenes(const std::string &dataDir, std::string &error) {
    // Stops at the first scene that cannot be stored, so error belongs to that one and scenes
    // saved earlier stay on disk.
    return Save(Hall(), dataDir, error) && Save(Fountain(), dataDir, error) &&
           Save(Rings(), dataDir, error) && Save(Tunnel(), dataDir, error) &&
           Save(Garden(), dataDir, error);
}
