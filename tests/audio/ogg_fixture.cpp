// ogg_fixture.cpp -- Vorbis encoding of test signals.
#include "tests/audio/ogg_fixture.h"

#include <vorbis/vorbisenc.h>

#include "modules/base/base.h"

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

std::vector<uint8_t> EncodeOgg(int rate, int channels, long frames,
                               const std::function<float(long, int)> &signal) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.6f) != 0)
        throw std::runtime_error("vorbis_encode_init_vbr failed");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);

    std::vector<uint8_t> out;
    auto put = [&](const ogg_page &pg) {
        out.insert(out.end(), pg.header, pg.header + pg.header_len);
        out.insert(out.end(), pg.body, pg.body + pg.body_len);
    };
    ogg_packet hdr, comm, code;
    vorbis_analysis_headerout(&vd, &vc, &hdr, &comm, &code);
    ogg_stream_packetin(&os, &hdr);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    ogg_page pg;
    while (ogg_stream_flush(&os, &pg))
        put(pg);

    long done = 0;
    bool eos = false;
    while (!eos) {
        long n = std::min(1024L, frames - done);
        if (n > 0) {
            float **buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = signal(done + i, c);
            done += n;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
        } else {
            vorbis_analysis_wrote(&vd, 0); // end of stream
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &pg)) {
                    put(pg);
                    if (ogg_page_eos(&pg)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<uint8_t> SineOgg(int rate, int channels, int ms, double hz) {
    long frames = static_cast<long>(rate) * ms / 1000;
    return EncodeOgg(rate, channels, frames, [&](long i, int) {
        return static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
    });
}

std::string WriteTempFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    // One folder per test program, removed when it ends.
    static struct TempDir {
        std::string path;
        ~TempDir() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } tmp;
    if (tmp.path.empty()) {
        char tmpl[] = "/tmp/morrowen-audio-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        tmp.path = tmpl;
    }
    const std::string &dir = tmp.path;
    std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

LogCollector::LogCollector() {
    SYS_SetLogHook([](const char *t, void *user) { static_cast<LogCollector *>(user)->text += t; },
                   this);
}

LogCollector::~LogCollector() { SYS_SetLogHook(nullptr, nullptr); }
