// renderer_test.cpp -- the scene renderer drawn with Mesa and read back.
#include "render/renderer.h"

#include "modules/platform/platform.h"
#include "render/animation.h"
#include "scene/camera_ease.h"
#include "tests/render/render_fixture.h"

namespace {

// A square of side 2 centred on c in the plane y = c.y, front side towards -y (the
// default camera looks along +y from y = -10).
MeshData Facing(GRV_VECTOR c, float half = 1, int cells = 4) {
    return Grid({c.x - half, c.y, c.z - half}, {2 * half, 0, 0}, {0, 0, 2 * half}, cells);
}

const GRV_VECTOR kCentre{0, 0, 0};

int Red(GRV_VECTOR p) { return PixelAt(p)[0]; }
int Green(GRV_VECTOR p) { return PixelAt(p)[1]; }

using Renderer = RenderGL;

TEST_F(Renderer, LitObjectAppearsWhereTheCameraLooksInLightTimesMaterial) {
    struct Case {
        GRV_RGB diffuse, light;
        std::array<int, 3> expect; // at the centre, within 12
    } cases[] = {
        {{1, 0, 0}, {1, 1, 1}, {255, 0, 0}},
        {{1, 1, 1}, {0, 1, 0}, {0, 255, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, // red surface under a green light
        {{0.5f, 0.5f, 1}, {1, 1, 1}, {128, 128, 255}},
    };
    for (const Case &c : cases) {
        SceneMaker m;
        int32_t mat = m.add(Material({0, 0, 0}, c.diffuse, true));
        m.add(Object(Facing(kCentre), mat));
        m.light(0, {0, -20, 0}, c.light);
        GRV_SCENE s = m.finish();
        ClearFrame(0, 0, 0.2f);
        RenderScene(s, 0);
        auto px = PixelAt(kCentre);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(px[k], c.expect[k], 12) << "channel " << k;
        // Outside the square the clear colour stays.
        auto bg = ReadPixel(2, 2);
        EXPECT_EQ(bg[0], 0);
        EXPECT_NEAR(bg[2], 51, 2);
    }
}

TEST_F(Renderer, CameraFollowsItsTracksAndLightsFollowTheirs) {
    SceneMaker m;
    int32_t mat = m.add(Material({0, 0, 0}, {1, 1, 1}, true));
    m.add(Object(Facing({3, 0, 0}), mat));
    m.light(0, {0, -20, 0});
    GRV_SCENE s = m.finish();
    // Camera at frame 10 looks at the square at x = 3; at 0 it looks at the origin.
    s.camposkeycount = s.camtargetkeycount = 2;
    s.camposkeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 0, -10, 0}, {10, 3, -10, 0}});
    s.camtargetkeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 0, 0, 0}, {10, 3, 0, 0}});
    s.camposease = GrvAlloc<GRV_VECTOR>(2);
    s.camtargetease = GrvAlloc<GRV_VECTOR>(2);
    PrepareCameraEase(s);
    // The light moves behind the square by frame 10: its front goes dark.
    s.lights[0].poskeycount = 2;
    s.lights[0].poskeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 3, -20, 0}, {10, 3, 20, 0}});

    RenderScene(s, 0);
    EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 0) << "the origin is empty";
    EXPECT_GT(Red({3, 0, 0}), 200);
    EXPECT_EQ(CameraEye().x, 0);

    ClearFrame();
    RenderScene(s, 10);
    EXPECT_EQ(CameraEye().x, 3);
    auto centre = WorldToPixel({3, 0, 0});
    EXPECT_EQ(centre[0], kW / 2);
    EXPECT_LT(ReadPixel(kW / 2, kH / 2)[0], 60) << "lit from behind";
}

TEST_F(Renderer, MissingCameraTrackLogsOncePerSceneAndDrawsNothing) {
    for (int which = 0; which < 2; ++which) {
        SceneMaker m;
        m.add(Object(Facing(kCentre), m.add(Material({1, 1, 1}))));
        GRV_SCENE s = m.finish();
        if (which == 0)
            s.camposkeycount = 0, s.camposkeys.reset();
        else
            s.camtargetkeycount = 0, s.camtargetkeys.reset();
        const std::vector<std::string> once = {
            "GRAVONT: Scene not renderable without camera animation target and position track"};
        LogCapture log;
        ClearFrame();
        // Frame after frame, and from a copy (another slot of the same load): said once.
        GRV_SCENE copy = s;
        for (int frame = 0; frame < 3; ++frame) {
            RenderScene(s, 0);
            RenderSceneShadowPass(copy, 0);
        }
        EXPECT_EQ(log.lines(), once);
        EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 0);
        // Another load of the scene is a new record: said again.
        GRV_SCENE reloaded = m.finish();
        reloaded.camposkeycount = reloaded.camtargetkeycount = 0;
        LogCapture again;
        RenderScene(reloaded, 0);
        RenderScene(reloaded, 0);
        EXPECT_EQ(again.lines(), once);
    }
}

TEST_F(Renderer, PassesDrawInOrderAndOnlyVisibleObjects) {
    SceneMaker m;
    GRV_MATERIAL red = Material({1, 0, 0}), green = Material({0, 1, 0});
    red.depthtest = green.depthtest = 3; // no depth buffer: the last draw wins
    int32_t r = m.add(red), g = m.add(green);
    GRV_OBJECT late = Object(Facing(kCentre), r);
    late.passno = 1;
    m.add(late);                       // object 0, pass 1: drawn last
    m.add(Object(Facing(kCentre), g)); // object 1, pass 0
    GRV_OBJECT hidden = Object(Facing({3, 0, 0}), g);
    hidden.visible = false;
    m.add(hidden);
    GRV_SCENE s = m.finish();
    ASSERT_EQ(s.maxpassno, 1);

    RenderScene(s, 0);
    EXPECT_GT(Red(kCentre), 200);
    EXPECT_EQ(Green(kCentre), 0);
    EXPECT_EQ(Green({3, 0, 0}), 0) << "invisible object drawn";

    // A pass beyond maxpassno is never reached.
    s.objects[0].passno = 2;
    ClearFrame();
    RenderScene(s, 0);
    EXPECT_EQ(Red(kCentre), 0);
    EXPECT_GT(Green(kCentre), 200);
}

TEST_F(Renderer, DistanceModeDrawsUpToViewDistance) {
    struct Case {
        uint8_t mode;
        float viewdistance;
        bool drawn;
    } cases[] = {{0, 1, true}, {1, 10, true}, {1, 9.99f, false}, {2, 1000, false}};
    for (const Case &c : cases) {
        SceneMaker m;
        GRV_OBJECT o = Object(Facing(kCentre), m.add(Material({1, 1, 1})));
        o.distancemode = c.mode;
        o.pivot = {0, 0, 0}; // exactly 10 from the eye
        m.add(o);
        GRV_SCENE s = m.finish();
        s.viewdistance = c.viewdistance;
        ClearFrame();
        RenderScene(s, 0);
        EXPECT_EQ(Red(kCentre) > 200, c.drawn)
            << "mode " << int(c.mode) << " at " << c.viewdistance;
    }
}

// Draws a grey square (pass 0) and over it a second one with the given material
// (pass 1); returns the centre pixel.
std::array<uint8_t, 4> Overlay(const GRV_MATERIAL &top) {
    SceneMaker m;
    GRV_OBJECT under = Object(Facing(kCentre), m.add(Material({0.5f, 0.5f, 0.5f})));
    m.add(under);
    GRV_OBJECT over = Object(Facing({0, -1, 0}), m.add(top));
    over.passno = 1;
    m.add(over);
    GRV_SCENE s = m.finish();
    ClearFrame();
    RenderScene(s, 0);
    return PixelAt(kCentre);
}

TEST_F(Renderer, BlendModesCombineWithWhatIsBehind) {
    // Squares over a grey one (128 in every channel).
    struct Case {
        uint8_t blend;
        GRV_RGB colour;
        float alpha;
        std::array<int, 3> expect;
    } cases[] = {
        {0, {1, 0.5f, 0}, 1, {255, 128, 0}},   // replaces
        {1, {1, 0.5f, 0}, 1, {255, 255, 128}}, // adds
        {2, {0, 1, 0}, 0.25f, {96, 160, 96}},  // 0.25 green over 0.75 grey
        {3, {0, 1, 0}, 0.25f, {32, 223, 32}},  // factors swapped
        {4, {1, 0.5f, 0}, 1, {255, 128, 128}}, // src x src + dst x (1 - src)
        {7, {1, 0.5f, 0}, 1, {255, 128, 0}},   // unknown: blending stays as it was (off)
    };
    for (const Case &c : cases) {
        GRV_MATERIAL top = Material(c.colour);
        top.blend = c.blend;
        top.constantalpha = c.alpha;
        auto px = Overlay(top);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(px[k], c.expect[k], 3) << "blend " << int(c.blend) << " channel " << k;
    }
}

TEST_F(Renderer, AlphaTestCutsFragmentsAtOrBelowTheReference) {
    struct Case {
        float alphatest, constantalpha;
        bool drawn;
    } cases[] = {{0, 0.2f, true}, {0.5f, 0.4f, false}, {0.5f, 0.6f, true}, {-1, 0, true}};
    for (const Case &c : cases) {
        GRV_MATERIAL top = Material({1, 0, 0});
        top.alphatest = c.alphatest;
        top.constantalpha = c.constantalpha;
        auto px = Overlay(top);
        EXPECT_EQ(px[0] > 200, c.drawn) << "alphatest " << c.alphatest;
        GLboolean on = GL_TRUE;
        qglGetBooleanv(GL_ALPHA_TEST, &on);
        EXPECT_FALSE(on) << "left on after the scene";
    }
}

TEST_F(Renderer, DepthStateFollowsTheMaterial) {
    // The nearer square is drawn first; whether the farther one still shows depends on
    // the first one's depth writes and the second one's test and comparison.
    struct Case {
        uint8_t nearTest, farTest, farFunc;
        bool farShows;
    } cases[] = {
        {0, 0, 0, false}, // ordinary depth buffer
        {1, 0, 0, true},  // near square does not write depth
        {0, 2, 0, true},  // far square ignores the depth test
        {0, 0, 3, true},  // far square passes where it is farther (greater)
        {0, 0, 7, false}, // unknown comparison: less
    };
    for (const Case &c : cases) {
        SceneMaker m;
        GRV_MATERIAL nearM = Material({1, 0, 0}), farM = Material({0, 1, 0});
        nearM.depthtest = c.nearTest;
        farM.depthtest = c.farTest;
        farM.depthfunc = c.farFunc;
        m.add(Object(Facing({0, -1, 0}), m.add(nearM)));
        m.add(Object(Facing({0, 1, 0}), m.add(farM)));
        GRV_SCENE s = m.finish();
        ClearFrame();
        RenderScene(s, 0);
        EXPECT_EQ(Green(kCentre) > 200, c.farShows)
            << int(c.nearTest) << " " << int(c.farTest) << " " << int(c.farFunc);
    }
}

TEST_F(Renderer, UnknownBlendAndDepthValuesKeepThePreviousState) {
    GRV_MATERIAL m = Material({1, 1, 1});
    m.blend = 1;
    m.depthtest = 1;
    SetMaterialState(m);
    m.blend = 5;
    m.depthtest = 4;
    m.depthfunc = 2;
    SetMaterialState(m);
    GLboolean blend = GL_FALSE, mask = GL_TRUE, test = GL_FALSE;
    GLint src = 0, func = 0;
    qglGetBooleanv(GL_BLEND, &blend);
    qglGetIntegerv(GL_BLEND_SRC, &src);
    qglGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    qglGetBooleanv(GL_DEPTH_TEST, &test);
    qglGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_TRUE(blend);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_FALSE(mask);
    EXPECT_TRUE(test);
    EXPECT_EQ(func, GL_EQUAL);
    qglDepthMask(GL_TRUE);
    qglDisable(GL_BLEND);
}

// The one blend mapping that materials, interface layers and operators go through.
TEST_F(Renderer, BlendModesSetTheirFactors) {
    struct Case {
        uint8_t mode;
        bool on;
        GLint src, dst;
    } cases[] = {
        {kBlendAdd, true, GL_ONE, GL_ONE},
        {kBlendAlpha, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {kBlendInverseAlpha, true, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
        {kBlendColour, true, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},
        {kBlendOff, false, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR}, // factors stay
        {9, false, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},         // nothing changes
        {kBlendAdd, true, GL_ONE, GL_ONE},
        {200, true, GL_ONE, GL_ONE},
    };
    for (const Case &c : cases) {
        SetBlendMode(c.mode);
        GLboolean on = GL_FALSE;
        GLint src = 0, dst = 0;
        qglGetBooleanv(GL_BLEND, &on);
        qglGetIntegerv(GL_BLEND_SRC, &src);
        qglGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(bool(on), c.on) << int(c.mode);
        EXPECT_EQ(src, c.src) << int(c.mode);
        EXPECT_EQ(dst, c.dst) << int(c.mode);
    }
    qglDisable(GL_BLEND);
}

TEST_F(Renderer, FogTintsWithDistanceAndIsOffAfterwards) {
    SceneMaker m;
    GRV_OBJECT o = Object(Facing(kCentre), m.add(Material({1, 0, 0})));
    o.fogenabled = true;
    o.fogmode = 0;
    o.fog = {0, 0, 20}; // linear from the eye to 20: half at distance 10
    o.fogcolor = {0, 0, 1, 1};
    m.add(o);
    GRV_SCENE s = m.finish();
    RenderScene(s, 0);
    auto px = PixelAt(kCentre);
    EXPECT_NEAR(px[0], 128, 6);
    EXPECT_NEAR(px[2], 128, 6);
    GLboolean fog = GL_TRUE;
    qglGetBooleanv(GL_FOG, &fog);
    EXPECT_FALSE(fog);

    s.objects[0].fogenabled = false;
    ClearFrame();
    RenderScene(s, 0);
    EXPECT_EQ(PixelAt(kCentre)[2], 0);
}

TEST_F(Renderer, TextureScrollsWithTimeAndTiles) {
    // Texture: left half black, right half white (16 texels, so that the anisotropic
    // filtering the renderer turns on blurs only the borders); the square (x from -3 to
    // 3) shows u from 0 to 1 left to right, so u = (x + 3) / 6.
    std::vector<std::array<uint8_t, 4>> texels(16, {0, 0, 0, 255});
    std::fill(texels.begin() + 8, texels.end(), std::array<uint8_t, 4>{255, 255, 255, 255});
    GLuint tex = MakeTexture(texels);
    SceneMaker m;
    GRV_MATERIAL mat = Material({1, 1, 1});
    mat.textured = true;
    mat.textureid = int32_t(tex);
    int32_t mi = m.add(mat);
    GRV_OBJECT o = Object(Facing(kCentre, 3, 1), mi, false, true);
    o.texturescroll = {0.25f, 0, 0};
    m.add(o);
    GRV_SCENE s = m.finish();
    auto atU = [](float u) { return GRV_VECTOR{6 * u - 3, 0, 0}; };
    auto draw = [&](float t) {
        ClearFrame();
        RenderScene(s, t);
    };

    draw(0);
    EXPECT_EQ(Red(atU(0.125f)), 0);
    EXPECT_EQ(Red(atU(0.875f)), 255);
    draw(2); // u moves by 0.5: the halves swap
    EXPECT_EQ(Red(atU(0.125f)), 255);
    EXPECT_EQ(Red(atU(0.875f)), 0);

    // Tiled twice, scrolled first: u' = 2 (u + 0.25 t). At t = 1, u = 0.05 gives 0.6
    // (white); tiling before scrolling would give 0.35 (black).
    s.materials[mi].utile = 2;
    draw(0);
    EXPECT_EQ(Red(atU(0.125f)), 0);
    EXPECT_EQ(Red(atU(0.375f)), 255);
    draw(1);
    EXPECT_EQ(Red(atU(0.05f)), 255);

    // Not textured: drawn in the base colour, texturing off.
    s.materials[mi].textured = false;
    draw(0);
    EXPECT_EQ(Red(atU(0.125f)), 255);
    qglDeleteTextures(1, &tex);
}

// The driver's anisotropic sampler is asked for the largest anisotropy only where its work
// per pixel is bounded; elsewhere the texture keeps the default of 1, so no footprint,
// however degenerate, can make one pixel cost millions of texel reads.
TEST_F(Renderer, MaterialTextureGetsAnisotropyOnlyWhereTheSamplerIsBounded) {
    ASSERT_TRUE(glExt.anisotropy) << "Mesa offers anisotropic filtering; this test needs it";
    using GetTexParameterfv = void (*)(GLenum, GLenum, GLfloat *);
    auto getTexParameterfv =
        reinterpret_cast<GetTexParameterfv>(Sys_GLGetProcAddress("glGetTexParameterfv"));
    ASSERT_NE(getTexParameterfv, nullptr);
    GLfloat largest = 0;
    qglGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &largest);
    ASSERT_GT(largest, 1);
    const GLExtensionFlags saved = glExt;
    for (bool bounded : {false, true}) {
        std::vector<std::array<uint8_t, 4>> texels(16, {255, 255, 255, 255});
        GLuint tex = MakeTexture(texels);
        SceneMaker m;
        GRV_MATERIAL mat = Material({1, 1, 1});
        mat.textured = true;
        mat.textureid = int32_t(tex);
        m.add(Object(Facing(kCentre, 3, 1), m.add(mat), false, true));
        GRV_SCENE s = m.finish();
        glExt.anisotropyBounded = bounded;
        RenderScene(s, 0);
        EXPECT_EQ(Red(kCentre), 255) << "the texture is drawn either way";
        GLfloat used = 0;
        qglBindTexture(GL_TEXTURE_2D, tex);
        getTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &used);
        EXPECT_EQ(used, bounded ? largest : 1.0f) << "bounded " << bounded;
        qglDeleteTextures(1, &tex);
    }
    glExt = saved;
}

TEST_F(Renderer, ObjectPlacementPivotRotationAndGlobalOffset) {
    SceneMaker m;
    GRV_OBJECT o = Object(Facing({2, 0, 0}, 0.5f, 1), m.add(Material({1, 1, 1})));
    o.pivot = {0, 0, 0};
    o.poskeycount = 2;
    o.poskeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 0, 0, 0}, {10, 0, 0, 2}});
    m.add(o);
    GRV_SCENE s = m.finish();

    RenderScene(s, 5); // moved up by 1
    EXPECT_GT(Red({2, 0, 1}), 200);
    EXPECT_EQ(Red({2, 0, 0}), 0);

    // A quarter turn about Y around the pivot takes x = 2 to z = -2 (then moved up 1).
    s.objects[0].rotation = {0, 90, 0};
    ClearFrame();
    RenderScene(s, 5);
    EXPECT_GT(Red({0, 0, -1}), 200);
    EXPECT_EQ(Red({2, 0, 1}), 0);

    // The global offset moves the mesh before the rotation: +1 in x becomes -1 in z.
    SetGlobalOffset(1, 0, 0);
    ClearFrame();
    RenderScene(s, 5);
    EXPECT_GT(Red({0, 0, -2}), 200);
    EXPECT_EQ(Red({0, 0, -1}), 0);
    ResetRenderSettings();
}

TEST_F(Renderer, BackFacesAreCulledOnlyWhenAsked) {
    for (bool cull : {false, true}) {
        SceneMaker m;
        GRV_OBJECT o = Object(Facing(kCentre), m.add(Material({1, 1, 1})));
        o.backfacecull = cull;
        m.add(o);
        GRV_SCENE s = m.finish();
        // Turned about its pivot (set after the load step, which zeroes rotations): the
        // back faces the camera.
        s.objects[0].rotation = {0, 0, 180};
        ClearFrame();
        RenderScene(s, 0);
        EXPECT_EQ(Red(kCentre) > 200, !cull);
    }
}

TEST_F(Renderer, EnvironmentPassBlendsOverTheObjectOnly) {
    GLuint green = MakeTexture({{0, 255, 0, 255}});
    struct Case {
        bool envmap, alphablend;
        std::array<int, 3> expect;
    } cases[] = {
        {false, false, {128, 128, 128}},
        {true, false, {128, 255, 128}}, // one/one adds the grey-modulated green
        {true, true, {0, 128, 0}},      // source alpha 1 replaces
    };
    for (const Case &c : cases) {
        SceneMaker m;
        GRV_MATERIAL mat = Material({0.5f, 0.5f, 0.5f});
        mat.envmap = c.envmap;
        mat.envmapid = int32_t(green);
        mat.envalphablend = c.alphablend;
        m.add(Object(Facing(kCentre), m.add(mat)));
        GRV_SCENE s = m.finish();
        ClearFrame();
        RenderScene(s, 0);
        auto px = PixelAt(kCentre);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(px[k], c.expect[k], 3) << "envmap " << c.envmap << " channel " << k;
        EXPECT_EQ(ReadPixel(2, 2)[1], 0) << "drawn outside the object";
        GLint func = 0;
        GLboolean gen = GL_TRUE;
        qglGetIntegerv(GL_DEPTH_FUNC, &func);
        qglGetBooleanv(GL_TEXTURE_GEN_S, &gen);
        if (c.envmap) {
            EXPECT_EQ(func, GL_LEQUAL);
        }
        EXPECT_FALSE(gen);
    }
    qglDeleteTextures(1, &green);
}

TEST_F(Renderer, ClipPlaneCutsTheSceneInWorldSpace) {
    SceneMaker m;
    m.add(Object(Facing(kCentre), m.add(Material({1, 1, 1}))));
    GRV_SCENE s = m.finish();
    SetClipPlane(true, 1, 0, 0, 0); // keep x >= 0
    RenderScene(s, 0);
    EXPECT_EQ(Red({-0.5f, 0, 0}), 0);
    EXPECT_GT(Red({0.5f, 0, 0}), 200);
    GLboolean clip = GL_TRUE;
    qglGetBooleanv(GL_CLIP_PLANE0, &clip);
    EXPECT_FALSE(clip);
    ResetRenderSettings();
}

TEST_F(Renderer, ShadowPassDarkensReceiversAndShowsVertexColours) {
    SceneMaker m;
    // A lit receiver at the left, an unlit object with red base colour and green vertex
    // colours at the right.
    GRV_OBJECT receiver =
        Object(Facing({-1.5f, 0, 0}), m.add(Material({0, 0, 0}, {1, 1, 1}, true)));
    receiver.receiveshadow = true;
    m.add(receiver);
    MeshData coloured = Facing({1.5f, 0, 0});
    GRV_OBJECT painted = Object(coloured, m.add(Material({1, 0, 0})));
    painted.hascolors = true;
    painted.colors = ToGrv(std::vector<GRV_RGB>(coloured.v.size(), GRV_RGB{0, 1, 0}));
    m.add(painted);
    m.light(0, {0, -20, 0});
    GRV_SCENE s = m.finish();
    s.shadowfactor = 0.25f;

    RenderScene(s, 0);
    int lit = Red({-1.5f, 0, 0});
    EXPECT_GT(lit, 200);
    EXPECT_GT(Red({1.5f, 0, 0}), 200);
    EXPECT_EQ(Green({1.5f, 0, 0}), 0);

    // In the pre-pass the light position is taken relative to the eye: (0, -20, 0) there
    // is the world point 20 units further along the view, behind the receiver, so place
    // it at the eye instead to light the receiver's front.
    s.lights[0].pos = {0, 0, 0};
    ClearFrame();
    RenderSceneShadowPass(s, 0);
    int dark = Red({-1.5f, 0, 0});
    EXPECT_NEAR(dark, lit / 4, 10);
    EXPECT_GT(Green({1.5f, 0, 0}), 200);
    EXPECT_EQ(Red({1.5f, 0, 0}), 0);
}

TEST_F(Renderer, ProjectionScaleAppliesToTheShadowPassOnly) {
    // The scale multiplies the projection on the right, so it scales eye space: the
    // picture keeps its shape but depth halves, and a square beyond the far plane
    // comes into range.
    SceneMaker m;
    m.add(Object(Facing({0, 15, 0}), m.add(Material({1, 1, 1}))));
    GRV_SCENE s = m.finish();
    s.camerafar = 20; // the square is 25 from the eye
    SetProjectionScale(0.5f);
    RenderScene(s, 0);
    EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 0);
    ClearFrame();
    RenderSceneShadowPass(s, 0);
    EXPECT_GT(ReadPixel(kW / 2, kH / 2)[0], 200);
    ResetRenderSettings();
    ClearFrame();
    RenderSceneShadowPass(s, 0);
    EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 0);
}

TEST_F(Renderer, DrawObjectIgnoresIndicesBeyondTheObjects) {
    SceneMaker m;
    m.add(Object(Facing(kCentre), m.add(Material({1, 1, 1}))));
    GRV_SCENE s = m.finish();
    RenderScene(s, 0); // camera view and material state stay for the drawers below
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawObject(s, 1, 0);
    DrawObject(s, -1, 0);
    DrawObjectShadowPass(s, 5, 0);
    EXPECT_EQ(Red(kCentre), 0);
    DrawObject(s, 0, 0);
    EXPECT_GT(Red(kCentre), 200);
}

} // namespace
