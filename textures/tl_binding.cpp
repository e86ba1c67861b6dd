// tl_binding.cpp -- opens "TL" through the Base module and binds its entry points.
#include "textures/tl_binding.h"

#include "engine/registry.h"
#include "modules/base/base.h"

TLEntryPoints tlProcs;

namespace {

SYS_DlHandle tlLib = nullptr;

void TLInit() {
    SYS_DbgPrintf("[tl] lib: TL...\n");
    tlLib = SYS_DlOpen("TL");
    if (!tlLib) {
        SYS_DbgPrintf("[tl] ...failed.\n");
        return FatalStop("Plova textura loader not found. Please reinstall this software.");
    }
    SYS_DbgPrintf("[tl] ...loaded.\n");
// The # operator turns each name in the MORROWEN_TL list into the string looked up in the library,
// while the same name picks the member and its pointer type, so the spelling in the list must
// match the library's entry point.
#define MORROWEN_BIND_TL(name)                                                                     \
    tlProcs.name = reinterpret_cast<decltype(tlProcs.name)>(SYS_DlGetProc(tlLib, #name));
    MORROWEN_TL(MORROWEN_BIND_TL)
#undef MORROWEN_BIND_TL
    if (tlProcs.txInit) tlProcs.txInit(0);
}

void TLDone() {
    // After a failed open there is nothing to close; clearing the handle makes a repeated call do
    // nothing.
    if (tlLib) SYS_DlClose(tlLib);
    tlLib = nullptr;
}

} // namespace

void TLBindingStartup() {
    RegisterInitProc("Texture loader ...", 4, TLInit);
    RegisterExitProc("Uninit texture loader ...", 4, TLDone);
}
