// timeline.h -- option word, frame-rate text and music positions.
#pragma once

#include <cstdint>
#include <string>

#include "effects/show_file.h"
#include "modules/setup/options.h"

struct DecodedOptions {
    uint16_t width = 0; // 0 when no resolution bit is set
    uint16_t height = 0;
    bool desktop = false; // 0x80 alone: a window at the desktop's size
    bool fullscreen = false;
    bool vsync = false;
};
// Resolution bits are tested 0x10, 0x20, 0x40, 0x08 and each match overwrites the last;
// the desktop bit counts only without them.
DecodedOptions DecodeOptionWord(uint32_t word);

// Frames-per-second figure shown in the title.
struct FpsCounter {
    int32_t frames = 0;
    int32_t lastTime = 0;
    std::string text = "0";
};
// Counts one frame drawn at ms on the real clock, counted from the show's start (never the
// show time, which stands still while paused and jumps on a seek); refreshes the text when 200 ms
// have passed since the last refresh. Returns true when the text changed.
bool CountFrame(FpsCounter &fps, uint32_t ms);
// "title - group / FPS : [rate]" for the show.
std::string ShowTitle(const ShowFile &show, const FpsCounter &fps);

// Music byte position for a show time in ms: 44.1 samples of 16-bit stereo per ms,
// rounded to nearest; times before the start give 0.
uint32_t MusicBytesAt(int64_t ms);
