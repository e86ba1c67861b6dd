// render_bench.cpp -- frames per second of a 100 000-triangle lit scene with stencil
// shadows and 5000 particles at 1024 x 768 (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "render/particles.h"
#include "render/renderer.h"
#include "render/shadows.h"
#include "tests/render/render_fixture.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

struct BenchScene {
    GRV_SCENE s;
    GLuint sprite = 0;
    int32_t triangles = 0;
};

// A lit floor of 71 x 71 cells (10 082 triangles) that receives shadows, 75 boxes of
// 1200 triangles that cast them, 5 emitters that keep a pool of 5000 particles full.
BenchScene &Scene() {
    static BenchScene b;
    if (b.triangles) return b;
    b.sprite = MakeTexture({{255, 255, 255, 255}});
    SceneMaker m;
    m.eye = {0, -30, 22};
    m.target = {0, 0, 0};
    m.fovDegrees = 50;
    GRV_OBJECT floor = Object(Grid({-15, -15, 0}, {30, 0, 0}, {0, 30, 0}, 71),
                              m.add(Material({0.1f, 0.1f, 0.1f}, {0.8f, 0.8f, 0.8f}, true)));
    floor.receiveshadow = true;
    floor.backfacecull = true;
    m.add(floor);
    int32_t boxMaterial = m.add(Material({0.1f, 0.05f, 0}, {1, 0.6f, 0.2f}, true));
    for (int i = 0; i < 75; ++i) {
        float x = -12 + 3 * float(i % 9), y = -12 + 3 * float(i / 9);
        GRV_OBJECT box =
            Object(Box({x - 0.6f, y - 0.6f, 1}, {x + 0.6f, y + 0.6f, 2.5f}, 10), boxMaterial);
        box.castshadow = true;
        box.backfacecull = true;
        if (i % 15 == 0) {
            GRV_PARTICLEDATA &e = box.particle;
            e.particleenabled = true;
            e.deltavector = {0, 0, 0.05f};
            e.deltavectorspread = {0.1f, 0.1f, 0.05f};
            e.color = {0.05f, 0.03f, 0.01f};
            e.colorattrib = 1;
            e.power = 100;
            e.deltapower = 2; // 50 steps of life x 5 emitters x 20 = 5000 alive
            e.newparticle = 20;
            e.size = 0.3f;
            e.particletextureid = int32_t(b.sprite);
            box.pivot = {x, y, 3};
        }
        m.add(box);
    }
    m.light(0, {-10, -5, 20}, {1, 1, 0.9f});
    b.s = m.finish();
    b.s.shadowfactor = 0.3f;
    SetupParticles(b.s, 5000);
    for (const GRV_OBJECT &o : b.s.objects)
        b.triangles += o.facecount;
    return b;
}

void BeginFrame() {
    qglClearColor(0, 0, 0, 1);
    qglClearStencil(0);
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
}

void Particles(GRV_SCENE &s, bool batched = true) {
    qglMatrixMode(GL_TEXTURE);
    qglLoadIdentity();
    qglMatrixMode(GL_MODELVIEW);
    qglDisable(GL_LIGHTING);
    RenderParticles(s, 0, batched);
}

int LiveParticles(const GRV_SCENE &s) {
    int n = 0;
    for (const GRV_PARTICLE &p : s.particles)
        n += !p.free;
    return n;
}

enum Work {
    kWhole,
    kSceneOnly,
    kShadowed,
    kShadowedPlain,
    kShadowedTwoPass,
    kParticlesOnly,
    kSpritesBatched,
    kSpritesBindEach
};

void RunFrames(benchmark::State &state, Work work) {
    if (!OpenTestContext(kWidth, kHeight)) {
        state.SkipWithError("no GL context");
        return;
    }
    BenchScene &b = Scene();
    // Fill the pool before measuring.
    RenderScene(b.s, 0);
    for (int i = 0; i < 60; ++i)
        Particles(b.s);
    for (auto _ : state) {
        BeginFrame();
        switch (work) {
        case kWhole:
            RenderSceneWithShadows(b.s, 0);
            Particles(b.s);
            break;
        case kSceneOnly:
            RenderScene(b.s, 0);
            break;
        case kShadowed:
            RenderSceneWithShadows(b.s, 0);
            break;
        case kShadowedPlain:
            RenderSceneWithShadows(b.s, 0, kPlainShadowVolumes);
            break;
        case kShadowedTwoPass:
            RenderSceneWithShadows(b.s, 0, {true, false});
            break;
        case kSpritesBatched:
        case kSpritesBindEach:
            // The camera alone, then the pool of 5000: the sprites are the whole cost.
            LoadSceneProjection(b.s, 1);
            EvalSceneCamera(b.s, 0);
            LoadCameraView();
            Particles(b.s, work == kSpritesBatched);
            break;
        case kParticlesOnly:
            RenderScene(b.s, 0); // camera only matters; the particles are the cost here
            Particles(b.s);
            break;
        }
        qglFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = b.triangles;
    state.counters["particles"] = LiveParticles(b.s);
    if (work == kShadowed || work == kShadowedPlain || work == kShadowedTwoPass) {
        const ShadowVolumeStats &v = LastShadowVolumeStats();
        state.counters["volume_draws"] = v.draws;
        state.counters["volume_triangles"] = double(v.triangles);
    }
}

void BM_WholeFrame(benchmark::State &state) { RunFrames(state, kWhole); }
void BM_SceneOnly(benchmark::State &state) { RunFrames(state, kSceneOnly); }
void BM_SceneWithShadows(benchmark::State &state) { RunFrames(state, kShadowed); }
void BM_SceneAndParticles(benchmark::State &state) { RunFrames(state, kParticlesOnly); }
// The shadowed frame with every caster's whole volume counted in two passes, and with the
// volumes cut to the view but still two passes (what runs without separate front and back
// stencil operations).
void BM_SceneWithShadows_Plain(benchmark::State &state) { RunFrames(state, kShadowedPlain); }
void BM_SceneWithShadows_TwoPass(benchmark::State &state) { RunFrames(state, kShadowedTwoPass); }

// 5000 sprites over a cleared frame: one bind and draw per sprite against one per texture.
void BM_Particles_BindEach(benchmark::State &state) { RunFrames(state, kSpritesBindEach); }
void BM_Particles_Batched(benchmark::State &state) { RunFrames(state, kSpritesBatched); }

BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SceneOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SceneWithShadows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SceneAndParticles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SceneWithShadows_Plain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SceneWithShadows_TwoPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Particles_BindEach)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Particles_Batched)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

BENCHMARK_MAIN();
