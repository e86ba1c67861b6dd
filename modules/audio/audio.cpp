// audio.cpp -- SDL2 audio output and Ogg Vorbis streams decoded on the output thread.
#include "modules/audio/audio.h"

#include <SDL.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/audio/resample.h"
#include "include/data_limits.h"
#include "modules/base/base.h"
#include "modules/base/file_read.h"

namespace {

// Where a stream's bytes come from: a window [base, base + size) of a file or a block.
struct SndSource {
    // SourceRead reads from mem when it is set and from fp otherwise. DestroyStream closes fp,
    // while mem is only borrowed, so the caller's block has to outlive the stream.
    FILE *fp = nullptr;
    const uint8_t *mem = nullptr;
    uint64_t base = 0;
    uint64_t size = 0;
    uint64_t pos = 0; // relative to base
};

// vorbisfile keeps a pointer to src from the open onwards, so a record must stay at one address.
// The list therefore holds unique_ptrs, and growing or erasing moves just the pointers.
struct SndStreamRec {
    uint32_t handle = 0;
    SndSource src;
    OggVorbis_File vf{};
    bool vfOpen = false;
    int srcRate = 0;
    int srcChannels = 0;
    bool convert = false; // false when the source already has the device format
    SndConverter conv;
    int64_t srcTotal = 0;     // source samples per channel
    uint64_t totalFrames = 0; // output frames
    uint64_t posFrames = 0;   // next output frame to be mixed
    bool playing = false;
    bool drained = false; // the decoder reached the end (and the converter was flushed)
    SndSyncProc sync = nullptr;
    void *syncUser = nullptr;
    uint32_t syncId = 0;
    // Raised by MixCallback when a stream with a handler runs out, lowered by SndDispatchSyncs
    // when it collects the notice.
    bool syncPending = false;
};

// The whole module state. Streams and the tap are touched by the output thread; every
// other thread changes them only while holding the device lock.
struct SndState {
    SDL_AudioDeviceID dev = 0;
    uint32_t freq = 44100;
    uint32_t bufferBytes = 0;
    std::string driver;
    std::vector<std::unique_ptr<SndStreamRec>> streams;
    std::vector<int16_t> scratch; // one device buffer, for mixing
    // Starts at 1 because 0 means "no stream" to callers and to Find.
    uint32_t nextHandle = 1;
    uint32_t nextSync = 1;
    // Atomic so that SndDispatchSyncs can see that nothing is due without taking the device lock.
    std::atomic<bool> syncQueued{false};
    SndMixTap tap = nullptr;
    void *tapUser = nullptr;
};
SndState snd;

void Log(const std::string &line) { SYS_DbgLog(("[snd] " + line + "\n").c_str()); }

// Holds the device lock for a scope (nothing to lock while no device is open).
struct DeviceLock {
    SDL_AudioDeviceID dev;
    explicit DeviceLock(SDL_AudioDeviceID d) : dev(d) {
        if (dev) SDL_LockAudioDevice(dev);
    }
    ~DeviceLock() {
        if (dev) SDL_UnlockAudioDevice(dev);
    }
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;
};

// Call it with the device lock held, and drop the pointer before the lock is released:
// SndStreamFree on another thread may destroy the record after that.
SndStreamRec *Find(uint32_t handle) {
    if (!handle) return nullptr;
    for (auto &s : snd.streams)
        if (s->handle == handle) return s.get();
    return nullptr;
}

// --- byte source callbacks for vorbisfile ---

size_t SourceRead(void *ptr, size_t size, size_t nmemb, void *user) {
    auto *src = static_cast<SndSource *>(user);
    if (size == 0 || src->pos >= src->size) return 0;
    uint64_t want = static_cast<uint64_t>(size) * nmemb;
    // Stops at the end of the window, not of the file: with size 1000 and pos 900, a request for
    // 4096 bytes gets 100.
    uint64_t n = std::min(want, src->size - src->pos);
    size_t got;
    if (src->mem) {
        std::memcpy(ptr, src->mem + src->base + src->pos, n);
        got = n;
    } else {
        // SourceSeek moves just pos and leaves the file alone, so the file has to be positioned
        // before each read.
        if (fseeko(src->fp, static_cast<off_t>(src->base + src->pos), SEEK_SET) != 0) return 0;
        got = std::fread(ptr, 1, n, src->fp);
    }
    src->pos += got;
    return got / size;
}

// Offsets are relative to the window, so vorbisfile sees it as a complete file. An unknown whence
// gives from = -1 and is refused.
int SourceSeek(void *user, ogg_int64_t offset, int whence) {
    auto *src = static_cast<SndSource *>(user);
    int64_t from = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<int64_t>(src->pos)
                   : whence == SEEK_END ? static_cast<int64_t>(src->size)
                                        : -1;
    if (from < 0) return -1;
    int64_t to = from + offset;
    // A target equal to size is allowed: vorbisfile seeks to the end to learn the length.
    if (to < 0 || static_cast<uint64_t>(to) > src->size) return -1;
    src->pos = static_cast<uint64_t>(to);
    return 0;
}

long SourceTell(void *user) { return static_cast<long>(static_cast<SndSource *>(user)->pos); }

// The stream owns its source; vorbisfile must not close it.
int SourceClose(void *) { return 0; }

// Also takes half-built records from the error paths of SndStreamCreateFile, hence the two tests.
// The decoder is cleared before the file it reads from is closed.
void DestroyStream(std::unique_ptr<SndStreamRec> s) {
    if (!s) return;
    if (s->vfOpen) ov_clear(&s->vf);
    if (s->src.fp) std::fclose(s->src.fp);
}

// Decodes up to `frames` output frames into out. Returns the frames written; fewer than
// asked only at the end of the stream.
size_t RenderStream(SndStreamRec &s, int16_t *out, size_t frames) {
    size_t done = 0;
    // Counts decoder errors over one call: eight are skipped, the ninth ends the stream.
    int failures = 0;
    while (done < frames) {
        if (s.convert) {
            // The filter could give a last frame past the length; the length is what counts.
            size_t room = static_cast<size_t>(std::min<uint64_t>(
                frames - done, s.totalFrames - std::min(s.totalFrames, s.conv.outFrame)));
            // Frames the converter can already give are taken before more is decoded. After
            // SndConverterEnd the loop comes back here once more, so the filter's tail is written
            // before drained breaks out.
            done += SndConverterPull(s.conv, out + done * 2, room);
            if (done == frames || s.drained || s.conv.outFrame >= s.totalFrames) break;
            float **pcm = nullptr;
            int link = 0;
            // pcm points into vorbisfile's own buffers, which hold good until the next call on vf,
            // so the samples are pushed at once.
            long r = ov_read_float(&s.vf, &pcm, 1024, &link);
            if (r > 0) {
                SndConverterPush(s.conv, pcm, static_cast<int>(r));
            } else if (r == 0 || ++failures > 8) {
                SndConverterEnd(s.conv);
                s.drained = true;
            }
        } else {
            // Also covers a position set to the end by SndChannelSetPosition: nothing is decoded
            // and 0 frames come back.
            if (s.drained) break;
            int link = 0;
            // Asks for signed 16-bit samples in the machine's byte order, 4 bytes per stereo
            // frame. One call may return far less than asked, so the loop goes on until the buffer
            // is full or the stream ends.
            long r = ov_read(&s.vf, reinterpret_cast<char *>(out + done * 2),
                             static_cast<int>((frames - done) * 4), SDL_BYTEORDER == SDL_BIG_ENDIAN,
                             2, 1, &link);
            if (r > 0)
                done += static_cast<size_t>(r) / 4;
            else if (r == 0 || ++failures > 8) // a hole is skipped; repeated errors end it
                s.drained = true;
        }
    }
    return done;
}

// Output thread: runs with the device lock held.
void SDLCALL MixCallback(void *, Uint8 *stream, int len) {
    auto *out = reinterpret_cast<int16_t *>(stream);
    size_t frames = static_cast<size_t>(len) / 4;
    // Streams are added onto this silence, and it is what plays when none is active or one ends
    // part-way through the buffer.
    std::memset(stream, 0, static_cast<size_t>(len));
    if (snd.scratch.size() < frames * 2) snd.scratch.assign(frames * 2, 0); // never in practice
    for (auto &sp : snd.streams) {
        SndStreamRec &s = *sp;
        if (!s.playing) continue;
        size_t got = RenderStream(s, snd.scratch.data(), frames);
        // The sum is made in int and clamped after each stream: 30000 + 10000 gives 32767 instead
        // of wrapping. When clamping occurs, the order of the streams can affect the result.
        for (size_t i = 0; i < got * 2; ++i)
            out[i] = static_cast<int16_t>(std::clamp(out[i] + snd.scratch[i], -32768, 32767));
        s.posFrames += got;
        // A stream whose last frame exactly fills the buffer stops one callback later, with got =
        // 0. It stays in the list and keeps its handle until it is freed.
        if (got < frames) {
            s.playing = false;
            if (s.sync) {
                // The handler is not called here, on the output thread under the device lock;
                // SndDispatchSyncs calls it later on its caller's thread.
                s.syncPending = true;
                snd.syncQueued.store(true);
            }
        }
    }
    // The tap gets the finished mix, silence included, on the output thread with the lock held, so
    // a slow tap delays the sound.
    if (snd.tap) snd.tap(out, frames, snd.tapUser);
}

// Device 0 is the system default; listed devices count from 1 here and from 0 in SDL. Each failure
// after SDL_InitSubSystem undoes it, so the call can be repeated.
bool OpenDevice(int device, uint32_t freq, std::string &why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return false;
    }
    const char *name = nullptr;
    if (device > 0) {
        int count = SDL_GetNumAudioDevices(0);
        if (device > count) {
            why = "there is no output device " + std::to_string(device) + " (" +
                  std::to_string(std::max(count, 0)) + " listed)";
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        name = SDL_GetAudioDeviceName(device - 1, 0);
    }
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(freq);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = MixCallback;
    // No changes allowed: SDL converts to whatever the hardware wants behind our back.
    snd.dev = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (!snd.dev) {
        why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    snd.bufferBytes = have.size;
    // size is in bytes: 1024 stereo frames are 4096 bytes, or 2048 samples. SDL opens a device
    // paused, so the callback does not run before this buffer exists.
    snd.scratch.assign(have.size / 2, 0);
    const char *drv = SDL_GetCurrentAudioDriver();
    snd.driver = drv ? drv : "";
    return true;
}

// Maps an output frame to the source sample that sounds at it.
int64_t SourceSampleAt(const SndStreamRec &s, uint64_t frame) {
    // Used for streams that need no conversion; their rate equals the device's, so the result is
    // the frame number itself.
    return static_cast<int64_t>(frame * static_cast<uint64_t>(s.srcRate) / snd.freq);
}

} // namespace

uint32_t SndGetVersion() { return SND_VERSION; }

bool SndInit(int device, uint32_t freq, std::string &error) {
    if (snd.dev) {
        error = "the audio output is already open";
        return false;
    }
    if (freq < 8000 || freq > 192000) {
        error = "unsupported output rate " + std::to_string(freq) + " Hz";
        return false;
    }
    snd.freq = freq;
    std::string why;
    if (!OpenDevice(device, freq, why)) {
        // A device asked for by number is an error when it fails to open; just the default falls
        // back to silence.
        if (device != 0) {
            error = "cannot open the audio output: " + why;
            return false;
        }
        // A machine without a sound card still plays the show, silently.
        Log("no sound output (" + why + "): the show plays silently");
        // The override priority also beats a driver named in the environment. The hint is reset
        // afterwards so that a later SndInit can find a real output again.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        bool ok = OpenDevice(0, freq, why);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!ok) {
            error = "cannot open the audio output, not even a silent one: " + why;
            return false;
        }
    } else if (snd.driver == "dummy") {
        Log("the audio driver is \"dummy\": the show plays silently");
    }
    Log("output " + std::to_string(freq) + " Hz, 16-bit stereo through \"" + snd.driver + "\"");
    return true;
}

bool SndStart() {
    if (!snd.dev) {
        return false;
    }
    // Until the device is unpaused the callback does not run: streams already marked as playing
    // wait at their position.
    SDL_PauseAudioDevice(snd.dev, 0);
    return true;
}

bool SndStop() {
    if (!snd.dev) {
        return false;
    }
    // Streams keep their playing flag and position, so SndStart goes on where the sound stopped.
    SDL_PauseAudioDevice(snd.dev, 1);
    return true;
}

void SndFree() {
    if (!snd.dev) return;
    // Comes first: with the callback finished for good, the streams below can be destroyed without
    // a lock.
    SDL_CloseAudioDevice(snd.dev); // waits for the output thread to finish
    snd.dev = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::vector<std::unique_ptr<SndStreamRec>> streams;
    streams.swap(snd.streams);
    for (auto &s : streams)
        DestroyStream(std::move(s));
    // Notices still pending went with their streams, so their handlers are not called.
    snd.syncQueued.store(false);
    snd.driver.clear();
    snd.bufferBytes = 0;
}

uint32_t SndStreamCreateFile(bool fromMemory, const void *file, uint64_t offset, uint64_t length,
                             uint32_t flags, std::string &error) {
    // A decode stream needs no device: its frames are fetched through SndChannelGetData.
    if (!snd.dev && !(flags & SND_STREAM_DECODE)) {
        error = "the audio output is not open";
        return 0;
    }
    if (!file) {
        error = "no file given";
        return 0;
    }
    auto s = std::make_unique<SndStreamRec>();
    std::string what = fromMemory ? std::string("the memory stream")
                                  : "\"" + std::string(static_cast<const char *>(file)) + "\"";
    uint64_t whole;
    if (fromMemory) {
        if (length == 0) {
            error = "the memory stream has no length";
            return 0;
        }
        s->src.mem = static_cast<const uint8_t *>(file);
        // For memory, length counts from the offset: offset 100 and length 500 give whole = 600
        // and a window of 500 bytes.
        whole = offset + length;
    } else {
        // A FIFO or a device would block the open or stream for ever: regular files only.
        std::string openError;
        uint64_t size = 0;
        int fd = OpenRegularFile(static_cast<const char *>(file), openError, &size);
        if (fd >= 0 && size > kMaxMusicBytes) {
            close(fd);
            error = "cannot open " + what + ": file too large (the limit is " +
                    std::to_string(kMaxMusicBytes >> 20) + " MB)";
            return 0;
        }
        // On success the FILE owns fd and fclose closes both; on failure fd is still ours and is
        // closed below.
        s->src.fp = fd >= 0 ? fdopen(fd, "rb") : nullptr;
        if (!s->src.fp) {
            // The error text is taken before close, which may change errno.
            if (fd >= 0) openError = std::strerror(errno), close(fd);
            error = "cannot open " + what + ": " + openError;
            return 0;
        }
        if (fseeko(s->src.fp, 0, SEEK_END) != 0) {
            error = "cannot read " + what + ": " + std::strerror(errno);
            DestroyStream(std::move(s));
            return 0;
        }
        whole = static_cast<uint64_t>(ftello(s->src.fp));
    }
    // Also keeps whole - offset below from wrapping around.
    if (offset > whole) {
        error = what + " is shorter than the offset " + std::to_string(offset);
        DestroyStream(std::move(s));
        return 0;
    }
    s->src.base = offset;
    // Length 0 means up to the end, and a longer length is cut: in a 1000-byte file at offset 200,
    // lengths 0 and 900 both give 800.
    s->src.size = length ? std::min(length, whole - offset) : whole - offset;

    ov_callbacks cb{SourceRead, SourceSeek, SourceClose, SourceTell};
    int rc = ov_open_callbacks(&s->src, &s->vf, nullptr, 0, cb);
    if (rc != 0) {
        error = what + " is not an Ogg Vorbis stream (error " + std::to_string(rc) + ")";
        DestroyStream(std::move(s));
        return 0;
    }
    // From here on DestroyStream must call ov_clear; after a failed open vorbisfile has already
    // cleaned up vf itself.
    s->vfOpen = true;
    vorbis_info *vi = ov_info(&s->vf, -1);
    if (!vi || vi->rate <= 0 || vi->channels <= 0) {
        error = what + " has no usable audio format";
        DestroyStream(std::move(s));
        return 0;
    }
    s->srcRate = static_cast<int>(vi->rate);
    s->srcChannels = vi->channels;
    // Positions are computed with one rate and channel count for the whole file.
    for (long i = 1; i < ov_streams(&s->vf); ++i) {
        vorbis_info *li = ov_info(&s->vf, static_cast<int>(i));
        if (!li || li->rate != vi->rate || li->channels != vi->channels) {
            error = what + " changes its rate or channel count part-way";
            DestroyStream(std::move(s));
            return 0;
        }
    }
    s->srcTotal = ov_pcm_total(&s->vf, -1);
    if (s->srcTotal < 0) {
        error = what + " has no length (not seekable)";
        DestroyStream(std::move(s));
        return 0;
    }
    // Mono at the device rate is converted too, since the direct path in RenderStream counts 4
    // bytes per frame.
    if (s->srcRate != static_cast<int>(snd.freq) || s->srcChannels != 2) {
        s->convert = true;
        if (!SndConverterSetup(s->conv, s->srcRate, s->srcChannels, static_cast<int>(snd.freq))) {
            error = what + ": cannot convert " + std::to_string(s->srcChannels) + " channels at " +
                    std::to_string(s->srcRate) + " Hz";
            DestroyStream(std::move(s));
            return 0;
        }
        SndConverterSeek(s->conv, 0);
    }
    // Multiplied before dividing and rounded down: 1000 samples at 48000 Hz become 918 frames at
    // 44100 Hz.
    s->totalFrames =
        static_cast<uint64_t>(s->srcTotal) * snd.freq / static_cast<uint64_t>(s->srcRate);

    // Locked only now: opening and scanning the file under the lock would hold up the output
    // thread.
    DeviceLock lock(snd.dev);
    s->handle = snd.nextHandle++;
    if (snd.nextHandle == 0) snd.nextHandle = 1;
    // Read before the move below, which leaves s empty.
    uint32_t h = s->handle;
    snd.streams.push_back(std::move(s));
    return h;
}

uint32_t SndChannelSetEndSync(uint32_t stream, SndSyncProc proc, void *user) {
    DeviceLock lock(snd.dev);
    SndStreamRec *s = Find(stream);
    if (!s) {
        return 0;
    }
    // A stream has one end handler, and a second call replaces it. It stays set after firing, so a
    // replayed stream reports its end again. Reading with SndChannelGetData does not fire it.
    s->sync = proc;
    s->syncUser = user;
    s->syncId = snd.nextSync++;
    return s->syncId;
}

bool SndStreamPlay(uint32_t stream, bool restart) {
    if (restart && !SndChannelSetPosition(stream, 0)) return false;
    DeviceLock lock(snd.dev);
    SndStreamRec *s = Find(stream);
    if (!s) {
        return false;
    }
    // Without restart, a stream already at its end is stopped by the next callback and its end is
    // reported again.
    s->playing = true;
    return true;
}

int SndChannelIsActive(uint32_t stream) {
    DeviceLock lock(snd.dev);
    SndStreamRec *s = Find(stream);
    return s && s->playing ? 1 : 0;
}

bool SndStreamFree(uint32_t stream) {
    std::unique_ptr<SndStreamRec> gone;
    {
        DeviceLock lock(snd.dev);
        auto it = std::find_if(snd.streams.begin(), snd.streams.end(),
                               [&](const auto &s) { return stream && s->handle == stream; });
        if (it == snd.streams.end()) {
            return false;
        }
        // Once out of the list under the lock, the record cannot be reached by the callback.
        gone = std::move(*it);
        snd.streams.erase(it);
    }
    DestroyStream(std::move(gone)); // file closing stays outside the lock
    return true;
}

bool SndChannelSetPosition(uint32_t stream, uint64_t bytes) {
    DeviceLock lock(snd.dev);
    SndStreamRec *s = Find(stream);
    if (!s) {
        return false;
    }
    // Positions are bytes of 16-bit stereo output, rounded down to a whole frame: 10 becomes frame
    // 2.
    uint64_t frame = std::min(bytes / 4, s->totalFrames);
    // A converted stream restarts its filter, which reads a few source frames ahead of and
    // behind the position: decoding resumes where the filter's window starts.
    int64_t sample = s->convert ? SndConverterSeek(s->conv, frame) : SourceSampleAt(*s, frame);
    if (frame >= s->totalFrames || sample >= s->srcTotal) {
        // Clamped to the end: nothing is left to decode.
        s->drained = true;
    } else {
        if (ov_pcm_seek(&s->vf, sample) != 0) {
            Log("stream " + std::to_string(stream) + " cannot seek");
            return false;
        }
        // Lets a stream that had ended be decoded again; playing is left as it was.
        s->drained = false;
    }
    s->posFrames = frame;
    return true;
}

uint64_t SndChannelGetPosition(uint32_t stream) {
    DeviceLock lock(snd.dev);
    SndStreamRec *s = Find(stream);
    return s ? s->posFrames * 4 : 0;
}

uint64_t SndChannelGetLength(uint32_t stream) {
    DeviceLock lock(snd.dev);
    SndStreamRec *s = Find(stream);
    return s ? s->totalFrames * 4 : 0;
}

size_t SndChannelGetData(uint32_t stream, int16_t *out, size_t frames) {
    DeviceLock lock(snd.dev);
    SndStreamRec *s = Find(stream);
    if (!s || !out) return 0;
    // Moves the same decoder and position the mixer uses, so a stream that is also playing would
    // have its frames split between the two. The lock is held while decoding, so a large request
    // can delay the output.
    size_t got = RenderStream(*s, out, frames);
    s->posFrames += got;
    return got;
}

int SndDispatchSyncs() {
    // Cleared before the scan: a stream that ends meanwhile sets it again and is found now or on
    // the next call. Clearing it afterwards could lose that notice.
    if (!snd.syncQueued.exchange(false)) return 0;
    struct Due {
        SndSyncProc proc;
        uint32_t sync, channel;
        void *user;
    };
    std::vector<Due> due;
    {
        DeviceLock lock(snd.dev);
        for (auto &s : snd.streams) {
            if (!s->syncPending) continue;
            s->syncPending = false;
            // Copied, so the notice still goes out if an earlier handler frees this stream.
            due.push_back({s->sync, s->syncId, s->handle, s->syncUser});
        }
    }
    // Outside the lock: a handler may free, create and play streams.
    for (const Due &d : due)
        d.proc(d.sync, d.channel, 0, d.user);
    return static_cast<int>(due.size());
}

// The pointer is into snd.driver, which SndInit and SndFree change, so do not keep it across them.
const char *SndDriverName() { return snd.driver.c_str(); }

uint32_t SndBufferBytes() { return snd.bufferBytes; }

void SndSetMixTap(SndMixTap tap, void *user) {
    // Both fields change under one lock, so the callback cannot pair a new tap with the old user
    // pointer.
    DeviceLock lock(snd.dev);
    snd.tap = tap;
    snd.tapUser = user;
}
