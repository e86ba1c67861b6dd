// offline.h -- the show drawn frame by frame on a virtual clock: the loop every offline
// mode runs (the modes themselves are rows of offline_modes.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "driver/picture.h"
#include "driver/timeline.h"

struct DisplaySettings;
struct ShowPlayer;
struct ShowSettings;

// The instants of an offline run: frame k shows t = from + k * 1000 / fps (whole ms), for
// every such t before `to`. With motion blur, frame k is the average of subFrames drawings
// at from + (k + j * shutter / subFrames) * 1000 / fps, j = 0 .. subFrames - 1.
struct OfflineRange {
    uint32_t fps = 30;
    uint32_t from = 0;
    uint32_t to = 0; // the show's length unless told
    uint32_t subFrames = 1;
    uint32_t shutterPpm = 500000; // the shutter in millionths of a frame time
    uint32_t length = UINT32_MAX; // the show's length: no drawing at or past it
};
uint32_t OfflineFrameTime(const OfflineRange &r, uint64_t k);
uint64_t OfflineFrameCount(const OfflineRange &r);
// Sub-frame j of frame k, in whole ms (rounded down, exactly); never past the show's last
// millisecond.
uint32_t OfflineSubFrameTime(const OfflineRange &r, uint64_t k, uint32_t j);

struct OfflineFrame {
    uint64_t k = 0;
    uint32_t t = 0;
    int part = -1;     // index into the show's parts, -1 where no part plays
    double drawMs = 0; // drawing time, to completion when the hooks ask for it
};

// What a run does with its frames. Plain function pointers with one user value.
struct OfflineHooks {
    // Draws the show at t; returns the part drawn (-1 none). Required.
    int (*draw)(uint32_t t, void *drawUser) = nullptr;
    void *drawUser = nullptr;
    // The show drawn (its parts name the frames' parts); null when the drawing is no show.
    const ShowFile *show = nullptr;
    // After each frame is drawn, on the drawing thread (timing, progress lines).
    void (*drawn)(const OfflineFrame &f, void *user) = nullptr;
    // When set, every frame is read back and handed over in order, on a worker thread, so
    // that drawing never waits for it. False stops the run with the reason in error.
    bool (*consume)(const OfflineFrame &f, const uint8_t *rgbBottomUp, std::string &error,
                    void *user) = nullptr;
    void *user = nullptr;
    int width = 0, height = 0; // the frames handed over
    // How frames are drawn when not at width x height: supersampled, or a picture between
    // bars (outW 0: drawn as handed over).
    PictureLayout picture;
    // Wait for the GL to finish each frame before its drawing time is read.
    bool finishEachFrame = false;
    // Read frames through pixel buffer objects when the GL has them (false: plain reads).
    bool allowPbo = true;
    // Asked between frames, before the window's events are handled; true ends the run
    // early with every frame drawn so far handed over.
    bool (*stop)() = nullptr;
};

enum class OfflineEnd { Done, Stopped, Failed };
struct OfflineResult {
    OfflineEnd end = OfflineEnd::Done;
    uint64_t frames = 0; // frames drawn (and, with a consumer, handed over)
    std::string error;   // for Failed
};

// Draws every instant of the range, then waits for the consumer to take the last frame.
OfflineResult RunOfflineFrames(const OfflineRange &r, const OfflineHooks &h);

// Progress on standard error: percent, frames per second and time left; rewritten in
// place on a terminal, one line per percent otherwise.
struct ProgressMeter {
    std::string label;
    uint64_t total = 0;
    bool tty = false;
    int lastPercent = -1;
    std::chrono::steady_clock::time_point start;
};
ProgressMeter ProgressStart(const std::string &label, uint64_t total);
void ProgressUpdate(ProgressMeter &m, uint64_t done);
// Ends the line a terminal meter was rewriting.
void ProgressEnd(ProgressMeter &m);

// The instants the settings ask for (--fps, --from, --to, --motion-blur, --shutter; no
// further than the show's end).
OfflineRange OfflineRangeOf(const ShowSettings &s, const ShowFile &show);
// The frames the settings ask for: --size (else the window's, d) with the picture in it,
// and --ssaa.
PictureLayout OfflinePictureOf(const ShowSettings &s, const DisplaySettings &d);
// For an offline run, before the render targets are made: when the run draws at a size
// other than the window's (d), makes and binds a frame buffer object of that size. width and
// height come back as the size the show draws at. False, with one line in error, when the
// GL cannot draw that large.
bool OfflineSurfaceStart(const ShowSettings &s, const DisplaySettings &d, int &width, int &height,
                         std::string &error);
// Binds the window again and frees what OfflineSurfaceStart made.
void OfflineSurfaceStop();
// Hooks that draw the player's show as the settings ask, with no per-frame callbacks yet.
OfflineHooks ShowHooks(const ShowSettings &s, const DisplaySettings &d, ShowPlayer &player);
