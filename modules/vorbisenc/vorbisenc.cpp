// vorbisenc.cpp -- the Ogg Vorbis encoder over libvorbisenc.
#include "modules/vorbisenc/vorbisenc.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <memory>

// Turns interleaved float samples into Ogg Vorbis bytes appended to the caller's vector. A stream
// goes through VorbisBegin, then VorbisWrite as often as needed, then VorbisEnd; VorbisEncode runs
// all three on one buffer. VorbisStream carries the libvorbis and libogg state between calls, and
// its Drain moves finished blocks into packets and packets into pages.
struct VorbisStream {
    int channels = 2;
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_stream_state os;
    bool analysing = false; // everything past vi is set up
    bool ended = false;

    VorbisStream() { vorbis_info_init(&vi); }
    ~VorbisStream() {
        // When encoder setup fails, only vi was initialised, and clearing the others would touch
        // raw memory. vi goes last because vd refers to it.
        if (analysing) {
            ogg_stream_clear(&os);
            vorbis_block_clear(&vb);
            vorbis_dsp_clear(&vd);
            vorbis_comment_clear(&vc);
        }
        vorbis_info_clear(&vi);
    }

    static void Put(const ogg_page &pg, std::vector<uint8_t> &out) {
        out.insert(out.end(), pg.header, pg.header + pg.header_len);
        out.insert(out.end(), pg.body, pg.body + pg.body_len);
    }

    // Whatever blocks the analysis has ready, as pages.
    void Drain(std::vector<uint8_t> &out) {
        ogg_page og;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // No packet is taken here: the bitrate manager receives the block and hands out
            // packets below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // Yields a page only once enough data has gathered; the rest waits in os for later
                // packets or the flush in VorbisEnd.
                while (ogg_stream_pageout(&os, &og) != 0)
                    Put(og, out);
            }
        }
    }
};

void VorbisStreamDeleter::operator()(VorbisStream *s) const {
    std::default_delete<VorbisStream>()(s);
}

VorbisStreamPtr VorbisBegin(const VorbisEncodeParams &params, std::vector<uint8_t> &out,
                            std::string &error) {
    // Also protects the division by channels in VorbisEncode, which comes after this call.
    if (params.channels <= 0) {
        error = "cannot start the Vorbis encoder";
        return nullptr;
    }
    // The two unique_ptr types have different deleters, so ownership passes through the raw
    // pointer.
    VorbisStreamPtr s(std::make_unique<VorbisStream>().release());
    if (vorbis_encode_init_vbr(&s->vi, params.channels, params.rate, params.quality) != 0) {
        error = "cannot start the Vorbis encoder";
        return nullptr;
    }
    s->channels = params.channels;
    vorbis_comment_init(&s->vc);
    for (const auto &[tag, value] : params.tags)
        vorbis_comment_add_tag(&s->vc, tag.c_str(), value.c_str());
    vorbis_analysis_init(&s->vd, &s->vi);
    vorbis_block_init(&s->vd, &s->vb);
    ogg_stream_init(&s->os, params.serial);
    s->analysing = true;
    ogg_packet hdr, hdrComm, hdrCode;
    vorbis_analysis_headerout(&s->vd, &s->vc, &hdr, &hdrComm, &hdrCode);
    ogg_stream_packetin(&s->os, &hdr);
    ogg_stream_packetin(&s->os, &hdrComm);
    ogg_stream_packetin(&s->os, &hdrCode);
    ogg_page og;
    // Flush, not pageout: Vorbis audio must begin on a fresh page, so the headers are forced out
    // now.
    while (ogg_stream_flush(&s->os, &og) != 0)
        VorbisStream::Put(og, out);
    return s;
}

void VorbisWrite(VorbisStream &s, const float *samples, size_t frames, std::vector<uint8_t> &out) {
    for (size_t pos = 0; pos < frames && !s.ended;) {
        // 10000 frames go in as 4096, 4096 and 1808, which bounds the analysis buffer.
        const size_t chunk = std::min<size_t>(4096, frames - pos);
        float **buf = vorbis_analysis_buffer(&s.vd, int(chunk));
        for (size_t i = 0; i < chunk; ++i)
            for (int c = 0; c < s.channels; ++c)
                buf[c][i] = samples[(pos + i) * size_t(s.channels) + size_t(c)];
        // The count is never 0 here; 0 would signal the end of the stream.
        vorbis_analysis_wrote(&s.vd, int(chunk));
        pos += chunk;
        s.Drain(out);
    }
}

void VorbisEnd(VorbisStream &s, std::vector<uint8_t> &out) {
    // A second call adds nothing, and VorbisWrite ignores samples from here on.
    if (s.ended) return;
    s.ended = true;
    vorbis_analysis_wrote(&s.vd, 0); // end of stream
    s.Drain(out);
    ogg_page og;
    while (ogg_stream_flush(&s.os, &og) != 0)
        VorbisStream::Put(og, out);
}

bool VorbisEncode(const std::vector<float> &samples, const VorbisEncodeParams &params,
                  std::vector<uint8_t> &out, std::string &error) {
    out.clear();
    VorbisStreamPtr s = VorbisBegin(params, out, error);
    if (!s) return false;
    // An incomplete last frame is dropped: 7 stereo samples make 3 frames.
    VorbisWrite(*s, samples.data(), samples.size() / size_t(params.channels), out);
    VorbisEnd(*s, out);
    return true;
}
