// modules.cpp -- binding of the Base module and of the WM module.
#include "engine/modules.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/registry.h"
#include "modules/base/base.h"

namespace {

// WMInit fills the WM handle and its two entry points, and WMDone uses them to undo it. baseLoaded
// is set by BaseBindingStartup and read by ReleaseBase.
struct ModuleBindState {
    bool baseLoaded = false;
    SYS_DlHandle wm = nullptr;
    int (*wmInit)() = nullptr;
    void (*wmDone)() = nullptr;
} ms;

void ReleaseBase() {
    if (ms.baseLoaded) SYS_BaseDone();
}

void WMInit() {
    ms.wm = SYS_DlOpen("WM");
    if (!ms.wm) return FatalStop("WM not loaded, please reinstall this software.");
    const char *names[] = {"wmInit",         "wmDone",         "wmGetVideoModes",
                           "wmSetVideoMode", "wmCreateWindow", "wmDestroyWindow",
                           "wmOptions",      "wmShowWindow",   "wmUpdate"};
    for (const char *n : names) {
        SYS_Proc p = SYS_DlGetProc(ms.wm, n);
        if (std::strcmp(n, "wmInit") == 0) ms.wmInit = reinterpret_cast<int (*)()>(p);
        if (std::strcmp(n, "wmDone") == 0) ms.wmDone = reinterpret_cast<void (*)()>(p);
    }
    // A result of 1 means failure; any other value passes. FatalStop only marks the start as
    // halted, and RunInitProcs then runs the exit routines, so WMDone still closes the module.
    if (!ms.wmInit || ms.wmInit() == 1) return FatalStop("WM initialization error.");
}

void WMDone() {
    if (!ms.wm) return;
    if (ms.wmDone) ms.wmDone();
    SYS_DlClose(ms.wm);
    ms.wm = nullptr;
}

} // namespace

void BaseBindingStartup(int argc, char **argv) {
    void *unused = nullptr;
    // Base starts at once, not from the init table, since RunInitProcs already logs through it.
    // Its exit slot 0 comes last in the downward exit run.
    SYS_BaseInit(nullptr, argc, argv, &unused);
    ms.baseLoaded = true;
    RegisterExitProc("Release base lib ...", 0, ReleaseBase);
}

bool EnterHomeDirectory() {
    std::string home = SYS_PathGet(1, "");
    // An empty home keeps the current directory and counts as success.
    if (home.empty()) return true;
    if (chdir(home.c_str()) == 0) return true;
    std::string msg = "cannot enter the data directory " + home + ": " + std::strerror(errno);
    Report("", msg);
    return false;
}

void WMBindingStartup() {
    RegisterInitProc("Window manager ...", 1, WMInit);
    RegisterExitProc("Uninit window manager ...", 1, WMDone);
}
