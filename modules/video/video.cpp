// video.cpp -- video files through libavformat, libavcodec, libswscale and libswresample.
#include "modules/video/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "modules/base/file_write.h"

// Writes a video file from raw RGB pictures and 16-bit stereo sound, encoding as the data arrives.
// VidOpen picks the container and encoders from the path's extension and writes the header to a
// temporary file; VidWriteFrame and VidWriteAudio then convert their input and pass it through
// Encode to the muxer. Sound takes a detour through a FIFO, because the encoder wants frames of a
// fixed size. VidFinish must come last: it flushes the stages, completes the file and renames it
// into place. Destroying the writer earlier drops the temporary file.
struct VidWriter {
    std::string path; // the target; the muxer writes to out.temp until the file is complete
    AtomicFile out;
    VidContainer container = VidContainer::None;
    int width = 0, height = 0;
    AVFormatContext *fmt = nullptr;
    AVCodecContext *venc = nullptr, *aenc = nullptr;
    AVStream *vst = nullptr, *ast = nullptr;
    SwsContext *sws = nullptr;
    SwrContext *swr = nullptr;
    AVAudioFifo *fifo = nullptr; // converted sound waiting for a whole codec frame
    AVFrame *vframe = nullptr, *aframe = nullptr;
    AVPacket *pkt = nullptr;
    // Video counts pictures and sound counts samples per channel, which are the ticks of the two
    // encoders' time bases. At 30 fps picture 45 is at 1.5 s, as is sample 72000 at 48000 Hz.
    int64_t videoPts = 0, audioPts = 0;
    // True while fmt->pb is a handle opened by VidOpen, which tells FreeAll to close it.
    bool fileOpen = false;
    bool finished = false;
};

namespace {

struct ContainerInfo {
    VidContainer c;
    const char *ext;
    const char *muxer;
    const char *video;
    const char *audio;
    const char *codecs;
    int crfMax, crfDefault;
};
const ContainerInfo kContainers[] = {
    {VidContainer::Mp4, ".mp4", "mp4", "libx264", "aac", "H.264 and AAC", 51, 20},
    {VidContainer::Mkv, ".mkv", "matroska", "libx264", "libvorbis", "H.264 and Vorbis", 51, 20},
    {VidContainer::Webm, ".webm", "webm", "libvpx-vp9", "libopus", "VP9 and Opus", 63, 32},
};

// H.264's speed presets, fastest first.
const char *const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                "medium",    "slow",      "slower",   "veryslow", "placebo"};

const ContainerInfo *Info(VidContainer c) {
    for (const ContainerInfo &i : kContainers)
        if (i.c == c) return &i;
    return nullptr;
}

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Returns false so that callers can fail in one statement. FFmpeg's own text is added only for a
// negative code; pass 0 when there is none.
bool Fail(const VidWriter &w, const std::string &what, int code, std::string &error) {
    error = "cannot write " + w.path + ": " + what;
    if (code < 0) error += " (" + AvError(code) + ")";
    return false;
}

// Works on a half-built writer and may run twice, as it does when VidFinish is followed by the
// deleter: each pointer is null after its release. The streams vst and ast belong to fmt and go
// with it.
void FreeAll(VidWriter &w) {
    avcodec_free_context(&w.venc);
    avcodec_free_context(&w.aenc);
    sws_freeContext(w.sws);
    w.sws = nullptr;
    swr_free(&w.swr);
    if (w.fifo) av_audio_fifo_free(w.fifo);
    w.fifo = nullptr;
    av_frame_free(&w.vframe);
    av_frame_free(&w.aframe);
    av_packet_free(&w.pkt);
    if (w.fmt) {
        // avformat_free_context does not close the file, so the handle has to be closed while fmt
        // still exists.
        if (w.fileOpen) avio_closep(&w.fmt->pb);
        avformat_free_context(w.fmt);
        w.fmt = nullptr;
    }
    w.fileOpen = false;
}

// Sends one frame (null: flush) to an encoder and writes every packet it gives back.
bool Encode(VidWriter &w, AVCodecContext *enc, AVStream *st, AVFrame *frame, std::string &error) {
    int rc = avcodec_send_frame(enc, frame);
    if (rc < 0) return Fail(w, "the encoder refused a frame", rc, error);
    // One frame can yield no packet or several, because encoders look ahead and reorder. EAGAIN
    // means that more input is needed, EOF that a flush is complete.
    for (;;) {
        rc = avcodec_receive_packet(enc, w.pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return Fail(w, "the encoder failed", rc, error);
        // The muxer may have replaced the stream's time base when the header was written. With an
        // encoder at 1/30 and a stream at 1/15360, pts 3 becomes 1536.
        av_packet_rescale_ts(w.pkt, enc->time_base, st->time_base);
        w.pkt->stream_index = st->index;
        // This call takes over the packet's data and leaves w.pkt blank, ready for the next
        // receive.
        rc = av_interleaved_write_frame(w.fmt, w.pkt);
        if (rc < 0) return Fail(w, "writing failed", rc, error);
    }
}

// Encodes whole codec frames from the FIFO; with `last`, the remainder too.
bool DrainAudio(VidWriter &w, bool last, std::string &error) {
    // A frame_size of 0 means that the encoder takes any length, so a block of 1024 is used.
    const int frameSize = w.aenc->frame_size > 0 ? w.aenc->frame_size : 1024;
    // With 2500 samples waiting and a frame size of 1024, two frames go out and 452 samples stay
    // for the next call; with last set they go out as a short third frame.
    while (av_audio_fifo_size(w.fifo) >= frameSize || (last && av_audio_fifo_size(w.fifo) > 0)) {
        int n = std::min(frameSize, av_audio_fifo_size(w.fifo));
        // The encoder may still hold the previous buffer, so the frame lets go of it and gets a
        // new one each time round.
        av_frame_unref(w.aframe);
        w.aframe->nb_samples = n;
        w.aframe->format = w.aenc->sample_fmt;
        w.aframe->sample_rate = w.aenc->sample_rate;
        av_channel_layout_copy(&w.aframe->ch_layout, &w.aenc->ch_layout);
        int rc = av_frame_get_buffer(w.aframe, 0);
        if (rc < 0) return Fail(w, "out of memory", rc, error);
        if (av_audio_fifo_read(w.fifo, reinterpret_cast<void **>(w.aframe->data), n) != n)
            return Fail(w, "the sound buffer failed", -1, error);
        w.aframe->pts = w.audioPts;
        w.audioPts += n;
        if (!Encode(w, w.aenc, w.ast, w.aframe, error)) return false;
    }
    return true;
}

// Converted samples from swr into the FIFO; in null flushes the resampler.
bool ConvertAudio(VidWriter &w, const int16_t *in, int inFrames, std::string &error) {
    // Counts what the resampler still holds as well as the new input; zero means that there is
    // nothing to convert or flush.
    int outMax = swr_get_out_samples(w.swr, inFrames);
    if (outMax <= 0) return true;
    // One pointer per channel is enough for planar formats; a packed format uses only the first.
    std::vector<uint8_t *> planes(static_cast<size_t>(w.aenc->ch_layout.nb_channels), nullptr);
    uint8_t **data = planes.data();
    if (av_samples_alloc(data, nullptr, w.aenc->ch_layout.nb_channels, outMax, w.aenc->sample_fmt,
                         0) < 0)
        return Fail(w, "out of memory", -1, error);
    const uint8_t *src = reinterpret_cast<const uint8_t *>(in);
    int got = swr_convert(w.swr, data, outMax, in ? &src : nullptr, in ? inFrames : 0);
    bool ok = got >= 0;
    if (ok && got > 0)
        ok = av_audio_fifo_write(w.fifo, reinterpret_cast<void **>(data), got) == got;
    // av_samples_alloc puts the planes in one block that starts at data[0], so this frees them
    // all.
    av_freep(&data[0]);
    if (!ok) return Fail(w, "the sound conversion failed", got < 0 ? got : -1, error);
    return true;
}

bool OpenVideo(VidWriter &w, const ContainerInfo &info, const VidSettings &s, std::string &error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(info.video);
    if (!codec)
        return Fail(w, std::string("this FFmpeg has no ") + info.video + " encoder", 0, error);
    w.vst = avformat_new_stream(w.fmt, nullptr);
    w.venc = avcodec_alloc_context3(codec);
    if (!w.vst || !w.venc) return Fail(w, "out of memory", -1, error);
    w.venc->width = s.width;
    w.venc->height = s.height;
    w.venc->pix_fmt = AV_PIX_FMT_YUV420P;
    w.venc->time_base = AVRational{1, static_cast<int>(s.fps)};
    w.venc->framerate = AVRational{static_cast<int>(s.fps), 1};
    // A key frame at least every two seconds, capped at 250 pictures: 60 fps gives 120, while 200
    // fps would give 400 and gets 250.
    w.venc->gop_size = static_cast<int>(std::min<uint32_t>(s.fps * 2, 250));
    w.venc->thread_count = s.threads;
    // Players pick the matrix from the tags, and guess BT.709 for HD and BT.601 for SD when
    // there are none: tag what the conversion below does, and do what they would guess.
    const bool hd = s.height >= 720;
    w.venc->color_range = AVCOL_RANGE_MPEG;
    w.venc->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    w.venc->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    w.venc->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    w.venc->chroma_sample_location = AVCHROMA_LOC_LEFT;
    // Such containers keep the codec's headers once in their own header instead of in the stream.
    // The encoder must know this before it is opened.
    if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A negative crf asks for the container's default.
    int crf = s.crf >= 0 ? s.crf : info.crfDefault;
    AVDictionary *opts = nullptr;
    av_dict_set_int(&opts, "crf", crf, 0);
    if (w.container == VidContainer::Webm) {
        // VP9's constant quality needs a zero bit rate; the fastest good-quality speed keeps
        // the encoder from slowing the show down.
        av_dict_set(&opts, "b", "0", 0);
        av_dict_set(&opts, "deadline", "realtime", 0);
        av_dict_set(&opts, "cpu-used", "8", 0);
        av_dict_set(&opts, "row-mt", "1", 0);
    } else {
        av_dict_set(&opts, "preset", s.preset.empty() ? kVidDefaultPreset : s.preset.c_str(), 0);
        av_dict_set(&opts, "profile", "high", 0);
    }
    // The encoder takes out the options it used; whatever is left in the dictionary still has to
    // be freed, on failure too.
    int rc = avcodec_open2(w.venc, codec, &opts);
    av_dict_free(&opts);
    if (rc < 0)
        return Fail(w, std::string("cannot start the ") + info.video + " encoder", rc, error);
    // Copied only after the encoder is open, because opening it produces the header data the muxer
    // needs.
    rc = avcodec_parameters_from_context(w.vst->codecpar, w.venc);
    if (rc < 0) return Fail(w, "cannot set the video stream up", rc, error);
    w.vst->time_base = w.venc->time_base;
    w.vst->avg_frame_rate = w.venc->framerate;
    w.vst->r_frame_rate = w.venc->framerate;
    // Same size, so the flags choose only how chroma is filtered and rounded.
    w.sws = sws_getContext(s.width, s.height, AV_PIX_FMT_RGB24, s.width, s.height,
                           AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP,
                           nullptr, nullptr, nullptr);
    w.vframe = av_frame_alloc();
    if (!w.sws || !w.vframe) return Fail(w, "out of memory", -1, error);
    // Full-range RGB in, limited-range YUV out, with the matrix the stream is tagged with.
    const int *matrix = sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // The last three values leave the picture as it is: no brightness shift, and contrast and
    // saturation of 1.0 in 16.16 fixed point.
    if (sws_setColorspaceDetails(w.sws, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16) < 0)
        return Fail(w, "cannot set the colour conversion up", -1, error);
    w.vframe->format = AV_PIX_FMT_YUV420P;
    w.vframe->width = s.width;
    w.vframe->height = s.height;
    rc = av_frame_get_buffer(w.vframe, 0);
    if (rc < 0) return Fail(w, "out of memory", rc, error);
    return true;
}

// The rate an encoder takes that is closest to want (want itself when it takes any).
int PickRate(const AVCodec *codec, int want) {
    // A null list means that any rate will do; otherwise the list ends with 0. For 44100 against
    // 48000, 24000, 16000, 12000 and 8000 the result is 48000. On a tie the earlier entry stays.
    if (!codec->supported_samplerates) return want;
    int best = 0;
    for (const int *r = codec->supported_samplerates; *r; ++r)
        if (!best || std::abs(*r - want) < std::abs(best - want)) best = *r;
    return best ? best : want;
}

// Input is fixed as interleaved 16-bit stereo at s.audioRate. The encoder may run at another rate
// and sample format, and swr bridges the two.
bool OpenAudio(VidWriter &w, const ContainerInfo &info, const VidSettings &s, std::string &error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(info.audio);
    if (!codec)
        return Fail(w, std::string("this FFmpeg has no ") + info.audio + " encoder", 0, error);
    w.ast = avformat_new_stream(w.fmt, nullptr);
    w.aenc = avcodec_alloc_context3(codec);
    if (!w.ast || !w.aenc) return Fail(w, "out of memory", -1, error);
    w.aenc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    w.aenc->sample_rate = PickRate(codec, static_cast<int>(s.audioRate));
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&w.aenc->ch_layout, &stereo);
    w.aenc->bit_rate = 192000;
    w.aenc->time_base = AVRational{1, w.aenc->sample_rate};
    if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(w.aenc, codec, nullptr);
    if (rc < 0)
        return Fail(w, std::string("cannot start the ") + info.audio + " encoder", rc, error);
    rc = avcodec_parameters_from_context(w.ast->codecpar, w.aenc);
    if (rc < 0) return Fail(w, "cannot set the sound stream up", rc, error);
    w.ast->time_base = w.aenc->time_base;
    rc = swr_alloc_set_opts2(&w.swr, &w.aenc->ch_layout, w.aenc->sample_fmt, w.aenc->sample_rate,
                             &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(s.audioRate), 0, nullptr);
    if (rc < 0 || swr_init(w.swr) < 0) return Fail(w, "cannot set the resampler up", rc, error);
    // The 4096 samples are only a starting size, as the FIFO grows when more is written.
    w.fifo = av_audio_fifo_alloc(w.aenc->sample_fmt, 2, 4096);
    w.aframe = av_frame_alloc();
    if (!w.fifo || !w.aframe) return Fail(w, "out of memory", -1, error);
    return true;
}

} // namespace

void VidWriterFree::operator()(VidWriter *w) const {
    if (!w) return;
    // Runs before AtomicAbort so that the muxer's own handle on the temporary file is closed by
    // then.
    FreeAll(*w);
    AtomicAbort(w->out); // nothing once the file was renamed into place
    delete w;
}

// Case does not matter, so "Clip.MP4" is Mp4. A name that is nothing but an extension, such as
// ".mp4" or "dir/.mp4", gives None.
VidContainer VidContainerFor(const std::string &path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const ContainerInfo &i : kContainers) {
        std::string ext = i.ext;
        if (lower.size() > ext.size() &&
            lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0 &&
            lower[lower.size() - ext.size() - 1] != '/')
            return i.c;
    }
    return VidContainer::None;
}

const char *VidContainerCodecs(VidContainer c) {
    const ContainerInfo *i = Info(c);
    return i ? i->codecs : "";
}

int VidCrfMax(VidContainer c) {
    const ContainerInfo *i = Info(c);
    return i ? i->crfMax : 0;
}

int VidCrfDefault(VidContainer c) {
    const ContainerInfo *i = Info(c);
    return i ? i->crfDefault : 0;
}

const char *const kVidDefaultPreset = "superfast";

// These are the containers for which OpenVideo passes a preset on; for WebM it is ignored.
bool VidTakesPreset(VidContainer c) { return c == VidContainer::Mp4 || c == VidContainer::Mkv; }

bool VidPresetKnown(const std::string &preset) {
    for (const char *p : kPresets)
        if (preset == p) return true;
    return false;
}

std::string VidPresetList() {
    std::string list;
    for (const char *p : kPresets)
        list += (list.empty() ? "" : ", ") + std::string(p);
    return list;
}

// Any early return destroys w, and its deleter releases whatever was built so far along with the
// temporary file.
VidWriterPtr VidOpen(const std::string &path, const VidSettings &s, std::string &error) {
    VidWriterPtr w(new VidWriter);
    w->path = path;
    w->container = VidContainerFor(path);
    w->width = s.width;
    w->height = s.height;
    const ContainerInfo *info = Info(w->container);
    if (!info) {
        Fail(*w, "unknown extension (use .mp4, .mkv or .webm)", 0, error);
        return nullptr;
    }
    // The OR is odd when either side is odd. 4:2:0 video stores colour at half size both ways, so
    // both sides must be even.
    if (s.width <= 0 || s.height <= 0 || (s.width | s.height) & 1 || s.fps == 0) {
        Fail(*w, "bad picture size or rate", 0, error);
        return nullptr;
    }
    if (!s.preset.empty() && !VidPresetKnown(s.preset)) {
        Fail(*w, "unknown preset " + s.preset, 0, error);
        return nullptr;
    }
    // The temporary file comes first: the muxer is named after it, because the MP4 muxer
    // opens the file again by name to move its index to the front.
    std::string why;
    if (!AtomicOpen(w->out, path, why)) {
        Fail(*w, "cannot create the file (" + why + ")", 0, error);
        return nullptr;
    }
    av_log_set_level(AV_LOG_ERROR); // the encoders' chatter is not for the user
    int rc = avformat_alloc_output_context2(&w->fmt, nullptr, info->muxer, w->out.temp.c_str());
    if (rc < 0 || !w->fmt) {
        Fail(*w, "no muxer for it", rc, error);
        return nullptr;
    }
    w->pkt = av_packet_alloc();
    if (!w->pkt) {
        Fail(*w, "out of memory", -1, error);
        return nullptr;
    }
    // The streams have to exist before the header is written, since the header describes them.
    if (!OpenVideo(*w, *info, s, error)) return nullptr;
    if (s.audio && !OpenAudio(*w, *info, s, error)) return nullptr;
    // The muxer writes through a handle of its own on the same temporary file; the
    // helper's handle stays unused until AtomicCommit syncs and renames the file.
    rc = avio_open(&w->fmt->pb, w->out.temp.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        Fail(*w, "cannot create the file", rc, error);
        return nullptr;
    }
    w->fileOpen = true;
    AVDictionary *muxOpts = nullptr;
    if (w->container == VidContainer::Mp4) av_dict_set(&muxOpts, "movflags", "+faststart", 0);
    rc = avformat_write_header(w->fmt, &muxOpts);
    av_dict_free(&muxOpts);
    if (rc < 0) {
        Fail(*w, "cannot write the header", rc, error);
        return nullptr;
    }
    return w;
}

bool VidWriteFrame(VidWriter &w, const uint8_t *rgbBottomUp, std::string &error) {
    // The encoder may still be reading the last picture from this buffer; in that case the frame
    // gets a buffer of its own before it is overwritten.
    int rc = av_frame_make_writable(w.vframe);
    if (rc < 0) return Fail(w, "out of memory", rc, error);
    // Reading the rows backwards turns GL's bottom-up picture the right way up.
    const int stride = w.width * 3;
    // Rows are packed without padding. At 640x480 the stride is 1920, so reading starts at byte
    // 919680, the last row in memory, and steps back.
    const uint8_t *src[1] = {rgbBottomUp + static_cast<size_t>(w.height - 1) * stride};
    const int srcStride[1] = {-stride};
    sws_scale(w.sws, src, srcStride, 0, w.height, w.vframe->data, w.vframe->linesize);
    w.vframe->pts = w.videoPts++;
    if (!Encode(w, w.venc, w.vst, w.vframe, error)) return false;
    // Output is buffered, so a failed write can surface later than the packet that caused it; the
    // handle remembers the error.
    if (w.fmt->pb->error < 0) return Fail(w, "writing failed", w.fmt->pb->error, error);
    return true;
}

// Sound given to a writer opened without audio is dropped and counts as success.
bool VidWriteAudio(VidWriter &w, const int16_t *stereo, size_t frames, std::string &error) {
    if (!w.aenc || frames == 0) return true;
    while (frames > 0) {
        // Blocks of at most 65536 keep the count within int and the buffers small: 100000 frames
        // go as 65536 and 34464. Each frame is two samples, hence the step of n * 2.
        int n = static_cast<int>(std::min<size_t>(frames, 1 << 16));
        if (!ConvertAudio(w, stereo, n, error) || !DrainAudio(w, false, error)) return false;
        stereo += static_cast<size_t>(n) * 2;
        frames -= static_cast<size_t>(n);
    }
    return true;
}

// Each stage is flushed before the one after it: the resampler's tail goes into the FIFO, the
// FIFO's remainder into the encoder, and the encoder's last packets into the file before the
// trailer. A repeated call after success does nothing.
bool VidFinish(VidWriter &w, std::string &error) {
    if (w.finished) return true;
    if (!Encode(w, w.venc, w.vst, nullptr, error)) return false;
    if (w.aenc) {
        if (!ConvertAudio(w, nullptr, 0, error) || !DrainAudio(w, true, error) ||
            !Encode(w, w.aenc, w.ast, nullptr, error))
            return false;
    }
    int rc = av_write_trailer(w.fmt);
    if (rc < 0) return Fail(w, "cannot complete the file", rc, error);
    if (w.fmt->pb->error < 0) return Fail(w, "writing failed", w.fmt->pb->error, error);
    // Closing writes out the last buffered bytes and can fail itself, so it comes before the
    // rename that makes the file visible under its real name.
    rc = avio_closep(&w.fmt->pb);
    w.fileOpen = false;
    if (rc < 0) return Fail(w, "closing failed", rc, error); // the temporary file goes later
    std::string why;
    if (!AtomicCommit(w.out, why)) return Fail(w, "writing failed (" + why + ")", 0, error);
    w.finished = true;
    // The encoders are gone from here on, so no more pictures or sound may be written to this
    // writer.
    FreeAll(w);
    return true;
}

// The counter is not touched by FreeAll, so it can still be read after VidFinish.
uint64_t VidFramesWritten(const VidWriter &w) { return static_cast<uint64_t>(w.videoPts); }
