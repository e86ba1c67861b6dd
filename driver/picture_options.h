// picture_options.h -- the options that shape an offline run's frames, whatever the mode:
// --size, --ssaa, --motion-blur and --shutter, each a row of the offline option table.
#pragma once

#include <string>

#include "driver/offline_modes.h"

extern const OfflineOption kSizeOption;       // --size WxH: 320x240 to 3840x2160
extern const OfflineOption kSsaaOption;       // --ssaa N: 1 to 4
extern const OfflineOption kMotionBlurOption; // --motion-blur N: 1 to 16 sub-frames
extern const OfflineOption kShutterOption;    // --shutter S: 0 to 1 of a frame time

// "1920x1080" into its two numbers; false when the text is not WxH.
bool ParseFrameSize(const std::string &text, int &width, int &height);
