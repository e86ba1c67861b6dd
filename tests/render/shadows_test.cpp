// shadows_test.cpp -- silhouettes and volume quads, and shadows drawn through the stencil.
#include "render/shadows.h"

#include <cstdio>

#include "render/renderer.h"
#include "scene/writer.h"
#include "tests/render/render_fixture.h"

namespace {

using Shadows = RenderGL;

// One triangle in z = 0, front side up.
GRV_SCENE Triangle() {
    SceneMaker m;
    MeshData t;
    t.v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    t.n = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    t.f = {GRV_FACE{{0, 1, 2}}};
    m.add(Object(t, m.add(Material({1, 1, 1}))));
    return m.finish();
}

TEST_F(Shadows, FacesTurnedTowardsTheLightAndTheirSilhouette) {
    GRV_SCENE s = Triangle();
    GRV_OBJECT &o = s.objects[0];
    struct Case {
        GRV_VECTOR light, offset;
        bool facing;
    } cases[] = {
        {{0.2f, 0.2f, 5}, {0, 0, 0}, true},
        {{0.2f, 0.2f, -5}, {0, 0, 0}, false},
        {{5, 5, 0}, {0, 0, 0}, false},       // in the face's plane: exactly 0 is turned away
        {{0.2f, 0.2f, 5}, {0, 0, 6}, false}, // moved above the light
    };
    for (const Case &c : cases) {
        MarkLightFacing(o, c.light, c.offset);
        EXPECT_EQ(o.lightvisible[0], c.facing);
        FindContour(o);
        s.volumequadcount = 0;
        BuildVolumeQuads(s, o, c.light, c.offset);
        // An open triangle facing the light has all three edges on its silhouette.
        EXPECT_EQ(s.volumequadcount, c.facing ? 3 : 0);
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ(o.contour[e], c.facing);
    }
}

TEST_F(Shadows, VolumeQuadsExtrudeEachSilhouetteEdgeAwayFromTheLight) {
    GRV_SCENE s = Triangle();
    GRV_OBJECT &o = s.objects[0];
    const GRV_VECTOR light{0, 0, 2}, offset{1, 0, 0};
    MarkLightFacing(o, light, offset);
    FindContour(o);
    s.volumequadcount = 0;
    BuildVolumeQuads(s, o, light, offset);
    ASSERT_EQ(s.volumequadcount, 3);
    ASSERT_EQ(s.volumelength, 1000);
    // Edge 0 runs from vertex 0 to vertex 1, both moved by the offset.
    auto expect = [](GRV_VECTOR got, GRV_VECTOR want) {
        EXPECT_FLOAT_EQ(got.x, want.x);
        EXPECT_FLOAT_EQ(got.y, want.y);
        EXPECT_FLOAT_EQ(got.z, want.z);
    };
    expect(s.volumearray[0], {1, 0, 0});
    expect(s.volumearray[1], {1001, 0, -2000}); // p + 1000 (p - L)
    expect(s.volumearray[2], {2002, 0, -2000});
    expect(s.volumearray[3], {2, 0, 0});
    expect(s.volumearray[4], {2, 0, 0}); // edge 1 starts where edge 0 ends
}

TEST_F(Shadows, ClosedCasterHasOnlyItsOutlineOnTheSilhouette) {
    SceneMaker m;
    m.add(Object(Box({-0.5f, -0.5f, 1}, {0.5f, 0.5f, 2}), m.add(Material({1, 1, 1}))));
    GRV_SCENE s = m.finish();
    GRV_OBJECT &o = s.objects[0];
    // Lit from up and -x: the top and the -x side (two triangles each) face the light,
    // and the outline of those two squares has six edges.
    MarkLightFacing(o, {-4, 0, 4}, {0, 0, 0});
    int facing = 0;
    for (int f = 0; f < o.facecount; ++f)
        facing += o.lightvisible[f];
    EXPECT_EQ(facing, 4);
    FindContour(o);
    s.volumequadcount = 0;
    BuildVolumeQuads(s, o, {-4, 0, 4}, {0, 0, 0});
    EXPECT_EQ(s.volumequadcount, 6);
}

// A lit floor that receives shadows (z = 0, 12 x 12), a cube above it casting one from a
// light at (-4, 0, 4): the shadow falls around x = 1 to 5 along y = 0.
struct ShadowScene {
    GRV_SCENE s = FloorAndCubeScene();
    static constexpr int kFloor = 0, kCube = 1;
};

// Brightness of the floor inside the shadow over brightness beside it.
double ShadowRatio(GRV_VECTOR inside = {3, 0, 0}, GRV_VECTOR beside = {3, 2.5f, 0}) {
    double in = PixelAt(inside)[0], out = PixelAt(beside)[0];
    EXPECT_GT(out, 60) << "the floor beside the shadow is lit";
    return in / out;
}

TEST_F(Shadows, CasterDarkensTheFloorOnlyWithTheShadowSequence) {
    ShadowScene sc;
    RenderSceneWithShadows(sc.s, 0);
    EXPECT_LT(ShadowRatio(), 0.6) << "no darker patch under the caster";
    GLboolean stencil = GL_TRUE;
    qglGetBooleanv(GL_STENCIL_TEST, &stencil);
    EXPECT_FALSE(stencil);

    // The plain renderer draws the floor evenly.
    ClearFrame();
    RenderScene(sc.s, 0);
    EXPECT_GT(ShadowRatio(), 0.85);
}

TEST_F(Shadows, SceneStoredAndLoadedAgainCastsTheSameShadow) {
    // Through the file: format 1.2, neighbours from the file, buffers from the loader.
    ShadowScene sc;
    std::string path = ::testing::TempDir() + "render_shadow_scene.grv", error;
    ASSERT_TRUE(SaveScene(sc.s, path, error)) << error;
    GRV_SCENE loaded;
    ASSERT_TRUE(LoadScene(loaded, path, error)) << error;
    ASSERT_TRUE(loaded.objects[ShadowScene::kCube].neighbours.present());
    RenderSceneWithShadows(loaded, 0);
    EXPECT_LT(ShadowRatio(), 0.6);
    std::remove(path.c_str());
}

TEST_F(Shadows, NonCastersAndHiddenCastersLeaveNoShadow) {
    for (int which = 0; which < 2; ++which) {
        ShadowScene sc;
        if (which == 0)
            sc.s.objects[ShadowScene::kCube].castshadow = false;
        else
            sc.s.objects[ShadowScene::kCube].visible = false;
        RenderSceneWithShadows(sc.s, 0);
        EXPECT_GT(ShadowRatio(), 0.85) << (which == 0 ? "castshadow false" : "invisible");
    }
}

TEST_F(Shadows, AnimatedCasterCastsFromItsTrackPosition) {
    ShadowScene sc;
    GRV_OBJECT &cube = sc.s.objects[ShadowScene::kCube];
    cube.poskeycount = 2;
    cube.poskeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 0, 0, 0}, {10, 0, 3, 0}});
    // Moved to y = 3, the cube's shadow falls further out along y, around (2.5, 4.8).
    RenderSceneWithShadows(sc.s, 10);
    EXPECT_LT(ShadowRatio({2.5f, 4.8f, 0}, {2.5f, 2, 0}), 0.6);
    EXPECT_GT(ShadowRatio({3, 0, 0}, {3, -2.5f, 0}), 0.85);
}

TEST_F(Shadows, VolumesMarkTheStencilOnlyAndLeaveTheDocumentedState) {
    ShadowScene sc;
    RenderSceneShadowPass(sc.s, 0);
    auto shadowPx = WorldToPixel({3, 0, 0}), litPx = WorldToPixel({3, 2.5f, 0});
    std::vector<uint8_t> before = ReadFrame(kW, kH);
    GLfloat depthBefore = 0, depthAfter = 0;
    qglReadPixels(shadowPx[0], shadowPx[1], 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthBefore);

    RenderShadowVolumes(sc.s, ShadowLightPosition(sc.s, 0), 0);

    EXPECT_EQ(ReadFrame(kW, kH), before) << "colour written by the volume pass";
    qglReadPixels(shadowPx[0], shadowPx[1], 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    uint8_t inShadow = 9, lit = 9;
    qglReadPixels(shadowPx[0], shadowPx[1], 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &inShadow);
    qglReadPixels(litPx[0], litPx[1], 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &lit);
    EXPECT_EQ(inShadow, 1);
    EXPECT_EQ(lit, 0);

    GLboolean b[4] = {};
    qglGetBooleanv(GL_STENCIL_TEST, b);
    EXPECT_TRUE(b[0]);
    qglGetBooleanv(GL_CULL_FACE, b);
    EXPECT_TRUE(b[0]);
    qglGetBooleanv(GL_TEXTURE_2D, b);
    EXPECT_TRUE(b[0]);
    qglGetBooleanv(GL_DEPTH_WRITEMASK, b);
    EXPECT_TRUE(b[0]);
    qglGetBooleanv(GL_COLOR_WRITEMASK, b);
    EXPECT_TRUE(b[0] && b[1] && b[2] && b[3]);
    GLint v = 0;
    qglGetIntegerv(GL_STENCIL_FUNC, &v);
    EXPECT_EQ(v, GL_ALWAYS);
    qglGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &v);
    EXPECT_EQ(v, GL_KEEP);
    qglGetIntegerv(GL_DEPTH_FUNC, &v);
    EXPECT_EQ(v, GL_LEQUAL);
    qglGetIntegerv(GL_CULL_FACE_MODE, &v);
    EXPECT_EQ(v, GL_BACK);
    qglDisable(GL_STENCIL_TEST);
}

TEST_F(Shadows, CasterWithoutWorkArraysIsSkipped) {
    ShadowScene sc;
    // As a format 1.2 file without its neighbour chunk would leave it.
    sc.s.objects[ShadowScene::kCube].neighbours.reset();
    RenderSceneWithShadows(sc.s, 0);
    EXPECT_GT(ShadowRatio(), 0.85);
}

} // namespace

namespace {

// A floor and a wall that receive shadows and casters of every kind the faster volume
// drawing treats apart: closed boxes (one moved by its track, one rotated, two whose
// shadows overlap), an open triangle and, when asked, a box that writes no depth (its
// fragments may lie outside the bounds of what the depth buffer holds).
GRV_SCENE ManyCasters(GRV_VECTOR eye, GRV_VECTOR target, bool withoutDepth) {
    SceneMaker m;
    m.eye = eye;
    m.target = target;
    m.fovDegrees = 60;
    const int32_t lit = m.add(Material({0.05f, 0.05f, 0.05f}, {1, 1, 1}, true));
    const int32_t grey = m.add(Material({0, 0, 0}, {0.6f, 0.5f, 0.4f}, true));
    GRV_MATERIAL ghostly = Material({0, 0, 0}, {0.3f, 0.6f, 0.3f}, true);
    ghostly.depthtest = 1;
    const int32_t ghost = m.add(ghostly);
    auto receiver = [&](MeshData mesh) {
        GRV_OBJECT o = Object(mesh, lit);
        o.receiveshadow = true;
        o.backfacecull = true;
        m.add(o);
    };
    receiver(Grid({-8, -8, 0}, {16, 0, 0}, {0, 16, 0}, 32));
    receiver(Grid({-8, 6, 0}, {16, 0, 0}, {0, 0, 6}, 16));
    auto caster = [&](MeshData mesh, int32_t material) -> GRV_OBJECT & {
        GRV_OBJECT o = Object(mesh, material);
        o.castshadow = true;
        o.backfacecull = true;
        return m.objects[size_t(m.add(o))];
    };
    caster(Box({-0.5f, -0.5f, 1}, {0.5f, 0.5f, 2}, 2), grey);
    caster(Box({1.5f, -2, 0.5f}, {2.5f, -1, 3}), grey);
    caster(Box({2.2f, -1.2f, 2}, {3, -0.4f, 2.6f}), grey); // shadow overlaps the one before
    GRV_OBJECT &moving = caster(Box({-3, 1, 1}, {-2, 2, 1.5f}), grey);
    moving.poskeycount = 2;
    moving.poskeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 0, 0, 0}, {10, 1, 1, 1}});
    const auto turned = int32_t(m.objects.size());
    caster(Box({-2, -3, 1}, {-1, -2, 2}), grey).pivot = {-1.5f, -2.5f, 1.5f};
    MeshData leaf;
    leaf.v = {{3, 2, 2}, {4.5f, 2, 2.5f}, {3.5f, 3.5f, 2}};
    leaf.n = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    leaf.f = {GRV_FACE{{0, 1, 2}}};
    caster(leaf, grey).backfacecull = false;
    if (withoutDepth) caster(Box({-5, 3, 0.5f}, {-4, 4, 1.5f}), ghost);
    m.light(0, {-4, -3, 9});
    GRV_SCENE s = m.finish();
    s.shadowfactor = 0.3f;
    s.objects[turned].rotation = {0, 0, 30}; // as the rotation operator would, after loading
    return s;
}

// Renders the shadowed scene with one method at 320 x 240 and reads the frame back.
std::vector<uint8_t> ShadowedFrame(GRV_SCENE &s, ShadowVolumeMethod method, float t = 5) {
    ClearFrame(0.2f, 0.3f, 0.4f);
    RenderSceneWithShadows(s, t, method);
    return ReadFrame(320, 240);
}

int DifferentPixels(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int n = 0;
    for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4)
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}

class ShadowMethods : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!OpenTestContext(320, 240)) GTEST_SKIP() << "no GL context";
    }
};

TEST_F(ShadowMethods, FasterVolumesDrawThePlainPicture) {
    struct View {
        const char *name;
        GRV_VECTOR eye, target;
        bool eyeInAVolume;
    } views[] = {
        {"above", {1, -13, 9}, {0.5f, 0, 0}, false},
        {"low, towards the light", {5, 5, 1.2f}, {-2, -2, 1}, false},
        {"inside the first box's shadow", {0.9f, 0.7f, 0.4f}, {4, 4, 0}, true},
    };
    for (bool withoutDepth : {false, true})
        for (const View &v : views) {
            SCOPED_TRACE(std::string(v.name) + (withoutDepth ? ", a caster without depth" : ""));
            GRV_SCENE s = ManyCasters(v.eye, v.target, withoutDepth);
            const int32_t casters = withoutDepth ? 7 : 6;
            const std::vector<uint8_t> plain = ShadowedFrame(s, kPlainShadowVolumes);
            const ShadowVolumeStats plainStats = LastShadowVolumeStats();
            EXPECT_EQ(plainStats.casters, casters);
            EXPECT_EQ(plainStats.draws, 2 * casters);
            EXPECT_FALSE(plainStats.cut);

            // The shadows are there to compare: the plain picture is not the unshadowed one.
            ClearFrame(0.2f, 0.3f, 0.4f);
            RenderScene(s, 5);
            EXPECT_GT(DifferentPixels(plain, ReadFrame(320, 240)), 200);

            EXPECT_EQ(DifferentPixels(ShadowedFrame(s, {true, false}), plain), 0) << "cut";
            // Depth written only inside the scene's bounds lets the volumes be cut.
            EXPECT_EQ(LastShadowVolumeStats().cut, !withoutDepth);
            EXPECT_EQ(LastShadowVolumeStats().draws, 2 * casters);

            EXPECT_EQ(DifferentPixels(ShadowedFrame(s, {false, true}), plain), 0) << "one pass";
            EXPECT_EQ(DifferentPixels(ShadowedFrame(s, {}), plain), 0) << "cut, one pass";
            const ShadowVolumeStats fast = LastShadowVolumeStats();
            // The closed boxes that write depth and are neither rotated nor around the eye
            // share one draw; the rotated box, the open triangle, the box without depth and
            // a box whose volume holds the eye keep two passes each.
            const int32_t together = v.eyeInAVolume ? 3 : 4;
            EXPECT_EQ(fast.onePassCasters, together);
            // The four mergeable boxes come one after another: one shared draw.
            EXPECT_EQ(fast.draws, 2 * (casters - together) + 1);

            // Through separate stencil state per face instead of separate operations.
            auto separate = qglStencilOpSeparateATI;
            if (qglActiveStencilFaceEXT) {
                qglStencilOpSeparateATI = nullptr;
                EXPECT_EQ(DifferentPixels(ShadowedFrame(s, {}), plain), 0) << "two-side stencil";
                EXPECT_EQ(LastShadowVolumeStats().onePassCasters, together);
                qglStencilOpSeparateATI = separate;
            }
        }
}

// With a global offset the volumes no longer match the drawn casters, and the faster
// method must not rely on them: it neither cuts nor merges, and draws the plain picture.
TEST_F(ShadowMethods, GlobalOffsetFallsBackToThePlainCounting) {
    GRV_SCENE s = ManyCasters({1, -13, 9}, {0.5f, 0, 0}, false);
    SetGlobalOffset(0.4f, 0.3f, 0);
    const std::vector<uint8_t> plain = ShadowedFrame(s, kPlainShadowVolumes);
    const std::vector<uint8_t> fast = ShadowedFrame(s, {});
    const ShadowVolumeStats stats = LastShadowVolumeStats();
    ResetRenderSettings();
    EXPECT_EQ(DifferentPixels(fast, plain), 0);
    EXPECT_FALSE(stats.cut);
    EXPECT_EQ(stats.onePassCasters, 0);
}

} // namespace
