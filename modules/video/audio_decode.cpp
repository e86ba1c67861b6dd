// audio_decode.cpp -- whole audio files through libavformat, libavcodec and libswresample.
#include "modules/video/audio_decode.h"

#include <unistd.h>

#include <memory>

#include "modules/base/file_read.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Decodes an audio file to interleaved stereo floats at the caller's rate, through one path.
// AudDecodeStream demuxes packets and sends them to the codec; its drain step pulls out the
// frames, Convert resamples them into a buffer, and flush hands that buffer to the sink and
// empties it. AudDecodeFile runs the same path with a sink that appends to a vector. The FFmpeg
// objects belong to one Decoder on the stack, so an early return releases them too.
std::string AvError(int rc) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buf, sizeof buf);
    return buf;
}

// Members start null and FFmpeg's free functions accept that, so a Decoder abandoned after a
// failed step releases just what was made.
struct Decoder {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *swr = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    ~Decoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Converts one decoded frame (or, with none, what the resampler still holds) and appends it.
bool Convert(Decoder &d, const AVFrame *f, int rate, std::vector<float> &out, std::string &error) {
    int inSamples = f ? f->nb_samples : 0;
    int room = swr_get_out_samples(d.swr, inSamples);
    // Without an estimate from the resampler, scale the count and add slack: 1152 samples from
    // 48000 to 44100 Hz give 1058.4, rounded up to 1059, plus 256 makes 1315.
    if (room < 0)
        room =
            static_cast<int>(av_rescale_rnd(inSamples, rate, d.codec->sample_rate, AV_ROUND_UP)) +
            256;
    size_t at = out.size();
    // Grown for the worst case, two floats a frame, then cut below to what swr_convert produced;
    // samples before at stay untouched.
    out.resize(at + static_cast<size_t>(room) * 2);
    uint8_t *dst = reinterpret_cast<uint8_t *>(out.data() + at);
    // A null input with a count of 0 makes swr_convert give up its delayed samples.
    int got = swr_convert(d.swr, &dst, room,
                          f ? const_cast<const uint8_t **>(f->extended_data) : nullptr, inSamples);
    if (got < 0) {
        error = "cannot convert the samples: " + AvError(got);
        return false;
    }
    out.resize(at + static_cast<size_t>(got) * 2);
    return true;
}

} // namespace

bool AudDecodeFile(const std::string &path, int rate, std::vector<float> &stereo,
                   std::string &error) {
    stereo.clear();
    uint64_t frames = 0;
    // UINT64_MAX leaves the length unlimited. After a failure, stereo keeps the pieces that
    // arrived before it.
    return AudDecodeStream(
        path, rate, UINT64_MAX,
        [&](const float *s, size_t n, std::string &) {
            stereo.insert(stereo.end(), s, s + n * 2);
            return true;
        },
        frames, error);
}

bool AudDecodeStream(const std::string &path, int rate, uint64_t maxFrames, const AudSink &sink,
                     uint64_t &frames, std::string &error) {
    frames = 0;
    {
        // The demuxer would block on a FIFO or read a device for ever.
        const int fd = OpenRegularFile(path, error);
        if (fd < 0) return false;
        close(fd);
    }
    std::vector<float> stereo; // one piece at a time
    bool full = false;
    // Hands on what is in stereo, cut at maxFrames.
    auto flush = [&]() {
        uint64_t n = stereo.size() / 2;
        // frames never passes maxFrames, so the subtraction cannot wrap. With maxFrames 1000,
        // frames 900 and a piece of 250, n becomes 100 and reading stops.
        if (n > maxFrames - frames) n = maxFrames - frames, full = true;
        if (n && !sink(stereo.data(), static_cast<size_t>(n), error)) return false;
        frames += n;
        // Reaching the limit exactly stops too, before another packet is read.
        if (frames >= maxFrames) full = true;
        stereo.clear();
        return true;
    };
    // The libraries' own lines would break the caller's one-line message.
    av_log_set_level(AV_LOG_QUIET);
    Decoder d;
    int rc = avformat_open_input(&d.format, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        error = rc == AVERROR_INVALIDDATA || rc == AVERROR(EINVAL)
                    ? "not audio that FFmpeg can decode"
                    : AvError(rc);
        return false;
    }
    if ((rc = avformat_find_stream_info(d.format, nullptr)) < 0) {
        error = AvError(rc);
        return false;
    }
    const AVCodec *codec = nullptr;
    int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) {
        error = "no audio stream that can be decoded";
        return false;
    }
    d.codec = avcodec_alloc_context3(codec);
    if (!d.codec ||
        avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar) < 0 ||
        (rc = avcodec_open2(d.codec, codec, nullptr)) < 0) {
        error = "cannot open the audio decoder";
        return false;
    }
    // Some streams give only a channel count; the resampler needs a layout to mix from, so take
    // the default one for that count.
    if (d.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&d.codec->ch_layout, d.codec->ch_layout.nb_channels);
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    // Packed float output is what Convert relies on: a single destination pointer and two floats
    // per frame.
    if (swr_alloc_set_opts2(&d.swr, &out, AV_SAMPLE_FMT_FLT, rate, &d.codec->ch_layout,
                            d.codec->sample_fmt, d.codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(d.swr) < 0) {
        error = "cannot convert its samples to stereo at " + std::to_string(rate) + " Hz";
        return false;
    }
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.packet || !d.frame) {
        error = "out of memory";
        return false;
    }
    auto drain = [&]() {
        // A packet may yield no frame or several. The rc that ends the loop is shared with the
        // code outside: EAGAIN (more input wanted) and EOF (codec empty) are the normal endings.
        while ((rc = avcodec_receive_frame(d.codec, d.frame)) >= 0) {
            bool ok = Convert(d, d.frame, rate, stereo, error) && flush();
            av_frame_unref(d.frame);
            if (!ok) return false;
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
    };
    while (!full && av_read_frame(d.format, d.packet) >= 0) {
        if (d.packet->stream_index == stream) {
            rc = avcodec_send_packet(d.codec, d.packet);
            // A damaged packet is skipped, as players do; the rest of the file still counts.
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                av_packet_unref(d.packet);
                error = "cannot decode: " + AvError(rc);
                return false;
            }
            // Emptying the codec after a packet makes room for the next one.
            if (!drain()) {
                av_packet_unref(d.packet);
                // Text from Convert or the sink is kept; a codec failure sets none, so it is made
                // from rc.
                if (error.empty()) error = "cannot decode: " + AvError(rc);
                return false;
            }
        }
        av_packet_unref(d.packet);
    }
    if (!full) {
        // A null packet tells the codec that input is over, which releases the frames it held
        // back. With the limit reached, none of this tail is wanted.
        avcodec_send_packet(d.codec, nullptr);
        // A codec error this late, with no text set, is let pass and what was decoded counts; a
        // failed conversion or sink still fails.
        if (!drain() && !error.empty()) return false;
        // The resampler's remainder comes last, once the codec has no frames left to feed it.
        if (!Convert(d, nullptr, rate, stereo, error) || !flush()) return false;
    }
    if (frames == 0) {
        error = "no samples decoded";
        return false;
    }
    return true;
}
