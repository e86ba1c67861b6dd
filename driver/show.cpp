// show.cpp -- start-up order, loading, the main loop and the end of the show.
#include "driver/show.h"

#include <sys/stat.h>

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
#include "driver/transport.h"
#include "driver/window.h"
#include "driver/window_picture.h"
#include "effects/show_clock.h"
#include "effects/show_player.h"
#include "engine/gl.h"
#include "engine/paths.h"
#include "engine/registry.h"
#include "modules/base/base.h"
#include "modules/platform/platform.h"
#include "modules/wm/wm.h"

namespace {

// Debug mode: remember what was loaded for reloading, and where screenshots go.
// The overlay and screenshots are the picture's size.
void StartDebugMode(DebugState &d, const ShowSettings &s, int width, int height,
                    ShowPlayer &player) {
    d.width = width;
    d.height = height;
    d.shotDir = s.startDir.empty() ? "." : s.startDir;
    ReloadTrack(player);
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

bool DataFolderPresent() {
    struct stat sb;
    return stat("data", &sb) == 0 && S_ISDIR(sb.st_mode);
}

} // namespace

int RunShow(const ShowSettings &s) {
    DecodedOptions opt = DecodeOptionWord(s.optionWord);
    if ((opt.width == 0 || opt.height == 0) && !opt.desktop && !s.windowWidth) {
        Report("", "the option word has no resolution bit (0x08, 0x10, 0x20, 0x40 or 0x80)");
        return 1;
    }
    if (!DataFolderPresent()) {
        Report("", "no show data: " + std::string(SYS_PathGet(1, "")) +
                       " has no \"data\" folder (looked for data/part1.fex there)");
        return 1;
    }
    ShowPlayer player; // the played show, for the whole run
    std::string showError;
    if (!ShowPlayerReadShowFile(player, showError)) {
        Report("", showError);
        return 1;
    }
    const ShowFile &show = player.show;
    if (OfflineModeSet(s) && s.captureFrom >= show.length) {
        Report("", "--from (" + std::to_string(s.captureFrom) +
                       " ms) must be before the end of the show (" + std::to_string(show.length) +
                       " ms)");
        return 2;
    }
    DisplaySettings display;
    std::string sizeError;
    if (!ChooseWindowSize(opt, s.windowWidth, s.windowHeight, display, sizeError)) {
        Report("", sizeError);
        return 2;
    }

    WmAllowOffscreen(OfflineModeSet(s)); // only a run that needs no screen draws without one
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
    if (OfflineModeSet(s)
            ? !OfflineSurfaceStart(s, display, drawWidth, drawHeight, surfaceError)
            : !WindowPictureStart(display, drawWidth, drawHeight, surfaceError, s.edit)) {
        Report("", surfaceError);
        DestroyGLWindow();
        return 2;
    }
    ShowPlayerDesc desc;
    desc.width = drawWidth;
    desc.height = drawHeight;
    desc.present = PumpMessages;
    desc.stop = StopRequested;
    std::string loadError;
    if (!ShowPlayerLoad(player, desc, loadError)) {
        DestroyGLWindow();
        if (StopRequested()) return FinishRun(0); // a stop during loading ends the load
        Report("", loadError);
        return 1;
    }
    BuildFontTexture();
    if (OfflineModeSet(s)) {
        int code = RunOfflineMode(s, display, player);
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
    if (s.debug) StartDebugMode(debug, s, drawWidth, drawHeight, player);
    std::string editError;
    if (s.edit && !EditorHostStart(player, drawWidth, drawHeight, editError)) {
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

    ShowClock clock;
    ClockStart(clock, show.length, s.frameStep);
    const std::string music = ShowMusicPath(show);
    int track = music.empty() ? -1 : MusicAddFile(music.c_str());
    if (track < 0 || !MusicPlay(track)) Report("", NoMusicWarning(music));
    const uint32_t realStart = Sys_RealMilliseconds();
    uint32_t t = 0;
    uint8_t quit = 0;
    FpsCounter fps;
    SetWindowVsync(opt.vsync);
    while (!quit && !ClockEnded(clock, t) && !StopRequested()) {
        const uint32_t now = ClockNow();
        t = s.debug ? TransportTime(clock, now) : now - clock.start;
        if (ClockEnded(clock, t)) {
            if (!s.edit) break; // the clock ran past the end: draw nothing more
            // The editor never ends by itself: it holds the last frame, paused.
            t = show.length - 1;
            ClockSeek(clock, t, now);
            if (!clock.paused) TransportTogglePause(clock, now);
        }
        // The editor, paused with nothing changed, shows the last frame again.
        const bool draw = !s.edit || EditorHostWantsDraw(debug, clock, t);
        if (draw) ShowPlayerDraw(player, t);
        if (s.edit) EditorHostOverPicture(player, t);
        CountFrame(fps, Sys_RealMilliseconds() - realStart);
        const std::string title = ShowTitle(show, fps);
        SetWindowTitle((s.edit ? EditorHostTitle(title) : title).c_str());
        // The overlay and F12's screenshots are the picture's; the editor's panels go
        // beside it.
        debug.reusedFrame = !draw;
        if (s.debug) DebugEndFrame(debug, clock, player, GetWindowInput(), t, now);
        if (s.edit) EditorHostFrame(debug, clock, player, t, now);
        PlayInputScript(script, nextStep, frame++);
        quit = PumpMessages() || (s.edit && EditorHostLeaving());
        MusicPoll(); // the end-of-stream notice restarts the music here, on this thread
        ClockFrameDone(clock);
    }
    if (debug.watch) ReloadWatchStop();
    EditorHostStop();
    MusicFree();
    DestroyGLWindow();
    return FinishRun(0);
}
