// png_capture.h -- the --capture mode: every frame of the range as a PNG file.
#pragma once

#include "driver/offline_modes.h"

// Writes every frame of the range as DIR/frame_NNNNNN.png.
extern const OfflineMode kCaptureMode;
