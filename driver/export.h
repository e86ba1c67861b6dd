// export.h -- the --export mode: the show as one video file with its music.
#pragma once

#include "driver/offline_modes.h"

// Writes the range as one video file with the show's music from the same instant.
// Escape or a closed window ends the file early but complete; a failure removes it.
extern const OfflineMode kExportMode;
