// audio.h -- the audio module: SDL2 output at 44100 Hz 16-bit stereo, Ogg Vorbis streams.
//
// Streams decode on the output thread and are converted to the device format (44.1 kHz,
// 16-bit, stereo), so every byte position means the same sample whatever the file's own
// rate or channel count: byte b is output frame b / 4. End-of-stream notices are queued by
// the output thread and delivered by SndDispatchSyncs on the thread that calls it, so a
// notice handler may call any function here without racing the caller or the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Version word of this module: high half major, low half minor.
constexpr uint32_t SND_VERSION = 0x00010003;

// A stream that is only decoded (SndChannelGetData, SndChannelSetPosition), never played:
// it needs no open output and is converted to 44.1 kHz 16-bit stereo like any other.
constexpr uint32_t SND_STREAM_DECODE = 1;

// End-of-stream handler: sync id, stream handle, data (always 0), user value.
using SndSyncProc = void (*)(uint32_t sync, uint32_t channel, uint32_t data, void *user);

// The module's version word (SND_VERSION).
uint32_t SndGetVersion();
// Opens output device `device` (0 = the system's default, n > 0 = the n-th output device)
// at freq Hz, 16-bit stereo, paused. When the default device cannot be opened, SDL's dummy
// driver is used instead and the module logs that the output is silent. False on failure,
// with the reason in error.
bool SndInit(int device, uint32_t freq, std::string &error);
// Resumes output (the output starts paused).
bool SndStart();
// Pauses output; playing streams keep their positions.
bool SndStop();
// Closes the device and frees every stream. Pending notices are dropped.
void SndFree();
// Creates a stream (not yet playing) from a file path (fromMemory false, file = the path)
// or from memory (file = the address, length bytes). offset skips bytes of the source;
// length 0 means up to its end. flags: 0, or SND_STREAM_DECODE. Returns a handle, 0 on
// failure with the reason in error.
uint32_t SndStreamCreateFile(bool fromMemory, const void *file, uint64_t offset, uint64_t length,
                             uint32_t flags, std::string &error);
// Calls proc (through SndDispatchSyncs) each time the stream reaches its end. Returns the
// sync id, 0 for an unknown stream.
uint32_t SndChannelSetEndSync(uint32_t stream, SndSyncProc proc, void *user);
// Starts the stream playing; restart = true plays it from the start.
bool SndStreamPlay(uint32_t stream, bool restart);
// 1 while the stream is playing, 0 when it is stopped, has ended or is unknown.
int SndChannelIsActive(uint32_t stream);
// Frees a stream; false for an unknown handle.
bool SndStreamFree(uint32_t stream);
// Moves the stream to byte `bytes` of its decoded 44.1 kHz 16-bit stereo data (the
// frame bytes / 4). A position past the end is clamped to the end: the stream then ends at
// the next output buffer. False for an unknown stream or when the source cannot seek.
bool SndChannelSetPosition(uint32_t stream, uint64_t bytes);
// Byte position of the next frame to be mixed (ahead of what is heard by at most the
// device buffer); 0 for an unknown stream.
uint64_t SndChannelGetPosition(uint32_t stream);
// Length of the decoded stream in bytes; 0 for an unknown stream.
uint64_t SndChannelGetLength(uint32_t stream);
// Decodes up to `frames` stereo frames of the stream into out without the device (offline
// capture, tests), moving its position on. Returns the frames written, fewer only at the end.
size_t SndChannelGetData(uint32_t stream, int16_t *out, size_t frames);
// Delivers the end-of-stream notices queued since the last call, on the calling thread.
// Returns how many were delivered.
int SndDispatchSyncs();
// The SDL audio driver in use ("dummy" when the output is silent), or "" when closed.
const char *SndDriverName();
// Bytes in one device buffer (the most a position can run ahead of the output).
uint32_t SndBufferBytes();

// Sees every mixed buffer before it goes to the device (capture, tests); runs on the
// output thread. frames is the number of stereo frames. nullptr removes the tap.
using SndMixTap = void (*)(const int16_t *samples, size_t frames, void *user);
void SndSetMixTap(SndMixTap tap, void *user);
