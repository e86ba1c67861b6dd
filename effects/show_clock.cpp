// show_clock.cpp -- show time over the platform clock: pause, seek, loop and steps.
#include "effects/show_clock.h"

#include "modules/platform/platform.h"

// Derives show time by subtracting c.start from a clock reading, so seeking, stepping and looping
// only move start. A frame reads ClockNow once, passes that reading to the other calls and ends
// with ClockFrameDone.
void ClockStart(ShowClock &c, uint32_t length, uint32_t frameStep) {
    c = ShowClock{};
    c.length = length;
    c.frameStep = frameStep;
    if (frameStep) Sys_UseVirtualClock(Sys_Milliseconds());
    c.start = Sys_Milliseconds();
}

uint32_t ClockNow() { return Sys_Milliseconds(); }

uint32_t ClockTime(ShowClock &c, uint32_t now, bool *wrapped) {
    if (wrapped) *wrapped = false;
    // Start follows the clock while paused, so the difference stays at pausedAt.
    if (c.paused) c.start = now - c.pausedAt;
    uint32_t t = now - c.start;
    if (c.looping && t >= c.loopTo) {
        c.start = now - c.loopFrom;
        t = c.loopFrom;
        if (wrapped) *wrapped = true;
    }
    return t;
}

uint32_t ClockAhead(const ShowClock &c, uint32_t now) {
    // Read as signed, a start slightly ahead of now gives a small negative number, not a huge
    // time.
    int32_t ahead = static_cast<int32_t>(now - c.start);
    return ahead > 0 ? static_cast<uint32_t>(ahead) : 0;
}

void ClockSeek(ShowClock &c, uint32_t to, uint32_t now) {
    c.start = now - to;
    if (c.paused) c.pausedAt = to;
}

uint32_t ClockStep(ShowClock &c, int32_t ms, uint32_t now) {
    // Unsigned wrap makes a negative ms add to start. At time 2000, a step of -5000 puts start
    // 3000 past now, so the time becomes 0.
    c.start -= static_cast<uint32_t>(ms);
    // Stepping back past the start restarts the show.
    if (static_cast<int32_t>(c.start - now) > 0) c.start = now;
    uint32_t to = ClockAhead(c, now);
    if (c.paused) c.pausedAt = to;
    return to;
}

uint32_t ClockTogglePause(ShowClock &c, uint32_t now) {
    c.paused = !c.paused;
    if (c.paused)
        c.pausedAt = ClockAhead(c, now);
    else
        c.start = now - c.pausedAt;
    return c.pausedAt;
}

void ClockLoop(ShowClock &c, uint32_t from, uint32_t to) {
    c.looping = true;
    c.loopFrom = from;
    c.loopTo = to;
}

void ClockLoopOff(ShowClock &c) {
    c.looping = false;
    c.loopFrom = c.loopTo = 0;
}

bool ClockEnded(const ShowClock &c, uint32_t t) { return t >= c.length; }

void ClockFrameDone(const ShowClock &c) {
    if (c.frameStep) Sys_AdvanceClock(c.frameStep);
}
