// wm.h -- the WM module: starts and stops the system's video (window) service.
#pragma once

// Makes the module's table ("wmInit", "wmDone") reachable as "WM" through SYS_DlOpen.
void WmModuleStartup();
