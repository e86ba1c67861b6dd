// debug_keys.h -- the show maker's keys in debug mode: pause, loop, overlay, reload,
// screenshot, and the seek keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct ShowClock;
struct ShowPlayer;
struct WindowInput;

// Debug mode's own state; pause, seek and loop live in the show clock.
struct DebugState {
    bool hud = false;
    std::string reloadError; // the last reload's problems, "" when it went well
    bool watch = false;      // reload when the data folders change (see ReloadWatchStart)
    std::string shotDir;     // where screenshots go: the folder the program started from
    int width = 0, height = 0;
    // The editor shows the last frame again while paused and nothing changed: the overlay
    // is in it already and is not drawn over it once more.
    bool reusedFrame = false;
    uint32_t changes = 0; // counts reloads and overlay switches: the picture must be drawn

    // Real-time frame rate for the overlay.
    std::chrono::steady_clock::time_point lastFrame{}, rateSince{};
    int rateFrames = 0;
    double fps = 0, frameMs = 0;
};

// After the frame at show time t is drawn and before it is shown: draws the overlay when
// it is on, then handles the keys of the last pump (input): F12 screenshot, the seek keys,
// Space pause, L loop, Tab overlay, F5 reload (or a change seen by the folder watch).
void DebugEndFrame(DebugState &d, ShowClock &clock, ShowPlayer &player, const WindowInput &input,
                   uint32_t t, uint32_t now);

// The screenshot file name for a show time: "shot_1m02.345s.png".
std::string ScreenshotName(uint32_t t);
// Reads the back buffer (d.width x d.height) and writes it as a PNG named after t into
// d.shotDir, next to any earlier shot of the same time ("_2", "_3", ...). Returns the
// path written, "" on failure with the reason in error.
std::string WriteScreenshot(const DebugState &d, uint32_t t, std::string &error);
// The same for any picture: width x height pixels of the framebuffer bound for reading, as
// name (a ".png") in dir, or beside an earlier file of that name ("_2", "_3", ...).
std::string WriteShot(const std::string &dir, const std::string &name, int width, int height,
                      std::string &error);
