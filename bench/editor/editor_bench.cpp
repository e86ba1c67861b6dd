// editor_bench.cpp -- the editor's frames at 1024 x 768, side by side in one run (run under
// xvfb-run): a lit, shadowed scene drawn off screen and shown in the window, the same with the
// panels beside it (playing), and the last frame shown again with the panels (paused).
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <backends/imgui_impl_opengl2.h>

#include "driver/offscreen.h"
#include "editor/panels.h"
#include "effects/show_player.h"
#include "render/renderer.h"
#include "render/shadows.h"
#include "tests/effects/fex_fixture.h"
#include "tests/render/render_fixture.h"

namespace {

// Times three kinds of frame: the scene alone, the scene under the panels, and the panels alone.
// Each benchmark passes a Work value to Frames, which opens the GL context first, then draws and
// waits for GL in every iteration. Scene and Panels build their data on the first call and keep it
// in statics, so the benchmarks share one scene, one editor state and one ImGui context.
constexpr int kWidth = 1024, kHeight = 768;

// A floor and 40 boxes that cast shadows on it: a frame of the kind the show draws.
GRV_SCENE &Scene() {
    static GRV_SCENE s;
    static bool made = false;
    if (made) return s;
    SceneMaker m;
    m.eye = {0, -30, 22};
    m.target = {0, 0, 0};
    m.fovDegrees = 50;
    GRV_OBJECT floor = Object(Grid({-15, -15, 0}, {30, 0, 0}, {0, 30, 0}, 41),
                              m.add(Material({0.1f, 0.1f, 0.1f}, {0.8f, 0.8f, 0.8f}, true)));
    floor.receiveshadow = true;
    m.add(floor);
    int32_t boxMaterial = m.add(Material({0.1f, 0.05f, 0}, {1, 0.6f, 0.2f}, true));
    for (int i = 0; i < 40; ++i) {
        // Eight boxes to a row, 3 apart: box 39 gets x = -12 + 21 = 9 and y = -12 + 12 = 0. At 1.2
        // wide they leave gaps of 1.8.
        float x = -12 + 3 * float(i % 8), y = -12 + 3 * float(i / 8);
        GRV_OBJECT box =
            Object(Box({x - 0.6f, y - 0.6f, 1}, {x + 0.6f, y + 0.6f, 2.5f}, 6), boxMaterial);
        box.castshadow = true;
        m.add(box);
    }
    m.light(0, {-10, -5, 20}, {1, 1, 0.9f});
    s = m.finish();
    s.shadowfactor = 0.3f;
    made = true;
    return s;
}

// The editor as a person has it open: eight parts, the first with 12 operators of 6 keys,
// one operator and key selected (the fullest panel).
struct Editor {
    EditorModel model;
    EditorUi ui;
    ShowPlayer player; // the timeline only: nothing loaded
    std::vector<float> wave;
};

Editor &Panels() {
    static Editor e;
    static bool made = false;
    if (made) return e;
    made = true;
    e.player.show.parts.clear();
    for (int p = 0; p < 8; ++p) {
        FexFileContents c;
        c.scenePaths = {"data\\hall.grv"};
        for (int o = 0; o < 12; ++o) {
            FEX_Operator op = Op(o % 2 ? kFexScene : kFexClear, {});
            for (int k = 0; k < 6; ++k)
                op.keys.push_back(Key(k * 150, k * 150 + 120, 0, 500, 1000, uint8_t(k % 3)));
            op.name = text255("operator " + std::to_string(o));
            c.operators.push_back(op);
        }
        EditorAddProject(e.model, "unused.fex", "part" + std::to_string(p + 1), c);
        e.player.show.parts.push_back({"part" + std::to_string(p + 1), "unused.fex",
                                       uint32_t(p) * 28000, uint32_t(p + 1) * 28000, 28, true});
    }
    e.player.show.length = 225000;
    EditorSetShow(e.model, e.player.show, "");
    e.wave.assign(225000 / 20, 0.5f);
    e.ui.op = 1;
    e.ui.key = 2;
    e.ui.part = 0;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui_ImplOpenGL2_Init();
    return e;
}

void DrawScene() {
    qglClearColor(0, 0, 0, 1);
    qglClearStencil(0);
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    RenderSceneWithShadows(Scene(), 0);
}

// The picture copied into the window: whole, or scaled into the room the panels leave.
void ShowPicture(const OffscreenTarget &picture, const Editor &e) {
    const EditorRect a = EditorPictureArea(e.ui, kWidth, kHeight, kWidth, kHeight);
    qglBindFramebuffer(GL_FRAMEBUFFER, 0);
    qglViewport(0, 0, kWidth, kHeight);
    qglClearColor(0, 0, 0, 0);
    qglClear(GL_COLOR_BUFFER_BIT);
    qglBindFramebuffer(GL_READ_FRAMEBUFFER, picture.fbo);
    const int x = int(a.x), y = kHeight - int(a.y) - int(a.h);
    qglBlitFramebuffer(0, 0, kWidth, kHeight, x, y, x + int(a.w), y + int(a.h), GL_COLOR_BUFFER_BIT,
                       a.w == kWidth ? GL_NEAREST : GL_LINEAR);
    qglBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void DrawPanels(Editor &e, uint32_t t) {
    ImGui_ImplOpenGL2_NewFrame();
    ImGui::NewFrame();
    EditorTransport tr;
    tr.t = t;
    tr.paused = true;
    tr.wave = &e.wave;
    EditorRequests rq;
    EditorDrawPanels(e.ui, e.model, e.player, tr, rq);
    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

enum Work { kPlaying, kPlayingWithPanels, kPausedWithPanels };

void Frames(benchmark::State &state, Work work) {
    if (!OpenTestContext(kWidth, kHeight)) {
        state.SkipWithError("no GL context");
        return;
    }
    Editor &e = Panels();
    e.ui.visible = work != kPlaying;
    static OffscreenTarget picture;
    std::string error;
    if (!picture.fbo && !OffscreenStart(picture, kWidth, kHeight, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    qglBindFramebuffer(GL_FRAMEBUFFER, picture.fbo);
    qglViewport(0, 0, kWidth, kHeight);
    DrawScene(); // the frame a paused editor shows again
    uint32_t t = 5000;
    for (auto _ : state) {
        if (work != kPausedWithPanels) {
            qglBindFramebuffer(GL_FRAMEBUFFER, picture.fbo);
            qglViewport(0, 0, kWidth, kHeight);
            DrawScene();
        }
        ShowPicture(picture, e);
        if (work != kPlaying) DrawPanels(e, t += 40);
        qglFinish();
    }
}

void BM_Playing(benchmark::State &state) { Frames(state, kPlaying); }
void BM_PlayingWithPanels(benchmark::State &state) { Frames(state, kPlayingWithPanels); }
void BM_PausedWithPanels(benchmark::State &state) { Frames(state, kPausedWithPanels); }
BENCHMARK(BM_Playing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayingWithPanels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PausedWithPanels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
