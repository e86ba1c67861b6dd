// vorbisenc.h -- the Ogg Vorbis encoder: float samples in, an Ogg file's bytes out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct VorbisEncodeParams {
    int rate = 44100;
    int channels = 2;
    float quality = 0.4f; // variable bit rate quality, -0.1 .. 1
    int serial = 0;       // Ogg stream serial: a fixed one makes the same input give the same file
    std::vector<std::pair<std::string, std::string>> tags; // comment tags, e.g. TITLE
};
// Encodes interleaved samples in [-1, 1] (samples.size() / channels frames). Returns false
// with the reason in error when the encoder cannot start.
bool VorbisEncode(const std::vector<float> &samples, const VorbisEncodeParams &params,
                  std::vector<uint8_t> &out, std::string &error);

// The same encoder a piece at a time, so that a long track is never held whole as samples:
// begin (the headers are appended to out), write pieces, end. Each call appends the pages
// that are ready to out.
struct VorbisStream;
struct VorbisStreamDeleter {
    void operator()(VorbisStream *s) const;
};
using VorbisStreamPtr = std::unique_ptr<VorbisStream, VorbisStreamDeleter>;
// Null with the reason in error when the encoder cannot start.
VorbisStreamPtr VorbisBegin(const VorbisEncodeParams &params, std::vector<uint8_t> &out,
                            std::string &error);
// Interleaved samples in [-1, 1], frames of params.channels.
void VorbisWrite(VorbisStream &s, const float *samples, size_t frames, std::vector<uint8_t> &out);
void VorbisEnd(VorbisStream &s, std::vector<uint8_t> &out);
