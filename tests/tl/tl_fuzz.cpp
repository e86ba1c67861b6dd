// tl_fuzz.cpp -- libFuzzer target: any bytes go through the texture loader's decoders.
#include <cstddef>
#include <cstdint>

#include "modules/base/base.h"
#include "modules/tl/tl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static txFreeProc freeImage = [] {
        TlModuleStartup();
        return reinterpret_cast<txFreeProc>(SYS_DlGetProc(SYS_DlOpen("TL"), "txFree"));
    }();
    static txOptionsProc options =
        reinterpret_cast<txOptionsProc>(SYS_DlGetProc(SYS_DlOpen("TL"), "txOptions"));
    // Alternate between handing out DXT data and decoding it.
    options(kTxOptionDXT1, size & 1);
    options(kTxOptionDXT3, size & 1);
    options(kTxOptionDXT5, size & 1);
    std::string error;
    txImage *img = TlLoadMemory(data, size, error);
    if (img) {
        // Touch the last byte of every level so that a short buffer shows under ASan.
        volatile uint8_t sink = 0;
        for (int L = 0; L < img->levels; ++L) {
            size_t bytes = static_cast<size_t>(img->size[L]);
            if (bytes) sink = sink + img->data[L][bytes - 1];
        }
        freeImage(&img);
    }
    return 0;
}
