// export.cpp -- offline writers: PNG frames and video files.
#include "driver/export.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/music.h"
#include "driver/offline.h"
#include "driver/profile.h"
#include "driver/show.h"
#include "driver/signals.h"
#include "driver/timeline.h"
#include "driver/window.h"
#include "modules/audio/audio.h"
#include "modules/base/base.h"
#include "modules/png/png_write.h"
#include "modules/video/video.h"

namespace {

unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }

// --- PNG frames ---

struct CaptureRun {
    std::string dir;
    int width = 0, height = 0;
};

bool WriteFrame(const OfflineFrame &f, const uint8_t *rgb, std::string &error, void *user) {
    auto &c = *static_cast<CaptureRun *>(user);
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06llu.png", U(f.k));
    return WritePngRgb(c.dir + "/" + name, c.width, c.height, rgb, error);
}

void CaptureLine(const OfflineFrame &f, void *) {
    std::fprintf(stderr, "capture: frame %llu  t %u ms  part %s\n", U(f.k), f.t,
                 PartName(f.part).c_str());
}

// --- video ---

// The music as the video needs it: from the first frame's instant on, looping as the show
// does when the file is shorter than the show.
struct MusicReader {
    uint32_t stream = 0;
    uint64_t written = 0; // stereo frames handed to the encoder
};

struct ExportRun {
    VidWriterPtr video;
    MusicReader music;
    OfflineRange range;
    std::vector<int16_t> pcm;
    ProgressMeter progress;
};

bool OpenMusic(MusicReader &m, uint32_t from) {
    std::string why; // the caller's one line says it all
    const std::string musicFile = ShowMusicPath();
    if (musicFile.empty()) return false;
    m.stream = SndStreamCreateFile(false, musicFile.c_str(), 0, 0, SND_STREAM_DECODE, why);
    if (!m.stream) return false;
    if (!SndChannelSetPosition(m.stream, MusicBytesAt(from))) {
        SndStreamFree(m.stream);
        m.stream = 0;
        return false;
    }
    return true;
}

// Decodes the next `frames` stereo frames of the music into out.
void ReadMusic(MusicReader &m, std::vector<int16_t> &out, size_t frames) {
    out.assign(frames * 2, 0);
    size_t done = 0;
    bool restarted = false;
    while (done < frames) {
        size_t got = SndChannelGetData(m.stream, out.data() + done * 2, frames - done);
        done += got;
        if (done == frames) break;
        if (got == 0 && restarted) break; // an empty stream: the rest stays silent
        restarted = got == 0;
        SndChannelSetPosition(m.stream, 0);
    }
}

bool EncodeFrame(const OfflineFrame &f, const uint8_t *rgb, std::string &error, void *user) {
    auto &e = *static_cast<ExportRun *>(user);
    if (!VidWriteFrame(*e.video, rgb, error)) return false;
    if (!e.music.stream) return true;
    // Sound up to the end of this frame, so both streams end together.
    uint64_t due = (f.k + 1) * kMusicRate / e.range.fps;
    size_t n = static_cast<size_t>(due - e.music.written);
    ReadMusic(e.music, e.pcm, n);
    e.music.written = due;
    return VidWriteAudio(*e.video, e.pcm.data(), n, error);
}

void ExportProgress(const OfflineFrame &f, void *user) {
    ProgressUpdate(static_cast<ExportRun *>(user)->progress, f.k + 1);
}

} // namespace

int RunCapture(const ShowSettings &s) {
    std::error_code ec;
    std::filesystem::create_directories(s.captureDir, ec);
    if (ec) {
        Report("", "cannot make the capture folder " + s.captureDir + ": " + ec.message());
        return 1;
    }
    OfflineHooks h = ShowHooks(s, CaptureLine, WriteFrame, nullptr);
    CaptureRun c{s.captureDir, h.width, h.height};
    h.user = &c;
    OfflineResult r = RunOfflineFrames(OfflineRangeOf(s), h);
    if (r.end == OfflineEnd::Failed) {
        Report("", r.error);
        return 1;
    }
    if (r.end == OfflineEnd::Stopped)
        std::fprintf(stderr, "capture: stopped after %llu frames (%s)\n", U(r.frames),
                     StopRequested() ? StopSignalName() : "window closed");
    else
        std::fprintf(stderr, "capture: %llu frames written to %s\n", U(r.frames),
                     s.captureDir.c_str());
    return 0;
}

int RunExport(const ShowSettings &s) {
    ExportRun e;
    e.range = OfflineRangeOf(s);
    bool withMusic = OpenMusic(e.music, e.range.from);
    if (!withMusic) Report("", NoMusicWarning(ShowMusicPath()));
    OfflineHooks h = ShowHooks(s, ExportProgress, EncodeFrame, &e);
    VidSettings vs;
    vs.width = h.width;
    vs.height = h.height;
    vs.fps = s.captureFps;
    vs.crf = s.crf;
    vs.preset = s.preset;
    vs.audio = withMusic;
    vs.audioRate = kMusicRate;
    std::string error;
    e.video = VidOpen(s.exportFile, vs, error);
    if (!e.video) {
        if (e.music.stream) SndStreamFree(e.music.stream);
        Report("", error);
        return 1;
    }
    e.progress = ProgressStart("export", OfflineFrameCount(e.range));
    OfflineResult r = RunOfflineFrames(e.range, h);
    ProgressEnd(e.progress);
    bool ok = r.end != OfflineEnd::Failed;
    if (!ok) error = r.error;
    if (ok && !VidFinish(*e.video, error)) ok = false;
    uint64_t frames = VidFramesWritten(*e.video);
    e.video.reset(); // an unfinished file is removed here
    if (e.music.stream) SndStreamFree(e.music.stream);
    if (!ok) {
        Report("", error);
        return 1;
    }
    std::fprintf(stderr, "export: %llu frames (%.2f s) written to %s%s\n", U(frames),
                 static_cast<double>(frames) / s.captureFps, s.exportFile.c_str(),
                 r.end == OfflineEnd::Stopped ? " (stopped early)" : "");
    return 0;
}
