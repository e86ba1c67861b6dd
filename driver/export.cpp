// export.cpp -- the --export mode: the show as one video file with its music.
#include "driver/export.h"

#include <cstdio>
#include <string>
#include <vector>

#include "driver/music.h"
#include "driver/offline.h"
#include "driver/show_settings.h"
#include "effects/show_player.h"
#include "driver/timeline.h"
#include "driver/window.h"
#include "modules/audio/audio.h"
#include "modules/base/base.h"
#include "modules/video/video.h"

namespace {

unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }

// The music as the video needs it: from the first frame's instant on, looping as the show
// does when the file is shorter than the show.
struct MusicReader {
    uint32_t stream = 0;
    uint64_t written = 0; // stereo frames handed to the encoder
};

// The run under way.
struct ExportState {
    VidWriterPtr video;
    MusicReader music;
    OfflineRange range;
    std::vector<int16_t> pcm;
    ProgressMeter progress;
};
ExportState exportRun;

bool OpenMusic(MusicReader &m, const std::string &musicFile, uint32_t from) {
    std::string why; // the caller's one line says it all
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

bool EncodeFrame(const OfflineFrame &f, const uint8_t *rgb, std::string &error, void *) {
    ExportState &e = exportRun;
    if (!VidWriteFrame(*e.video, rgb, error)) return false;
    if (!e.music.stream) return true;
    // Sound up to the end of this frame, so both streams end together.
    uint64_t due = (f.k + 1) * kMusicRate / e.range.fps;
    size_t n = static_cast<size_t>(due - e.music.written);
    ReadMusic(e.music, e.pcm, n);
    e.music.written = due;
    return VidWriteAudio(*e.video, e.pcm.data(), n, error);
}

void ExportProgress(const OfflineFrame &f, void *) { ProgressUpdate(exportRun.progress, f.k + 1); }

bool Chosen(const ShowSettings &s) { return !s.exportFile.empty(); }
bool PresetGiven(const ShowSettings &s) { return !s.preset.empty(); }

// A known container, the quality and preset it takes, and a folder to write into.
bool Check(const ShowSettings &s, std::string &error) {
    VidContainer c = VidContainerFor(s.exportFile);
    if (c == VidContainer::None) {
        error = "--export: " + s.exportFile +
                ": unknown extension (use .mp4 for H.264 and AAC, .mkv for H.264 and "
                "Vorbis, .webm for VP9 and Opus)";
        return false;
    }
    if (s.crf > VidCrfMax(c)) {
        error = "--crf: " + std::to_string(s.crf) + " is outside 0 to " +
                std::to_string(VidCrfMax(c)) + " for " + VidContainerCodecs(c);
        return false;
    }
    if (!s.preset.empty() && !VidTakesPreset(c)) {
        error = "--preset: " + std::string(VidContainerCodecs(c)) +
                " has no presets (they are H.264's: use .mp4 or .mkv)";
        return false;
    }
    if (!s.preset.empty() && !VidPresetKnown(s.preset)) {
        error = "--preset: " + s.preset + " is not one of " + VidPresetList();
        return false;
    }
    return OutputFolderWritable(s.exportFile, "--export", error);
}

bool Begin(const ShowSettings &s, const OfflineRange &r, OfflineHooks &h) {
    ExportState &e = exportRun;
    e = ExportState{};
    e.range = r;
    const std::string musicFile = h.show ? ShowMusicPath(*h.show) : std::string();
    bool withMusic = OpenMusic(e.music, musicFile, e.range.from);
    if (!withMusic) Report("", NoMusicWarning(musicFile));
    h.drawn = ExportProgress;
    h.consume = EncodeFrame;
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
        e.music.stream = 0;
        Report("", error);
        return false;
    }
    e.progress = ProgressStart("export", OfflineFrameCount(e.range));
    return true;
}

int End(const ShowSettings &s, const OfflineRange &, const OfflineHooks &, const OfflineResult &r) {
    ExportState &e = exportRun;
    ProgressEnd(e.progress);
    std::string error;
    bool ok = r.end != OfflineEnd::Failed;
    if (!ok) error = r.error;
    if (ok && !VidFinish(*e.video, error)) ok = false;
    uint64_t frames = VidFramesWritten(*e.video);
    e.video.reset(); // an unfinished file is removed here
    if (e.music.stream) SndStreamFree(e.music.stream);
    e.music.stream = 0;
    if (!ok) {
        Report("", error);
        return 1;
    }
    std::fprintf(stderr, "export: %llu frames (%.2f s) written to %s%s\n", U(frames),
                 static_cast<double>(frames) / s.captureFps, s.exportFile.c_str(),
                 r.end == OfflineEnd::Stopped ? " (stopped early)" : "");
    return 0;
}

} // namespace

const OfflineMode kExportMode{.option = "--export",
                              .chosen = Chosen,
                              .maxFps = 240,
                              .evenSize = true,
                              .ownOption = "--preset",
                              .ownOptionGiven = PresetGiven,
                              .check = Check,
                              .begin = Begin,
                              .end = End};
