// render_fixture.h -- small in-memory scenes (quads, cubes) and world-to-pixel mapping.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/gl.h"
#include "scene/loader.h"
#include "scene/scene.h"
#include "tests/support/support.h"

// Window of the pixel tests (4:3 like the renderer's projection).
constexpr int kW = 160, kH = 120;

template <typename T> GrvArray<T> ToGrv(const std::vector<T> &v) {
    GrvArray<T> a = GrvAlloc<T>(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a[i] = v[i];
    return a;
}

// A material with the given base (ambient) and diffuse colours: opaque, untextured,
// unlit unless lit is set.
inline GRV_MATERIAL Material(GRV_RGB ambient, GRV_RGB diffuse = {}, bool lit = false) {
    GRV_MATERIAL m;
    m.name = text255("mat");
    m.ambient = ambient;
    m.diffuse = diffuse;
    m.receivelight = lit;
    m.constantalpha = 1;
    m.utile = m.vtile = 1;
    return m;
}

struct MeshData {
    std::vector<GRV_VECTOR> v;
    std::vector<GRV_VECTOR> n;
    std::vector<GRV_TEXTCOORD> uv;
    std::vector<GRV_FACE> f;
};

// A rectangle from corner o along the edges a and b, split into cells x cells, front
// side (counter-clockwise) towards a x b; uv from (0,0) at o to (1,1).
inline MeshData Grid(GRV_VECTOR o, GRV_VECTOR a, GRV_VECTOR b, int cells) {
    MeshData m;
    GRV_VECTOR nrm{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    float len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
    nrm = {nrm.x / len, nrm.y / len, nrm.z / len};
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            float u = float(i) / cells, w = float(j) / cells;
            m.v.push_back(
                {o.x + u * a.x + w * b.x, o.y + u * a.y + w * b.y, o.z + u * a.z + w * b.z});
            m.n.push_back(nrm);
            m.uv.push_back({u, w});
        }
    auto at = [&](int i, int j) { return j * (cells + 1) + i; };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            m.f.push_back(GRV_FACE{{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
            m.f.push_back(GRV_FACE{{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
        }
    return m;
}

// A closed box with welded corners (faces share vertices, so edges have neighbours),
// each side split into cells x cells, faces counter-clockwise seen from outside.
inline MeshData Box(GRV_VECTOR lo, GRV_VECTOR hi, int cells = 1) {
    MeshData out;
    std::map<std::tuple<int, int, int>, int32_t> index;
    auto vertex = [&](int i, int j, int k) {
        auto key = std::make_tuple(i, j, k);
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        GRV_VECTOR p{lo.x + (hi.x - lo.x) * i / cells, lo.y + (hi.y - lo.y) * j / cells,
                     lo.z + (hi.z - lo.z) * k / cells};
        GRV_VECTOR c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        GRV_VECTOR d{p.x - c.x, p.y - c.y, p.z - c.z};
        float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        out.v.push_back(p);
        out.n.push_back({d.x / len, d.y / len, d.z / len});
        out.uv.push_back({0, 0});
        return index[key] = int32_t(out.v.size() - 1);
    };
    // Each side: a fixed axis at 0 or cells, two running axes ordered so that u x v
    // points outwards.
    struct Side {
        int axis, fixed, u, v;
    };
    const Side sides[6] = {{0, 1, 1, 2}, {0, 0, 2, 1}, {1, 1, 2, 0},
                           {1, 0, 0, 2}, {2, 1, 0, 1}, {2, 0, 1, 0}};
    for (const Side &s : sides)
        for (int b = 0; b < cells; ++b)
            for (int a = 0; a < cells; ++a) {
                auto corner = [&](int da, int db) {
                    int c[3];
                    c[s.axis] = s.fixed * cells;
                    c[s.u] = a + da;
                    c[s.v] = b + db;
                    return vertex(c[0], c[1], c[2]);
                };
                int32_t p0 = corner(0, 0), p1 = corner(1, 0), p2 = corner(1, 1), p3 = corner(0, 1);
                out.f.push_back(GRV_FACE{{p0, p1, p2}});
                out.f.push_back(GRV_FACE{{p0, p2, p3}});
            }
    return out;
}

inline GRV_OBJECT Object(const MeshData &m, int32_t material, bool normals = true,
                         bool uvs = false) {
    GRV_OBJECT o;
    o.name = text255("obj");
    o.visible = true;
    o.material = material;
    o.vertexcount = int32_t(m.v.size());
    o.facecount = int32_t(m.f.size());
    o.vertices = ToGrv(m.v);
    o.faces = ToGrv(m.f);
    o.basefaces = ToGrv(m.f);
    o.hasnormals = normals;
    if (normals) o.normals = ToGrv(m.n);
    o.hasuv = uvs;
    if (uvs) o.uvs = ToGrv(m.uv);
    return o;
}

// A scene under construction: a fixed camera, lights off, objects and materials added in
// order. Finish() completes it the way the loader does (format 1.1, so the neighbours
// come from the base faces) and creates its GL buffers.
struct SceneMaker {
    GRV_VECTOR eye{0, -10, 0}, target{0, 0, 0};
    std::vector<GRV_MATERIAL> materials;
    std::vector<GRV_OBJECT> objects;
    std::array<GRV_LIGHT, kGrvLightCount> lights;
    float fovDegrees = 40;

    int32_t add(const GRV_MATERIAL &m) {
        materials.push_back(m);
        return int32_t(materials.size() - 1);
    }
    int32_t add(const GRV_OBJECT &o) {
        objects.push_back(o);
        return int32_t(objects.size() - 1);
    }
    // A white point light at p (ambient black).
    void light(int i, GRV_VECTOR p, GRV_RGB diffuse = {1, 1, 1}) {
        lights[i].enabled = true;
        lights[i].pos = p;
        lights[i].diffuse = diffuse;
    }
    GRV_SCENE finish() const {
        GRV_SCENE s;
        s.versionmajor = 1;
        s.versionminor = 1;
        s.name = text255("test");
        s.camerafov = fovDegrees * 3.14159265f / 180;
        s.cameranear = 0.5f;
        s.camerafar = 200;
        s.camposkeycount = s.camtargetkeycount = 1;
        s.camposkeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, eye.x, eye.y, eye.z}});
        s.camtargetkeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, target.x, target.y, target.z}});
        s.materialcount = int32_t(materials.size());
        s.materials = ToGrv(materials);
        s.objectcount = int32_t(objects.size());
        s.objects = ToGrv(objects);
        s.lights = lights;
        s.viewdistance = 1000;
        std::string error;
        EXPECT_TRUE(CheckScene(s, "memory", error)) << error;
        PrecalcScene(s);
        CreateSceneBuffers(s);
        return s;
    }
};

// Window position of world point p under the matrices the renderer left (model-view
// holds the camera view after RenderScene).
inline std::array<int, 2> WorldToPixel(GRV_VECTOR p) {
    GLfloat mv[16], pr[16];
    qglGetFloatv(GL_MODELVIEW_MATRIX, mv);
    qglGetFloatv(GL_PROJECTION_MATRIX, pr);
    double in[4] = {p.x, p.y, p.z, 1}, eye[4], clip[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = mv[r] * in[0] + mv[4 + r] * in[1] + mv[8 + r] * in[2] + mv[12 + r] * in[3];
    for (int r = 0; r < 4; ++r)
        clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    return {int(std::lround((clip[0] / clip[3] + 1) / 2 * kW)),
            int(std::lround((clip[1] / clip[3] + 1) / 2 * kH))};
}

inline std::array<uint8_t, 4> PixelAt(GRV_VECTOR p) {
    auto xy = WorldToPixel(p);
    return ReadPixel(xy[0], xy[1]);
}

// Clears colour, depth and stencil to the given colour, 0 and 0; identity model-view.
inline void ClearFrame(float r = 0, float g = 0, float b = 0) {
    qglClearColor(r, g, b, 1);
    qglClearDepth(1);
    qglClearStencil(0);
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
}

// A width x 1 RGBA texture with nearest filtering, from a list of texels.
inline GLuint MakeTexture(const std::vector<std::array<uint8_t, 4>> &texels) {
    GLuint id = 0;
    qglGenTextures(1, &id);
    qglBindTexture(GL_TEXTURE_2D, id);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    qglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    qglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(texels.size()), 1, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, texels.data());
    return id;
}

class RenderGL : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!OpenTestContext(kW, kH)) GTEST_SKIP() << "no GL context";
        ClearFrame();
    }
};

// A lit floor that receives shadows (z = 0, 12 x 12) and a cube above it that casts one
// from light 0 at (-4, 0, 4): the shadow falls around x = 1 to 5 along y = 0.
inline GRV_SCENE FloorAndCubeScene() {
    SceneMaker m;
    m.eye = {2, -12, 10};
    m.target = {2, 0, 0};
    GRV_OBJECT floor = Object(Grid({-6, -6, 0}, {12, 0, 0}, {0, 12, 0}, 24),
                              m.add(Material({0, 0, 0}, {1, 1, 1}, true)));
    floor.receiveshadow = true;
    floor.backfacecull = true;
    m.add(floor);
    GRV_OBJECT cube = Object(Box({-0.5f, -0.5f, 1}, {0.5f, 0.5f, 2}),
                             m.add(Material({0, 0, 0}, {0.5f, 0.5f, 0.5f}, true)));
    cube.castshadow = true;
    cube.backfacecull = true;
    m.add(cube);
    m.light(0, {-4, 0, 4});
    GRV_SCENE s = m.finish();
    s.shadowfactor = 0.25f;
    return s;
}
