// png_capture.cpp -- the --capture mode: PNG frames into a folder.
#include "driver/png_capture.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/profile.h"
#include "driver/show_settings.h"
#include "driver/signals.h"
#include "modules/base/base.h"
#include "modules/png/png_write.h"

namespace {

// Saves the frames of an offline run as numbered PNG files and logs a line for each one drawn.
// Begin makes the folder, fills the shared capture state and installs the two hooks; WriteFrame
// and CaptureLine read that state, so it must be set before the loop starts. End turns the loop's
// result into the exit code, where a run stopped early still counts as a success.
unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }

// The run under way.
struct CaptureState {
    std::string dir;
    int width = 0, height = 0;
    const ShowFile *show = nullptr;
};
CaptureState capture;

bool WriteFrame(const OfflineFrame &f, const uint8_t *rgb, std::string &error, void *) {
    char name[32];
    // Zero padding keeps the names in frame order: k = 42 gives frame_000042.png. Even a 20-digit
    // number needs 31 bytes with the terminator, so name holds it.
    std::snprintf(name, sizeof name, "frame_%06llu.png", U(f.k));
    return WritePngRgb(capture.dir + "/" + name, capture.width, capture.height, rgb, error);
}

void CaptureLine(const OfflineFrame &f, void *) {
    std::fprintf(stderr, "capture: frame %llu  t %u ms  part %s\n", U(f.k), f.t,
                 capture.show ? PartName(*capture.show, f.part).c_str() : "none");
}

bool Chosen(const ShowSettings &s) { return !s.captureDir.empty(); }

bool Begin(const ShowSettings &s, const OfflineRange &, OfflineHooks &h) {
    std::error_code ec;
    // A folder that already exists is no error here, and missing parents are made as well.
    std::filesystem::create_directories(s.captureDir, ec);
    if (ec) {
        Report("", "cannot make the capture folder " + s.captureDir + ": " + ec.message());
        return false;
    }
    capture = CaptureState{s.captureDir, h.width, h.height, h.show};
    h.drawn = CaptureLine;
    h.consume = WriteFrame;
    return true;
}

int End(const ShowSettings &s, const OfflineRange &, const OfflineHooks &, const OfflineResult &r) {
    if (r.end == OfflineEnd::Failed) {
        Report("", r.error);
        return 1;
    }
    if (r.end == OfflineEnd::Stopped)
        std::fprintf(stderr, "capture: stopped after %llu frames (%s)\n", U(r.frames),
                     StopRequested() ? StopSignalName() : "window closed");
    else
        std::fprintf(stderr, "capture: %llu frames written to %s\n", U(r.frames),
                     s.captureDir.c_str());
    return 0;
}

} // namespace

const OfflineMode kCaptureMode{.option = "--capture", .chosen = Chosen, .begin = Begin, .end = End};
