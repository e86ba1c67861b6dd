// transport.h -- what debug mode's keys and the editor's buttons do to the show clock, with
// the music following: seek, step, pause, loop the part. Written once for both.
#pragma once

#include <cstdint>

struct ShowClock;
struct ShowPlayer;

// The time of the frame about to be drawn; a loop that goes back to its start takes the
// music with it and says so in the log.
uint32_t TransportTime(ShowClock &c, uint32_t now);
// To show time `to`; the music goes there too unless `silent` (a held playhead). Looping,
// a seek into another part loops that part.
void TransportSeek(ShowClock &c, const ShowPlayer &player, uint32_t to, uint32_t now,
                   bool silent = false);
// ms forward (or back; past the start restarts the show and the music).
void TransportStep(ShowClock &c, const ShowPlayer &player, int32_t ms, uint32_t now);
// Pause or resume, the music pausing at the same sample; said in the log.
void TransportTogglePause(ShowClock &c, uint32_t now);
// Loop the part under the playhead, or end the loop; said in the log.
void TransportToggleLoop(ShowClock &c, const ShowPlayer &player, uint32_t now);
// The part being looped, -1 when none.
int TransportLoopedPart(const ShowClock &c, const ShowPlayer &player);
