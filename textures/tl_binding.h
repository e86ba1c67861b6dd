// tl_binding.h -- binding of the texture loader "TL" (init and exit slot 4).
#pragma once

#include "modules/tl/tl.h"

// Entry points of TL; null until the "Texture loader ..." init routine has run.
extern txInitProc txInitFn;
extern txOptionsProc txOptionsFn;
extern txLoadProc txLoadFn;
extern txFreeProc txFreeFn;

// Registers the texture-loader unit with the registry.
void TLBindingStartup();
