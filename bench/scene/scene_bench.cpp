// scene_bench.cpp -- time to load a large scene on the CPU, and the neighbour search.
#include <benchmark/benchmark.h>

#include "scene/loader.h"
#include "tests/scene/scene_fixture.h"

namespace {

// A grid of w x h quads, two triangles each, as face and base-face lists.
std::vector<GRV_FACE> Grid(int32_t w, int32_t h) {
    std::vector<GRV_FACE> faces;
    faces.reserve(size_t(w) * h * 2);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            faces.push_back(GRV_FACE{{a, b, c}});
            faces.push_back(GRV_FACE{{c, b, d}});
        }
    return faces;
}

// A format 1.1 file with one object of 2 * w * h faces, so that loading searches neighbours.
std::string GridFile(int32_t w, int32_t h) {
    std::vector<GRV_FACE> faces = Grid(w, h);
    std::vector<GRV_VECTOR> verts;
    for (int32_t y = 0; y <= h; ++y)
        for (int32_t x = 0; x <= w; ++x)
            verts.push_back({float(x), float(y), 0});
    FileBuilder f;
    f.version(1, 1).text(3, 0, "bench").i32(5, 0, 1).i32(6, 0, 1).text(12, 0, "Mat");
    f.text(33, 0, "Grid").i32(34, 0, int32_t(verts.size())).i32(35, 0, int32_t(faces.size()));
    f.i32(36, 0, 0).vecs(51, 0, verts).faces(52, 0, faces).faces(99, 0, faces);
    return WriteTemp("bench_grid_" + std::to_string(faces.size()) + ".grv", f.bytes);
}

// Reading, checking and the load step's CPU part for a 100 000-face scene.
void BM_LoadScene100kFaces(benchmark::State &state) {
    std::string path = GridFile(250, 200);
    for (auto _ : state) {
        GRV_SCENE s;
        std::string error;
        if (!ReadScene(s, path, &error) || !CheckScene(s, path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        PrecalcScene(s);
        benchmark::DoNotOptimize(s.objects[0].neighbours.data());
    }
}
BENCHMARK(BM_LoadScene100kFaces)->Unit(benchmark::kMillisecond);

void BM_FindNeighbours(benchmark::State &state) {
    auto side = static_cast<int32_t>(state.range(0));
    GrvArray<GRV_FACE> base = ToArray(Grid(side, side / 2));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindNeighbours(base, base.length).data());
    state.counters["faces"] = base.length;
}
BENCHMARK(BM_FindNeighbours)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

// The plain pairwise search the fast one must agree with, on 10 000 faces.
void BM_PairwiseNeighbours10kFaces(benchmark::State &state) {
    std::vector<GRV_FACE> base = Grid(100, 50);
    for (auto _ : state)
        benchmark::DoNotOptimize(PairwiseNeighbours(base).data());
}
BENCHMARK(BM_PairwiseNeighbours10kFaces)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
