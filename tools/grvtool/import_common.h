// import_common.h -- what the importer's steps share: the model's frame in the engine's
// world, and small helpers on the asset library's types.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include <assimp/scene.h>

#include "scene/scene.h"

constexpr float kImportPi = 3.14159265f;

template <typename T> GrvArray<T> ToArray(const std::vector<T> &items) {
    GrvArray<T> a = GrvAlloc<T>(int32_t(items.size()));
    std::copy(items.begin(), items.end(), a.begin());
    return a;
}

inline std::string Lower(std::string s) {
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline bool Finite(const aiVector3D &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Where the model's world goes in the engine's: Y-up models are turned so that their up
// axis becomes Z (a quarter turn about X), then everything is scaled.
struct Frame {
    bool yUp = false;
    float scale = 1;

    GRV_VECTOR Dir(const aiVector3D &v) const {
        return yUp ? GRV_VECTOR{v.x, -v.z, v.y} : GRV_VECTOR{v.x, v.y, v.z};
    }
    GRV_VECTOR Point(const aiVector3D &v) const {
        GRV_VECTOR d = Dir(v);
        return {d.x * scale, d.y * scale, d.z * scale};
    }
};

// The node's transform into the model's world.
inline aiMatrix4x4 WorldOf(const aiNode *node) {
    aiMatrix4x4 m;
    for (; node; node = node->mParent)
        m = node->mTransformation * m;
    return m;
}
