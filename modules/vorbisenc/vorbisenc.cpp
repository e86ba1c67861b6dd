// vorbisenc.cpp -- the Ogg Vorbis encoder over libvorbisenc.
#include "modules/vorbisenc/vorbisenc.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

// Turns interleaved floats into a complete Ogg Vorbis stream in one call. The analysis state cuts
// samples into blocks, each block becomes packets through the bitrate manager, and the stream
// state gathers packets into pages that put appends to out. Header pages come first, then audio,
// then a zero-length write that marks the end. A failed start returns before out is cleared, so
// its old content stays.
bool VorbisEncode(const std::vector<float> &samples, const VorbisEncodeParams &params,
                  std::vector<uint8_t> &out, std::string &error) {
    const int channels = params.channels;
    // The division drops an incomplete last frame: 5 samples in 2 channels give 2 frames.
    const long frames = channels > 0 ? long(samples.size() / size_t(channels)) : 0;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (channels <= 0 || vorbis_encode_init_vbr(&vi, channels, params.rate, params.quality) != 0) {
        vorbis_info_clear(&vi);
        error = "cannot start the Vorbis encoder";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const auto &[tag, value] : params.tags)
        vorbis_comment_add_tag(&vc, tag.c_str(), value.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, params.serial);
    out.clear();
    auto put = [&](const ogg_page &pg) {
        out.insert(out.end(), pg.header, pg.header + pg.header_len);
        out.insert(out.end(), pg.body, pg.body + pg.body_len);
    };
    ogg_packet hdr, hdrComm, hdrCode;
    vorbis_analysis_headerout(&vd, &vc, &hdr, &hdrComm, &hdrCode);
    ogg_stream_packetin(&os, &hdr);
    ogg_stream_packetin(&os, &hdrComm);
    ogg_stream_packetin(&os, &hdrCode);
    ogg_page og;
    // Flushing closes the page after the headers, so audio starts on a fresh page as Ogg Vorbis
    // requires.
    while (ogg_stream_flush(&os, &og) != 0)
        put(og);

    long pos = 0;
    bool eos = false;
    while (!eos) {
        // 10000 frames go in as 4096, 4096 and 1808; the next chunk is 0 and takes the
        // end-of-stream branch.
        long chunk = std::min<long>(4096, frames - pos);
        if (chunk > 0) {
            float **buf = vorbis_analysis_buffer(&vd, int(chunk));
            for (long i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = samples[size_t(pos + i) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&vd, int(chunk));
            pos += chunk;
        } else {
            vorbis_analysis_wrote(&vd, 0); // end of stream
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    put(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        if (chunk <= 0 && !eos) {
            while (ogg_stream_flush(&os, &og) != 0) {
                put(og);
                if (ogg_page_eos(&og)) eos = true;
            }
            // Set even if no page carried the end flag, so the loop cannot run on after the input
            // is used up.
            eos = true;
        }
    }
    // The info goes last because the analysis state still refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}
