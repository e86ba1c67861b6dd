// beat.h -- the music's tempo and first beat, found by aubio's beat tracker and fitted as one
// steady grid over the whole track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct BeatFound {
    double bpm = 0;       // beats a minute, to 0.01
    uint32_t firstMs = 0; // the grid line through the first sound that starts on the beat
    int beats = 0;        // beats the tracker reported
    int onGrid = 0;       // of them, those the fitted grid goes through
    double seconds = 0;   // music analysed
};

// Finds the beat of mono samples in [-1, 1] at rate Hz (8 to 192 kHz). False with the reason in
// error when the samples hold no steady beat (silence, too short, too few beats on one grid).
bool BeatDetect(const float *mono, size_t frames, int rate, BeatFound &found, std::string &error);
// Decodes the music file (any format the audio decoder reads) up to maxMs and finds its
// beat. False with the reason when the file cannot be read or holds no steady beat.
bool BeatDetectFile(const std::string &path, uint32_t maxMs, BeatFound &found, std::string &error);
