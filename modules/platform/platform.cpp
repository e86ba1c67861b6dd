// platform.cpp -- millisecond clock and GL entry-point lookup over SDL.
#include "modules/platform/platform.h"

#include <SDL.h>

#include <chrono>

namespace {
struct ClockState {
    bool isVirtual = false;
    uint32_t virtualNow = 0;
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
} cs;
} // namespace

uint32_t Sys_Milliseconds() {
    if (cs.isVirtual) return cs.virtualNow;
    return Sys_RealMilliseconds();
}

uint32_t Sys_RealMilliseconds() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - cs.origin)
                  .count();
    // Start well above zero so that "show start" arithmetic never depends on small values.
    return static_cast<uint32_t>(ms + 100000);
}

void Sys_UseVirtualClock(uint32_t start) {
    cs.isVirtual = true;
    cs.virtualNow = start;
}
void Sys_AdvanceClock(uint32_t ms) { cs.virtualNow += ms; }
void Sys_UseRealClock() { cs.isVirtual = false; }
bool Sys_ClockIsVirtual() { return cs.isVirtual; }

void *Sys_GLGetProcAddress(const char *name) { return SDL_GL_GetProcAddress(name); }
