// vecmath.cpp -- 3-component vector operations.
#include "scene/vecmath.h"

#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

void VecZero(GRV_VECTOR &v) { v = GRV_VECTOR{}; }

void VecAdd(const GRV_VECTOR &a, const GRV_VECTOR &b, GRV_VECTOR &out) {
    out = GRV_VECTOR{a.x + b.x, a.y + b.y, a.z + b.z};
}

void VecSub(const GRV_VECTOR &a, const GRV_VECTOR &b, GRV_VECTOR &out) {
    out = GRV_VECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}

void VecScale(const GRV_VECTOR &v, float s, GRV_VECTOR &out) {
    out = GRV_VECTOR{s * v.x, s * v.y, s * v.z};
}

void VecCross(const GRV_VECTOR &a, const GRV_VECTOR &b, GRV_VECTOR &out) {
    out = GRV_VECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float VecLength(const GRV_VECTOR &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float VecDistance(const GRV_VECTOR &a, const GRV_VECTOR &b) {
    return VecLength(GRV_VECTOR{a.x - b.x, a.y - b.y, a.z - b.z});
}

void VecNormalize(const GRV_VECTOR &v, GRV_VECTOR &out) {
    float len = VecLength(v);
    // Only an exact zero is caught here, since 0 / 0 would put NaN into every component.
    if (len == 0.0f) {
        out = GRV_VECTOR{};
        return;
    }
    out = GRV_VECTOR{v.x / len, v.y / len, v.z / len};
}

// Numbers positions in one pass, so first[group[i]] is the earliest vertex sharing vertex i's key:
// positions A, B, A give group {0, 1, 0} and first {0, 1}.
VertexWeld WeldVertices(const std::vector<GRV_VECTOR> &v, float grid) {
    using Key = std::array<int64_t, 3>;
    struct Hash {
        size_t operator()(const Key &k) const {
            // A collision costs only time, because the map still compares whole keys.
            return (size_t(k[0]) * 73856093u) ^ (size_t(k[1]) * 19349663u) ^
                   (size_t(k[2]) * 83492791u);
        }
    };
    auto component = [grid](float x) -> int64_t {
        // With grid 100, 0.126 and 0.134 both round to 13 and weld, while 0.134 and 0.136 fall to
        // 13 and 14 and stay apart though closer.
        if (grid != 0) return std::lround(x * grid);
        x += 0.0f; // folds -0 into 0
        uint32_t bits;
        // Bit patterns differ for 0 and -0, so the fold must come first.
        std::memcpy(&bits, &x, sizeof bits);
        return bits;
    };
    std::unordered_map<Key, int32_t, Hash> seen;
    seen.reserve(v.size());
    VertexWeld w;
    w.group.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        Key k{component(v[i].x), component(v[i].y), component(v[i].z)};
        // emplace leaves an existing entry alone, so the next free number is used only for a new
        // position.
        auto [it, fresh] = seen.emplace(k, int32_t(w.first.size()));
        if (fresh) w.first.push_back(int32_t(i));
        w.group[i] = it->second;
    }
    return w;
}
