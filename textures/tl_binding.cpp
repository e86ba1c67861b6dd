// tl_binding.cpp -- opens "TL" through the Base module and binds its entry points.
#include "textures/tl_binding.h"

#include "engine/registry.h"
#include "modules/base/base.h"

txInitProc txInitFn = nullptr;
txOptionsProc txOptionsFn = nullptr;
txLoadProc txLoadFn = nullptr;
txFreeProc txFreeFn = nullptr;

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
    txInitFn = reinterpret_cast<txInitProc>(SYS_DlGetProc(tlLib, "txInit"));
    txOptionsFn = reinterpret_cast<txOptionsProc>(SYS_DlGetProc(tlLib, "txOptions"));
    txLoadFn = reinterpret_cast<txLoadProc>(SYS_DlGetProc(tlLib, "txLoad"));
    txFreeFn = reinterpret_cast<txFreeProc>(SYS_DlGetProc(tlLib, "txFree"));
    if (txInitFn) txInitFn(0);
}

void TLDone() {
    if (tlLib) SYS_DlClose(tlLib);
    tlLib = nullptr;
}

} // namespace

void TLBindingStartup() {
    RegisterInitProc("Texture loader ...", 4, TLInit);
    RegisterExitProc("Uninit texture loader ...", 4, TLDone);
}
