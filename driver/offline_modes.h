// offline_modes.h -- the offline runs as tables: one row per mode (capture, export,
// profile) and one per drawing option (--size, --ssaa, --motion-blur, --shutter). Each row
// carries its option, its checks and its hooks around the frame loop; the loop in
// offline.cpp knows none of them, so a new mode or option is a row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/offline.h"

struct ShowPlayer;
struct ShowSettings;
struct DisplaySettings;

struct OfflineMode {
    const char *option = nullptr; // "--capture"
    // True when the settings ask for this mode.
    bool (*chosen)(const ShowSettings &s) = nullptr;
    uint32_t maxFps = 1000; // the highest --fps it takes
    bool evenSize = false;  // its frames must have even sides
    // An option only this mode takes ("--preset"), and whether the settings give it.
    const char *ownOption = nullptr;
    bool (*ownOptionGiven)(const ShowSettings &s) = nullptr;
    // Its own checks, after the shared ones; false with one line in error. May be null.
    bool (*check)(const ShowSettings &s, std::string &error) = nullptr;
    // Before the first frame, with the window and the show loaded: sets the per-frame
    // hooks (drawn, consume, user and flags) in h. False when the run cannot start, the
    // reason already reported.
    bool (*begin)(const ShowSettings &s, const OfflineRange &r, OfflineHooks &h) = nullptr;
    // After the loop: says how the run went and returns the process exit code.
    int (*end)(const ShowSettings &s, const OfflineRange &r, const OfflineHooks &h,
               const OfflineResult &res) = nullptr;
};

// An option that changes how any offline mode draws its frames.
struct OfflineOption {
    const char *option = nullptr; // "--ssaa"
    // Checks the settings' value for the mode chosen; false with one line in error.
    bool (*check)(const ShowSettings &s, const OfflineMode &mode, std::string &error) = nullptr;
};

// The rows, in the order they are checked.
const std::vector<const OfflineMode *> &OfflineModes();
const std::vector<const OfflineOption *> &OfflineOptions();

// The folder a file will be written into exists and takes new files; false with
// "OPTION: the folder DIR does not exist" (or "cannot be written") in error.
bool OutputFolderWritable(const std::string &file, const char *option, std::string &error);

// The options of an offline run checked before anything is loaded: one mode at a time,
// each mode's own options only with it, no drawing option without a mode, every drawing
// option in range, --fps within the mode's limit, --to after --from, then the mode's own
// checks. False with one line in error.
bool CheckOfflineSettings(const ShowSettings &s, std::string &error);
// The mode the settings ask for, or null for a live show.
const OfflineMode *OfflineModeOf(const ShowSettings &s);
// True when the settings ask for an offline run.
bool OfflineModeSet(const ShowSettings &s);
// Runs the offline mode the settings ask for, with the window (opened as d) and the show
// loaded. Returns the process exit code.
int RunOfflineMode(const ShowSettings &s, const DisplaySettings &d, ShowPlayer &player);
