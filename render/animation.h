// animation.h -- camera, object and light tracks evaluated at a scene time.
#pragma once

#include "scene/scene.h"

// Camera eye and target at time t on the smooth curve through the camera keys. A track
// without keys gives (0, 0, 0).
void EvalCamera(const GRV_SCENE &scene, float t, GRV_VECTOR &eye, GRV_VECTOR &target);
// Position of object index at time t, linear between keys; (0, 0, 0) without keys.
GRV_VECTOR EvalObjectPosition(const GRV_SCENE &scene, int32_t index, float t);
// Position of light index (0 to 7) at time t, linear between keys; its pos without keys.
GRV_VECTOR EvalLightPosition(const GRV_SCENE &scene, int32_t index, float t);
