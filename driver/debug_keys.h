// debug_keys.h -- the show maker's keys in debug mode: pause, loop, overlay, reload,
// screenshot, and the seek keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct WindowInput;

struct DebugState {
    bool paused = false;
    uint32_t pausedAt = 0; // the show time held while paused
    bool looping = false;
    int loopPart = -1; // index into the part table
    bool hud = false;
    std::string reloadError; // the last reload's problems, "" when it went well
    bool watch = false;      // reload when the data folders change (see ReloadWatchStart)
    std::string shotDir;     // where screenshots go: the folder the program started from
    int width = 0, height = 0;

    // Real-time frame rate for the overlay.
    std::chrono::steady_clock::time_point lastFrame{}, rateSince{};
    int rateFrames = 0;
    double fps = 0, frameMs = 0;
};

// The show time of the frame about to be drawn from the clock reading `now`: while paused
// the clock holds still (showStart follows now); while looping, a time past the looped
// part's end goes back to its start, and the music with it.
uint32_t DebugShowTime(DebugState &d, uint32_t now, uint32_t &showStart);

// After the frame at show time t is drawn and before it is shown: draws the overlay when
// it is on, then handles the keys of the last pump (input): F12 screenshot, the seek keys,
// Space pause, L loop, Tab overlay, F5 reload (or a change seen by the folder watch).
void DebugEndFrame(DebugState &d, const WindowInput &input, uint32_t t, uint32_t &showStart,
                   uint32_t now);

// The screenshot file name for a show time: "shot_1m02.345s.png".
std::string ScreenshotName(uint32_t t);
// Reads the back buffer (d.width x d.height) and writes it as a PNG named after t into
// d.shotDir, next to any earlier shot of the same time ("_2", "_3", ...). Returns the
// path written, "" on failure with the reason in error.
std::string WriteScreenshot(const DebugState &d, uint32_t t, std::string &error);
