// music.h -- the show's music: a list of Ogg streams, one playing and looping.
#pragma once

#include <cstdint>
#include <string>

#include "modules/audio/audio.h"

// The audio module version this code is written against.
constexpr uint32_t kMusicAudioVersion = SND_VERSION;
// Entries of the stream list.
constexpr int kMusicStreams = 32;
// The music's output rate.
constexpr uint32_t kMusicRate = 44100;
// What is said when the show's music (path, "" when the show names none) cannot be played.
std::string NoMusicWarning(const std::string &path);

// The audio operations the music uses, bound to the audio module unless a test binds others.
struct MusicAudioTable {
    uint32_t (*getVersion)();
    bool (*init)(int device, uint32_t freq, std::string &error);
    bool (*start)();
    bool (*stop)();
    void (*free)();
    uint32_t (*streamCreateFile)(bool fromMemory, const void *file, uint64_t offset,
                                 uint64_t length, uint32_t flags, std::string &error);
    uint32_t (*setEndSync)(uint32_t stream, SndSyncProc proc, void *user);
    bool (*streamPlay)(uint32_t stream, bool restart);
    int (*isActive)(uint32_t stream);
    bool (*streamFree)(uint32_t stream);
    bool (*setPosition)(uint32_t stream, uint64_t bytes);
    int (*dispatchSyncs)();
};
// The table bound to the audio module.
const MusicAudioTable &MusicDefaultAudio();
// Binds another table (tests); nullptr binds the audio module again.
void MusicBindAudio(const MusicAudioTable *table);

// Starts the audio output on `device` (0 = default). window is kept for the interface's
// shape; SDL audio needs none. 0 on success, 1 when the audio module is not the version
// this code expects, 2 when the output cannot be opened; the reason then goes in error.
// After a failure every operation does nothing (and MusicInit gives the same result and
// reason again).
int MusicInit(int device, void *window, std::string &error);
// Stops the output and frees the device and every stream.
void MusicFree();
// Adds a file to the stream list. Returns its index, or -1 when the list is full (32
// entries) or the audio failed to start.
int MusicAddFile(const char *name);
// Stops and frees the current stream, then plays entry `index` from its start and makes
// it the current stream. False (the current stream left alone) for an index outside the
// list; false when the stream cannot be created (the show then runs without music).
bool MusicPlay(int index);
// Moves the current stream to a byte of its decoded 44.1 kHz 16-bit stereo data.
void MusicSetPosition(uint32_t bytes);
// Pauses the output and puts the current stream at byte `bytes`, the show time the picture
// holds. While paused, a restart of the music (its end-of-stream notice) does not resume it.
void MusicPause(uint32_t bytes);
// Puts the current stream at byte `bytes` and resumes the output.
void MusicResume(uint32_t bytes);
// True between MusicPause and MusicResume.
bool MusicPaused();
// End-of-stream handler: plays the current stream again from the start.
void MusicEndSync(uint32_t sync, uint32_t channel, uint32_t data, void *user);
// Delivers end-of-stream notices, so the music loops. Call once per frame on the thread
// that calls the other functions here.
void MusicPoll();

// For tests and the driver: the current entry and stream (-1 and 0 when none).
int MusicCurrentIndex();
uint32_t MusicCurrentStream();
// For tests: back to the state at process start (does not close the output).
void MusicResetForTests();
