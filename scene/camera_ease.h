// camera_ease.h -- the ease vectors of the camera tracks.
#pragma once

#include "scene/scene.h"

// Fills camposease and camtargetease (already allocated, one vector per key) from the
// camera keys. A track of one key gets a zero ease.
void PrepareCameraEase(GRV_SCENE &scene);
