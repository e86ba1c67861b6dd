// precalc_test.cpp -- the load step's CPU derivation and the edge-neighbour search.
#include <gtest/gtest.h>

#include <random>

#include "scene/loader.h"
#include "tests/scene/scene_fixture.h"

namespace {

GRV_SCENE LoadCpu(const FileBuilder &f, const std::string &name) {
    GRV_SCENE s;
    std::string error;
    EXPECT_TRUE(LoadScene(s, WriteTemp(name, f.bytes), error)) << error;
    return s;
}

void ExpectVec(const GRV_VECTOR &v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

void ExpectFaces(const GrvArray<GRV_FACE> &got, const std::vector<GRV_FACE> &want) {
    ASSERT_EQ(got.length, static_cast<int32_t>(want.size()));
    for (size_t i = 0; i < want.size(); ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(got[i][k], want[i][k]) << "face " << i << " edge " << k;
}

TEST(ScenePrecalc, FaceNormalPointsToTheBackAndCentreIsTheMean) {
    FileBuilder f = FileBuilder::OneTriangle();
    f.i32(34, 0, 6).i32(35, 0, 2);
    f.vecs(51, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 1, 5}, {2, 2, 5}});
    f.faces(52, 0, {GRV_FACE{{0, 1, 2}}, GRV_FACE{{3, 4, 5}}}); // second face: collinear
    GRV_SCENE s = LoadCpu(f, "normal.grv");
    const GRV_OBJECT &o = s.objects[0];
    ExpectVec(o.facenormals[0], 0, 0, -1);
    ExpectVec(o.facecenters[0], 1.0f / 3, 1.0f / 3, 0);
    ExpectVec(o.facenormals[1], 0, 0, 0);
    ExpectVec(o.facecenters[1], 1, 1, 5);
}

TEST(ScenePrecalc, SceneWideValuesAndWorkArrays) {
    FileBuilder f = FileBuilder::OneTriangle();
    f.i32(6, 0, 2).text(33, 0, "A").i32(34, 0, 3).i32(35, 0, 1).i32(41, 0, 3);
    f.vecs(51, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).faces(52, 0, {GRV_FACE{{0, 1, 2}}});
    f.text(33, 1, "Empty").i32(41, 1, 1); // no vertices or faces
    f.u8(29, 0, 32);
    f.i32(10, 0, 2).i32(11, 0, 0);
    f.chunk(10, 70, 0, std::vector<uint8_t>(32, 0)); // two camera keys, no target keys
    GRV_SCENE s = LoadCpu(f, "wide.grv");
    EXPECT_EQ(s.materials[0].bpp, 24);
    EXPECT_EQ(s.maxpassno, 3);
    EXPECT_EQ(s.maxfacecount, 1);
    EXPECT_FLOAT_EQ(s.volumelength, 1000.0f);
    EXPECT_FALSE(s.camposease.present()); // both tracks need keys for the ease arrays
    EXPECT_FALSE(s.camtargetease.present());

    const GRV_OBJECT &a = s.objects[0], &e = s.objects[1];
    // Without bound buffer entry points the GL part is skipped and the arrays stay.
    EXPECT_EQ(a.vertexbuffer, 0);
    EXPECT_EQ(s.volumeindexbuffer, 0);
    EXPECT_TRUE(a.vertices.present());
    EXPECT_EQ(a.lightvisible.length, 1 + 16);
    EXPECT_EQ(a.contour.length, 3 + 16);
    EXPECT_EQ(e.lightvisible.length, 16);
    EXPECT_EQ(e.contour.length, 16);
    EXPECT_EQ(e.facenormals.length, 0);

    // One face in all: 3 quads, 12 volume corners, 6 triangles in the fixed pattern.
    EXPECT_EQ(s.volumearray.length, 12);
    ExpectFaces(s.volumeindex, {GRV_FACE{{0, 1, 2}}, GRV_FACE{{2, 3, 0}}, GRV_FACE{{4, 5, 6}},
                                GRV_FACE{{6, 7, 4}}, GRV_FACE{{8, 9, 10}}, GRV_FACE{{10, 11, 8}}});
}

TEST(ScenePrecalc, EmptySceneHasEmptyVolumeArrays) {
    FileBuilder f;
    f.version(1, 2).i32(5, 0, 0).i32(6, 0, 0);
    GRV_SCENE s = LoadCpu(f, "nothing.grv");
    EXPECT_EQ(s.volumearray.length, 0);
    EXPECT_EQ(s.volumeindex.length, 0);
    EXPECT_EQ(s.maxfacecount, 0);
}

FileBuilder TwoTriangles(uint8_t minor) {
    FileBuilder f = FileBuilder::OneTriangle(minor);
    f.i32(34, 0, 4).i32(35, 0, 2);
    f.vecs(51, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    f.faces(52, 0, {GRV_FACE{{0, 1, 2}}, GRV_FACE{{2, 1, 3}}});
    f.faces(99, 0, {GRV_FACE{{0, 1, 2}}, GRV_FACE{{2, 1, 3}}});
    return f;
}

TEST(ScenePrecalc, NeighboursComputedOnlyForOlderFormats) {
    for (uint8_t minor : {0, 1}) {
        FileBuilder f = TwoTriangles(minor);
        f.faces(86, 0, {GRV_FACE{{-1, -1, -1}}, GRV_FACE{{-1, -1, -1}}}); // replaced
        GRV_SCENE s = LoadCpu(f, "old.grv");
        ExpectFaces(s.objects[0].neighbours, {GRV_FACE{{-1, 1, -1}}, GRV_FACE{{0, -1, -1}}});
    }
    GRV_SCENE s = LoadCpu(TwoTriangles(2), "new.grv");
    EXPECT_FALSE(s.objects[0].neighbours.present());

    FileBuilder g = TwoTriangles(2);
    g.faces(86, 0, {GRV_FACE{{-1, -1, -1}}, GRV_FACE{{-1, -1, 0}}});
    ExpectFaces(LoadCpu(g, "new86.grv").objects[0].neighbours,
                {GRV_FACE{{-1, -1, -1}}, GRV_FACE{{-1, -1, 0}}});
}

TEST(SceneNeighbours, WithoutBaseFacesEveryEntryIsMinusOne) {
    GrvArray<GRV_FACE> n = FindNeighbours({}, 3);
    ExpectFaces(n, std::vector<GRV_FACE>(3, GRV_FACE{{-1, -1, -1}}));
}

TEST(SceneNeighbours, EdgeSharedByFourFacesPairsThemInOrder) {
    // Faces 0..3 all hold the edge 0-1; face 4 is apart.
    std::vector<GRV_FACE> base = {GRV_FACE{{0, 1, 2}}, GRV_FACE{{1, 0, 3}}, GRV_FACE{{0, 1, 4}},
                                  GRV_FACE{{5, 1, 0}}, GRV_FACE{{6, 7, 8}}};
    std::vector<GRV_FACE> want = PairwiseNeighbours(base);
    ExpectFaces(FindNeighbours(ToArray(base), 5), want);
    EXPECT_EQ(want[0][0], 1);
    EXPECT_EQ(want[1][0], 0);
    EXPECT_EQ(want[2][0], 3);
    EXPECT_EQ(want[3][1], 2);
}

// Random meshes over a small pool of vertex numbers, so that edges are shared by two,
// three and more faces, with some degenerate faces, all compared entry for entry. The
// second round spreads the numbers over the whole 32-bit range, negative ones included.
TEST(SceneNeighbours, MatchesThePairwiseSearchOnRandomMeshes) {
    for (bool wide : {false, true}) {
        std::mt19937 rng(1234);
        for (int round = 0; round < 300; ++round) {
            int32_t faces = 1 + static_cast<int32_t>(rng() % 60);
            int32_t pool = 3 + static_cast<int32_t>(rng() % 12);
            std::uniform_int_distribution<int32_t> vert(0, pool - 1);
            auto number = [&] {
                int32_t v = vert(rng);
                return wide ? static_cast<int32_t>(uint32_t(v) * 0x13579bdu + 0x80000001u) : v;
            };
            std::vector<GRV_FACE> base(faces);
            for (GRV_FACE &f : base) {
                f = GRV_FACE{{number(), number(), number()}};
                if (rng() % 8 == 0) f[2] = f[0]; // degenerate: an edge appears twice
            }
            SCOPED_TRACE("round " + std::to_string(round) + (wide ? " wide" : ""));
            ExpectFaces(FindNeighbours(ToArray(base), faces), PairwiseNeighbours(base));
        }
    }
}

TEST(SceneNeighbours, MatchesThePairwiseSearchOnAGridWithSeams) {
    // A closed strip of quads whose triangles share edges two by two, plus a fin of
    // extra faces on some edges (three faces on one edge).
    std::vector<GRV_FACE> base;
    const int32_t W = 30;
    for (int32_t x = 0; x < W; ++x) {
        int32_t a = x, b = (x + 1) % W, c = W + x, d = W + (x + 1) % W;
        base.push_back(GRV_FACE{{a, b, c}});
        base.push_back(GRV_FACE{{c, b, d}});
        if (x % 5 == 0) base.push_back(GRV_FACE{{b, a, 2 * W + x}});
    }
    auto n = static_cast<int32_t>(base.size());
    ExpectFaces(FindNeighbours(ToArray(base), n), PairwiseNeighbours(base));
}

} // namespace
