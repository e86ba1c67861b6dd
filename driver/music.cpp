// music.cpp -- the stream list, playing, seeking and looping of the show's music.
#include "driver/music.h"

#include <cstdio>
#include <string>

#include "engine/registry.h"

namespace {

// Plays one entry at a time from a fixed list, reaching the sound module through a table of
// function pointers that can be swapped. One shared state holds the list, the open stream, the
// pause flag and a start failure. MusicInit comes first, then MusicAddFile, whose index goes to
// MusicPlay. MusicPlay registers MusicEndSync on the stream it opens; when MusicPoll dispatches
// the end notice, that handler plays the same entry again, which makes the loop.
struct MusicEntry {
    uint8_t fromMemory = 0;
    std::string name;              // file entries
    const void *address = nullptr; // memory entries
    uint32_t length = 0;           // 0 for a file: up to its end
};

// Filled by position, so the order must match the members of MusicAudioTable; start and stop share
// a signature, and swapping them would still compile.
const MusicAudioTable kModuleTable = {
    SndGetVersion,
    SndInit,
    SndStart,
    SndStop,
    SndFree,
    SndStreamCreateFile,
    SndChannelSetEndSync,
    SndStreamPlay,
    SndChannelIsActive,
    SndStreamFree,
    SndChannelSetPosition,
    SndDispatchSyncs,
};

struct MusicState {
    const MusicAudioTable *audio = &kModuleTable;
    uint8_t failed = 0;
    int failure = 0; // MusicInit's result when failed
    std::string error;
    MusicEntry entries[kMusicStreams];
    // The list holds lastIndex + 1 entries, so -1 means empty.
    int lastIndex = -1;
    int currentIndex = -1;
    uint32_t currentStream = 0;
    bool paused = false;
};
MusicState music;

} // namespace

const MusicAudioTable &MusicDefaultAudio() { return kModuleTable; }

void MusicBindAudio(const MusicAudioTable *table) { music.audio = table ? table : &kModuleTable; }

int MusicInit(int device, void *, std::string &error) {
    // A failure sticks: later calls repeat the stored result and reason without asking the module
    // again.
    if (music.failed) {
        error = music.error;
        return music.failure;
    }
    for (MusicEntry &e : music.entries)
        e = MusicEntry{};
    music.lastIndex = -1;
    music.error.clear();
    uint32_t version = music.audio->getVersion();
    if (version != kMusicAudioVersion) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "the audio module is version 0x%08X, not 0x%08X", version,
                      kMusicAudioVersion);
        music.error = error = buf;
        music.failed = 1;
        music.failure = 1;
        return 1;
    }
    if (!music.audio->init(device, kMusicRate, error)) {
        music.error = error;
        music.failed = 1;
        music.failure = 2;
        return 2;
    }
    music.audio->start();
    return 0;
}

void MusicFree() {
    if (music.failed) return;
    music.audio->stop();
    music.audio->free();
    // The device took every stream with it.
    music.currentStream = 0;
    // The entries stay listed; only the playing state is cleared.
    music.currentIndex = -1;
    music.paused = false;
}

int MusicAddFile(const char *name) {
    if (music.failed || !name) return -1;
    // With 32 slots, index 31 is the last one handed out; the next call finds 31 + 1 >= 32 and is
    // refused.
    if (music.lastIndex + 1 >= kMusicStreams) {
        LogLine("[music] the stream list is full (" + std::to_string(kMusicStreams) +
                " entries): " + name + " not added");
        return -1;
    }
    MusicEntry &e = music.entries[++music.lastIndex];
    e = MusicEntry{};
    e.name = name;
    return music.lastIndex;
}

bool MusicPlay(int index) {
    // Checked before the current stream is touched, so a bad index leaves the music playing.
    if (music.failed || index < 0 || index > music.lastIndex) return false;
    if (music.currentStream) {
        // An ended stream is freed as well: each loop would otherwise keep one open.
        if (music.audio->isActive(music.currentStream) > 0) music.audio->stop();
        music.audio->streamFree(music.currentStream);
        music.currentStream = 0;
    }
    // The stop above halts the output, so it is started again here. While paused it stays stopped,
    // and the new stream waits for MusicResume.
    if (!music.paused) music.audio->start();
    const MusicEntry &e = music.entries[index];
    const void *src = e.fromMemory ? e.address : static_cast<const void *>(e.name.c_str());
    std::string why;
    music.currentStream =
        music.audio->streamCreateFile(e.fromMemory != 0, src, 0, e.length, 0, why);
    if (!music.currentStream) {
        LogLine(std::string("[music] cannot play ") + (e.fromMemory ? "a memory stream" : e.name) +
                ": " + why);
        return false;
    }
    // Set on each new stream before it plays, so that its end is not missed.
    music.audio->setEndSync(music.currentStream, MusicEndSync, nullptr);
    music.audio->streamPlay(music.currentStream, true);
    music.currentIndex = index;
    return true;
}

void MusicSetPosition(uint32_t bytes) {
    if (music.failed || !music.currentStream) return;
    music.audio->setPosition(music.currentStream, bytes);
}

void MusicPause(uint32_t bytes) {
    if (music.failed) return;
    music.paused = true;
    music.audio->stop();
    MusicSetPosition(bytes);
}

void MusicResume(uint32_t bytes) {
    if (music.failed) return;
    music.paused = false;
    // Moved while the output is still stopped, so nothing is heard from the old position.
    MusicSetPosition(bytes);
    music.audio->start();
}

bool MusicPaused() { return music.paused; }

void MusicEndSync(uint32_t, uint32_t channel, uint32_t, void *) {
    // A notice for a stream that has since been replaced is stale.
    if (channel == music.currentStream) MusicPlay(music.currentIndex);
}

void MusicPoll() {
    if (!music.failed) music.audio->dispatchSyncs();
}

int MusicCurrentIndex() { return music.currentIndex; }

uint32_t MusicCurrentStream() { return music.currentStream; }

void MusicResetForTests() {
    const MusicAudioTable *audio = music.audio;
    // Also clears a stuck failure, so MusicInit can try again.
    music = MusicState{};
    music.audio = audio;
}

std::string NoMusicWarning(const std::string &path) {
    if (path.empty()) return "the show file names no music; the show plays silent";
    return "cannot play " + path + "; the show goes on without music";
}
