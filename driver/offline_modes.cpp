// offline_modes.cpp -- the tables of offline modes and drawing options, their shared
// checks, and the run of one mode around the frame loop.
#include "driver/offline_modes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "driver/export.h"
#include "driver/picture_options.h"
#include "driver/png_capture.h"
#include "driver/profile.h"
#include "driver/show_settings.h"
#include "effects/show_player.h"

// Picks the offline mode a run asks for, refuses settings that do not fit together, and drives the
// chosen mode from start to exit code. CheckOfflineSettings and RunOfflineMode both work through
// the row tables and their function pointers, so neither names a mode in its code. OfflineModeOf
// returns the first row whose chosen() is true; it is CheckOfflineSettings that turns away a
// second one. RunOfflineMode builds the hooks, lets begin() add to them, runs the frame loop and
// hands its result to end().
const std::vector<const OfflineMode *> &OfflineModes() {
    static const std::vector<const OfflineMode *> modes = {&kCaptureMode, &kExportMode,
                                                           &kProfileMode};
    return modes;
}

const std::vector<const OfflineOption *> &OfflineOptions() {
    static const std::vector<const OfflineOption *> options = {&kSizeOption, &kSsaaOption,
                                                               &kMotionBlurOption, &kShutterOption};
    return options;
}

namespace {

// "--capture, --export or --profile" (with "and" as the last joint when asked).
std::string ModeList(const char *last) {
    const std::vector<const OfflineMode *> &modes = OfflineModes();
    std::string text;
    for (size_t i = 0; i < modes.size(); ++i) {
        // With three rows and last = "or", i = 1 adds ", " and i = 2, the final row, adds " or ".
        if (i) text += i + 1 == modes.size() ? std::string(" ") + last + " " : ", ";
        text += modes[i]->option;
    }
    return text;
}

} // namespace

bool OutputFolderWritable(const std::string &file, const char *option, std::string &error) {
    std::filesystem::path dir = std::filesystem::path(file).parent_path();
    // A bare name such as "out.json" has an empty parent path, which stat() would refuse, so the
    // current folder stands in.
    if (dir.empty()) dir = ".";
    struct stat sb;
    if (stat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) {
        error = std::string(option) + ": the folder " + dir.string() + " does not exist";
        return false;
    }
    if (access(dir.c_str(), W_OK) != 0) {
        error = std::string(option) + ": the folder " + dir.string() + " cannot be written";
        return false;
    }
    return true;
}

const OfflineMode *OfflineModeOf(const ShowSettings &s) {
    for (const OfflineMode *m : OfflineModes())
        if (m->chosen(s)) return m;
    return nullptr;
}

bool OfflineModeSet(const ShowSettings &s) { return OfflineModeOf(s) != nullptr; }

bool CheckOfflineSettings(const ShowSettings &s, std::string &error) {
    int chosen = 0;
    for (const OfflineMode *m : OfflineModes())
        chosen += m->chosen(s);
    if (chosen > 1) {
        error = ModeList("and") + " cannot be used together: choose one";
        return false;
    }
    // Runs after the count, so that several modes given together are reported as a clash first.
    // Rows without an ownOption are skipped before ownOptionGiven is called, since that pointer
    // may be null.
    for (const OfflineMode *m : OfflineModes())
        if (m->ownOption && m->ownOptionGiven(s) && !m->chosen(s)) {
            error = std::string(m->ownOption) + " needs " + m->option;
            return false;
        }
    const OfflineMode *mode = OfflineModeOf(s);
    if (!mode) {
        if (!s.offlineOptions.empty()) {
            error = s.offlineOptions.front() + " needs " + ModeList("or");
            return false;
        }
        return true;
    }
    for (const OfflineOption *o : OfflineOptions())
        if (!o->check(s, *mode, error)) return false;
    // A video plays at an ordinary frame rate; PNG frames and profiles may go down to one
    // frame per millisecond of show time, to look at a single stretch closely.
    if (s.captureFps < 1 || s.captureFps > mode->maxFps) {
        // The mode is named only when its row changes the default limit: a row with maxFps 60
        // refuses 75 with "outside 1 to 60 for" and its option.
        error = "--fps: " + std::to_string(s.captureFps) + " is outside 1 to " +
                std::to_string(mode->maxFps) +
                (mode->maxFps == OfflineMode{}.maxFps ? "" : std::string(" for ") + mode->option);
        return false;
    }
    if (s.captureTo <= s.captureFrom) {
        error = "--to (" + std::to_string(s.captureTo) + " ms) must be after --from (" +
                std::to_string(s.captureFrom) + " ms)";
        return false;
    }
    return !mode->check || mode->check(s, error);
}

int RunOfflineMode(const ShowSettings &s, const DisplaySettings &d, ShowPlayer &player) {
    const OfflineMode *mode = OfflineModeOf(s);
    // Stays 1 when no mode is chosen or begin() refuses; end() is not called then, but the surface
    // is still stopped below.
    int code = 1;
    if (mode) {
        const OfflineRange range = OfflineRangeOf(s, player.show);
        OfflineHooks h = ShowHooks(s, d, player);
        if (mode->begin(s, range, h)) code = mode->end(s, range, h, RunOfflineFrames(range, h));
    }
    OfflineSurfaceStop();
    return code;
}
