// import_bench.cpp -- importing a model of a million triangles: reading it through the asset
// library, joining vertices, normals, splitting, neighbours, and writing the scene file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scene/writer.h"
#include "tools/grvtool/import.h"

namespace fs = std::filesystem;

namespace {

// Times reading a generated PLY grid and saving it as a scene file. GridPly makes the input before
// timing starts and leaves it in the temporary folder, TMPDIR or else /tmp, where later runs find
// it. Each iteration then runs ImportScene and SaveScene on a fresh scene, with the same output
// path.
fs::path Temp() {
    const char *t = std::getenv("TMPDIR");
    return fs::path(t ? t : "/tmp");
}

// A binary PLY of a wavy grid with w x h quads (two triangles each), written once.
std::string GridPly(int32_t w, int32_t h) {
    fs::path p = Temp() / ("import_bench_" + std::to_string(2 * int64_t(w) * h) + ".ply");
    // An existing file is used as it is, so after changing what is written below, delete the old
    // one.
    if (fs::exists(p)) return p.string();
    std::ofstream out(p, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << (w + 1) * (h + 1)
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face "
        << 2 * int64_t(w) * h << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int32_t y = 0; y <= h; ++y)
        for (int32_t x = 0; x <= w; ++x) {
            float v[3] = {float(x), float(y), float((x * 7 + y * 13) % 17) * 0.1f};
            out.write(reinterpret_cast<const char *>(v), sizeof v);
        }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Rows hold w + 1 vertices: with w = 1000 the first quad is a = 0, b = 1, c = 1001, d
            // = 1002. Both triangles wind the same way, running along the shared edge b-c in
            // opposite directions.
            int32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            const int32_t tris[2][3] = {{a, b, c}, {c, b, d}};
            for (const auto &t : tris) {
                out.put(3);
                out.write(reinterpret_cast<const char *>(t), sizeof t);
            }
        }
    return p.string();
}

void BM_ImportMillionTriangles(benchmark::State &state) {
    ImportOptions o;
    o.model = GridPly(1000, 500);
    o.out = (Temp() / "import_bench.grv").string();
    for (auto _ : state) {
        GRV_SCENE scene;
        ImportResult result;
        std::string error;
        // SaveScene runs only after a successful import, so a failed import is never written out.
        if (!ImportScene(o, scene, result, error) || !SaveScene(scene, o.out, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.counters["triangles"] = double(result.triangles);
        state.counters["objects"] = result.objects;
    }
}
BENCHMARK(BM_ImportMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
