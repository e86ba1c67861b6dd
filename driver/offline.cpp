// offline.cpp -- the offline frame loop, its read-back worker and progress.
#include "driver/offline.h"
#include "driver/timeline.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/offscreen.h"
#include "driver/readback.h"
#include "driver/show_settings.h"
#include "effects/show_player.h"
#include "driver/signals.h"
#include "driver/window.h"
#include "driver/window_picture.h"
#include "engine/gl.h"
#include "engine/registry.h"

namespace {

// Frames read back but not yet taken by the consumer; drawing waits only when this many
// are queued (about 28 MB at 1024 x 768).
constexpr size_t kMaxQueued = 12;
// Frames in flight between the GL and memory.
constexpr unsigned kReadbackDelay = 2;

// Where the show draws when the frames are not the window's.
OffscreenTarget surface;

struct Job {
    OfflineFrame frame;
    bool last = true; // the frame's last sub-frame: the frame is complete with it
    std::vector<uint8_t> pixels;
};

// The worker that hands frames to the consumer, in the order they were drawn, averaging
// the drawn frames into the frame handed over when they are not that frame.
struct FrameWorker {
    const OfflineHooks *hooks = nullptr;
    PictureLayout layout;
    bool passThrough = true;
    PictureSum sum;
    std::vector<uint8_t> out;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> queue;
    std::vector<std::vector<uint8_t>> spare; // buffers the consumer is done with
    bool closing = false;
    bool failed = false;
    std::string error;
    std::thread thread;
};

void WorkerMain(FrameWorker &w) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> l(w.lock);
            w.changed.wait(l, [&] { return !w.queue.empty() || w.closing; });
            if (w.queue.empty()) return;
            job = std::move(w.queue.front());
            w.queue.pop_front();
        }
        w.changed.notify_all(); // room in the queue
        std::string error;
        bool ok = true;
        if (w.passThrough) {
            ok = w.hooks->consume(job.frame, job.pixels.data(), error, w.hooks->user);
        } else {
            PictureAdd(w.sum, w.layout, job.pixels.data());
            if (job.last) {
                PictureTake(w.sum, w.layout, w.out);
                ok = w.hooks->consume(job.frame, w.out.data(), error, w.hooks->user);
            }
        }
        std::lock_guard<std::mutex> l(w.lock);
        w.spare.push_back(std::move(job.pixels));
        if (!ok) {
            w.failed = true;
            w.error = error;
            w.queue.clear();
            w.changed.notify_all();
            return;
        }
    }
}

// Queues a frame, waiting only while the queue is full. False once the consumer failed.
bool Hand(FrameWorker &w, const OfflineFrame &f, bool last, std::vector<uint8_t> &pixels) {
    std::unique_lock<std::mutex> l(w.lock);
    w.changed.wait(l, [&] { return w.failed || w.queue.size() < kMaxQueued; });
    if (w.failed) return false;
    w.queue.push_back({f, last, std::move(pixels)});
    if (!w.spare.empty()) {
        pixels = std::move(w.spare.back());
        w.spare.pop_back();
    }
    w.changed.notify_all();
    return true;
}

// Lets the worker finish what is queued; false with the reason when the consumer failed.
bool Close(FrameWorker &w, std::string &error) {
    {
        std::lock_guard<std::mutex> l(w.lock);
        w.closing = true;
    }
    w.changed.notify_all();
    if (w.thread.joinable()) w.thread.join();
    if (w.failed) error = w.error;
    return !w.failed;
}

double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string Clock(double seconds) {
    long s = static_cast<long>(seconds + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

} // namespace

uint32_t OfflineFrameTime(const OfflineRange &r, uint64_t k) {
    return static_cast<uint32_t>(r.from + k * 1000 / r.fps);
}

uint32_t OfflineSubFrameTime(const OfflineRange &r, uint64_t k, uint32_t j) {
    // (k + j * S / N) * 1000 / fps with S in millionths, in integers so that it is exact.
    const uint64_t n = r.subFrames ? r.subFrames : 1;
    const uint64_t num = (k * n * 1000000 + uint64_t{j} * r.shutterPpm) * 1000;
    const uint64_t t = r.from + num / (uint64_t{r.fps} * n * 1000000);
    return static_cast<uint32_t>(std::min<uint64_t>(t, r.length ? r.length - 1 : 0));
}

uint64_t OfflineFrameCount(const OfflineRange &r) {
    if (r.to <= r.from || r.fps == 0) return 0;
    // The first k with from + k * 1000 / fps >= to.
    uint64_t span = r.to - r.from;
    return (span * r.fps + 999) / 1000;
}

OfflineResult RunOfflineFrames(const OfflineRange &r, const OfflineHooks &h) {
    OfflineResult res;
    const uint64_t count = OfflineFrameCount(r);
    const uint32_t subFrames = r.subFrames ? r.subFrames : 1;
    FrameWorker worker;
    worker.hooks = &h;
    worker.layout = h.picture.outW ? h.picture : WholePicture(h.width, h.height);
    worker.passThrough = PassesThrough(worker.layout) && subFrames == 1;
    FrameReadback rb;
    // Frames read back but not yet out of the GL, each with whether it ends its frame.
    std::deque<std::pair<OfflineFrame, bool>> inFlight;
    std::vector<uint8_t> pixels;
    if (h.consume) {
        ReadbackStart(rb, DrawWidth(worker.layout), DrawHeight(worker.layout), kReadbackDelay,
                      h.allowPbo);
        LogLine(rb.pbo ? "[offline] frames read back through pixel buffer objects"
                       : "[offline] frames read back directly (no pixel buffer objects)");
        worker.thread = std::thread(WorkerMain, std::ref(worker));
    }
    // Hands the frame that just came out of the read-back to the worker.
    auto handOne = [&]() {
        if (rb.failed) {
            res.error = "cannot read the frame back: the GL could not map its buffer";
            return false;
        }
        auto [f, last] = inFlight.front();
        inFlight.pop_front();
        return Hand(worker, f, last, pixels);
    };
    bool ok = true;
    uint64_t k = 0;
    for (; ok && k < count; ++k) {
        OfflineFrame f;
        f.k = k;
        f.t = OfflineFrameTime(r, k);
        for (uint32_t j = 0; j < subFrames; ++j) {
            auto t0 = std::chrono::steady_clock::now();
            int part = h.draw(subFrames == 1 ? f.t : OfflineSubFrameTime(r, k, j), h.drawUser);
            if (j == 0) f.part = part;
            if (h.finishEachFrame) qglFinish();
            f.drawMs += MsSince(t0);
            if (h.consume) {
                inFlight.emplace_back(f, j + 1 == subFrames);
                uint64_t tag = 0;
                if (ReadbackPush(rb, k, pixels, tag) && !handOne()) {
                    ok = false;
                    break;
                }
            }
        }
        if (!ok) {
            ++k;
            break;
        }
        if (h.drawn) h.drawn(f, h.user);
        if ((h.stop && h.stop()) || QuitPending()) {
            res.end = OfflineEnd::Stopped;
            ++k;
            break;
        }
        if (PumpMessages()) {
            // The window (and with it the GL) went away between the check and the pump:
            // the frames still in the GL are lost with it.
            res.end = OfflineEnd::Stopped;
            ++k;
            inFlight.clear();
            rb.buffers.clear();
            rb.inFlight.clear();
            break;
        }
    }
    res.frames = k;
    if (h.consume) {
        uint64_t tag = 0;
        while (ok && ReadbackPop(rb, pixels, tag))
            ok = handOne();
        ReadbackStop(rb);
        std::string error;
        if (!Close(worker, error)) ok = false;
        if (!ok && res.error.empty()) res.error = error;
    }
    if (!ok) res.end = OfflineEnd::Failed;
    return res;
}

ProgressMeter ProgressStart(const std::string &label, uint64_t total) {
    ProgressMeter m;
    m.label = label;
    m.total = total;
    m.tty = isatty(STDERR_FILENO) != 0;
    m.start = std::chrono::steady_clock::now();
    return m;
}

void ProgressUpdate(ProgressMeter &m, uint64_t done) {
    if (m.total == 0) return;
    int percent = static_cast<int>(done * 100 / m.total);
    if (percent == m.lastPercent) return;
    m.lastPercent = percent;
    double seconds = MsSince(m.start) / 1000.0;
    double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    double left = fps > 0 ? static_cast<double>(m.total - done) / fps : 0;
    std::fprintf(stderr, "%s%s: %3d%%  %.1f frames/s  %s left%s", m.tty ? "\r" : "",
                 m.label.c_str(), percent, fps, Clock(left).c_str(), m.tty ? "\033[K" : "\n");
    std::fflush(stderr);
}

void ProgressEnd(ProgressMeter &m) {
    if (m.tty && m.lastPercent >= 0) std::fputc('\n', stderr);
    m.lastPercent = -1;
}

OfflineRange OfflineRangeOf(const ShowSettings &s, const ShowFile &show) {
    OfflineRange r;
    r.fps = s.captureFps;
    r.from = s.captureFrom;
    const uint32_t length = show.length;
    r.length = length;
    r.to = s.captureTo < length ? s.captureTo : length;
    r.subFrames = static_cast<uint32_t>(s.motionBlur);
    r.shutterPpm = static_cast<uint32_t>(std::lround(s.shutter * 1e6));
    return r;
}

PictureLayout OfflinePictureOf(const ShowSettings &s, const DisplaySettings &display) {
    // Without --size the frame is the window's, as the live show draws it.
    PictureLayout l =
        s.frameWidth ? FitPicture(s.frameWidth, s.frameHeight) : WindowPicture(display);
    l.ssaa = s.ssaa;
    return l;
}

bool OfflineSurfaceStart(const ShowSettings &s, const DisplaySettings &d, int &width, int &height,
                         std::string &error) {
    PictureLayout l = OfflinePictureOf(s, d);
    if (!s.frameWidth && s.ssaa == 1 && PassesThrough(l)) return true;
    if (!OffscreenStart(surface, DrawWidth(l), DrawHeight(l), error)) {
        std::string asked = s.frameWidth ? "--size " + std::to_string(s.frameWidth) + "x" +
                                               std::to_string(s.frameHeight)
                                         : std::string();
        if (s.ssaa > 1) asked += (asked.empty() ? "" : " ") + ("--ssaa " + std::to_string(s.ssaa));
        if (asked.empty())
            asked = "--mode " + std::to_string(d.width) + "x" + std::to_string(d.height);
        error = asked + ": " + error;
        return false;
    }
    LogLine(("[offline] drawing off screen at " + std::to_string(DrawWidth(l)) + "x" +
             std::to_string(DrawHeight(l)))
                .c_str());
    width = DrawWidth(l);
    height = DrawHeight(l);
    return true;
}

OfflineHooks ShowHooks(const ShowSettings &s, const DisplaySettings &d, ShowPlayer &player) {
    OfflineHooks h;
    h.draw = [](uint32_t t, void *p) { return ShowPlayerDraw(*static_cast<ShowPlayer *>(p), t); };
    h.drawUser = &player;
    h.show = &player.show;
    h.picture = OfflinePictureOf(s, d);
    h.width = h.picture.outW;
    h.height = h.picture.outH;
    h.stop = StopRequested;
    return h;
}

void OfflineSurfaceStop() { OffscreenStop(surface); }
