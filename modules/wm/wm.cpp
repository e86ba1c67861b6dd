// wm.cpp -- WM module over SDL's video subsystem.
#include "modules/wm/wm.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "modules/base/base.h"

namespace {

// Starts and stops SDL's video subsystem through entry points registered as "WM". Unless
// WmAllowOffscreen(true) came first, wmInit refuses to run unseen, checking the environment before
// SDL starts and the chosen driver afterwards. A non-empty SDL_VIDEODRIVER passes both checks.
bool allowOffscreen = false;

bool Set(const char *name) {
    const char *v = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return v && *v;
}

// 0 on success, 1 on failure (the binding treats 1 as fatal).
int wmInit() {
    if (WmNoDisplay()) {
        // Without a display SDL would fall back to drawing nowhere: only runs that need no
        // screen take that, and they say so.
        if (!allowOffscreen) {
            Report("[wm]", "cannot start the video system: no display (DISPLAY and "
                           "WAYLAND_DISPLAY are not set; SDL_VIDEODRIVER=offscreen plays "
                           "without a screen)");
            return 1;
        }
        // Must precede SDL_InitSubSystem, which picks the driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        Report("[wm]", "no display: drawing offscreen");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Report("[wm]", std::string("cannot start the video system: ") + SDL_GetError());
        return 1;
    }
    const std::string unseen = WmUnseenDriver();
    if (!allowOffscreen && !unseen.empty()) {
        // The start itself succeeded, so it is undone before reporting failure.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        Report("[wm]", "cannot start the video system: no display (SDL chose its " + unseen +
                           " driver; SDL_VIDEODRIVER=offscreen plays without a screen)");
        return 1;
    }
    return 0;
}

// SDL counts subsystem starts, so call this once for each wmInit that returned 0.
void wmDone() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

const SYS_BuiltinProc kWmTable[] = {
    {"wmInit", reinterpret_cast<SYS_Proc>(&wmInit)},
    {"wmDone", reinterpret_cast<SYS_Proc>(&wmDone)},
};

} // namespace

void WmAllowOffscreen(bool allow) { allowOffscreen = allow; }

bool WmNoDisplay() { return !Set("SDL_VIDEODRIVER") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY"); }

std::string WmUnseenDriver() {
    if (Set("SDL_VIDEODRIVER")) return "";
    // Null while video is not started, which then reads as "" and not as an unseen driver.
    const char *driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    return name == "offscreen" || name == "dummy" ? name : "";
}

void WmModuleStartup() { SYS_DlRegisterBuiltin("WM", kWmTable, std::size(kWmTable)); }
