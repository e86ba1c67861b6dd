// ogg_fixture.h -- short Ogg Vorbis files made on the fly for the audio tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/log_capture.h"

// Encodes `frames` frames at `rate` Hz with `channels` channels; signal(frame, channel)
// gives each sample in [-1, 1].
std::vector<uint8_t> EncodeOgg(int rate, int channels, long frames,
                               const std::function<float(long, int)> &signal);
// A sine of hz at amplitude 0.5 lasting ms milliseconds.
std::vector<uint8_t> SineOgg(int rate, int channels, int ms, double hz);
// A click track: seconds of mono 44.1 kHz silence with a short decaying click on every beat
// of bpm beats a minute, the first at firstMs.
std::vector<uint8_t> ClickTrackOgg(double bpm, double firstMs, int seconds);
