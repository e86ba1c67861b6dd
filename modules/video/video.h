// video.h -- writing a video file (RGB frames and 16-bit stereo sound) through FFmpeg.
//
// The container follows the file's extension: .mp4 holds H.264 and AAC, .mkv H.264 and
// Vorbis, .webm VP9 and Opus. Frames come at a constant rate; the sound is resampled to
// what its codec takes. The picture is 4:2:0 in limited range, converted and tagged as
// BT.709 from 720 lines up and BT.601 below, as players assume for those sizes; H.264 is
// High profile, and an MP4 has its index before the media so it plays while it loads.
// The file is written under a temporary name beside the target and renamed when
// complete: any failure is reported once, as one line, and leaves no partial file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class VidContainer { None, Mp4, Mkv, Webm };

// The container for a file name (extension compared without case); None when unknown.
VidContainer VidContainerFor(const std::string &path);
// "H.264 and AAC" and the like, for messages and help.
const char *VidContainerCodecs(VidContainer c);
// The quality (constant rate factor) range of the container's video codec, and its default.
int VidCrfMax(VidContainer c);
int VidCrfDefault(VidContainer c);
// True when the container's video codec takes a speed preset (H.264: .mp4 and .mkv).
bool VidTakesPreset(VidContainer c);
// True for one of H.264's speed presets, ultrafast .. placebo.
bool VidPresetKnown(const std::string &preset);
// The preset used when none is given.
extern const char *const kVidDefaultPreset;
// The preset names, fastest first, comma-separated (for messages and help).
std::string VidPresetList();

struct VidSettings {
    int width = 0; // even
    int height = 0;
    uint32_t fps = 30;
    int crf = -1;               // < 0: the codec's default
    std::string preset;         // H.264 speed preset, "" for kVidDefaultPreset
    bool audio = true;          // false: a silent file with no sound stream
    uint32_t audioRate = 44100; // rate of the samples given to VidWriteAudio
    int threads = 0;            // encoder threads, 0 = the codec decides
};

struct VidWriter;
struct VidWriterFree {
    void operator()(VidWriter *w) const; // an unfinished file is removed
};
using VidWriterPtr = std::unique_ptr<VidWriter, VidWriterFree>;

// Creates the file and its streams. Null, with one line in error, when the extension is
// unknown, an encoder is missing or the file cannot be written.
VidWriterPtr VidOpen(const std::string &path, const VidSettings &s, std::string &error);
// Encodes the next frame: width x height RGB bytes, rows bottom first (as GL reads back).
bool VidWriteFrame(VidWriter &w, const uint8_t *rgbBottomUp, std::string &error);
// Appends interleaved stereo samples at the settings' audio rate (ignored without sound).
bool VidWriteAudio(VidWriter &w, const int16_t *stereo, size_t frames, std::string &error);
// Flushes the encoders and completes the file. False (and the file removed) on failure.
bool VidFinish(VidWriter &w, std::string &error);
// Frames written so far.
uint64_t VidFramesWritten(const VidWriter &w);
