// audio_decode.h -- music in any format FFmpeg's decoders read (MP3, FLAC, WAV, Ogg, Opus,
// ...), decoded whole into interleaved stereo float samples at one rate.
#pragma once

#include <string>
#include <vector>

// Decodes the first audio stream of path into stereo samples at rate (mono is doubled, more
// channels are mixed down). False with the reason in error when the file cannot be opened,
// has no audio stream, or holds no samples.
bool AudDecodeFile(const std::string &path, int rate, std::vector<float> &stereo,
                   std::string &error);
