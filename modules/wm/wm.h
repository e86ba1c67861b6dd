// wm.h -- the WM module: starts and stops the system's video (window) service.
#pragma once

#include <string>

// Makes the module's table ("wmInit", "wmDone") reachable as "WM" through SYS_DlOpen.
void WmModuleStartup();
// Whether a run may draw on a window system without a screen (SDL's offscreen driver) when
// there is no display: the offline modes may, the played show may not (it would play
// unseen). SDL_VIDEODRIVER, when set, is taken as it is either way.
void WmAllowOffscreen(bool allow);
// True when nobody would see a window: neither DISPLAY nor WAYLAND_DISPLAY is set, and
// SDL_VIDEODRIVER asks for no window system of its own.
bool WmNoDisplay();
// Once SDL's video system is started: the name of the driver it chose when that one shows
// nothing (offscreen, dummy) and SDL_VIDEODRIVER did not ask for it, as SDL does when the
// display named cannot be opened; "" for a window system someone sees.
std::string WmUnseenDriver();
