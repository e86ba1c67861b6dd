// vecmath.h -- the 3-component vector operations the load step, the shadow code and the
// tools share.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/scene.h"

// Every operation copies its inputs before writing, so out may be one of the inputs.
void VecZero(GRV_VECTOR &v);
void VecAdd(const GRV_VECTOR &a, const GRV_VECTOR &b, GRV_VECTOR &out);
void VecSub(const GRV_VECTOR &a, const GRV_VECTOR &b, GRV_VECTOR &out);
void VecScale(const GRV_VECTOR &v, float s, GRV_VECTOR &out);
void VecCross(const GRV_VECTOR &a, const GRV_VECTOR &b, GRV_VECTOR &out);
float VecLength(const GRV_VECTOR &v);
// Length of a - b.
float VecDistance(const GRV_VECTOR &a, const GRV_VECTOR &b);
// Unit vector along v, or (0, 0, 0) when v has length exactly 0.
void VecNormalize(const GRV_VECTOR &v, GRV_VECTOR &out);

// Vertices that lie at one position, as shadow volumes walk a surface across seams of
// normals and texture coordinates.
struct VertexWeld {
    std::vector<int32_t> group; // per vertex: its position's number, in order of first use
    std::vector<int32_t> first; // per position: the first vertex that lies there
};
// Welds by exact position (0 and -0 alike) when grid is 0; otherwise positions that round
// to the same multiple of 1 / grid are one.
VertexWeld WeldVertices(const std::vector<GRV_VECTOR> &v, float grid = 0);
