// tl_binding.h -- binding of the texture loader "TL" (init and exit slot 4).
#pragma once

#include "modules/tl/tl.h"

// The entry points of TL, bound by these names.
// clang-format off
#define MORROWEN_TL(X) X(txInit) X(txOptions) X(txLoad) X(txFree)
// clang-format on

// TL's entry points; each null until the "Texture loader ..." init routine has run.
struct TLEntryPoints {
    txInitProc txInit = nullptr;
    txOptionsProc txOptions = nullptr;
    txLoadProc txLoad = nullptr;
    txFreeProc txFree = nullptr;
};
extern TLEntryPoints tlProcs;

// Registers the texture-loader unit with the registry.
void TLBindingStartup();
