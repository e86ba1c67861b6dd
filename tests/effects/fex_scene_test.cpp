// fex_scene_test.cpp -- effect projects with scenes: the cache, and the scene, blur, ring,
// noise and overlay operators on screen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "effects/fex.h"
#include "tests/effects/fex_fixture.h"
#include "effects/render_targets.h"
#include "render/particles.h"
#include "scene/writer.h"
#include "textures/texture_manager.h"
#include "tests/render/render_fixture.h"

namespace {

namespace fs = std::filesystem;

GRV_SCENE ShadowScene() { return FloorAndCubeScene(); }

// A home folder with "data" and "textures", made current while the object lives.
struct Home {
    fs::path dir, old;
    explicit Home(const char *name) {
        dir = fs::path(::testing::TempDir()) / name;
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "textures");
        old = fs::current_path();
        fs::current_path(dir);
    }
    ~Home() { fs::current_path(old); }
    void project(const char *name, const FexFileContents &contents) {
        std::vector<uint8_t> b = FexEncode(contents);
        std::ofstream(dir / "data" / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(b.data()),
                   static_cast<std::streamsize>(b.size()));
    }
};

class FexSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(OpenTestContext(kW, kH));
        CreateRenderTargets(targets, kW, kH);
        qglViewport(0, 0, kW, kH);
        ClearFrame();
    }
    RenderTargetState targets;
};

} // namespace

TEST_F(FexSceneTest, ScenesLoadOnceThroughTheCache) {
    Home home("fex_cache");
    std::string error;
    ASSERT_TRUE(SaveScene(ShadowScene(), "data/room.grv", error)) << error;
    FexFileContents a, b;
    a.scenePaths = {"C:\\demo\\room.grv", "room.grv"}; // the same file twice in one project
    b.scenePaths = {"E:\\other\\place\\room.grv"};     // and again in another project
    home.project("a.fex", a);
    home.project("b.fex", b);
    FEX_Project pa, pb;
    IfeSetLoadingScreen({});
    LogCapture log;
    ASSERT_TRUE(FexLoad(pa, "data\\a.fex", {}, error)) << error;
    ASSERT_TRUE(FexLoad(pb, "data\\b.fex", {}, error)) << error;
    EXPECT_EQ(IfeGetLoadingScreen().steps, 3);
    std::string text = log.text();
    size_t loads = 0, cached = 0;
    for (size_t at = 0; (at = text.find("[grv] load: data\\room.grv\n", at)) != std::string::npos;
         ++at)
        ++loads;
    for (size_t at = 0; (at = text.find("[CACHE] cached load room.grv\n", at)) != std::string::npos;
         ++at)
        ++cached;
    EXPECT_EQ(loads, 1u) << text;
    EXPECT_EQ(cached, 2u) << text;
    EXPECT_EQ(FexSceneCacheSize(), 1u);
    // Copies share what the record refers to, but fields of the record itself are their own.
    ASSERT_EQ(pa.scenes.size(), 2u);
    EXPECT_EQ(pa.scenes[0].objects.data(), pa.scenes[1].objects.data());
    EXPECT_EQ(pa.scenes[0].objects.data(), pb.scenes[0].objects.data());
    EXPECT_EQ(pa.scenes[0].particlecount, 5000); // every loaded scene gets a pool of 5000
    pb.scenes[0].camerafov = 1.0f;
    EXPECT_NE(pa.scenes[0].camerafov, 1.0f);

    // A scene file that does not load refuses the project, naming both files.
    FexFileContents bad;
    bad.scenePaths = {"missing.grv"};
    home.project("bad.fex", bad);
    FEX_Project pc;
    EXPECT_FALSE(FexLoad(pc, "data\\bad.fex", {}, error));
    EXPECT_NE(error.find("data\\bad.fex: scene 0: File (data\\missing.grv) not found."),
              std::string::npos)
        << error;
}

TEST_F(FexSceneTest, AReloadedSceneStaysSharedAndABrokenOneChangesNothing) {
    Home home("fex_reload");
    std::string error;
    GRV_SCENE room = ShadowScene();
    ASSERT_TRUE(SaveScene(room, "data/room.grv", error)) << error;
    FexFileContents a, b;
    a.scenePaths = {"room.grv", "C:\\demo\\room.grv"};
    b.scenePaths = {"room.grv"};
    home.project("a.fex", a);
    home.project("b.fex", b);
    FexClearSceneCache();
    FEX_Project ps[2];
    ASSERT_TRUE(FexLoad(ps[0], "data\\a.fex", {}, error)) << error;
    ASSERT_TRUE(FexLoad(ps[1], "data\\b.fex", {}, error)) << error;
    const GRV_OBJECT *old = ps[0].scenes[0].objects.data();

    room.camerafov = 0.25f;
    ASSERT_TRUE(SaveScene(room, "data/room.grv", error)) << error;
    ASSERT_TRUE(FexReloadScene("room.grv", ps, 2, {}, error)) << error;
    const GRV_OBJECT *fresh = ps[0].scenes[0].objects.data();
    EXPECT_NE(fresh, old);
    for (const GRV_SCENE *s : {&ps[0].scenes[0], &ps[0].scenes[1], &ps[1].scenes[0]}) {
        EXPECT_EQ(s->objects.data(), fresh);
        EXPECT_FLOAT_EQ(s->camerafov, 0.25f);
        EXPECT_EQ(s->particlecount, 5000);
    }
    EXPECT_EQ(FexSceneCacheSize(), 1u);
    // A project loaded after the reload gets the new scene from the cache.
    FEX_Project later;
    ASSERT_TRUE(FexLoad(later, "data\\b.fex", {}, error)) << error;
    EXPECT_EQ(later.scenes[0].objects.data(), fresh);

    fs::remove(home.dir / "data" / "room.grv");
    EXPECT_FALSE(FexReloadScene("room.grv", ps, 2, {}, error));
    EXPECT_NE(error.find("room.grv"), std::string::npos) << error;
    EXPECT_EQ(ps[1].scenes[0].objects.data(), fresh);
    // An empty file (a save cut short) holds no scene: the good one stays.
    std::ofstream(home.dir / "data" / "room.grv").close();
    EXPECT_FALSE(FexReloadScene("room.grv", ps, 2, {}, error));
    EXPECT_NE(error.find("not a scene file"), std::string::npos) << error;
    EXPECT_EQ(ps[1].scenes[0].objects.data(), fresh);
    EXPECT_EQ(ps[0].scenes[1].objectcount, room.objectcount);
    FexClearSceneCache();
}

TEST_F(FexSceneTest, SceneOperatorDrawsWithAndWithoutShadows) {
    FEX_Project p;
    p.scenes = {ShadowScene()};
    p.scenecount = 1;
    auto ratio = [] {
        double in = PixelAt({3, 0, 0})[0], out = PixelAt({3, 2.5f, 0})[0];
        EXPECT_GT(out, 60) << "the lit floor is visible";
        return in / out;
    };
    p.operators = {Op(kFexScene, {Full(0, 10, 0)}, {{2, 1}})};
    FexEvaluate(p, 1, targets);
    EXPECT_LT(ratio(), 0.6) << "the cube's shadow on the floor";
    GLboolean stencil = GL_TRUE;
    qglGetBooleanv(GL_STENCIL_TEST, &stencil);
    EXPECT_FALSE(stencil);

    ClearFrame();
    p.operators = {Op(kFexScene, {Full(0, 10, 0)})};
    FexEvaluate(p, 1, targets);
    EXPECT_GT(ratio(), 0.85) << "no shadow without the shadow flag";

    // The field-of-view operator narrows the view: the cube grows on screen.
    ClearFrame();
    auto cubeWidth = [] {
        int w = 0;
        for (int x = 0; x < kW; ++x)
            w += ReadPixel(x, kH / 2 + 10)[0] > 0;
        return w;
    };
    FexEvaluate(p, 1, targets);
    int wide = cubeWidth();
    p.operators.insert(p.operators.begin(), Op(kFexFieldOfView, {Full(0, 10, 20)}));
    ClearFrame();
    FexEvaluate(p, 1, targets);
    EXPECT_NEAR(p.scenes[0].camerafov, 20 * 3.14159265f / 180, 1e-6);
    EXPECT_NE(cubeWidth(), wide);
}

TEST_F(FexSceneTest, ParticlePassesEmitAndTheBurstMovesTheEmitter) {
    // Three objects (the third is the emitter of the burst) in front of the camera.
    SceneMaker m;
    m.eye = {4, -10, 3}; // off the Y axis: a view straight along Y shows no sprites
    int mat = m.add(Material({1, 1, 1}));
    for (int i = 0; i < 3; ++i)
        m.add(Object(Grid({-0.1f, 50, -0.1f}, {0.2f, 0, 0}, {0, 0, 0.2f}, 1), mat));
    GRV_OBJECT &emitter = m.objects[2];
    emitter.particle.particleenabled = true;
    emitter.particle.newparticle = 50;
    emitter.particle.power = 5;
    emitter.particle.size = 3;
    emitter.particle.color = {1, 0.5f, 0.25f};
    emitter.particle.deltavectorspread = {0.5f, 0.5f, 0.5f};
    FEX_Project p;
    p.scenes = {m.finish()};
    p.scenecount = 1;
    ASSERT_TRUE(SetupParticles(p.scenes[0], 500));
    p.operators = {Op(kFexScene, {Full(0, 10, 0)}, {{0, 1}, {1, 1}})};
    ClearFrame();
    FexEvaluate(p, 1, targets);
    GRV_VECTOR pivot = p.scenes[0].objects[2].pivot;
    EXPECT_TRUE(pivot.x >= -40 && pivot.x < 40 && pivot.y >= -45 && pivot.y < 45 && pivot.z >= 0 &&
                pivot.z < 100);
    EXPECT_FALSE(pivot.x == 0 && pivot.y == 0 && pivot.z == 0);
    int used = 0;
    for (const GRV_PARTICLE &pt : p.scenes[0].particles)
        used += !pt.free;
    EXPECT_GT(used, 0);
}

TEST_F(FexSceneTest, BlurLeavesTheFirstPassInRenderTextureZero) {
    // The horizontal pass draws a red square; the vertical pass shows render texture 0.
    auto layer = [](const char *tex, float r, float g, float b) {
        ife_layer l;
        l.texName.assign(tex);
        l.keys.push_back(ife_keys{0, 512, 384, 0, 0, 512, 384, r, g, b, 255});
        l.keyCount = 1;
        return l;
    };
    targets.blurH.layers.clear();
    targets.blurH.layers.push_back(layer("white.tga", 255, 0, 0));
    targets.blurV.layers.clear();
    ife_layer v = layer("BUF0.JPG", 255, 255, 255);
    v.glTexture = static_cast<int32_t>(RenderTexture(targets, 0));
    v.keys[0].width = 1024;
    v.keys[0].height = 768;
    targets.blurV.layers.push_back(v);
    FEX_Project p;
    p.operators = {Op(kFexBlur, {Full(0, 10)})};
    qglClearColor(0, 1, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    FexEvaluate(p, 1, targets);
    // Render texture 0 holds the first pass: red in the middle, cleared black outside.
    std::vector<uint8_t> tex(static_cast<size_t>(kW) * kH * 4);
    qglBindTexture(GL_TEXTURE_2D, RenderTexture(targets, 0));
    qglGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
    size_t mid = (static_cast<size_t>(kH / 2) * kW + kW / 2) * 4;
    EXPECT_EQ(tex[mid], 255);
    EXPECT_EQ(tex[0], 0);
    EXPECT_EQ(tex[1], 0);
    // On screen: the second pass drew that texture (flipped, as image layers are).
    EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 255);
    EXPECT_EQ(ReadPixel(2, 2)[1], 0);
    targets.blurH.layers.clear();
    targets.blurV.layers.clear();
}

TEST_F(FexSceneTest, CaptureFollowsTheFrameAndTheRectangleFromFrameToFrame) {
    // The texture keeps its storage while the rectangle's size stays, and takes the new size
    // when the key value scales it: every capture holds the frame it was taken from.
    auto capture = [&](int32_t value, float r, float g, float b) {
        qglClearColor(r, g, b, 1);
        qglClear(GL_COLOR_BUFFER_BIT);
        FEX_Project p;
        p.operators = {Op(kFexCapture, {Full(0, 10, value)},
                          {{4, 0}, {5, 4}, {6, 0}, {7, 3}, {8, 5}})}; // 1024 x 768 into 5
        FexEvaluate(p, 1, targets);
        GLint w = 0, h = 0;
        qglBindTexture(GL_TEXTURE_2D, RenderTexture(targets, 5));
        qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<uint8_t> tex(static_cast<size_t>(w) * h * 4);
        qglGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
        return std::make_tuple(w, h, tex);
    };
    struct Case {
        int32_t value;
        float r, g, b;
        int w, h;
        uint8_t red, blue;
    } cases[] = {
        {1000, 1, 0, 0, kW, kH, 255, 0},        // 256 x 256 texture made the frame's size
        {1000, 0, 0, 1, kW, kH, 0, 255},        // same size: the new frame, not the old one
        {500, 1, 0, 0, kW / 2, kH / 2, 255, 0}, // half the rectangle: a smaller texture
        {500, 0, 0, 1, kW / 2, kH / 2, 0, 255}, {1000, 1, 0, 0, kW, kH, 255, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " red " << c.r);
        auto [w, h, tex] = capture(c.value, c.r, c.g, c.b);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        for (size_t i : {size_t{0}, tex.size() / 2, tex.size() - 4}) {
            EXPECT_EQ(tex[i], c.red);
            EXPECT_EQ(tex[i + 2], c.blue);
        }
    }
}

TEST_F(FexSceneTest, NoiseOverlayAndRingOperators) {
    FEX_Project p;
    p.operators = {Op(kFexNoise, {Full(0, 10, 0)})};
    qglClearColor(0.2f, 0.2f, 0.2f, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    FexEvaluate(p, 1, targets);
    EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 51) << "noise at brightness 0 adds nothing";
    p.operators = {Op(kFexNoise, {Full(0, 10, 1000)})};
    qglClear(GL_COLOR_BUFFER_BIT);
    FexEvaluate(p, 1, targets);
    std::vector<uint8_t> frame = ReadFrame(kW, kH);
    int brighter = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
        brighter += frame[i] > 60;
    EXPECT_GT(brighter, kW * kH / 2);

    // Overlay mode 2 (source colour): white texture over grey gives white.
    qglClearColor(1, 1, 1, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    qglBindTexture(GL_TEXTURE_2D, RenderTexture(targets, 4));
    qglCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 64, 64, 0);
    p.operators = {
        Op(kFexOverlay, {Full(0, 10, 500)}, {{0, 255}, {1, 255}, {2, 255}, {3, 4}, {4, 2}})};
    qglClearColor(0.4f, 0.4f, 0.4f, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    FexEvaluate(p, 1, targets);
    // s = 0.5 (white at half strength): 0.5 * 0.5 + 0.4 * 0.5 = 0.45.
    EXPECT_NEAR(ReadPixel(kW / 2, kH / 2)[0], 115, 2);

    // The ring: grey quads around the centre of the view, none in the middle.
    FEX_Project ring;
    ring.operators = {Op(kFexRing, {Full(0, 10, 0)})};
    qglDisable(GL_BLEND);
    qglClearColor(0, 0, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    qglOrtho(-120, 120, -90, 90, 1, 100);
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    FexEvaluate(ring, 1, targets);
    frame = ReadFrame(kW, kH);
    int lit = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
        lit += frame[i] > 20;
    EXPECT_GT(lit, 100) << "the ring is drawn";
    EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 0) << "the middle of the ring stays empty";
}

TEST_F(FexSceneTest, ClearFlagsChooseTheBuffers) {
    struct Case {
        std::initializer_list<std::pair<int, uint8_t>> params;
        bool colour, depth, stencil;
    };
    for (const Case &c :
         {Case{{{3, 1}}, true, false, false}, Case{{{4, 1}}, false, true, false},
          Case{{{6, 1}}, false, false, true}, Case{{{3, 1}, {4, 1}, {6, 1}}, true, true, true}}) {
        qglClearColor(0, 0, 1, 1);
        qglClearDepth(0.25);
        qglClearStencil(7);
        qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        qglClearDepth(1);
        qglClearStencil(0);
        FEX_Project p;
        p.operators = {Op(kFexClear, {Full(0, 10)}, c.params)};
        FexEvaluate(p, 1, targets);
        float depth = 0;
        GLint stencil = 0;
        qglReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        qglReadPixels(3, 3, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
        EXPECT_EQ(ReadPixel(3, 3)[2] == 0, c.colour);
        EXPECT_EQ(depth > 0.9f, c.depth);
        EXPECT_EQ(stencil == 0, c.stencil);
    }
}

namespace {

// What the engine holds for loaded scenes: tagged memory, texture-manager nodes in use and
// GL buffer names alive (asked of GL itself, so that a name nobody deletes counts).
struct EngineCounts {
    size_t taggedBytes = 0, taggedBlocks = 0;
    int textureNodes = 0;
    int glBuffers = 0;
    bool operator==(const EngineCounts &o) const {
        return taggedBytes == o.taggedBytes && taggedBlocks == o.taggedBlocks &&
               textureNodes == o.textureNodes && glBuffers == o.glBuffers;
    }
};

std::ostream &operator<<(std::ostream &os, const EngineCounts &c) {
    return os << c.taggedBytes << " tagged bytes in " << c.taggedBlocks << " blocks, "
              << c.textureNodes << " texture nodes, " << c.glBuffers << " GL buffers";
}

EngineCounts CountsNow() {
    EngineCounts c;
    for (const SYS_MemTagInfo &t : SYS_MemReport())
        c.taggedBytes += t.bytes, c.taggedBlocks += t.blocks;
    for (int i = 0; i < kTexNodeCount; ++i)
        c.textureNodes += !TexNode(i).free;
    using IsBuffer = GLboolean (*)(GLuint);
    static IsBuffer isBuffer = [] {
        void *gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
        return gl ? reinterpret_cast<IsBuffer>(dlsym(gl, "glIsBuffer")) : nullptr;
    }();
    if (isBuffer)
        for (GLuint n = 1; n < 20000; ++n)
            c.glBuffers += isBuffer(n) == GL_TRUE;
    return c;
}

} // namespace

TEST_F(FexSceneTest, ReloadingASceneManyTimesHoldsNoMore) {
    Home home("fex_reload_many");
    std::string error;
    GRV_SCENE room = ShadowScene();
    room.materials[0].texturename = text255("floor.tga");
    room.materials[0].textured = true;
    // A 2 x 2 picture for the floor, so that the reload goes through the texture manager.
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    tga += std::string(12, '\x60');
    std::ofstream(home.dir / "textures" / "floor.tga", std::ios::binary) << tga;
    ASSERT_TRUE(SaveScene(room, "data/room.grv", error)) << error;
    FexFileContents a;
    a.scenePaths = {"room.grv", "room.grv"};
    home.project("a.fex", a);
    FexClearSceneCache();
    FEX_Project ps[1];
    ASSERT_TRUE(FexLoad(ps[0], "data\\a.fex", {}, error)) << error;
    ASSERT_TRUE(FexReloadScene("room.grv", ps, 1, {}, error)) << error;
    const EngineCounts before = CountsNow();
    EXPECT_GT(before.glBuffers, 0) << "the test sees the scene's buffers";
    EXPECT_GT(before.textureNodes, 0);
    EXPECT_GT(before.taggedBytes, 0u);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(FexReloadScene("room.grv", ps, 1, {}, error)) << error;
    EXPECT_EQ(CountsNow(), before);
    FexClearSceneCache();
}
