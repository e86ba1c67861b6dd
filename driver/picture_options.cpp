// picture_options.cpp -- the checks of the options that shape an offline run's frames.
#include "driver/picture_options.h"

#include <cctype>
#include <cstdio>

#include "driver/show_settings.h"

namespace {

// What an offline run may draw.
constexpr int kMinFrameWidth = 320, kMinFrameHeight = 240;
constexpr int kMaxFrameWidth = 3840, kMaxFrameHeight = 2160;
constexpr int kMaxSsaa = 4;
constexpr int kMaxSubFrames = 16;

bool CheckSize(const ShowSettings &s, const OfflineMode &mode, std::string &error) {
    // Both sides zero means no size was given, so there is nothing to check. A single zero, as in
    // 0x720, goes on and fails the range below.
    if (!s.frameWidth && !s.frameHeight) return true;
    const std::string size = std::to_string(s.frameWidth) + "x" + std::to_string(s.frameHeight);
    if (s.frameWidth < kMinFrameWidth || s.frameWidth > kMaxFrameWidth ||
        s.frameHeight < kMinFrameHeight || s.frameHeight > kMaxFrameHeight) {
        error = "--size: " + size + " is outside " + std::to_string(kMinFrameWidth) + "x" +
                std::to_string(kMinFrameHeight) + " to " + std::to_string(kMaxFrameWidth) + "x" +
                std::to_string(kMaxFrameHeight);
        return false;
    }
    // The OR has its lowest bit set when either side is odd: 1921 | 1080 is odd, so 1921x1080 is
    // refused for a mode with evenSize.
    if (mode.evenSize && ((s.frameWidth | s.frameHeight) & 1)) {
        error = "--size: " + size + " must be even for " + mode.option +
                " (4:2:0 video has even sizes)";
        return false;
    }
    return true;
}

bool CheckSsaa(const ShowSettings &s, const OfflineMode &, std::string &error) {
    if (s.ssaa >= 1 && s.ssaa <= kMaxSsaa) return true;
    error = "--ssaa: " + std::to_string(s.ssaa) + " is outside 1 to " + std::to_string(kMaxSsaa);
    return false;
}

bool CheckMotionBlur(const ShowSettings &s, const OfflineMode &, std::string &error) {
    if (s.motionBlur >= 1 && s.motionBlur <= kMaxSubFrames) return true;
    error = "--motion-blur: " + std::to_string(s.motionBlur) + " is outside 1 to " +
            std::to_string(kMaxSubFrames);
    return false;
}

bool CheckShutter(const ShowSettings &s, const OfflineMode &, std::string &error) {
    // Tests for being inside the range, so a NaN, which fails both comparisons, is refused too.
    if (s.shutter >= 0 && s.shutter <= 1) return true;
    char text[32];
    std::snprintf(text, sizeof text, "%g", s.shutter);
    error = std::string("--shutter: ") + text + " is outside 0 to 1";
    return false;
}

} // namespace

const OfflineOption kSizeOption{"--size", CheckSize};
const OfflineOption kSsaaOption{"--ssaa", CheckSsaa};
const OfflineOption kMotionBlurOption{"--motion-blur", CheckMotionBlur};
const OfflineOption kShutterOption{"--shutter", CheckShutter};

bool ParseFrameSize(const std::string &text, int &width, int &height) {
    size_t x = text.find_first_of("xX");
    // Allows one to five characters on each side of the first x. In "1920x1080" x is 4 and size()
    // - x is 5, the x itself plus four digits, hence the limit of 6 there.
    if (x == std::string::npos || x == 0 || x > 5 || x + 1 == text.size() || text.size() - x > 6)
        return false;
    // Also catches signs, spaces and a second x, because only position x may hold something other
    // than a digit.
    for (size_t i = 0; i < text.size(); ++i)
        if (i != x && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    // Both parts are now non-empty digits of at most 99999, so stoi neither throws nor overflows.
    // Refused text leaves width and height untouched.
    width = std::stoi(text.substr(0, x));
    height = std::stoi(text.substr(x + 1));
    return true;
}
