// animation_test.cpp -- vector operations and the camera, object and light tracks.
#include <gtest/gtest.h>

#include "render/animation.h"
#include "scene/camera_ease.h"
#include "scene/vecmath.h"
#include "tests/scene/scene_fixture.h"

namespace {

void ExpectVec(const GRV_VECTOR &v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(VecMath, Operations) {
    GRV_VECTOR out;
    VecNormalize({0, 0, 0}, out);
    ExpectVec(out, 0, 0, 0);
    VecNormalize({3, 0, 4}, out);
    ExpectVec(out, 0.6f, 0, 0.8f);
    VecNormalize({1e-20f, 0, 0}, out); // tiny but not zero: still divided
    ExpectVec(out, 1, 0, 0);
    VecCross({1, 0, 0}, {0, 1, 0}, out);
    ExpectVec(out, 0, 0, 1);
    VecCross({0, 1, 0}, {1, 0, 0}, out);
    ExpectVec(out, 0, 0, -1);
    EXPECT_FLOAT_EQ(VecLength({2, 3, 6}), 7);
    VecScale({1, -2, 3}, 2, out);
    ExpectVec(out, 2, -4, 6);
    VecZero(out);
    ExpectVec(out, 0, 0, 0);
}

TEST(VecMath, OutputMayBeAnInput) {
    GRV_VECTOR a{5, 7, 9}, b{1, 2, 3};
    VecSub(a, b, a);
    ExpectVec(a, 4, 5, 6);
    VecAdd(a, a, a);
    ExpectVec(a, 8, 10, 12);
    GRV_VECTOR c{0, 1, 0}, d{0, 0, 1};
    VecCross(c, d, c);
    ExpectVec(c, 1, 0, 0);
    VecNormalize(d, d);
    ExpectVec(d, 0, 0, 1);
}

TEST(VecMath, DistanceIsTheLengthOfTheDifference) {
    EXPECT_FLOAT_EQ(VecDistance({1, 1, 1}, {3, 4, 7}), 7);
    EXPECT_FLOAT_EQ(VecDistance({3, 4, 7}, {1, 1, 1}), 7);
    EXPECT_EQ(VecDistance({-2, 5, 0.5f}, {-2, 5, 0.5f}), 0);
}

// Welding finds the vertices that share a position, by exact bits or on a grid, numbers the
// positions in order of first use and names the first vertex of each.
TEST(VecMath, WeldGroupsVerticesByPosition) {
    const std::vector<GRV_VECTOR> v = {
        {1, 2, 3}, {0, 0, 0}, {1, 2, 3}, {-0.0f, 0, -0.0f}, {1.0004f, 2, 3}, {5, 5, 5}, {0, 0, 0},
    };
    struct Case {
        float grid;
        std::vector<int32_t> group, first;
    } cases[] = {
        // Exact: -0 is 0, a ten-thousandth apart is another position.
        {0, {0, 1, 0, 1, 2, 3, 1}, {0, 1, 4, 5}},
        // To the thousandth: 1.0004 rounds onto 1.
        {1000, {0, 1, 0, 1, 0, 2, 1}, {0, 1, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grid);
        const VertexWeld w = WeldVertices(v, c.grid);
        EXPECT_EQ(w.group, c.group);
        EXPECT_EQ(w.first, c.first);
    }
    EXPECT_TRUE(WeldVertices({}).group.empty());
}

GrvArray<GRV_KEYVECTOR> Keys(std::vector<GRV_KEYVECTOR> v) {
    GrvArray<GRV_KEYVECTOR> a = GrvAlloc<GRV_KEYVECTOR>(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a[i] = v[i];
    return a;
}

GRV_SCENE CameraScene(std::vector<GRV_KEYVECTOR> pos, std::vector<GRV_KEYVECTOR> target) {
    GRV_SCENE s;
    s.camposkeycount = static_cast<int32_t>(pos.size());
    s.camtargetkeycount = static_cast<int32_t>(target.size());
    s.camposkeys = Keys(pos);
    s.camtargetkeys = Keys(target);
    s.camposease = GrvAlloc<GRV_VECTOR>(s.camposkeycount);
    s.camtargetease = GrvAlloc<GRV_VECTOR>(s.camtargetkeycount);
    PrepareCameraEase(s);
    return s;
}

TEST(Animation, EaseVectorsAreSixthsOfNeighbourDifferences) {
    GRV_SCENE s =
        CameraScene({{0, 0, 0, 0}, {10, 6, 0, 0}, {20, 6, 12, 0}, {30, 0, 12, 6}}, {{0, 1, 2, 3}});
    ExpectVec(s.camposease[0], 1, 0, 0);
    ExpectVec(s.camposease[1], 1, 2, 0);
    ExpectVec(s.camposease[2], -1, 2, 1);
    ExpectVec(s.camposease[3], -1, 0, 1);
    ExpectVec(s.camtargetease[0], 0, 0, 0); // a single key
}

TEST(Animation, CameraPassesThroughItsKeysAndClamps) {
    GRV_SCENE s =
        CameraScene({{0, 0, 0, 0}, {10, 6, 0, 0}, {25, 6, 12, 0}, {30, 0, 12, 6}}, {{5, 1, 2, 3}});
    GRV_VECTOR eye, target;
    for (const GRV_KEYVECTOR &k : {GRV_KEYVECTOR{0, 0, 0, 0}, GRV_KEYVECTOR{10, 6, 0, 0},
                                   GRV_KEYVECTOR{25, 6, 12, 0}, GRV_KEYVECTOR{30, 0, 12, 6}}) {
        EvalCamera(s, float(k.frame), eye, target);
        ExpectVec(eye, k.x, k.y, k.z);
        ExpectVec(target, 1, 2, 3); // one key: always that key
    }
    EvalCamera(s, -100, eye, target);
    ExpectVec(eye, 0, 0, 0);
    EvalCamera(s, 1e6f, eye, target);
    ExpectVec(eye, 0, 12, 6);
    // Between keys the curve leaves the straight line (it is not linear).
    EvalCamera(s, 5, eye, target);
    EXPECT_GT(std::abs(eye.y), 1e-3f);
}

TEST(Animation, TwoKeyCameraMovesOnTheLineWithEasedSpeed) {
    GRV_SCENE s = CameraScene({{0, 0, 0, 0}, {100, 100, 0, 0}}, {{0, 0, 0, 0}});
    GRV_VECTOR eye, target;
    auto x = [&](float t) {
        EvalCamera(s, t, eye, target);
        EXPECT_NEAR(eye.y, 0, 1e-5f);
        return eye.x;
    };
    EXPECT_NEAR(x(50), 50, 1e-4f);
    // Mean speed is 1 unit per frame: half of it at the ends, 1.25 times halfway.
    const float h = 0.01f;
    EXPECT_NEAR((x(h) - x(0)) / h, 0.5f, 0.01f);
    EXPECT_NEAR((x(100) - x(100 - h)) / h, 0.5f, 0.01f);
    EXPECT_NEAR((x(50 + h) - x(50 - h)) / (2 * h), 1.25f, 0.01f);
}

TEST(Animation, ObjectAndLightTracksAreLinear) {
    GRV_SCENE s;
    s.objectcount = 1;
    s.objects = GrvAlloc<GRV_OBJECT>(1);
    GRV_OBJECT &o = s.objects[0];
    o.poskeys = Keys({{0, 0, 0, 0}, {10, 10, 20, 30}, {10, 50, 50, 50}, {20, 60, 50, 50}});
    o.poskeycount = 4;
    ExpectVec(EvalObjectPosition(s, 0, 2.5f), 2.5f, 5, 7.5f);
    ExpectVec(EvalObjectPosition(s, 0, -3), 0, 0, 0);
    // Two keys on frame 10: the track jumps there to the second one.
    ExpectVec(EvalObjectPosition(s, 0, 9.999f), 9.999f, 19.998f, 29.997f, 1e-3f);
    ExpectVec(EvalObjectPosition(s, 0, 10), 50, 50, 50);
    ExpectVec(EvalObjectPosition(s, 0, 15), 55, 50, 50);
    ExpectVec(EvalObjectPosition(s, 0, 99), 60, 50, 50);

    s.lights[4].pos = {7, 8, 9};
    ExpectVec(EvalLightPosition(s, 4, 3), 7, 8, 9); // no keys: where it stands
    s.lights[4].poskeys = Keys({{2, 0, 0, 0}, {4, 0, 0, 8}});
    s.lights[4].poskeycount = 2;
    ExpectVec(EvalLightPosition(s, 4, 3), 0, 0, 4);
    ExpectVec(EvalLightPosition(s, 4, 1), 0, 0, 0);
}

} // namespace
