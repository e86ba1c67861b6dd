// editor_host.cpp -- Dear ImGui on the show's window, and the editor's requests applied.
#include "driver/editor_host.h"

#include <SDL.h>
#include <imgui.h>

#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <vector>

#include "driver/debug_keys.h"
#include "driver/music.h"
#include "driver/timeline.h"
#include "driver/transport.h"
#include "driver/window.h"
#include "editor/panels.h"
#include "effects/show_clock.h"
#include "effects/show_player.h"
#include "engine/gl.h"
#include "engine/paths.h"
#include "engine/registry.h"
#include "modules/audio/audio.h"
#include "modules/base/base.h"
#include "render/entrypoints.h"
#include "render/renderer.h"

namespace {

struct HostState {
    bool on = false;
    EditorModel model;
    EditorUi ui;
    std::vector<uint64_t> synced; // per project (one per part): the revision the show draws
    // The pointer as the window's events left it (scripted events included: SDL's own
    // pointer state follows only the real device).
    float mouseX = -FLT_MAX, mouseY = -FLT_MAX;
    bool held[3] = {}, pressed[3] = {};
    bool ctrl = false, shift = false;
    bool scrubbing = false;
    bool leaving = false;
    bool click = false; // a left click since the last frame
    // Keys that went down since the last frame, and releases held back until a frame has
    // seen them down: Dear ImGui reads key state once a frame, so a key pressed and released
    // in one pump would otherwise never be seen.
    std::vector<SDL_Keycode> downSinceFrame;
    std::vector<SDL_Event> heldUps;
    int clickX = 0, clickY = 0;
    int frames = 0;
    std::vector<float> wave; // the music's peaks, one per kWaveStep ms
} hs;

constexpr uint32_t kWaveStep = 20;

// The music's loudness for the timeline: the peak of each kWaveStep ms over the show. No
// music, no waveform.
void ReadWaveform(const ShowFile &show) {
    std::string why, music = ShowMusicPath(show);
    if (music.empty()) return;
    uint32_t stream = SndStreamCreateFile(false, music.c_str(), 0, 0, SND_STREAM_DECODE, why);
    if (!stream) return;
    const size_t step = kMusicRate / 1000 * kWaveStep;
    std::vector<int16_t> pcm(step * 2);
    for (uint32_t ms = 0; ms < show.length; ms += kWaveStep) {
        size_t got = SndChannelGetData(stream, pcm.data(), step);
        if (got == 0) break;
        int peak = 0;
        for (size_t i = 0; i < got * 2; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
        hs.wave.push_back(static_cast<float>(peak) / 32768.0f);
    }
    SndStreamFree(stream);
}

int ButtonIndex(uint8_t button) {
    return button == SDL_BUTTON_LEFT     ? 0
           : button == SDL_BUTTON_RIGHT  ? 1
           : button == SDL_BUTTON_MIDDLE ? 2
                                         : -1;
}

void AskLeave() {
    if (EditorRequestLeave(hs.ui, hs.model)) hs.leaving = true;
}

// True when Escape belongs to Dear ImGui: it closes an open drop-down or popup (other than the
// leave question, where Escape is cancel) or leaves a text field.
bool EscapeIsImGuis() {
    const ImGuiIO &io = ImGui::GetIO();
    return io.WantTextInput ||
           (!hs.ui.askLeave && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
}

bool Filter(const SDL_Event &e) {
    if (e.type == SDL_KEYDOWN) hs.downSinceFrame.push_back(e.key.keysym.sym);
    const bool holdBack =
        e.type == SDL_KEYUP && std::find(hs.downSinceFrame.begin(), hs.downSinceFrame.end(),
                                         e.key.keysym.sym) != hs.downSinceFrame.end();
    if (holdBack)
        hs.heldUps.push_back(e);
    else
        ImGui_ImplSDL2_ProcessEvent(&e);
    ImGuiIO &io = ImGui::GetIO();
    switch (e.type) {
    case SDL_MOUSEMOTION:
        hs.mouseX = static_cast<float>(e.motion.x);
        hs.mouseY = static_cast<float>(e.motion.y);
        return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        hs.mouseX = static_cast<float>(e.button.x);
        hs.mouseY = static_cast<float>(e.button.y);
        int i = ButtonIndex(e.button.button);
        if (i >= 0) {
            hs.held[i] = e.type == SDL_MOUSEBUTTONDOWN;
            if (hs.held[i]) hs.pressed[i] = true; // a press and release in one pump still counts
        }
        // Whether it is on a panel is known once the next frame has placed the pointer.
        if (i == 0 && e.type == SDL_MOUSEBUTTONDOWN) {
            hs.click = true;
            hs.clickX = e.button.x;
            hs.clickY = e.button.y;
        }
        return io.WantCaptureMouse; // clicks on a panel are not the picture's
    }
    case SDL_QUIT:
    case SDL_WINDOWEVENT:
        if (e.type == SDL_WINDOWEVENT && e.window.event != SDL_WINDOWEVENT_CLOSE) return false;
        if (!hs.ui.askLeave) AskLeave(); // closing again while asked: the question stays
        return true;
    case SDL_TEXTINPUT:
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        SDL_Keycode k = e.key.keysym.sym;
        bool down = e.type == SDL_KEYDOWN;
        if (k == SDLK_LCTRL || k == SDLK_RCTRL) hs.ctrl = down;
        if (k == SDLK_LSHIFT || k == SDLK_RSHIFT) hs.shift = down;
        if (k == SDLK_ESCAPE && down && EscapeIsImGuis()) return true;
        if (io.WantTextInput) return true; // typing in a field: the show's keys wait
        if (!down) return false;
        bool ctrl = hs.ctrl || (e.key.keysym.mod & KMOD_CTRL);
        bool shift = hs.shift || (e.key.keysym.mod & KMOD_SHIFT);
        if (k == SDLK_ESCAPE) {
            AskLeave();
            return true;
        }
        if (shift && (k == SDLK_LEFT || k == SDLK_RIGHT)) { // not the 1 s seek keys
            hs.ui.jump = k == SDLK_LEFT ? -1 : 1;
            return true;
        }
        if (k >= 'a' && k <= 'z' &&
            EditorShortcut(hs.ui, hs.model, static_cast<char>(k), ctrl, shift))
            return true;
        return ctrl; // other ctrl chords are not the show's keys
    }
    default:
        return false;
    }
}

// With a scene operator selected: a click in the picture picks the object under the
// pointer in that operator's scene at its time now, and the picked object is outlined over
// the show's frame. The show's picture is the mode's size in the window's lower left.
void PickAndOutline(const DebugState &d, const ShowPlayer &player, uint32_t t, bool onPanel) {
    const GRV_SCENE *scene = nullptr;
    float time = 0;
    const bool selected = EditorSelectedScene(hs.ui, hs.model, player, t, scene, time);
    const bool click = hs.click && !onPanel;
    hs.click = false;
    if (!selected || (!click && (hs.ui.picked < 0 || hs.ui.pickedOp != hs.ui.op))) return;
    // The show's GL state (a viewport operator's viewport lasts into later frames) is given
    // back as it was.
    qglPushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
        qglMatrixMode(mode);
        qglPushMatrix();
    }
    int winW = 0, winH = 0;
    SDL_GetWindowSize(GetGLWindow(), &winW, &winH);
    qglViewport(0, 0, d.width, d.height);
    const int row = winH - 1 - hs.clickY; // from the bottom, as GL counts
    if (click && hs.clickX < d.width && row >= 0 && row < d.height) {
        // PickObject flips its row as for a 480-row window.
        SetPickPosition(hs.clickX, hs.clickY + 480 - winH);
        const int32_t n = PickObject(*scene, time);
        hs.ui.picked = n - 1;
        hs.ui.pickedOp = hs.ui.op;
        hs.ui.log.push_back(n > 0 ? "picked object " + std::to_string(n - 1) + " " +
                                        scene->objects[static_cast<size_t>(n - 1)].name.str()
                                  : "picked nothing");
    }
    if (hs.ui.picked >= 0 && hs.ui.pickedOp == hs.ui.op) {
        // Over everything, so that hidden edges show too.
        qglClear(GL_DEPTH_BUFFER_BIT);
        LoadSceneProjection(*scene, GetRenderSettings().projectionscale);
        EvalSceneCamera(*scene, time);
        LoadCameraView();
        DrawObjectOutline(*scene, hs.ui.picked, time, 1.0f);
    }
    for (GLenum mode : {GL_TEXTURE, GL_MODELVIEW, GL_PROJECTION}) {
        qglMatrixMode(mode);
        qglPopMatrix();
    }
    qglPopAttrib();
}

} // namespace

bool EditorHostStart(const ShowPlayer &player, std::string &error) {
    hs = HostState{};
    // One project per part, as the player has them, named as the show file names the parts.
    const ShowFile &show = player.show;
    for (int i = 0; i < static_cast<int>(show.parts.size()); ++i) {
        if (!EditorOpenProject(hs.model, HostPath(ShowPartFile(show, i)),
                               show.parts[static_cast<size_t>(i)].name, error))
            return false;
        hs.synced.push_back(0);
    }
    ReadWaveform(show);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr; // the panels have fixed places: nothing to remember
    ImGui::StyleColorsDark();
    MakeWindowEditable();
    ImGui_ImplSDL2_InitForOpenGL(GetGLWindow(), SDL_GL_GetCurrentContext());
    ImGui_ImplOpenGL2_Init();
    SetWindowEventFilter(Filter);
    hs.on = true;
    LogLine("[editor] started: " + std::to_string(hs.model.projects.size()) + " projects");
    return true;
}

void EditorHostFrame(const DebugState &d, ShowClock &clock, ShowPlayer &player, uint32_t t,
                     uint32_t now) {
    if (!hs.on) return;
    if (hs.frames++ % 10 == 0) EditorCheckDisk(hs.ui, hs.model);
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(hs.mouseX, hs.mouseY);
    for (int i = 0; i < 3; ++i) {
        io.MouseDown[i] = hs.held[i] || hs.pressed[i];
        hs.pressed[i] = false;
    }
    ImGui::NewFrame();
    PickAndOutline(d, player, t, io.WantCaptureMouse);
    EditorTransport tr;
    tr.t = t;
    tr.paused = clock.paused;
    tr.looping = clock.looping;
    tr.loopPart = TransportLoopedPart(clock, player);
    tr.wave = &hs.wave;
    tr.waveStep = kWaveStep;
    EditorRequests rq;
    EditorDrawPanels(hs.ui, hs.model, player, tr, rq);
    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    // This frame saw the keys down: their held-back releases go in now.
    for (const SDL_Event &up : hs.heldUps)
        ImGui_ImplSDL2_ProcessEvent(&up);
    hs.heldUps.clear();
    hs.downSinceFrame.clear();

    for (const std::string &line : hs.ui.log)
        Report("[editor]", line);
    hs.ui.log.clear();
    if (hs.ui.leave) hs.leaving = true;

    if (rq.seek) {
        // Silent while the playhead is held; the music picks up where it is let go.
        if (rq.scrubbing && !hs.scrubbing && !clock.paused) MusicPause(MusicBytesAt(rq.seekTo));
        TransportSeek(clock, player, rq.seekTo, now, rq.scrubbing);
    }
    if (hs.scrubbing && !rq.scrubbing && !clock.paused)
        MusicResume(MusicBytesAt(ClockAhead(clock, now)));
    hs.scrubbing = rq.scrubbing;
    if (rq.togglePause) TransportTogglePause(clock, now);
    if (rq.toggleLoop) TransportToggleLoop(clock, player, now);

    // Edits reach the picture in the next frame: the show draws these same records.
    for (size_t p = 0; p < hs.model.projects.size() && p < player.projects.size(); ++p)
        if (hs.model.projects[p].revision != hs.synced[p]) {
            player.projects[p].operators = hs.model.projects[p].contents.operators;
            hs.synced[p] = hs.model.projects[p].revision;
        }
}

std::string EditorHostTitle(const std::string &title) {
    std::string names;
    for (const EditorProject &p : hs.model.projects)
        if (EditorDirty(p)) names += (names.empty() ? "" : ", ") + p.label;
    return title + (names.empty() ? " - editor" : " - editor - unsaved: " + names);
}

bool EditorHostLeaving() { return hs.leaving; }

void EditorHostStop() {
    if (!hs.on) return;
    SetWindowEventFilter(nullptr);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    hs.on = false;
}
