// readback.h -- reading drawn frames back to memory a few frames late, so drawing goes on
// while the GL copies the pixels out.
//
// With pixel buffer objects a frame's read is only started when it is queued and finished
// `delay` frames later; without them (an older GL) each frame is read at once. Either way
// the frames come out in the order they were queued, with the same bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

struct FrameReadback {
    int width = 0, height = 0;
    bool pbo = false; // reading through pixel buffer objects
    unsigned delay = 0;
    std::vector<uint32_t> buffers;                      // ring of buffer objects, delay + 1 of them
    unsigned next = 0;                                  // the buffer the next frame is read into
    std::deque<std::pair<uint64_t, unsigned>> inFlight; // (tag, buffer)
    bool failed = false; // a buffer could not be mapped: the frame that came out is not valid
};

// Sets up reading of width x height RGB frames (rows bottom first, no padding), `delay`
// frames behind. allowPbo false forces the plain path (tests); PBOs are used only when
// the GL offers them. Needs a current context.
void ReadbackStart(FrameReadback &rb, int width, int height, unsigned delay, bool allowPbo = true);
// Starts reading the frame just drawn, labelled tag. When a frame is due (at once without
// PBOs, else once `delay` frames are in flight) its pixels go into out, its label into
// outTag, and the result is true.
bool ReadbackPush(FrameReadback &rb, uint64_t tag, std::vector<uint8_t> &out, uint64_t &outTag);
// Finishes the oldest frame still in flight; false when there is none.
bool ReadbackPop(FrameReadback &rb, std::vector<uint8_t> &out, uint64_t &outTag);
// Frees the buffer objects; frames still in flight are dropped.
void ReadbackStop(FrameReadback &rb);
