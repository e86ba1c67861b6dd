// random.h -- the engine's one pseudo-random generator.
//
// Never seeded from the clock: every run draws the same sequence, so a show looks the
// same each time it plays.
#pragma once

#include <cstdint>

// A uniform whole number in 0 .. range - 1 (0 when range is 0).
uint32_t RandomBelow(uint32_t range);
// A uniform float in [0, 1).
float RandomUnit();
// Starts the sequence again from its fixed beginning (tests).
void RandomRestart();
