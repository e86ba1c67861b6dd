// show_clock.h -- the show's time: the real or the virtual clock, pause, seek, a looped
// range, steps, and the end of the show.
//
// Show time t is the clock reading minus the reading at which the show started. Every
// operation takes `now`, the clock reading of the frame, so that a frame sees one time.
#pragma once

#include <cstdint>

struct ShowClock {
    uint32_t start = 0;  // clock reading at show time 0
    uint32_t length = 0; // the show ends here (ms)
    bool paused = false;
    uint32_t pausedAt = 0; // the show time held while paused
    bool looping = false;
    uint32_t loopFrom = 0, loopTo = 0; // the looped range [from, to)
    uint32_t frameStep = 0;            // > 0: a virtual clock that moves this much per frame
};

// Starts the show at time 0 now. With frameStep > 0 the clock becomes virtual: it moves
// only when a frame is done.
void ClockStart(ShowClock &c, uint32_t length, uint32_t frameStep);
// The clock reading (virtual or real).
uint32_t ClockNow();
// The time of the frame about to be drawn. Paused, the time holds still. Looping, a time
// at or past the range's end goes back to its start; wrapped then says so.
uint32_t ClockTime(ShowClock &c, uint32_t now, bool *wrapped = nullptr);
// The time the next frame shows after this frame's operations (never below 0).
uint32_t ClockAhead(const ShowClock &c, uint32_t now);
// Moves to show time `to`; paused, the held time moves there.
void ClockSeek(ShowClock &c, uint32_t to, uint32_t now);
// Moves by ms from the current time; a step back past the start lands on 0. Returns the
// time moved to.
uint32_t ClockStep(ShowClock &c, int32_t ms, uint32_t now);
// Pause or resume; returns the time held or resumed from.
uint32_t ClockTogglePause(ShowClock &c, uint32_t now);
void ClockLoop(ShowClock &c, uint32_t from, uint32_t to);
void ClockLoopOff(ShowClock &c);
// True once t has reached the show's length.
bool ClockEnded(const ShowClock &c, uint32_t t);
// After each frame: a virtual clock moves on by its step.
void ClockFrameDone(const ShowClock &c);
