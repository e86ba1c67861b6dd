// wm.cpp -- WM module over SDL's video subsystem.
#include "modules/wm/wm.h"

#include <SDL.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "modules/base/base.h"

namespace {

// 0 on success, 1 on failure (the binding treats 1 as fatal).
int wmInit() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return 0;
    Report("[wm]", std::string("cannot start the video system: ") + SDL_GetError());
    return 1;
}

void wmDone() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

const SYS_BuiltinProc kWmTable[] = {
    {"wmInit", reinterpret_cast<SYS_Proc>(&wmInit)},
    {"wmDone", reinterpret_cast<SYS_Proc>(&wmDone)},
};

} // namespace

void WmModuleStartup() { SYS_DlRegisterBuiltin("WM", kWmTable, std::size(kWmTable)); }
