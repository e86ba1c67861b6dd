// timeline.cpp -- the pure arithmetic of the driver: option word, FPS and music positions.
#include "driver/timeline.h"

#include <cmath>
#include <cstdio>

DecodedOptions DecodeOptionWord(uint32_t word) {
    DecodedOptions o;
    o.fullscreen = word & kOptFullscreen;
    o.vsync = word & kOptVsync;
    if (word & kOpt800) o.width = 800, o.height = 600;
    if (word & kOpt1024) o.width = 1024, o.height = 768;
    if (word & kOpt1280) o.width = 1280, o.height = 1024;
    if (word & kOpt640) o.width = 640, o.height = 480;
    o.desktop = !o.width && (word & kOptDesktop);
    return o;
}

bool CountFrame(FpsCounter &fps, uint32_t t) {
    fps.frames += 1;
    // Signed 64-bit subtraction keeps a t earlier than lastTime negative instead of letting it
    // wrap to a huge span.
    int64_t span = static_cast<int64_t>(t) - static_cast<int64_t>(fps.lastTime);
    if (span < 200) return false;
    // 15 frames over 250 ms give "60.00".
    double rate = static_cast<double>(fps.frames) / static_cast<double>(span) * 1000.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", rate);
    fps.text = buf;
    fps.lastTime = static_cast<int32_t>(t);
    fps.frames = 0;
    return true;
}

std::string ShowTitle(const ShowFile &show, const FpsCounter &fps) {
    std::string name = show.group.empty() ? show.title : show.title + " - " + show.group;
    return name + " / FPS : [" + fps.text + "]";
}

uint32_t MusicBytesAt(int64_t ms) {
    if (ms <= 0) return 0;
    // 176.4 bytes per ms, so 1000 ms gives 176400.
    return static_cast<uint32_t>(std::llround(static_cast<double>(ms) * 44.1 * 4.0));
}
