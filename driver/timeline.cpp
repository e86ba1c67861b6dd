// timeline.cpp -- the pure arithmetic of the show: options, parts, FPS and seeking.
#include "driver/timeline.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "driver/window.h"
#include "engine/paths.h"
#include "modules/base/file_read.h"

namespace {

ShowFile currentShow = BuiltinShow();

} // namespace

const ShowFile &CurrentShow() { return currentShow; }

void SetShow(const ShowFile &show) { currentShow = show; }

std::string PartFile(int part) {
    return "data\\" + currentShow.parts[static_cast<size_t>(part)].project;
}

std::string ShowMusicPath() {
    return currentShow.music.empty() ? std::string() : "data/" + currentShow.music;
}

bool LoadShowFile(std::string &error) {
    const char *file = "data/show.json";
    struct stat sb;
    if (stat(file, &sb) != 0 && errno == ENOENT) return true; // the built-in show plays
    std::string text;
    std::string readError;
    if (!ReadWholeFile(file, text, readError)) {
        error = std::string("cannot read ") + file + ": " + readError;
        return false;
    }
    ShowFile show;
    std::string problem;
    if (!ParseShowFile(text, show, problem)) {
        error = std::string(file) + ": " + problem;
        return false;
    }
    for (size_t i = 0; i < show.parts.size(); ++i) {
        const std::string path = "data/" + show.parts[i].project;
        const bool there = stat(path.c_str(), &sb) == 0;
        if (!there || !S_ISREG(sb.st_mode)) {
            std::string why = there ? "is not a file"
                              : errno == ENOENT
                                  ? "is not there"
                                  : std::string("cannot be read (") + std::strerror(errno) + ")";
            error = std::string(file) + ": parts[" + std::to_string(i) + "].project: " + path +
                    " " + why;
            return false;
        }
    }
    currentShow = show;
    return true;
}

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

PartValue SelectPart(uint32_t t) {
    const std::vector<ShowPart> &parts = currentShow.parts;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ShowPart &p = parts[i];
        if (t < p.start || t >= p.end) continue;
        uint32_t local = t - p.start;
        int index = static_cast<int>(i);
        if (p.truncate) return {index, static_cast<float>(local / p.divisor)};
        long double v = static_cast<long double>(local) / p.divisor;
        return {index, static_cast<float>(v)};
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
    const ShowFile &show = currentShow;
    std::string name = show.group.empty() ? show.title : show.title + " - " + show.group;
    return name + " / FPS : [" + fps.text + "]";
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
