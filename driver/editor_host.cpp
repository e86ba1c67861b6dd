// editor_host.cpp -- Dear ImGui on the show's window, and the editor's requests applied.
#include "driver/editor_host.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <future>
#include <thread>
#include <vector>

#include "driver/child_process.h"
#include "driver/debug_keys.h"
#include "driver/export_child.h"
#include "driver/offline.h"
#include "driver/music.h"
#include "driver/signals.h"
#include "driver/timeline.h"
#include "driver/transport.h"
#include "driver/window.h"
#include "driver/window_picture.h"
#include "editor/interface_edits.h"
#include "editor/panels.h"
#include "effects/show_clock.h"
#include "effects/show_player.h"
#include "engine/gl.h"
#include "engine/paths.h"
#include "engine/registry.h"
#include "modules/audio/audio.h"
#include "modules/base/base.h"
#include "modules/base/file_read.h"
#include "modules/base/file_write.h"
#include "modules/beat/beat.h"
#include "render/entrypoints.h"
#include "render/renderer.h"

namespace {

constexpr uint32_t kWaveStep = 20;
// The unsaved edits, kept beside the show's data every kRecoverySeconds and when a signal
// ends the editor.
constexpr const char *kRecoveryFile = "editor-recovery.cbor";
constexpr int kRecoverySeconds = 30; // MORROWEN_RECOVERY_SECONDS may set another
constexpr uint64_t kMaxRecoveryBytes = 512ull << 20;
// Paused and unchanged, the panels alone are drawn: at most this often, and once nothing
// has come in for a few frames, only when something does (or every kQuietWaitMs, for what
// the panels show of a running export).
constexpr auto kIdleFrame = std::chrono::milliseconds(16);
constexpr int kQuietFrames = 4;
constexpr int kQuietWaitMs = 250;

struct HostState {
    bool on = false;
    EditorModel model;
    EditorUi ui;
    std::vector<uint64_t> synced; // per project (one per part): the revision the show draws
    std::map<std::string, uint64_t> syncedInterfaces; // per interface file edited: the same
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
    uint64_t syncedShow = 0; // the model's timeline revision the player has
    // The show draws off screen at the mode's size; each frame the picture goes where the
    // panels leave room.
    uint32_t pictureFbo = 0;
    int picW = 0, picH = 0;
    EditorRect area;
    // What the last drawn picture showed: while paused it is shown again until one changes.
    bool drawn = false, reused = false;
    uint32_t drawnT = 0, drawnChanges = 0;
    uint64_t drawnStamp = 0;
    std::chrono::steady_clock::time_point frameStart{};
    // The recovery file: when it was last written and what it held.
    std::chrono::steady_clock::time_point recoveryAt{};
    uint64_t recoveryStamp = 0;
    bool recoveryOnDisk = false;
    int recoverySeconds = kRecoverySeconds;
    ExportChild exporter;
    EditorExportStatus exportStatus;
    bool windowShot = false;  // Shift+F12: the whole window, panels and all, this frame
    int quietFrames = 0;      // frames since the last event
    bool closePopups = false; // Escape with a drop-down or popup open: it closes, nothing else
} hs;

// Everything the picture depends on besides the time: edits, the timeline, the pick.
uint64_t PictureStamp() {
    return EditorRevision(hs.model) * 131 + static_cast<uint64_t>(hs.ui.picked + 2) * 7 +
           static_cast<uint64_t>(hs.ui.pickedOp + 2);
}

bool FileThere(const char *path) {
    struct stat sb {};
    return stat(path, &sb) == 0;
}

void WriteRecovery() {
    const std::vector<uint8_t> bytes = EditorRecoveryBytes(hs.model);
    std::string error;
    if (WriteFileNamed(kRecoveryFile, bytes.data(), bytes.size(), error)) {
        hs.recoveryOnDisk = true;
        hs.recoveryStamp = EditorRevision(hs.model);
        Report("[editor]", std::string("unsaved edits kept in ") + kRecoveryFile);
    } else {
        Report("[editor]", "unsaved edits not kept: " + error);
    }
    hs.recoveryAt = std::chrono::steady_clock::now();
}

void RemoveRecovery() {
    if (!hs.recoveryOnDisk && !FileThere(kRecoveryFile)) return;
    unlink(kRecoveryFile);
    hs.recoveryOnDisk = false;
}

// Every kRecoverySeconds with unsaved edits that changed since they were last kept; once
// nothing is unsaved (saved, undone, discarded) the file goes.
void KeepRecovery() {
    if (hs.ui.askRecover) return; // an earlier session's edits wait for the person's answer
    if (!EditorAnyDirty(hs.model)) return RemoveRecovery();
    const auto now = std::chrono::steady_clock::now();
    if (hs.recoveryOnDisk && hs.recoveryStamp == EditorRevision(hs.model)) return;
    if (now - hs.recoveryAt >= std::chrono::seconds(hs.recoverySeconds)) WriteRecovery();
}

// The answer to the question about an earlier session's edits.
void AnswerRecovery() {
    const int answer = hs.ui.recoverAnswer;
    hs.ui.recoverAnswer = 0;
    if (answer == 'd') {
        RemoveRecovery();
        Report("[editor]", "discarded the earlier session's unsaved edits");
        return;
    }
    if (answer != 'r') return;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(kRecoveryFile, bytes, error, kMaxRecoveryBytes) ||
        !EditorRestore(hs.model, bytes, error)) {
        // The file stays: the edits in it are not lost by a failed restore.
        Report("[editor]", std::string("cannot restore ") + kRecoveryFile + ": " + error);
        return;
    }
    hs.recoveryOnDisk = true;
    hs.recoveryStamp = EditorRevision(hs.model);
    hs.recoveryAt = std::chrono::steady_clock::now();
    Report("[editor]", "restored the earlier session's unsaved edits");
}

// The files the model made that are not written yet (new interfaces): the player does not
// look for them on disk.
std::vector<std::string> MadeFiles() {
    std::vector<std::string> made;
    for (const auto &f : hs.model.newFiles)
        made.push_back(f.first);
    return made;
}

// The model's timeline into the player: projects it has not loaded come from the model's
// records (new parts are not on disk until saved). A timeline the player cannot take is
// undone, so that the two stay one show.
void SyncTimeline(ShowClock &clock, ShowPlayer &player) {
    if (hs.model.showRevision == hs.syncedShow) return;
    std::vector<const FexFileContents *> contents;
    for (const EditorProject &p : hs.model.projects)
        contents.push_back(&p.contents);
    std::string error;
    const std::vector<std::string> made = MadeFiles();
    if (!ShowPlayerSetTimeline(player, hs.model.show, error, &contents, &made)) {
        Report("[editor]", "the show cannot take that change: " + error);
        hs.ui.timelineWhy = error;
        EditorUndo(hs.model);
        hs.model.redo.clear();
        return SyncTimeline(clock, player);
    }
    hs.syncedShow = hs.model.showRevision;
    hs.synced.assign(hs.model.projects.size(), UINT64_MAX);
    hs.syncedInterfaces.clear(); // projects loaded anew hold the files as on disk
    clock.length = player.show.length;
}

// Edited interface files into every copy the show draws: each project slot that loaded the
// file, and the blur pass it may be (whose textures come from "data").
void SyncInterfaces(ShowPlayer &player) {
    for (const EditorInterfaceFile &f : hs.model.interfaces) {
        auto seen = hs.syncedInterfaces.find(f.name);
        if (seen != hs.syncedInterfaces.end() && seen->second == f.revision) continue;
        for (const EditorInterfaceSlot &slot : EditorInterfaceSlots(player, f.name))
            IfeTakeLayers(*slot.ife, f.contents, slot.dir, player.renderTextures);
        hs.syncedInterfaces[f.name] = f.revision;
        hs.drawn = false;
    }
}

std::string HomeFolder() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// The whole window as it will be shown, next to F12's screenshots ("window_" and their name).
void WriteWindowShot(const DebugState &d, uint32_t t) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(GetGLWindow(), &w, &h);
    qglBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::string error;
    const std::string path = WriteShot(d.shotDir.empty() ? std::string(".") : d.shotDir,
                                       "window_" + ScreenshotName(t).substr(5), w, h, error);
    if (!path.empty())
        Report("[editor]", "window screenshot " + path);
    else
        Report("[editor]", "window screenshot failed: " + error);
}

// grvtool beside this program (the build folder, an install), else the one on the PATH.
std::string GrvtoolFile() {
    const std::string self = ProgramFile();
    const size_t slash = self.rfind('/');
    if (slash != std::string::npos) {
        const std::string beside = self.substr(0, slash + 1) + "grvtool";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return "grvtool";
}

// A scene file name in data that is not taken: the model's name, then _2, _3, ...
std::string FreeSceneName(const std::string &model) {
    std::string stem(FexBaseName(model));
    stem = stem.substr(0, stem.find('.'));
    return EditorFreeDataName(hs.model, (stem.empty() ? "model" : stem) + ".grv");
}

// The lines a program printed, empty ones left out.
std::vector<std::string> Lines(const std::string &out) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        size_t nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        if (nl > at) lines.push_back(out.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// grvtool import, as a person runs it (no shell: the path and options go as arguments), its
// scene into data and its textures into textures; the scene joins the project. The editor
// waits for it.
void ImportModel(const EditorRequests &rq) {
    const std::string scene = FreeSceneName(rq.importModel);
    std::vector<std::string> args = {GrvtoolFile(),   "import",     rq.importModel,
                                     "data/" + scene, "--textures", "textures"};
    std::string word;
    for (char ch : rq.importOptions + " ") {
        if (ch != ' ' && ch != '\t') {
            word += ch;
        } else if (!word.empty()) {
            args.push_back(word);
            word.clear();
        }
    }
    std::string out;
    const int code = RunAndWait(args, out);
    const std::vector<std::string> lines = Lines(out);
    std::string why;
    if (code != 0) {
        hs.ui.filesWhy = lines.empty() ? "the import failed" : lines.back();
        hs.ui.log.push_back("import failed: " + hs.ui.filesWhy);
    } else if (!EditAddFile(hs.model, rq.importProject, true, scene, why)) {
        hs.ui.filesWhy = why;
        hs.ui.log.push_back("import: " + why);
    } else {
        hs.ui.filesWhy.clear();
        for (const std::string &line : lines) // as grvtool said them
            hs.ui.log.push_back("import: " + line);
        hs.ui.log.push_back("added " + scene + " to " +
                            hs.model.projects[static_cast<size_t>(rq.importProject)].label);
    }
}

// The model part grvtool new makes (the model with a camera orbit for the whole part, its
// lights and floor, the closing fade), made in a folder of its own and brought in as a new
// part in the free stretch at show time t: its scene and interfaces under names free in
// data, its textures where textures has none of that name.
void NewModelPart(const EditorRequests &rq, uint32_t t) {
    namespace fs = std::filesystem;
    uint32_t start = 0, length = 0;
    EditorFreeStretch(hs.model, t, 20000, start, length);
    auto fail = [](const std::string &why) {
        hs.ui.filesWhy = why;
        hs.ui.log.push_back("new part from a model: " + why);
    };
    if (length == 0) return fail("no room for a part of a second at " + ShowTimeText(start));
    char tmpl[] = "/tmp/morrowen-part-XXXXXX";
    if (!mkdtemp(tmpl)) return fail(std::string("no temporary folder: ") + std::strerror(errno));
    const fs::path work = tmpl, made = work / "show";
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{work};
    // grvtool new's model part is its show less the 4-s title card.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", (length + 4000) / 1000.0);
    std::string out;
    if (RunAndWait(
            {GrvtoolFile(), "new", made.string(), "--model", rq.newPartModel, "--length", seconds},
            out) != 0) {
        const std::vector<std::string> lines = Lines(out);
        return fail(lines.empty() ? "grvtool new failed" : lines.back());
    }
    FexFileContents contents;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadWholeFile((made / "data" / "model.fex").string(), bytes, why) ||
        !FexDecode(bytes, contents, why))
        return fail("grvtool new made no model part: " + why);
    // Copied whole or not at all, as every file the program writes.
    auto copy = [&](const fs::path &from, const fs::path &to) {
        std::vector<uint8_t> file;
        return ReadWholeFile(from.string(), file, why) &&
               WriteFileAtomic(to.string(), file.data(), file.size(), why);
    };
    auto bring = [&](std::string &path, const std::string &name) {
        const std::string from(FexBaseName(path));
        path = EditorFreeDataName(hs.model, name);
        return copy(made / "data" / from, fs::path("data") / path);
    };
    const std::string stem = ShowPartDefaultName(FreeSceneName(rq.newPartModel));
    bool ok = true;
    for (std::string &scene : contents.scenePaths)
        ok = ok && bring(scene, stem + ".grv");
    for (std::string &ife : contents.interfacePaths)
        ok = ok && bring(ife, stem + "_" + std::string(FexBaseName(ife)));
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(made / "textures", ec))
        if (ok && !fs::exists(fs::path("textures") / e.path().filename()))
            ok = copy(e.path(), fs::path("textures") / e.path().filename());
    if (ec) why = ec.message();
    if (!ok || ec) return fail("cannot copy its files into the show: " + why);
    int added = -1;
    if (!EditAddPart(hs.model, t, contents, stem, why, &added, length)) return fail(why);
    hs.ui.selPart = added;
    hs.ui.filesWhy.clear();
    const ShowPart &p = hs.model.show.parts[static_cast<size_t>(added)];
    hs.ui.log.push_back("new part " + p.name + " from " + rq.newPartModel + " at " +
                        ShowTimeText(p.start) + " (" + std::to_string(length / 1000) + " s)");
}

// Whether the player's project loaded other files than the model's project lists now.
bool FilesDiffer(const FEX_Project &live, const FexFileContents &c) {
    if (live.scenefiles.size() != c.scenePaths.size() ||
        live.interfacefiles.size() != c.interfacePaths.size())
        return true;
    for (size_t i = 0; i < c.scenePaths.size(); ++i)
        if (live.scenefiles[i] != FexBaseName(c.scenePaths[i])) return true;
    for (size_t i = 0; i < c.interfacePaths.size(); ++i)
        if (live.interfacefiles[i] != FexBaseName(c.interfacePaths[i])) return true;
    return false;
}

// Saves first (an export plays the files), then starts the child.
void StartExport(const EditorExportRequest &rq) {
    std::string message;
    if (EditorAnyDirty(hs.model) && !EditorSaveAll(hs.ui, hs.model, message)) {
        hs.exportStatus.outcome = "export not started: " + hs.ui.status;
        hs.exportStatus.failed = true;
        return;
    }
    ExportChildOptions o;
    o.program = ProgramFile();
    o.home = HomeFolder();
    o.file = rq.file;
    o.modeWidth = hs.picW;
    o.modeHeight = hs.picH;
    o.width = rq.width;
    o.height = rq.height;
    o.fps = rq.fps;
    o.ssaa = rq.ssaa;
    o.motionBlur = rq.motionBlur;
    o.range = rq.loopOnly;
    o.from = rq.from;
    o.to = rq.to;
    std::string error;
    hs.exportStatus = EditorExportStatus{};
    if (!ExportChildStart(hs.exporter, o, error)) {
        hs.exportStatus.outcome = error;
        hs.exportStatus.failed = true;
        hs.ui.log.push_back(error);
        return;
    }
    OfflineRange range;
    range.fps = static_cast<uint32_t>(o.fps);
    range.from = o.range ? o.from : 0;
    range.to = o.range ? o.to : hs.model.show.length;
    hs.exportStatus.running = true;
    hs.exportStatus.frames = static_cast<int>(OfflineFrameCount(range));
    // After the save's own lines.
    hs.ui.log.push_back("export to " + hs.exporter.file + " started");
}

void PollExport() {
    if (!hs.exportStatus.running) return;
    std::string outcome;
    bool failed = false;
    if (ExportChildPoll(hs.exporter, outcome, failed)) {
        hs.exportStatus.framesDone = hs.exportStatus.frames * hs.exporter.percent / 100;
        hs.exportStatus.secondsLeft = hs.exporter.secondsLeft;
        return;
    }
    hs.exportStatus.running = false;
    hs.exportStatus.outcome = outcome;
    hs.exportStatus.failed = failed;
    Report("[editor]", outcome);
}

// The music's beat, looked for on a thread of its own (a second or so for a whole show)
// while the panels go on; what it finds comes back as one edit.
struct BeatJob {
    bool ok = false;
    BeatFound found;
    std::string error, music;
    double seconds = 0;
};
std::future<BeatJob> beatJob;

void StartBeatDetect() {
    if (beatJob.valid()) return;
    const std::string music = ShowMusicPath(hs.model.show);
    if (music.empty()) {
        hs.ui.timelineWhy = "beat not found: the show names no music";
        Report("[editor]", hs.ui.timelineWhy);
        return;
    }
    const uint32_t length = hs.model.show.length;
    beatJob = std::async(std::launch::async, [music, length] {
        BeatJob job;
        job.music = music;
        const auto start = std::chrono::steady_clock::now();
        job.ok = BeatDetectFile(music, length, job.found, job.error);
        job.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return job;
    });
}

void PollBeatDetect() {
    if (!beatJob.valid() || beatJob.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    const BeatJob job = beatJob.get();
    std::string why;
    const BeatFound &f = job.found;
    if (job.ok && EditSetBeat(hs.model, f.bpm, f.firstMs, why)) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "beat found: %.2f BPM, first beat at %s (%d of %d beats on it, %.0f s of "
                      "music in %.1f s)",
                      f.bpm, ShowTimeText(f.firstMs).c_str(), f.onGrid, f.beats, f.seconds,
                      job.seconds);
        hs.ui.timelineWhy.clear();
        Report("[editor]", line);
        return;
    }
    hs.ui.timelineWhy = "beat not found in " + job.music + ": " + (job.ok ? why : job.error);
    Report("[editor]", hs.ui.timelineWhy);
}

// The picture copied into its place in the window, black around it; the panels go over
// the rest. The show's own state (clear colour, masks, scissor) stays as it left it.
void ShowPicture() {
    int winW = 0, winH = 0;
    SDL_GL_GetDrawableSize(GetGLWindow(), &winW, &winH);
    hs.area = EditorPictureArea(hs.ui, static_cast<float>(winW), static_cast<float>(winH), hs.picW,
                                hs.picH);
    const int w = static_cast<int>(hs.area.w), h = static_cast<int>(hs.area.h);
    // GL counts rows from the bottom.
    BlitPictureToWindow(hs.pictureFbo, hs.picW, hs.picH, static_cast<int>(hs.area.x),
                        winH - static_cast<int>(hs.area.y) - h, w, h);
}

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
    hs.quietFrames = 0;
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
        // Whether it is on a panel is known once the next frame has placed the pointer. A
        // click while a drop-down, the kind chooser or a dialog is open is theirs (a choice,
        // or a click beside it that closes it), even where they lie over the picture.
        if (i == 0 && e.type == SDL_MOUSEBUTTONDOWN &&
            !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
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
        if (k == SDLK_ESCAPE && down && EscapeIsImGuis()) {
            // Dear ImGui leaves a text field on Escape by itself; its drop-downs and popups
            // close only with keyboard navigation, which the show's keys must keep.
            if (!ImGui::GetIO().WantTextInput) hs.closePopups = true;
            return true;
        }
        if (io.WantTextInput) return true; // typing in a field: the show's keys wait
        if (!down) return false;
        bool ctrl = hs.ctrl || (e.key.keysym.mod & KMOD_CTRL);
        bool shift = hs.shift || (e.key.keysym.mod & KMOD_SHIFT);
        if (k == SDLK_ESCAPE) {
            AskLeave();
            return true;
        }
        if (shift && k == SDLK_F12) { // F12 alone is the picture's screenshot
            hs.windowShot = true;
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
// pointer in that operator's scene at its time now, and the picked object is outlined in
// the show's frame. The click is in window pixels, the picture scaled into its area.
void PickAndOutline(const ShowPlayer &player, uint32_t t) {
    const GRV_SCENE *scene = nullptr;
    float time = 0;
    const bool selected = EditorSelectedScene(hs.ui, hs.model, player, t, scene, time);
    const bool click =
        hs.click && hs.area.Holds(static_cast<float>(hs.clickX), static_cast<float>(hs.clickY));
    hs.click = false;
    if (!selected || (!click && (hs.ui.picked < 0 || hs.ui.pickedOp != hs.ui.op))) return;
    // The show's GL state (a viewport operator's viewport lasts into later frames) is given
    // back as it was.
    qglPushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
        qglMatrixMode(mode);
        qglPushMatrix();
    }
    qglViewport(0, 0, hs.picW, hs.picH);
    if (click) {
        // In the picture's own pixels, from its top; PickObject flips its row as for a
        // 480-row window.
        const int x = static_cast<int>((hs.clickX - hs.area.x) * hs.picW / hs.area.w);
        const int y = static_cast<int>((hs.clickY - hs.area.y) * hs.picH / hs.area.h);
        SetPickPosition(x, y + 480 - hs.picH);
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

bool EditorHostStart(const ShowPlayer &player, int width, int height, std::string &error) {
    hs = HostState{};
    // One project per part, as the player has them, named as the show file names the parts.
    const ShowFile &show = player.show;
    for (int i = 0; i < static_cast<int>(show.parts.size()); ++i) {
        if (!EditorOpenProject(hs.model, HostPath(ShowPartFile(show, i)),
                               show.parts[static_cast<size_t>(i)].name, error))
            return false;
        hs.synced.push_back(0);
    }
    EditorSetShow(hs.model, show, "data/show.json");
    hs.syncedShow = hs.model.showRevision;
    hs.picW = width;
    hs.picH = height;
    hs.pictureFbo = WindowPictureHandOver();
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
    hs.recoveryAt = std::chrono::steady_clock::now();
    if (const char *every = std::getenv("MORROWEN_RECOVERY_SECONDS"))
        hs.recoverySeconds = std::clamp(std::atoi(every), 1, 3600);
    LogLine("[editor] started: " + std::to_string(hs.model.projects.size()) + " projects");
    struct stat sb {};
    if (stat(kRecoveryFile, &sb) == 0) {
        char when[64] = "";
        std::tm tm{};
        if (localtime_r(&sb.st_mtime, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
        hs.ui.askRecover = true;
        hs.ui.recoverText = std::string("Unsaved edits of an earlier session (") + when +
                            ") were kept in " + kRecoveryFile + ".";
        hs.ui.log.push_back(std::string("unsaved edits of an earlier session are in ") +
                            kRecoveryFile + ": restore (R) or discard (D)?");
    }
    return true;
}

bool EditorHostWantsDraw(const DebugState &d, const ShowClock &clock, uint32_t t) {
    if (!hs.on) return true;
    const uint64_t stamp = PictureStamp();
    // A click in the picture may pick: drawn again, so that the old outline goes.
    const bool same = hs.drawn && clock.paused && !hs.click && t == hs.drawnT &&
                      stamp == hs.drawnStamp && d.changes == hs.drawnChanges;
    hs.reused = same;
    if (same) return false;
    hs.drawn = true;
    hs.drawnT = t;
    hs.drawnStamp = stamp;
    hs.drawnChanges = d.changes;
    return true;
}

void EditorHostOverPicture(const ShowPlayer &player, uint32_t t) {
    if (!hs.on) return;
    PickAndOutline(player, t);
    // A pick changes what is outlined: the stamp says so next frame.
    if (!hs.reused) hs.drawnStamp = PictureStamp();
}

void EditorHostFrame(const DebugState &d, ShowClock &clock, ShowPlayer &player, uint32_t t,
                     uint32_t now) {
    if (!hs.on) return;
    hs.frameStart = std::chrono::steady_clock::now();
    if (hs.frames++ % 10 == 0) EditorCheckDisk(hs.ui, hs.model);
    PollExport();
    PollBeatDetect();
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(hs.mouseX, hs.mouseY);
    for (int i = 0; i < 3; ++i) {
        io.MouseDown[i] = hs.held[i] || hs.pressed[i];
        hs.pressed[i] = false;
    }
    ImGui::NewFrame();
    if (hs.closePopups) ImGui::ClosePopupToLevel(0, true);
    hs.closePopups = false;
    EditorTransport tr;
    tr.t = t;
    tr.paused = clock.paused;
    tr.looping = clock.looping;
    tr.loopPart = TransportLoopedPart(clock, player);
    tr.loopFrom = clock.loopFrom;
    tr.loopTo = clock.loopTo;
    tr.wave = &hs.wave;
    tr.waveStep = kWaveStep;
    tr.pictureWidth = hs.picW;
    tr.pictureHeight = hs.picH;
    tr.exporting = &hs.exportStatus;
    tr.detectingBeat = beatJob.valid();
    EditorRequests rq;
    EditorDrawPanels(hs.ui, hs.model, player, tr, rq);
    ImGui::Render();
    ShowPicture();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    if (hs.windowShot) WriteWindowShot(d, t);
    hs.windowShot = false;
    // The show draws into its picture again from here.
    if (hs.pictureFbo) qglBindFramebuffer(GL_FRAMEBUFFER, hs.pictureFbo);
    // This frame saw the keys down: their held-back releases go in now.
    for (const SDL_Event &up : hs.heldUps)
        ImGui_ImplSDL2_ProcessEvent(&up);
    hs.heldUps.clear();
    hs.downSinceFrame.clear();

    for (const std::string &line : hs.ui.log)
        Report("[editor]", line);
    hs.ui.log.clear();
    if (hs.ui.leave) hs.leaving = true;
    if (hs.ui.recoverAnswer) AnswerRecovery();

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
    if (rq.startExport && !hs.exportStatus.running) StartExport(rq.exportRequest);
    if (rq.cancelExport) ExportChildCancel(hs.exporter);
    if (rq.detectBeat) StartBeatDetect();

    if (!rq.importModel.empty() && rq.importProject >= 0 &&
        static_cast<size_t>(rq.importProject) < hs.model.projects.size())
        ImportModel(rq);
    if (!rq.newPartModel.empty()) NewModelPart(rq, t);

    // Edits reach the picture in the next frame: the show draws these same records, and
    // draws them anew even while paused. A project whose file lists changed loads anew.
    SyncTimeline(clock, player);
    const std::vector<std::string> made = MadeFiles();
    for (size_t p = 0; p < hs.model.projects.size() && p < player.projects.size(); ++p)
        if (hs.model.projects[p].revision != hs.synced[p]) {
            const FexFileContents &c = hs.model.projects[p].contents;
            std::string error;
            if (FilesDiffer(player.projects[p], c)) {
                if (ShowPlayerLoadProject(player, static_cast<int>(p), c, made, error)) {
                    hs.syncedInterfaces.clear(); // its interfaces are as on disk again
                } else {
                    hs.ui.filesWhy = error;
                    Report("[editor]", "the show cannot load that project: " + error);
                }
            }
            player.projects[p].operators = c.operators;
            hs.synced[p] = hs.model.projects[p].revision;
            hs.drawn = false;
        }
    SyncInterfaces(player);
    KeepRecovery();
    // Paused with nothing changed the picture is not drawn again: no need to spin. On the
    // real clock, quiet for a while, the next frame waits for input.
    if (!hs.reused) return;
    if (++hs.quietFrames > kQuietFrames && clock.frameStep == 0)
        SDL_WaitEventTimeout(nullptr, kQuietWaitMs);
    else
        std::this_thread::sleep_until(hs.frameStart + kIdleFrame);
}

std::string EditorHostTitle(const std::string &title) {
    const std::string names = EditorUnsavedNames(hs.model);
    return title + (names.empty() ? " - editor" : " - editor - unsaved: " + names);
}

bool EditorHostLeaving() { return hs.leaving; }

void EditorHostStop() {
    if (!hs.on) return;
    if (hs.exportStatus.running) {
        ExportChildCancel(hs.exporter);
        std::string outcome;
        bool failed = false;
        while (ExportChildPoll(hs.exporter, outcome, failed))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A stop signal keeps what is unsaved for the next start; leaving (saved, or discarded
    // by the person's choice) takes the recovery away.
    if (StopRequested() && EditorAnyDirty(hs.model)) {
        WriteRecovery();
    } else if (hs.leaving && !hs.ui.askRecover) {
        RemoveRecovery();
    }
    if (beatJob.valid()) beatJob.wait();
    SetWindowEventFilter(nullptr);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    hs.on = false;
}
