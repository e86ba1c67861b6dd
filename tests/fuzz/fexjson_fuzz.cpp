// fexjson_fuzz.cpp -- libFuzzer target: any bytes as the JSON "grvtool fex build" reads. A
// refusal must say why. A project that is built must be one the player reads, and its dump
// (by parameter names and raw) must build again to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/fex.h"
#include "modules/base/base.h"
#include "tools/grvtool/fex_json.h"

namespace {

[[noreturn]] void Broken(const char *what, const std::string &detail) {
    std::fprintf(stderr, "fexjson_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool quiet = SYS_SetLogTarget("");
    (void)quiet;
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!FexBuildBytes(text, bytes, error)) {
        if (error.empty()) Broken("refused without a reason", text);
        return 0;
    }
    FexFileContents contents;
    if (!FexDecode(bytes, contents, error)) Broken("built project does not decode", error);
    if (FexEncode(contents) != bytes) Broken("decode and encode change the bytes", text);
    for (bool raw : {false, true}) {
        const std::string dumped = FexJsonText(contents, raw);
        std::vector<uint8_t> again;
        if (!FexBuildBytes(dumped, again, error))
            Broken("dump does not build", error + "\n" + dumped);
        if (again != bytes) Broken("dump builds other bytes", dumped);
    }
    return 0;
}
