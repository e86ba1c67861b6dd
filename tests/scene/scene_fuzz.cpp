// scene_fuzz.cpp -- libFuzzer target: any bytes as a scene file (read, checked, derived,
// written) and as a config file applied to a small scene.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modules/base/base.h"
#include "scene/config.h"
#include "scene/loader.h"
#include "scene/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool quiet = SYS_SetLogTarget("");
    (void)quiet;
    if (size > 0 && data[0] == '#') {
        // Config text: applied to a scene with one material, object and the lights.
        GRV_SCENE s;
        s.materialcount = s.objectcount = 1;
        s.materials = GrvAlloc<GRV_MATERIAL>(1);
        s.objects = GrvAlloc<GRV_OBJECT>(1);
        std::string error;
        ApplySceneConfig(s, std::string_view(reinterpret_cast<const char *>(data), size), "fuzz",
                         error);
        (void)SceneConfigText(s);
        return 0;
    }
    GRV_SCENE s;
    std::string error;
    if (!ReadSceneBytes(s, data, size, "fuzz", error) || !CheckScene(s, "fuzz", error)) return 0;
    PrecalcScene(s);
    (void)SceneConfigText(s);
    return 0;
}
