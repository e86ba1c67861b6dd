// wm.h -- the WM module: starts and stops the system's video (window) service.
#pragma once

// Makes the module's table ("wmInit", "wmDone") reachable as "WM" through SYS_DlOpen.
void WmModuleStartup();
// Whether a run may draw on a window system without a screen (SDL's offscreen driver) when
// there is no display: the offline modes may, the played show may not (it would play
// unseen). SDL_VIDEODRIVER, when set, is taken as it is either way.
void WmAllowOffscreen(bool allow);
