// show.h -- start-up, loading and the main loop of the show.
#pragma once

#include "driver/show_settings.h"

// Brings up the engine, window and data, plays the show and takes it down.
// Returns the process exit code.
int RunShow(const ShowSettings &settings);
