// entrypoints_test.cpp -- picking, flares, outline, silhouette, camera-only set-up and the
// scene variants, drawn with Mesa and read back.
#include "render/entrypoints.h"

#include <functional>

#include "render/animation.h"
#include "render/renderer.h"
#include "tests/render/render_fixture.h"

namespace {

// A square of half-size h centred on c in the plane y = c.y, front side towards -y (the
// fixture's camera looks along +y from y = -10).
MeshData FacingY(GRV_VECTOR c, float h = 1) {
    return Grid({c.x - h, c.y, c.z - h}, {2 * h, 0, 0}, {0, 0, 2 * h}, 1);
}
// The same, in the plane x = c.x with its front towards -x.
MeshData FacingX(GRV_VECTOR c, float h = 1) {
    return Grid({c.x, c.y - h, c.z - h}, {0, 0, 2 * h}, {0, 2 * h, 0}, 1);
}

GRV_OBJECT Named(GRV_OBJECT o, const char *name) {
    o.name = text255(name);
    return o;
}

// PickObject's row for a GL row of the test window (it flips as for 480 rows).
void PickAtPixel(std::array<int, 2> px) { SetPickPosition(px[0], 479 - px[1]); }

class EntryPoints : public RenderGL {
  protected:
    void TearDown() override {
        ResetRenderSettings();
        ResetEntryPointSettings();
    }
};

TEST_F(EntryPoints, PickReturnsTheNearestObjectUnderThePositionOrNone) {
    SceneMaker m;
    int32_t red = m.add(Material({1, 0, 0}));
    int32_t green = m.add(Material({0, 1, 0}));
    m.add(Named(Object(FacingY({0, 2, 0}, 2), red), "far"));        // number 1, behind
    m.add(Named(Object(FacingY({0, -2, 0}, 0.5f), green), "near")); // number 2, in front
    m.add(Named(Object(FacingY({3, 0, 0}, 0.5f), red), "side"));    // number 3
    GRV_SCENE s = m.finish();
    RenderScene(s, 0); // for WorldToPixel's matrices
    auto centre = WorldToPixel({0, -2, 0});
    auto farOnly = WorldToPixel({-1.5f, 2, 1.5f});
    auto side = WorldToPixel({3, 0, 0});
    ClearFrame(0.2f, 0.2f, 0.2f);

    struct Case {
        std::array<int, 2> at;
        int32_t expect;
    } cases[] = {{centre, 2}, {farOnly, 1}, {side, 3}, {{2, 2}, 0}};
    for (const Case &c : cases) {
        PickAtPixel(c.at);
        EXPECT_EQ(PickObject(s, 0), c.expect) << c.at[0] << "," << c.at[1];
    }
    // Selection mode leaves the frame buffer alone.
    EXPECT_EQ(ReadPixel(centre[0], centre[1])[0], 51);

    // The pick row is flipped for 480 rows: the same y in a 120-row window is elsewhere.
    SetPickPosition(side[0], kH - 1 - side[1]);
    EXPECT_EQ(PickObject(s, 0), 0);

    // Equal depth: the one drawn first wins.
    SceneMaker twin;
    int32_t mat = twin.add(Material({1, 1, 1}));
    twin.add(Object(FacingY({0, 0, 0}), mat));
    twin.add(Object(FacingY({0, 0, 0}), mat));
    GRV_SCENE t = twin.finish();
    SetPickPosition(kW / 2, 479 - kH / 2);
    EXPECT_EQ(PickObject(t, 0), 1);
    t.objects[0].passno = 1;
    t.maxpassno = 1;
    EXPECT_EQ(PickObject(t, 0), 2) << "pass order decides which is drawn first";

    // No camera keys: nothing to pick, and no log line.
    LogCapture log;
    t.camposkeycount = 0;
    EXPECT_EQ(PickObject(t, 0), 0);
    EXPECT_EQ(log.text(), "");
}

TEST_F(EntryPoints, FindShowAndHideGoByExactName) {
    SceneMaker m;
    int32_t mat = m.add(Material({1, 1, 1}));
    m.add(Named(Object(FacingY({0, 0, 0}), mat), "lamp"));
    m.add(Named(Object(FacingY({0, 0, 0}), mat), "Lamp"));
    m.add(Named(Object(FacingY({0, 0, 0}), mat), "lamp"));
    GRV_SCENE s = m.finish();
    EXPECT_EQ(FindObject(s, "lamp"), 2);
    EXPECT_EQ(FindObject(s, "Lamp"), 1);
    EXPECT_EQ(FindObject(s, "lam"), 65535);
    EXPECT_EQ(FindObject(GRV_SCENE{}, "lamp"), 65535);
    HideObject(s, "lamp");
    EXPECT_FALSE(s.objects[0].visible);
    EXPECT_TRUE(s.objects[1].visible);
    EXPECT_FALSE(s.objects[2].visible);
    ShowObject(s, "lamp");
    EXPECT_TRUE(s.objects[0].visible && s.objects[2].visible);
}

// A camera looking along +x (flare sprites need a view off the Y axis), a flare at
// (0, y, 0) and an occluding wall in front of the flares with y < 0.
struct FlareScene {
    GRV_SCENE s;
    int32_t shown = 0, hidden = 0, negative = 0, wall = 0;
};

FlareScene MakeFlareScene() {
    SceneMaker m;
    m.eye = {-10, 0, 0};
    m.target = {0, 0, 0};
    GRV_MATERIAL flare = Material({1, 0.5f, 0.25f});
    flare.flaresize = 0.3f;
    flare.textureid = int32_t(MakeTexture({{255, 255, 255, 255}}));
    GRV_MATERIAL odd = Material({0, 0, 1});
    odd.flaresize = -1;
    int32_t fm = m.add(flare), om = m.add(odd), wm = m.add(Material({0, 1, 0}));
    FlareScene f;
    GRV_OBJECT a = Object(FacingX({0, 2, 0}, 0.8f), fm);
    a.pivot = {0, 2, 0};
    f.shown = m.add(a);
    GRV_OBJECT b = Object(FacingX({0, -2, 0}, 0.2f), fm);
    b.pivot = {0, -2, 0};
    f.hidden = m.add(b);
    // Negative flare size: neither flare nor occluder, though it covers the shown flare.
    f.negative = m.add(Object(FacingX({-1, 2, 0}, 0.3f), om));
    f.wall = m.add(Object(FacingX({-2, -2, 0}, 0.6f), wm));
    f.s = m.finish();
    return f;
}

TEST_F(EntryPoints, FlareBehindAnOccluderReadsBlackAndFlaresStayHidden) {
    FlareScene f = MakeFlareScene();
    GRV_SCENE &s = f.s;
    RenderFlareVisibility(s, 0);
    const GRV_RGB &seen = s.objects[f.shown].flarecolor;
    EXPECT_NEAR(seen.r, 1, 0.02);
    EXPECT_NEAR(seen.g, 0.5, 0.02);
    EXPECT_NEAR(seen.b, 0.25, 0.02);
    const GRV_RGB &dark = s.objects[f.hidden].flarecolor;
    EXPECT_EQ(dark.r + dark.g + dark.b, 0);
    EXPECT_FALSE(s.objects[f.shown].visible);
    EXPECT_FALSE(s.objects[f.hidden].visible);
    EXPECT_TRUE(s.objects[f.negative].visible);

    // The scene afterwards: the flare meshes are gone, the others are drawn.
    auto flareCentre = WorldToPixel({0, 2, 0});
    ClearFrame();
    RenderScene(s, 0);
    auto flareMesh = WorldToPixel({0, 2, 0.6f}); // on the flare's square only
    auto wallSide = WorldToPixel({-2, -2.5f, 0});
    auto blueCorner = WorldToPixel({-1, 2.2f, 0.2f}); // outside the sprite
    EXPECT_EQ(ReadPixel(flareMesh[0], flareMesh[1])[0], 0) << "flare mesh not drawn";
    EXPECT_EQ(ReadPixel(flareCentre[0], flareCentre[1])[2], 255);
    EXPECT_EQ(ReadPixel(wallSide[0], wallSide[1])[1], 255);

    // Sprites: the visible flare adds its colour, the hidden one adds nothing.
    DrawFlares(s, 0);
    auto hiddenAt = WorldToPixel({-2, -2, 0}); // the wall, where the hidden flare projects
    auto wallPx = ReadPixel(hiddenAt[0], hiddenAt[1]);
    EXPECT_EQ(wallPx[0], 0);
    EXPECT_EQ(wallPx[1], 255);
    auto lit = ReadPixel(flareCentre[0], flareCentre[1]);
    EXPECT_EQ(lit[0], 255) << "orange added to the blue square";
    EXPECT_NEAR(lit[1], 128, 3);
    EXPECT_EQ(lit[2], 255);
    auto corner = ReadPixel(blueCorner[0], blueCorner[1]);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[2], 255);

    // A second visibility pass still hides them and still measures.
    RenderFlareVisibility(s, 0);
    EXPECT_FALSE(s.objects[f.shown].visible);
    EXPECT_NEAR(s.objects[f.shown].flarecolor.r, 1, 0.02);
}

TEST_F(EntryPoints, FlareVisibilityFollowsPositionKeys) {
    FlareScene f = MakeFlareScene();
    GRV_SCENE &s = f.s;
    // The hidden flare moves out from behind the wall by frame 10.
    GRV_OBJECT &o = s.objects[f.hidden];
    o.poskeycount = 2;
    o.poskeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 0, 0, 0}, {10, 0, 0, 2}});
    RenderFlareVisibility(s, 0);
    EXPECT_EQ(s.objects[f.hidden].flarecolor.r, 0);
    ClearFrame();
    RenderFlareVisibility(s, 10);
    EXPECT_NEAR(s.objects[f.hidden].flarecolor.r, 1, 0.02);
}

TEST_F(EntryPoints, OutlineDrawsTheTriangleEdgesInGrey) {
    SceneMaker m;
    int32_t mat = m.add(Material({1, 0, 0}));
    GRV_OBJECT o = Object(FacingY({0, 0, 0}, 2), mat);
    o.poskeycount = 1;
    o.poskeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 1, 0, 0}}); // moved 1 along x
    m.add(o);
    GRV_SCENE s = m.finish();
    for (float grey : {0.5f, 1.0f}) {
        ClearFrame(0, 0, 1);
        RenderScene(s, 0);
        // Lines at the square's own depth would fight with it under less-than.
        qglClear(GL_DEPTH_BUFFER_BIT);
        DrawObjectOutline(s, 0, 0, grey);
        int want = int(std::lround(grey * 255));
        // Edges of the moved square and its diagonal (corner 0 to corner 2).
        for (GRV_VECTOR p : {GRV_VECTOR{-1, 0, 0}, GRV_VECTOR{3, 0, 1}, GRV_VECTOR{1, 0, -2},
                             GRV_VECTOR{1, 0, 0}}) {
            auto px = PixelAt(p);
            EXPECT_NEAR(px[0], want, 1) << p.x << "," << p.z;
            EXPECT_NEAR(px[1], want, 1);
            EXPECT_NEAR(px[2], want, 1);
        }
        auto inside = PixelAt({2, 0, -1}); // away from every edge: the red square
        EXPECT_EQ(inside[0], 255);
        EXPECT_EQ(inside[1], 0);
    }
    // An index beyond the objects draws nothing.
    ClearFrame(0, 0, 1);
    DrawObjectOutline(s, 1, 0, 1);
    EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 0);
}

TEST_F(EntryPoints, SilhouetteIsBlackFromFacesOrStrip) {
    SceneMaker m;
    int32_t mat = m.add(Material({1, 1, 1}));
    GRV_OBJECT o = Object(FacingY({0, 0, 0}, 1), mat);
    // Grid corners: 0 (-1,-1), 1 (1,-1), 2 (-1,1), 3 (1,1) in x, z. One triangle only.
    o.stripcount = 3;
    o.strip = ToGrv(std::vector<uint16_t>{0, 1, 2});
    m.add(o);
    GRV_SCENE s = m.finish();
    struct Case {
        uint8_t rendermode;
        bool upperRightBlack;
    } cases[] = {{0, true}, {1, false}, {2, true}};
    for (const Case &c : cases) {
        s.objects[0].rendermode = c.rendermode;
        ClearFrame(1, 1, 1);
        RenderScene(s, 0); // camera only: the white square vanishes in the white frame
        qglClear(GL_DEPTH_BUFFER_BIT);
        qglEnable(GL_LIGHTING);
        qglEnable(GL_TEXTURE_2D);
        DrawObjectSilhouette(s, 0, 0);
        auto lowerLeft = PixelAt({-0.5f, 0, -0.5f});
        auto upperRight = PixelAt({0.5f, 0, 0.5f});
        auto outside = PixelAt({1.5f, 0, 0});
        EXPECT_EQ(lowerLeft[0] + lowerLeft[1] + lowerLeft[2], 0) << int(c.rendermode);
        EXPECT_EQ(upperRight[0] == 0, c.upperRightBlack) << int(c.rendermode);
        EXPECT_EQ(outside[0], 255);
    }
}

TEST_F(EntryPoints, SetupCameraAtPutsTheTargetInTheMiddle) {
    SceneMaker m;
    m.add(Material({1, 1, 1}));
    GRV_SCENE s = m.finish();
    SetCameraState({7, 7, 7}, {8, 8, 8});
    struct Case {
        GRV_VECTOR eye, target, off;
    } cases[] = {
        {{0, -10, 0}, {0, 0, 0}, {1, 0, 0}},
        {{5, 5, 5}, {-3, 2, 1}, {-3, 2, 2}},
        {{0, 0, 100}, {20, 0, 0}, {20, 5, 0}},
    };
    for (const Case &c : cases) {
        SetupCameraAt(s, c.eye, c.target);
        GLfloat mv[16];
        qglGetFloatv(GL_MODELVIEW_MATRIX, mv);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(mv[k], k % 5 == 0 ? 1 : 0);
        auto mid = WorldToPixel(c.target);
        EXPECT_EQ(mid[0], kW / 2);
        EXPECT_EQ(mid[1], kH / 2);
        EXPECT_NE(WorldToPixel(c.off), mid);
    }
    EXPECT_EQ(CameraEye().x, 7) << "the camera state is not touched";

    // SetupCamera follows the tracks at t.
    s.camposkeys[0] = {0, 4, -6, 1};
    s.camtargetkeys[0] = {0, 4, 0, 1};
    SetupCamera(s, 0);
    auto mid = WorldToPixel({4, 0, 1});
    EXPECT_EQ(mid[0], kW / 2);
    EXPECT_EQ(mid[1], kH / 2);
    EXPECT_EQ(CameraEye().x, 7);
}

// SetupCamera shrinks the view by 0.00001 before the projection: a scene a million units
// across looks as a ten-unit one does to RenderScene.
TEST_F(EntryPoints, ReflectionDrawsTheMirrorFlippedAndTheOthersBothWays) {
    const float k = 100000;
    SceneMaker m;
    m.eye = {0, -10 * k, 0};
    int32_t red = m.add(Material({1, 0, 0}));
    int32_t green = m.add(Material({0, 1, 0}));
    m.add(Object(FacingY({-3 * k, 0, 2 * k}, k), red));
    int32_t mirror = m.add(Object(FacingY({3 * k, 0, 2 * k}, k), green));
    GRV_SCENE s = m.finish();
    SetupCamera(s, 0);
    auto redUp = WorldToPixel({-3 * k, 0, 2 * k}), redDown = WorldToPixel({-3 * k, 0, -2 * k});
    auto mirrorUp = WorldToPixel({3 * k, 0, 2 * k});
    auto mirrorDown = WorldToPixel({3 * k, 0, -2 * k});
    ClearFrame();
    qglMatrixMode(GL_MODELVIEW);
    RenderReflection(s, mirror, 0, 1, 1, 1);
    EXPECT_EQ(ReadPixel(redUp[0], redUp[1])[0], 255);
    EXPECT_EQ(ReadPixel(redDown[0], redDown[1])[0], 255);
    EXPECT_EQ(ReadPixel(mirrorUp[0], mirrorUp[1])[1], 0) << "the mirror only flipped";
    EXPECT_EQ(ReadPixel(mirrorDown[0], mirrorDown[1])[1], 255);
}

TEST_F(EntryPoints, MissingCameraTrackLogsTheRightMessageAndReadsNoKeys) {
    const std::string upper =
        "GRAVONT: Scene not renderable without camera animation target and position track";
    const std::string mixed =
        "Gravont: Scene not renderable without camera animation target and position track";
    SceneMaker m;
    int32_t mat = m.add(Material({1, 1, 1}));
    m.add(Object(FacingY({0, 0, 0}), mat));
    GRV_SCENE s = m.finish();
    s.camtargetkeycount = 0;
    s.camtargetkeys.reset();
    struct Case {
        const char *what;
        std::function<void()> call;
        std::vector<std::string> lines;
    } cases[] = {
        {"scaled", [&] { RenderSceneScaled(s, 0); }, {upper}},
        {"fixed depth", [&] { RenderSceneFixedDepth(s, 0); }, {upper}},
        {"flare visibility", [&] { RenderFlareVisibility(s, 0); }, {upper}},
        {"setup", [&] { SetupCamera(s, 0); }, {mixed}},
        {"setup at",
         [&] {
             SetupCameraAt(s, {0, -5, 0}, {0, 0, 0});
         },
         {mixed}},
        {"reflection", [&] { RenderReflection(s, 0, 0, 1, 1, -1); }, {mixed}},
        {"pick", [&] { PickObject(s, 0); }, {}},
        {"flares", [&] { DrawFlares(s, 0); }, {}},
    };
    for (const Case &c : cases) {
        ClearFrame();
        *s.unrenderablesaid = false; // each entry point as the first to meet the scene
        LogCapture log;
        c.call();
        c.call(); // said once per scene, not once per call
        EXPECT_EQ(log.lines(), c.lines) << c.what;
        if (std::string(c.what) != "setup at") {
            EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 0) << c.what << " drew";
        }
    }
}

TEST_F(EntryPoints, ScaledVariantScalesTwiceAndFixedDepthKeepsTheComparison) {
    SceneMaker m;
    GRV_MATERIAL mat = Material({1, 0, 0});
    mat.depthfunc = 3; // greater: fails against a depth buffer cleared to 1
    int32_t id = m.add(mat);
    m.add(Object(FacingY({0, 0, 0}, 2), id));
    GRV_SCENE s = m.finish();

    ClearFrame();
    qglDepthFunc(GL_LESS);
    RenderScene(s, 0);
    EXPECT_EQ(PixelAt({0, 0, 0})[0], 0) << "the material's comparison";
    ClearFrame();
    qglDepthFunc(GL_LESS);
    RenderSceneFixedDepth(s, 0);
    EXPECT_EQ(PixelAt({0, 0, 0})[0], 255) << "the comparison as it was";
    GLint func = 0;
    qglGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LESS);

    // The projection scale applies to the fixed-depth form: at 0.01 the square comes
    // nearer than the near plane and is clipped away.
    s.materials[0].depthfunc = 0;
    SetProjectionScale(0.01f);
    ClearFrame();
    RenderScene(s, 0);
    EXPECT_EQ(PixelAt({0, 0, 0})[0], 255);
    ClearFrame();
    RenderSceneFixedDepth(s, 0);
    EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 0);
    SetProjectionScale(1);

    // Global scale 0.5: RenderScene shows the square to x = 1, the scaled variant to 0.5.
    SetGlobalScale(0.5f, 0.5f, 0.5f);
    ClearFrame();
    RenderScene(s, 0);
    auto at075 = WorldToPixel({0.75f, 0, 0});
    auto at04 = WorldToPixel({0.4f, 0, 0});
    EXPECT_EQ(ReadPixel(at075[0], at075[1])[0], 255);
    ClearFrame();
    RenderSceneScaled(s, 0);
    EXPECT_EQ(ReadPixel(at075[0], at075[1])[0], 0);
    EXPECT_EQ(ReadPixel(at04[0], at04[1])[0], 255);
}

TEST_F(EntryPoints, ClearBuffersClearsColourDepthAndStencil) {
    qglClearColor(1, 1, 1, 1);
    qglClearDepth(0.25);
    qglClearStencil(5);
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    qglClearDepth(1);
    qglClearStencil(0);
    ClearBuffers();
    auto px = ReadPixel(3, 3);
    EXPECT_EQ(px[0] + px[1] + px[2], 0);
    GLfloat depth = 0;
    GLubyte stencil = 9;
    qglReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    qglReadPixels(3, 3, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(stencil, 0);
}

} // namespace
