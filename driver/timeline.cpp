// timeline.cpp -- the pure arithmetic of the show: options, parts, FPS and seeking.
#include "driver/timeline.h"

#include <cmath>
#include <cstdio>

#include "driver/window.h"

const PartEntry kPartTable[kPartCount] = {
    {"data\\part1.fex", 0, 24000, 24, true},        {"data\\part2.fex", 24000, 48000, 24, true},
    {"data\\part3.fex", 48000, 91000, 64, false},   {"data\\part3b.fex", 91000, 112000, 21, true},
    {"data\\part4.fex", 112000, 133000, 21, true},  {"data\\part5.fex", 133000, 172000, 39, false},
    {"data\\part6.fex", 172000, 215000, 43, false}, {"data\\part7.fex", 215000, 226000, 11, false},
};

DecodedOptions DecodeOptionWord(uint32_t word) {
    DecodedOptions o;
    o.fullscreen = word & kOptFullscreen;
    o.vsync = word & kOptVsync;
    if (word & kOpt800) o.width = 800, o.height = 600;
    if (word & kOpt1024) o.width = 1024, o.height = 768;
    if (word & kOpt1280) o.width = 1280, o.height = 1024;
    if (word & kOpt640) o.width = 640, o.height = 480;
    return o;
}

PartValue SelectPart(uint32_t t) {
    for (int i = 0; i < kPartCount; ++i) {
        const PartEntry &p = kPartTable[i];
        if (t < p.start || t >= p.end) continue;
        uint32_t local = t - p.start;
        if (p.truncated) return {i, static_cast<float>(local / p.divisor)};
        long double v = static_cast<long double>(local) / p.divisor;
        return {i, static_cast<float>(v)};
    }
    return {-1, 0.0f};
}

bool CountFrame(FpsCounter &fps, uint32_t t) {
    fps.frames += 1;
    int64_t span = static_cast<int64_t>(t) - static_cast<int64_t>(fps.lastTime);
    if (span < 200) return false;
    double rate = static_cast<double>(fps.frames) / static_cast<double>(span) * 1000.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", rate);
    fps.text = buf;
    fps.lastTime = static_cast<int32_t>(t);
    fps.frames = 0;
    return true;
}

std::string ShowTitle(const FpsCounter &fps) {
    return "morrowen - KELVAR / FPS : [" + fps.text + "]";
}

uint32_t MusicBytesAt(int64_t ms) {
    if (ms <= 0) return 0;
    return static_cast<uint32_t>(std::llround(static_cast<double>(ms) * 44.1 * 4.0));
}

void ApplySeekKeys(const uint8_t keys[256], uint32_t t, uint32_t &showStart, uint32_t now,
                   void (*setMusic)(uint32_t bytes, void *user), void *user) {
    // Stepping back past the show's start restarts the show and the music together.
    auto restartIfEarly = [&] {
        if (static_cast<int32_t>(showStart - now) > 0) {
            showStart = now;
            setMusic(0, user);
        }
    };
    if (keys[VK_RIGHT_CODE]) {
        setMusic(MusicBytesAt(int64_t(t) + 1000), user);
        showStart -= 1000;
    }
    if (keys[VK_LEFT_CODE]) {
        setMusic(MusicBytesAt(int64_t(t) - 1000), user);
        showStart += 1000;
        restartIfEarly();
    }
    if (keys[VK_HOME_CODE]) {
        setMusic(0, user);
        showStart = now;
    }
    if (keys[VK_NEXT_CODE]) {
        setMusic(MusicBytesAt(int64_t(t) + 5000), user);
        showStart -= 5000;
    }
    if (keys[VK_PRIOR_CODE]) {
        setMusic(MusicBytesAt(int64_t(t) - 5000), user);
        showStart += 5000;
        restartIfEarly();
    }
}
