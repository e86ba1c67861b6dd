// timeline.h -- option word, part table, frame-rate text and debug seeking.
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

// The show being played: its title, length, music and parts. The built-in show until
// SetShow gives another (the show file's).
const ShowFile &CurrentShow();
void SetShow(const ShowFile &show);
// Show path of a part's effect project ("data\\part1.fex").
std::string PartFile(int part);
// The music's path ("data/music.ogg"), "" for a silent show.
std::string ShowMusicPath();
// Reads "data/show.json" into the current show when the file is there (the built-in show
// stays otherwise) and checks that every project it names is in "data". False with one line
// in error: the file, the JSON path and the problem.
bool LoadShowFile(std::string &error);

struct PartValue {
    int part;    // index into the show's parts, -1 when no part covers t
    float value; // (t - start) / divisor
};
PartValue SelectPart(uint32_t t);

// Frames-per-second figure shown in the title.
struct FpsCounter {
    int32_t frames = 0;
    int32_t lastTime = 0;
    std::string text = "0";
};
// Counts one frame drawn at show time t; refreshes the text when 200 ms have passed since
// the last refresh. Returns true when the text changed.
bool CountFrame(FpsCounter &fps, uint32_t t);
std::string ShowTitle(const FpsCounter &fps);

// Music byte position for a show time in ms: 44.1 samples of 16-bit stereo per ms,
// rounded to nearest; times before the start give 0.
uint32_t MusicBytesAt(int64_t ms);

// Applies the debug seek keys to the show clock and the music. now is the clock reading;
// setMusic receives byte positions, in the order the keys are handled.
void ApplySeekKeys(const uint8_t keys[256], uint32_t t, uint32_t &showStart, uint32_t now,
                   void (*setMusic)(uint32_t bytes, void *user), void *user);
