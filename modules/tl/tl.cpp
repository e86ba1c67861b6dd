// tl.cpp -- texture loader entry points (decoders arrive with the texture work).
#include "modules/tl/tl.h"

#include <iterator>

#include "modules/base/base.h"

namespace {

int txInit(int32_t) { return 1; }
void txOptions(int32_t, int32_t) {}
// No decoder is built in yet: every load fails, which the texture manager logs.
txImage *txLoad(const char *) { return nullptr; }
void txFree(txImage **image) {
    if (image) *image = nullptr;
}

const SYS_BuiltinProc kTlTable[] = {
    {"txInit", reinterpret_cast<SYS_Proc>(&txInit)},
    {"txOptions", reinterpret_cast<SYS_Proc>(&txOptions)},
    {"txLoad", reinterpret_cast<SYS_Proc>(&txLoad)},
    {"txFree", reinterpret_cast<SYS_Proc>(&txFree)},
};

} // namespace

void TlModuleStartup() { SYS_DlRegisterBuiltin("TL", kTlTable, std::size(kTlTable)); }
