// hud.h -- the debug overlay: show time, part, frame rate and state in the bitmap font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HudInfo {
    uint32_t t = 0;       // show time (ms)
    int part = -1;        // index into the show's parts, -1 where no part plays
    std::string partName; // the part's name in the show file ("part3b")
    float value = 0;      // the value the part's project is drawn with
    double fps = 0;       // frames per second over the last half second of real time
    double frameMs = 0;   // real time the last frame took
    bool paused = false;
    bool looping = false;
    std::string reloadError; // the last reload's problem, "" when it went well
};

// The overlay's text, one string per line, none longer than `columns` characters (a long
// reload error is wrapped over several lines).
std::vector<std::string> HudLines(const HudInfo &info, int columns);
// Screen pixels per font pixel: a whole number, so the glyphs stay sharp, that keeps the
// text readable at every resolution (2 at 480 lines, 3 at 768, 4 at 1024).
int HudScale(int height);
// Text columns that fit across a screen of this width at HudScale(height).
int HudColumns(int width, int height);
// Draws the lines at the top left of the current frame buffer (width x height) over
// whatever is there: white glyphs in opaque black cells. Needs the font texture; every
// GL state it touches is restored.
void DrawHud(const std::vector<std::string> &lines, int width, int height);
