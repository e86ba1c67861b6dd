// vecmath.cpp -- 3-component vector operations.
#include "scene/vecmath.h"

#include <cmath>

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

void VecNormalize(const GRV_VECTOR &v, GRV_VECTOR &out) {
    float len = VecLength(v);
    if (len == 0.0f) {
        out = GRV_VECTOR{};
        return;
    }
    out = GRV_VECTOR{v.x / len, v.y / len, v.z / len};
}
