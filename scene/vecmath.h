// vecmath.h -- the few 3-component vector operations the load step and shadow code share.
#pragma once

#include "scene/scene.h"

// Every operation copies its inputs before writing, so out may be one of the inputs.
void VecZero(GRV_VECTOR &v);
void VecAdd(const GRV_VECTOR &a, const GRV_VECTOR &b, GRV_VECTOR &out);
void VecSub(const GRV_VECTOR &a, const GRV_VECTOR &b, GRV_VECTOR &out);
void VecScale(const GRV_VECTOR &v, float s, GRV_VECTOR &out);
void VecCross(const GRV_VECTOR &a, const GRV_VECTOR &b, GRV_VECTOR &out);
float VecLength(const GRV_VECTOR &v);
// Unit vector along v, or (0, 0, 0) when v has length exactly 0.
void VecNormalize(const GRV_VECTOR &v, GRV_VECTOR &out);
