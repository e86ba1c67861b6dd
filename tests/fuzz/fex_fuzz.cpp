// fex_fuzz.cpp -- libFuzzer target: any bytes as an effect project file. No scene or
// interface files exist next to it, so a project that names any ends in a refusal; what is
// fuzzed is the layout check, the count checks and the operator and key records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/fex.h"
#include "modules/base/base.h"
#include "tests/fuzz/fuzz_home.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        SYS_SetLogTarget("");
        return EnterFuzzHome("proj");
    }();
    if (!ready || !WriteFuzzInput("proj/in.fex", data, size)) return 0;
    FEX_Project p;
    std::string error;
    if (!FexLoad(p, "proj\\in.fex", {}, error)) {
        if (error.empty()) __builtin_trap(); // a refusal must say why
        return 0;
    }
    // A loaded project is consistent with its counts; its keys evaluate at any time.
    if (p.operators.size() != static_cast<size_t>(p.operatorcount)) __builtin_trap();
    volatile float sink = 0;
    for (const FEX_Operator &op : p.operators) {
        if (op.keys.size() != static_cast<size_t>(op.keycount)) __builtin_trap();
        for (const FEX_Key &k : op.keys) {
            float t0 = static_cast<float>(k.start), t1 = static_cast<float>(k.end);
            for (float t : {t0, 0.5f * (t0 + t1), t1})
                sink = sink + FexInterpolate(k.curve, t0, t1, static_cast<float>(k.vs),
                                             static_cast<float>(k.vm), static_cast<float>(k.ve), t);
        }
    }
    return 0;
}
