// import_fuzz.cpp -- libFuzzer target: the importer's step from the asset library's scene to
// ours, over models read from memory. The first byte picks the format ('o' OBJ, 'p' PLY,
// 's' STL, 'f' OFF, 'g' glTF, any other byte by its value modulo 5), the rest is the file.
// A refusal must say why; a scene that is made must be one the scene loader takes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "modules/base/base.h"
#include "scene/loader.h"
#include "scene/writer.h"
#include "tests/fuzz/fuzz_home.h"
#include "tools/grvtool/import.h"

namespace {

[[noreturn]] void Broken(const char *what, const std::string &detail) {
    std::fprintf(stderr, "import_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

const char *Format(uint8_t first) {
    static const char *const kFormats[] = {"obj", "ply", "stl", "off", "gltf"};
    if (const char *at = std::strchr("opsfg", first); at && first) return kFormats[at - "opsfg"];
    return kFormats[first % 5];
}

} // namespace

// Full allocation stacks: the asset library has no frame pointers, and the leak suppression
// for its readers (scripts/lsan.supp) must see which of its functions allocated.
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        SYS_SetLogTarget("");
        return EnterFuzzHome("out");
    }();
    if (!ready || size == 0) return 0;
    ImportOptions options;
    options.model = std::string("fuzz.") + Format(data[0]);
    options.modelBytes = std::string_view(reinterpret_cast<const char *>(data) + 1, size - 1);
    options.maxElements = 16; // small inputs still split their meshes
    GRV_SCENE scene;
    ImportResult result;
    std::string error;
    if (!ImportScene(options, scene, result, error)) {
        if (error.empty()) Broken("refused without a reason", options.model);
        return 0;
    }
    const char *path = "out/fuzz.grv";
    if (!SaveScene(scene, path, error)) Broken("imported scene not written", error);
    GRV_SCENE back;
    const bool read = ReadScene(back, path, error) && CheckScene(back, path, error);
    std::remove(path);
    if (!read) Broken("imported scene refused by the loader", error);
    PrecalcScene(back);
    return 0;
}
