// show.cpp -- start-up order, loading, the main loop and the end of the show.
#include "driver/show.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/debug_keys.h"
#include "driver/editor_host.h"
#include "driver/font.h"
#include "driver/music.h"
#include "driver/offline.h"
#include "driver/offline_modes.h"
#include "driver/reload.h"
#include "driver/script_input.h"
#include "driver/signals.h"
#include "driver/timeline.h"
#include "driver/window.h"
#include "effects/fex.h"
#include "effects/render_targets.h"
#include "engine/gl.h"
#include "engine/modules.h"
#include "engine/paths.h"
#include "modules/base/file_read.h"
#include "engine/registry.h"
#include "interface/ife.h"
#include "modules/base/base.h"
#include "modules/platform/platform.h"
#include "modules/tl/tl.h"
#include "modules/wm/wm.h"
#include "textures/texture_manager.h"
#include "textures/tl_binding.h"

namespace {

// Per-frame GL reset before the part draws.
void ResetFrameState() {
    qglDisable(GL_DEPTH_TEST);
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    qglEnable(GL_TEXTURE_2D);
    qglDisable(GL_LIGHTING);
    qglColor3f(1, 1, 1);
}

// The loading bar, drawn once per loaded scene and interface.
ife_interface loadingBar;
// One effect project per part of the show, loaded once and kept for the whole run.
std::vector<FEX_Project> projects;
// The render textures, screen factors, shader slots and blur passes every part draws with.
RenderTargetState renderTargets;

// Loads an interface the show cannot do without; false (reported) when it cannot.
bool LoadInterface(ife_interface &ife, const char *file, const char *dir,
                   const IfeRenderTextures &renderTextures) {
    std::string error;
    if (IfeLoad(ife, file, dir, renderTextures, error)) return true;
    Report("", error);
    return false;
}

// The interfaces the driver loads itself: the three blur passes, then the loading bar
// (loaded after the texture reset, with its textures from "textures").
std::vector<ReloadInterface> DriverInterfaces() {
    return {{&renderTargets.blurH, "data\\h_blur.ife", "data"},
            {&renderTargets.blurH1, "data\\h1_blur.ife", "data"},
            {&renderTargets.blurV, "data\\v_blur.ife", "data"},
            {&loadingBar, "data\\bar.ife", "textures"}};
}

// Debug mode: remember what was loaded for reloading, and where screenshots go.
void StartDebugMode(DebugState &d, const ShowSettings &s, const DisplaySettings &display,
                    const IfeRenderTextures &renderTextures) {
    d.width = display.width;
    d.height = display.height;
    d.shotDir = s.startDir.empty() ? "." : s.startDir;
    std::vector<std::string> files;
    std::vector<const char *> names;
    for (size_t i = 0; i < projects.size(); ++i)
        files.push_back(PartFile(static_cast<int>(i)));
    for (const std::string &f : files)
        names.push_back(f.c_str());
    ReloadTrack(projects.data(), names.data(), static_cast<int>(names.size()), DriverInterfaces(),
                renderTextures);
    std::string error;
    d.watch = s.watch && ReloadWatchStart(error);
    if (s.watch && !d.watch) Report("", error);
}

// The exit code of a run that ended with code: a stop signal makes a run that did not
// fail end with 128 + the signal, said once on stderr and in the log.
int FinishRun(int code) {
    if (!StopRequested() || code != 0) return code;
    Report("", std::string("stopped by ") + StopSignalName());
    return StopExitCode();
}

// Bar time per loading step: the built-in show keeps its own figure; another show fills the
// bar over the scenes and interfaces its projects name.
double LoadingStepTime(const ShowFile &show) {
    const ShowFile builtin = BuiltinShow();
    bool same = show.parts.size() == builtin.parts.size();
    for (size_t i = 0; same && i < show.parts.size(); ++i)
        same = show.parts[i].project == builtin.parts[i].project;
    if (same) return 14.0845;
    size_t steps = 0;
    for (const ShowPart &p : show.parts) {
        std::vector<uint8_t> bytes;
        FexFileContents contents;
        std::string error;
        if (ReadWholeFile("data/" + p.project, bytes, error) && FexDecode(bytes, contents, error))
            steps += contents.scenePaths.size() + contents.interfacePaths.size();
    }
    return steps ? 1000.0 / static_cast<double>(steps) : 14.0845;
}

bool DataFolderPresent() {
    struct stat sb;
    return stat("data", &sb) == 0 && S_ISDIR(sb.st_mode);
}

} // namespace

int DrawShowFrame(uint32_t t) {
    ResetFrameState();
    PartValue pv = SelectPart(t);
    if (pv.part >= 0) {
        FexEvaluate(projects[static_cast<size_t>(pv.part)], pv.value, renderTargets);
    } else {
        // A stretch of the show that no part covers is black.
        qglClearColor(0, 0, 0, 0);
        qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    return pv.part;
}

FEX_Project &ShowProject(int part) { return projects[part]; }

void StartupUnits(int argc, char **argv) {
    // Built-in libraries first, so that the bindings can find them by name.
    WmModuleStartup();
    TlModuleStartup();
    // Then the engine components, in their fixed order.
    BaseBindingStartup(argc, argv);
    GLBindingStartup();
    WMBindingStartup();
    TLBindingStartup();
}

int RunShow(const ShowSettings &s) {
    DecodedOptions opt = DecodeOptionWord(s.optionWord);
    if (opt.width == 0 || opt.height == 0) {
        Report("", "the option word has no resolution bit (0x08, 0x10, 0x20 or 0x40)");
        return 1;
    }
    if (!DataFolderPresent()) {
        Report("", "no show data: " + std::string(SYS_PathGet(1, "")) +
                       " has no \"data\" folder (looked for data/part1.fex there)");
        return 1;
    }
    std::string showError;
    if (!LoadShowFile(showError)) {
        Report("", showError);
        return 1;
    }
    const ShowFile &show = CurrentShow();
    if (OfflineModeSet(s) && s.captureFrom >= show.length) {
        Report("", "--from (" + std::to_string(s.captureFrom) +
                       " ms) must be before the end of the show (" + std::to_string(show.length) +
                       " ms)");
        return 2;
    }
    DisplaySettings display;
    display.width = opt.width;
    display.height = opt.height;
    display.fullscreen = opt.fullscreen;

    if (int code = RunInitProcs()) return code;
    std::string windowError;
    if (!CreateGLWindow(display, windowError)) {
        Report("", "cannot open the window: " + windowError);
        DestroyGLWindow();
        return 1;
    }
    std::vector<std::string> missing = GLCoreMissing();
    if (!missing.empty()) {
        Report("", "the GL library lacks " + missing.front() + " (and " +
                       std::to_string(missing.size() - 1) + " more)");
        DestroyGLWindow();
        return 1;
    }
    CheckGLExtensions();
    const char *renderer = reinterpret_cast<const char *>(qglGetString(GL_RENDERER));
    IfeSetOnePass(s.onePass == "on" || (s.onePass == "auto" && IfeOnePassPays(renderer)));
    int drawWidth = display.width, drawHeight = display.height;
    std::string surfaceError;
    if (OfflineModeSet(s) &&
        !OfflineSurfaceStart(s, display, drawWidth, drawHeight, surfaceError)) {
        Report("", surfaceError);
        DestroyGLWindow();
        return 2;
    }
    CreateRenderTargets(renderTargets, drawWidth, drawHeight);
    IfeRenderTextures renderTextures;
    for (int r = 0; r < 8; ++r)
        renderTextures.name[r] = RenderTexture(renderTargets, r);
    const std::vector<ReloadInterface> interfaces = DriverInterfaces();
    for (size_t i = 0; i < 3; ++i) {
        const ReloadInterface &f = interfaces[i];
        if (!LoadInterface(*f.ife, f.file.c_str(), f.dir.c_str(), renderTextures)) {
            DestroyGLWindow();
            return 1;
        }
    }
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    PumpMessages();
    if (tlProcs.txOptions) tlProcs.txOptions(3, 1);
    TexReset();
    const ReloadInterface &bar = interfaces[3];
    if (!LoadInterface(*bar.ife, bar.file.c_str(), bar.dir.c_str(), renderTextures)) {
        DestroyGLWindow();
        return 1;
    }
    IfeLoadingScreen loading; // counts from 0 over the projects' loading
    loading.bar = &loadingBar;
    loading.present = PumpMessages;
    loading.stepTime = LoadingStepTime(show);
    IfeSetLoadingScreen(loading);
    projects.assign(show.parts.size(), FEX_Project{});
    for (size_t i = 0; i < projects.size(); ++i) {
        std::string error;
        if (!FexLoad(projects[i], PartFile(static_cast<int>(i)), renderTextures, error)) {
            Report("", error);
            DestroyGLWindow();
            return 1;
        }
    }
    BuildFontTexture();
    if (OfflineModeSet(s)) {
        int code = RunOfflineMode(s, display);
        DestroyGLWindow();
        return FinishRun(code);
    }
    // A failed audio start is a failure: say so, restore the desktop and end non-zero.
    std::string audioError;
    if (MusicInit(0, GetGLWindow(), audioError) > 0) {
        Report("", "cannot start the audio: " + audioError);
        DestroyGLWindow();
        return 1;
    }

    DebugState debug;
    if (s.debug) StartDebugMode(debug, s, display, renderTextures);
    std::string editError;
    if (s.edit && !EditorHostStart(editError)) {
        Report("", "cannot start the editor: " + editError);
        MusicFree();
        DestroyGLWindow();
        return 1;
    }
    std::vector<InputScriptStep> script;
    std::string scriptError;
    ParseInputScript(s.script, script, scriptError); // checked on the command line
    size_t nextStep = 0;
    int frame = 0;

    if (s.frameStep) Sys_UseVirtualClock(Sys_Milliseconds());
    const std::string music = ShowMusicPath();
    int track = music.empty() ? -1 : MusicAddFile(music.c_str());
    if (track < 0 || !MusicPlay(track)) Report("", NoMusicWarning(music));
    uint32_t showStart = Sys_Milliseconds();
    uint32_t t = 0;
    uint8_t quit = 0;
    FpsCounter fps;
    SetWindowVsync(opt.vsync);
    while (!quit && t < show.length && !StopRequested()) {
        uint32_t now = Sys_Milliseconds();
        t = s.debug ? DebugShowTime(debug, now, showStart) : now - showStart;
        if (t >= show.length) break; // the clock ran past the end: draw nothing more
        DrawShowFrame(t);
        CountFrame(fps, t);
        SetWindowTitle((s.edit ? EditorHostTitle(ShowTitle(fps)) : ShowTitle(fps)).c_str());
        // The panels go under the overlay and into F12's screenshots.
        if (s.edit) EditorHostFrame(debug, t, showStart, now);
        if (s.debug) DebugEndFrame(debug, GetWindowInput(), t, showStart, now);
        PlayInputScript(script, nextStep, frame++);
        quit = PumpMessages() || (s.edit && EditorHostLeaving());
        MusicPoll(); // the end-of-stream notice restarts the music here, on this thread
        if (s.frameStep) Sys_AdvanceClock(s.frameStep);
    }
    if (debug.watch) ReloadWatchStop();
    EditorHostStop();
    MusicFree();
    DestroyGLWindow();
    return FinishRun(0);
}
