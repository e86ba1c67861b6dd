// transport.cpp -- seek, step, pause and loop on the show clock, with the music.
#include "driver/transport.h"

#include "driver/music.h"
#include "driver/timeline.h"
#include "effects/show_clock.h"
#include "effects/show_player.h"
#include "engine/registry.h"

namespace {

// Looping, the loop follows the playhead into another part.
void FollowWithLoop(ShowClock &c, const ShowPlayer &player, uint32_t at) {
    // With looping off, a seek or step must not start a loop, so nothing happens.
    if (!c.looping) return;
    PartValue pv = ShowPartAt(player.show, at);
    // A time that lies in no part leaves the loop range as it was.
    if (pv.part < 0) return;
    ClockLoop(c, player.show.parts[static_cast<size_t>(pv.part)].start,
              ShowPartEnd(player.show, pv.part));
}

} // namespace

uint32_t TransportTime(ShowClock &c, uint32_t now) {
    bool wrapped = false;
    uint32_t t = ClockTime(c, now, &wrapped);
    // Only a wrap moves the music; on other frames it plays on undisturbed. At 176.4 bytes per ms,
    // a wrap to 1000 ms puts it at byte 176400.
    if (wrapped) {
        MusicSetPosition(MusicBytesAt(t));
        LogLine("[debug] loop: back to " + ShowTimeText(t));
    }
    return t;
}

void TransportSeek(ShowClock &c, const ShowPlayer &player, uint32_t to, uint32_t now, bool silent) {
    ClockSeek(c, to, now);
    FollowWithLoop(c, player, to);
    // A silent seek still moves the clock and the loop, so the music stays behind until a later
    // call that is not silent brings it level.
    if (!silent) MusicSetPosition(MusicBytesAt(to));
}

void TransportStep(ShowClock &c, const ShowPlayer &player, int32_t ms, uint32_t now) {
    // The landing time comes from ClockStep, not from adding ms here, so the loop and the music
    // agree with the clock where a step back is cut off at the start.
    uint32_t to = ClockStep(c, ms, now);
    FollowWithLoop(c, player, to);
    MusicSetPosition(MusicBytesAt(to));
}

void TransportTogglePause(ShowClock &c, uint32_t now) {
    uint32_t at = ClockTogglePause(c, now);
    // Tested after the toggle, so this is the new state.
    if (c.paused) {
        MusicPause(MusicBytesAt(at));
        Report("[debug]", "paused at " + ShowTimeText(at));
    } else {
        MusicResume(MusicBytesAt(at));
        Report("[debug]", "resumed at " + ShowTimeText(at));
    }
}

void TransportToggleLoop(ShowClock &c, const ShowPlayer &player, uint32_t now) {
    PartValue at = ShowPartAt(player.show, c.paused ? c.pausedAt : ClockAhead(c, now));
    // With the playhead outside every part there is nothing to loop, so this branch also serves a
    // clock that was not looping.
    if (c.looping || at.part < 0) {
        ClockLoopOff(c);
        Report("[debug]", "loop off");
        return;
    }
    const ShowPart &p = player.show.parts[static_cast<size_t>(at.part)];
    ClockLoop(c, p.start, ShowPartEnd(player.show, at.part));
    Report("[debug]",
           "loop " + p.name + " (" + ShowTimeText(p.start) + " to " + ShowTimeText(c.loopTo) + ")");
}

int TransportLoopedPart(const ShowClock &c, const ShowPlayer &player) {
    if (!c.looping) return -1;
    // The loop was set from a part's start, so its start names the part even when the playhead is
    // elsewhere.
    PartValue pv = ShowPartAt(player.show, c.loopFrom);
    return pv.part;
}
