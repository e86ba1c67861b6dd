// options.h -- the bits of the option word the setup dialog hands to the show.
#pragma once

#include <cstdint>

constexpr uint32_t kOptFullscreen = 0x01;
constexpr uint32_t kOptVsync = 0x02;
constexpr uint32_t kOpt640 = 0x08;
constexpr uint32_t kOpt800 = 0x10;
constexpr uint32_t kOpt1024 = 0x20;
constexpr uint32_t kOpt1280 = 0x40;
// A window at the desktop's size (the show's own four sizes win when set with it).
constexpr uint32_t kOptDesktop = 0x80;
