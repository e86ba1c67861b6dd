// ife_fuzz.cpp -- libFuzzer target: any bytes as an interface file, read without GL; a file
// that reads is written back as text and must read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "interface/ife.h"
#include "interface/ife_write.h"
#include "modules/base/base.h"
#include "tests/fuzz/fuzz_home.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        SYS_SetLogTarget("");
        return EnterFuzzHome("ui");
    }();
    if (!ready || !WriteFuzzInput("ui/in.ife", data, size)) return 0;
    ife_interface ife;
    std::string error;
    if (!IfeRead(ife, "ui\\in.ife", error)) {
        if (error.empty() || ife.layerCount != 0 || !ife.layers.empty()) __builtin_trap();
        return 0;
    }
    if (ife.layers.size() != static_cast<size_t>(ife.layerCount)) __builtin_trap();
    for (const ife_layer &l : ife.layers)
        if (l.keys.size() != static_cast<size_t>(l.keyCount)) __builtin_trap();
    std::string why;
    if (!IfeTextFaithful(ife, why)) return 0;
    std::string text = IfeText(ife);
    if (!WriteFuzzInput("ui/back.ife", reinterpret_cast<const uint8_t *>(text.data()), text.size()))
        return 0;
    ife_interface back;
    if (!IfeRead(back, "ui\\back.ife", error) || IfeText(back) != text) __builtin_trap();
    return 0;
}
