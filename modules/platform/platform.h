// platform.h -- the show clock and the GL proc-address lookup.
#pragma once

#include <cstdint>

// Milliseconds, wrapping modulo 2^32. Real time unless a virtual clock is selected.
uint32_t Sys_Milliseconds();
// Selects a virtual clock that stands at start and moves only by Sys_AdvanceClock.
void Sys_UseVirtualClock(uint32_t start);
void Sys_AdvanceClock(uint32_t ms);
// Back to real time.
void Sys_UseRealClock();
bool Sys_ClockIsVirtual();
// Real milliseconds whichever clock is selected (frame rates are real even on a virtual
// clock).
uint32_t Sys_RealMilliseconds();

// Address of a GL entry point in the current context's driver. A non-null answer does
// not mean the function exists: check the extension string first.
void *Sys_GLGetProcAddress(const char *name);
