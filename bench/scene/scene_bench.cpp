// scene_bench.cpp -- time to load a large scene on the CPU, and the neighbour search.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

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
        if (!ReadScene(s, path, error) || !CheckScene(s, path, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        PrecalcScene(s);
        benchmark::DoNotOptimize(s.objects[0].neighbours.data());
    }
}
BENCHMARK(BM_LoadScene100kFaces)->Unit(benchmark::kMillisecond);

// A grid of exactly the given (even) number of faces, as nearly square as its factors allow.
std::vector<GRV_FACE> GridOfFaces(int64_t faces) {
    const int64_t quads = std::max<int64_t>(faces / 2, 1);
    auto h = static_cast<int64_t>(std::sqrt(double(quads)));
    while (quads % h != 0)
        --h;
    return Grid(static_cast<int32_t>(quads / h), static_cast<int32_t>(h));
}

// The neighbour search of the load step against the plain pairwise search it must agree
// with, at the same sizes. The pairwise search at 100 000 faces takes seconds: one
// iteration is enough.
void BM_Neighbours_Fast(benchmark::State &state) {
    GrvArray<GRV_FACE> base = ToArray(GridOfFaces(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindNeighbours(base, base.length).data());
    state.counters["faces"] = base.length;
}
BENCHMARK(BM_Neighbours_Fast)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Neighbours_Pairwise(benchmark::State &state) {
    std::vector<GRV_FACE> base = GridOfFaces(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(PairwiseNeighbours(base).data());
    state.counters["faces"] = double(base.size());
}
BENCHMARK(BM_Neighbours_Pairwise)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Neighbours_Pairwise)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
