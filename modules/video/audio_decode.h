// audio_decode.h -- music in any format FFmpeg's decoders read (MP3, FLAC, WAV, Ogg, Opus,
// ...), decoded whole into interleaved stereo float samples at one rate.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Decodes the first audio stream of path into stereo samples at rate (mono is doubled, more
// channels are mixed down). False with the reason in error when the file cannot be opened,
// has no audio stream, or holds no samples.
bool AudDecodeFile(const std::string &path, int rate, std::vector<float> &stereo,
                   std::string &error);

// Takes each piece of decoded stereo samples (interleaved, frames of 2) as it comes; false
// with the reason in error stops the decoding.
using AudSink = std::function<bool(const float *samples, size_t frames, std::string &error)>;
// Decodes path as AudDecodeFile does, a piece at a time, handing the pieces to sink and
// stopping after maxFrames frames: memory does not grow with the track. Only a regular file
// is read (a FIFO or a device is refused). frames gets how many were handed on.
bool AudDecodeStream(const std::string &path, int rate, uint64_t maxFrames, const AudSink &sink,
                     uint64_t &frames, std::string &error);
