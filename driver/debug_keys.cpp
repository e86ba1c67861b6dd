// debug_keys.cpp -- pause, loop, overlay, reload and screenshot keys of debug mode.
#include "driver/debug_keys.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "driver/hud.h"
#include "driver/music.h"
#include "driver/reload.h"
#include "driver/timeline.h"
#include "driver/transport.h"
#include "effects/show_clock.h"
#include "effects/show_player.h"
#include "driver/window.h"
#include "engine/gl.h"
#include "engine/registry.h"
#include "include/text255.h"
#include "modules/base/base.h"
#include "modules/platform/platform.h"
#include "modules/png/png_write.h"
#include "textures/texture_manager.h"

namespace {

// Frame rate and frame time on the real clock: the show clock stands still when paused.
void CountRealFrame(DebugState &d) {
    auto now = std::chrono::steady_clock::now();
    if (d.lastFrame != std::chrono::steady_clock::time_point{}) {
        d.frameMs = std::chrono::duration<double, std::milli>(now - d.lastFrame).count();
        ++d.rateFrames;
        double span = std::chrono::duration<double>(now - d.rateSince).count();
        if (span >= 0.5) {
            d.fps = d.rateFrames / span;
            d.rateFrames = 0;
            d.rateSince = now;
        }
    } else {
        d.rateSince = now;
    }
    d.lastFrame = now;
}

// What the process holds, for a person (or scripts/soak.sh) watching reloads for leaks.
std::string ResourcesLine() {
    long pages = 0, residentPages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &residentPages) != 2) residentPages = 0;
        std::fclose(f);
    }
    size_t fds = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++fds;
    size_t tagged = 0;
    // The log's own line buffer ("PasStr") grows to the longest line logged, these lines
    // included: left out, so that a longer number is not taken for a leak.
    for (const SYS_MemTagInfo &t : SYS_MemReport())
        if (t.tag != "PasStr") tagged += t.bytes;
    GLObjectCounts gl = GLLiveObjects();
    return "[debug] resources: rss " +
           std::to_string(residentPages * (sysconf(_SC_PAGESIZE) / 1024)) + " kB, fds " +
           std::to_string(fds) + ", tagged memory " + std::to_string(tagged) +
           " bytes, GL textures " + std::to_string(gl.textures) + ", GL buffers " +
           std::to_string(gl.buffers) + ", texture nodes " + std::to_string(TexNodesInUse());
}

// asked: F5 was pressed (a change seen by the watch is logged only when it reloads).
void Reload(DebugState &d, ShowClock &clock, ShowPlayer &player, bool asked) {
    uint32_t before = Sys_Milliseconds();
    std::string problems;
    int count = ReloadChanged(player, problems);
    d.reloadError = problems;
    // Each problem is already in the log; the terminal hears of it too.
    if (!problems.empty() && !SYS_LogGoesToStderr())
        std::fprintf(stderr, "morrowen: reload: %s\n", Printable(problems).c_str());
    if (asked || count > 0 || !problems.empty())
        LogLine("[debug] reload: " + std::to_string(count) + (count == 1 ? " file" : " files") +
                (problems.empty() ? "" : ", with problems"));
    if (asked || count > 0 || !problems.empty()) LogLine(ResourcesLine());
    if (count > 0) ++d.changes;
    // The time spent loading does not count: the show goes on where it was.
    uint32_t after = Sys_Milliseconds();
    clock.start += after - before;
    if (!clock.paused) MusicSetPosition(MusicBytesAt(after - clock.start));
}

} // namespace

std::string ScreenshotName(uint32_t t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "shot_%um%02u.%03us.png", t / 60000, t / 1000 % 60, t % 1000);
    return buf;
}

std::string WriteShot(const std::string &dir, const std::string &name, int width, int height,
                      std::string &error) {
    namespace fs = std::filesystem;
    fs::path path = fs::path(dir) / name;
    for (int k = 2; fs::exists(path); ++k)
        path = fs::path(dir) / (name.substr(0, name.size() - 4) + "_" + std::to_string(k) + ".png");
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    qglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qglReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    if (!WritePngRgb(path.string(), width, height, pixels.data(), error)) return "";
    return path.string();
}

std::string WriteScreenshot(const DebugState &d, uint32_t t, std::string &error) {
    return WriteShot(d.shotDir, ScreenshotName(t), d.width, d.height, error);
}

void DebugEndFrame(DebugState &d, ShowClock &clock, ShowPlayer &player, const WindowInput &input,
                   uint32_t t, uint32_t now) {
    // 1 for every key that went down (or repeated) during the pump.
    uint8_t keys[256] = {};
    for (int vk : input.presses)
        keys[vk & 0xFF] = 1;
    CountRealFrame(d);
    if (d.hud && !d.reusedFrame) {
        PartValue pv = ShowPartAt(player.show, t);
        HudInfo info;
        info.t = t;
        info.part = pv.part;
        if (pv.part >= 0) info.partName = player.show.parts[static_cast<size_t>(pv.part)].name;
        info.value = pv.value;
        info.fps = d.fps;
        info.frameMs = d.frameMs;
        info.paused = clock.paused;
        info.looping = clock.looping;
        info.reloadError = d.reloadError;
        DrawHud(HudLines(info, HudColumns(d.width, d.height)), d.width, d.height);
    }
    // The shot is the frame as it will be shown, overlay included.
    if (keys[VK_F12_CODE]) {
        std::string error;
        std::string path = WriteScreenshot(d, t, error);
        Report("[debug]", path.empty() ? "screenshot failed: " + error : "screenshot " + path);
    }
    // The seek keys, in this order when several went down in one frame (Home: step 0).
    const std::pair<int, int32_t> steps[] = {{VK_RIGHT_CODE, 1000},
                                             {VK_LEFT_CODE, -1000},
                                             {VK_HOME_CODE, 0},
                                             {VK_NEXT_CODE, 5000},
                                             {VK_PRIOR_CODE, -5000}};
    for (const auto &[vk, ms] : steps)
        if (keys[vk] && ms == 0)
            TransportSeek(clock, player, 0, now);
        else if (keys[vk])
            TransportStep(clock, player, ms, now);
    if (keys[VK_SPACE_CODE]) TransportTogglePause(clock, now);
    if (keys[VK_L_CODE]) TransportToggleLoop(clock, player, now);
    if (keys[VK_TAB_CODE]) {
        d.hud = !d.hud;
        ++d.changes;
    }
    bool watched = d.watch && ReloadWatchPoll();
    if (keys[VK_F5_CODE] || watched) Reload(d, clock, player, keys[VK_F5_CODE] != 0);
}
