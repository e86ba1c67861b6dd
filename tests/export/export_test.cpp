// export_test.cpp -- the program's video export, PNG capture and profile runs on a
// generated show, with the files read back through libavformat.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

extern "C" {
#include <libavcodec/avcodec.h> // the codec profiles
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "driver/timeline.h"
#include "modules/audio/audio.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"
#include "tests/support/video_decode.h"

namespace {

namespace fs = std::filesystem;

// Each test program makes its own show, so that two checkouts testing at once do not share one.
fs::path Home() {
    // The process id stays the same for the whole run, so set-up, the tests and tear-down reach
    // the same folder without sharing a variable.
    return fs::path(::testing::TempDir()) / ("export_show-" + std::to_string(getpid()));
}

// Runs the program on the generated show and waits for its exit code and output. `args` is pasted
// in unquoted, so it can carry several options and even a shell redirection. The `2>&1` comes
// last: it puts error lines into the output the tests search, but after a `>/dev/null` in `args`
// it sends them away too.
CommandResult Morrowen(const std::string &args) {
    return RunCommand(std::string(MORROWEN_BIN) + " --data " + Home().string() + " --log " +
                      (Home() / "run.log").string() + " " + args + " 2>&1");
}

// Keeps failure messages short: a 2000-character output is shown from character 500 on. The
// comparison comes before the subtraction because both are unsigned, and 1500 taken from a shorter
// length would wrap to a huge offset.
std::string Tail(const std::string &s) { return s.substr(s.size() > 1500 ? s.size() - 1500 : 0); }

// Counts line feeds, not pieces of text: "a\nb" gives 1, and a last line without its line feed is
// not counted.
size_t Lines(const std::string &s) {
    size_t n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// Mean absolute difference per channel.
std::vector<double> MeanDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    // The pixels are interleaved RGB, so `i % 3` is the channel.
    std::vector<double> sum(3, 0);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum[i % 3] += std::abs(double(a[i]) - double(b[i]));
    // The divisor is the pixel count of `a`, so the two pictures are expected to be the same size.
    // An empty `a` gives 0/0, a NaN, which fails the callers' less-than checks instead of passing
    // as "no difference".
    for (double &v : sum)
        v /= static_cast<double>(a.size() / 3);
    return sum;
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> TopLevelBoxes(const std::string &bytes) {
    // Walks the file box by box without looking inside: each box starts with a 4-byte big-endian
    // size and a 4-byte type, and the size counts the header as well.
    std::vector<std::string> boxes;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        // The `uint8_t` cast stops a byte above 0x7f from being sign-extended, and the 64-bit
        // result leaves room for the shifts by 24 and for the long size below.
        auto byte = [&](size_t i) { return static_cast<uint64_t>(uint8_t(bytes[at + i])); };
        uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        boxes.push_back(bytes.substr(at + 4, 4));
        // A size of 1 is the format's mark for a large box: the real size is the 64-bit number
        // right after the type, in bytes 8 to 15. It replaces the 1, which would otherwise end the
        // walk at the next check.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (size_t i = 8; i < 16; ++i)
                size = size << 8 | byte(i);
        }
        // A size smaller than the 8-byte header cannot lead to a next box, and a 0 would keep the
        // loop on the same spot for ever. The box itself is already in the list by now.
        if (size < 8) break; // 0: to the end of the file
        at += size;
    }
    return boxes;
}

// Peak signal-to-noise ratio in decibels over all samples, higher meaning more alike. An error of
// 1 in every sample gives a mean square of 1 and about 48 dB; 35 dB is a mean square of about
// 20.6, or some 4.5 levels. `b` is read without a bounds check, so it must be at least as long as
// `a`.
double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double e = double(a[i]) - double(b[i]);
        se += e * e;
    }
    double mse = se / a.size();
    // Equal pictures would divide by zero, so they get 99, a finite value that still passes the
    // threshold and can be compared with another result.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Gives tightly packed RGB, rows top first. A file that cannot be read gives an empty vector and
// no failure of its own, so a test has to check the size before it indexes the pixels.
std::vector<uint8_t> LoadPng(const fs::path &p, int &w, int &h) {
    int n = 0;
    // The final 3 asks for three channels whatever the file holds; `n` only receives the file's
    // own count.
    unsigned char *px = stbi_load(p.c_str(), &w, &h, &n, 3);
    if (!px) return {};
    // The pixels are copied so that stb's buffer can be released here and the caller owns a plain
    // vector.
    std::vector<uint8_t> rgb(px, px + static_cast<size_t>(w) * h * 3);
    stbi_image_free(px);
    return rgb;
}

// The first frame a --capture run writes, with the run's extra arguments.
std::vector<uint8_t> CaptureOne(const std::string &name, const std::string &args, int &w, int &h);

// Every n x n block of a w x h RGB picture averaged, rounded to nearest.
std::vector<uint8_t> BlockAverage(const std::vector<uint8_t> &px, int w, int h, int n) {
    // The divisions drop columns and rows that do not fill a whole block; the tests pass sizes
    // that divide evenly.
    std::vector<uint8_t> out(static_cast<size_t>(w / n) * (h / n) * 3);
    for (int y = 0; y < h / n; ++y)
        for (int x = 0; x < w / n; ++x)
            for (int c = 0; c < 3; ++c) {
                // An `int` is wide enough: a 4 x 4 block of full white sums to 16 * 255 = 4080.
                int sum = 0;
                for (int dy = 0; dy < n; ++dy)
                    for (int dx = 0; dx < n; ++dx)
                        sum += px[((static_cast<size_t>(y) * n + dy) * w + x * n + dx) * 3 + c];
                // Adding half the divisor before the integer division rounds to nearest, halves
                // upward. For n = 2, a sum of 5 gives 7 / 4 = 1 (1.25) and a sum of 6 gives 8 / 4
                // = 2 (1.5). The supersampling test compares for equality with this result, so the
                // rounding has to match the program's to the last bit.
                out[(static_cast<size_t>(y) * (w / n) + x) * 3 + c] =
                    static_cast<uint8_t>((sum + n * n / 2) / (n * n));
            }
    return out;
}

// The w x h part at (x, y) of a frame `width` wide (rows top first).
std::vector<uint8_t> Crop(const std::vector<uint8_t> &px, int width, int x, int y, int w, int h) {
    // The rectangle must lie inside the frame, since nothing is clipped.
    std::vector<uint8_t> out;
    for (int row = y; row < y + h; ++row) {
        // In a frame 854 wide with x = 107, row 0 starts at byte 321 and row 1 at (854 + 107) * 3
        // = 2883.
        auto from = px.begin() + (static_cast<ptrdiff_t>(row) * width + x) * 3;
        out.insert(out.end(), from, from + static_cast<ptrdiff_t>(w) * 3);
    }
    return out;
}

// The show's music decoded through the audio module from a show time, first channel.
std::vector<float> MusicFrom(uint32_t ms, size_t frames) {
    // Reads the same file the program plays, so the result is the reference that the exported
    // sound is held against.
    fs::path music = Home() / "data" / "music.ogg";
    std::string err;
    uint32_t s = SndStreamCreateFile(false, music.c_str(), 0, 0, SND_STREAM_DECODE, err);
    // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
    // here, and the empty vector then makes the caller's size check stop the test.
    if (!s) {
        ADD_FAILURE() << err;
        return {};
    }
    // The position is in bytes of decoded sound, not in milliseconds, hence the conversion. It has
    // to be set before the first read.
    SndChannelSetPosition(s, MusicBytesAt(ms));
    // Two 16-bit samples per frame, left and right interleaved. The read returns the frames it
    // delivered, and the second resize cuts the buffer to that, so music that ends early gives a
    // shorter result rather than trailing zeros.
    std::vector<int16_t> pcm(frames * 2);
    pcm.resize(SndChannelGetData(s, pcm.data(), frames) * 2);
    SndStreamFree(s);
    // Every second sample is the first channel; dividing by 32768 brings it into the range from -1
    // to just under 1.
    std::vector<float> left;
    for (size_t i = 0; i < pcm.size(); i += 2)
        left.push_back(pcm[i] / 32768.0f);
    return left;
}

// Correlation of b shifted by `lag` samples against a, over n samples.
double Correlation(const std::vector<float> &a, const std::vector<float> &b, int lag, size_t n) {
    // The sum of products is divided by the strength of both signals, so the same sound at another
    // volume still scores 1, and unrelated sound scores near 0. A positive `lag` means that `b`
    // runs late against `a`.
    double ab = 0, aa = 0, bb = 0;
    // Starting at 2048 keeps the index into `b` from going below zero at the smallest lag the
    // caller tries: 2048 - 2048 = 0. A wider search needs a later start.
    for (size_t i = 2048; i < n; ++i) {
        // A negative lag wraps round when cast to `size_t`, and the unsigned addition wraps it
        // back, so 3000 with lag -100 gives 2900.
        size_t j = i + static_cast<size_t>(lag);
        if (j >= b.size() || i >= a.size()) break;
        ab += a[i] * b[j];
        aa += a[i] * a[i];
        bb += b[j] * b[j];
    }
    // Silence on either side would divide by zero and counts as no match.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// One generated show serves the whole suite, because it is made once before the first test. The
// tests write their output into the same folder under names of their own, so a new test needs
// names that no other test uses.
class Export : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR); // the decoders' notes are not findings
        // A process id can come round again, so a folder left by an earlier run that was cut short
        // is cleared first.
        fs::remove_all(Home());
        CommandResult made =
            RunCommand(std::string(SHOWMAKER_BIN) + " " + Home().string() + " 2>&1");
        ASSERT_EQ(made.code, 0) << made.out;
    }
    // The tests' videos, pictures and logs lie inside this folder and go with it.
    static void TearDownTestSuite() { fs::remove_all(Home()); }
};

// The folder is emptied first, so that a run that writes nothing cannot pass off an earlier
// picture as its own; "size_bars", for one, is used twice. A failed run is recorded without
// stopping the test, and the missing picture then comes back as an empty vector.
std::vector<uint8_t> CaptureOne(const std::string &name, const std::string &args, int &w, int &h) {
    fs::path dir = Home() / name;
    fs::remove_all(dir);
    CommandResult r = Morrowen("--capture " + dir.string() + " " + args);
    EXPECT_EQ(r.code, 0) << Tail(r.out);
    return LoadPng(dir / "frame_000000.png", w, h);
}

} // namespace

// The end time is exclusive: 24000 to 27000 ms at 10 frames/s is 30 frames, the last one at 26900
// ms.
TEST_F(Export, ThreeSecondsOfVideoWithTheMusic) {
    fs::path video = Home() / "three.mp4";
    CommandResult r =
        Morrowen("--mode 640x480 --export " + video.string() + " --fps 10 --from 24000 --to 27000");
    ASSERT_EQ(r.code, 0) << Tail(r.out);
    EXPECT_NE(r.out.find("export: 100%"), std::string::npos) << Tail(r.out);
    EXPECT_NE(r.out.find("frames/s"), std::string::npos);
    EXPECT_NE(r.out.find("30 frames (3.00 s) written"), std::string::npos) << Tail(r.out);

    DecodedVideo d;
    std::string why;
    ASSERT_TRUE(DecodeVideo(video, d, why)) << why;
    EXPECT_EQ(d.videoStreams, 1);
    EXPECT_EQ(d.videoCodec, "h264");
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(d.rate.num, 10);
    EXPECT_EQ(d.rate.den, 1);
    EXPECT_EQ(d.frames.size(), 30u);
    EXPECT_EQ(d.audioStreams, 1);
    EXPECT_EQ(d.audioCodec, "aac");
    ASSERT_GT(d.sampleRate, 0);
    // AAC stores sound in frames of 1024 samples, so the length may miss the three seconds by up
    // to one such frame.
    EXPECT_NEAR(static_cast<double>(d.left.size()) / d.sampleRate, 3.0, 1024.0 / d.sampleRate);

    // The picture is the one --capture writes for the same instant (frame 15: 25500 ms).
    fs::path frames = Home() / "three_png";
    // A range of 100 ms at 10 frames/s gives exactly one picture, at 24000 + 15 * 100 = 25500 ms.
    CommandResult c = Morrowen("--mode 640x480 --capture " + frames.string() +
                               " --fps 10 --from 25500 --to 25600");
    ASSERT_EQ(c.code, 0) << Tail(c.out);
    int w = 0, h = 0;
    std::vector<uint8_t> png = LoadPng(frames / "frame_000000.png", w, h);
    ASSERT_EQ(png.size(), 640u * 480 * 3);
    ASSERT_GE(d.frames.size(), 16u);
    // The video is lossy, so the frames are compared by likeness and not for equality. The margin
    // over frame 5, one second earlier, shows that the right instant was drawn: in a slow scene a
    // wrong frame might pass the 35 dB alone.
    double same = Psnr(d.frames[15], png);
    EXPECT_GE(same, 35.0);
    EXPECT_GT(same, Psnr(d.frames[5], png) + 3) << "frame 15 is the one that matches";

    // The sound is the music from 24000 ms: the best alignment is within one audio frame
    // (1024 samples) of the start, and there the two agree closely.
    ASSERT_EQ(d.sampleRate, 44100);
    // Lags are counted in samples, so both sides must have the same rate; that is why the rate is
    // asserted before this.
    std::vector<float> music = MusicFrom(24000, 3 * 44100);
    ASSERT_EQ(music.size(), 3u * 44100);
    int bestLag = 0;
    double best = -1;
    // Tries every shift up to 2048 samples either way. Two seconds are compared out of three, so
    // the shifted index stays inside the decoded sound: 88200 + 2048 is well below 132300.
    for (int lag = -2048; lag <= 2048; ++lag) {
        double cor = Correlation(music, d.left, lag, 2 * 44100);
        if (cor > best) best = cor, bestLag = lag;
    }
    EXPECT_LE(std::abs(bestLag), 1024);
    EXPECT_GT(best, 0.95);
}

// What players and sites check before they take a file as it is: the index before the
// media, High profile 4:2:0, and colour tags that say what the conversion did, BT.601 for
// standard definition and BT.709 from 720 lines up; decoded as the tags say, the picture
// has the capture's colours.
TEST_F(Export, Mp4PlaysWhileLoadingWithTaggedColoursThatSurvive) {
    // The tags expected for one picture size; the two modes lie on either side of the 720-line
    // boundary.
    struct Case {
        const char *mode;
        AVColorSpace space;
        AVColorPrimaries primaries;
        AVColorTransferCharacteristic transfer;
    };
    const Case cases[] = {
        {"640x480", AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M},
        {"1280x1024", AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        fs::path video = Home() / (std::string("tagged_") + c.mode + ".mp4");
        // 181000 ms: large, smooth and strongly coloured areas (saturated blue and violet,
        // where the two matrices differ most).
        CommandResult r = Morrowen(std::string("--mode ") + c.mode + " --export " + video.string() +
                                   " --fps 10 --from 181000 --to 181300 --crf 12");
        ASSERT_EQ(r.code, 0) << Tail(r.out);
        // The order of the boxes in the raw bytes is checked here because a decoder opens the file
        // either way. With "moov", the index, ahead of "mdat", the media, a player can start
        // before it has the whole file.
        std::vector<std::string> boxes = TopLevelBoxes(ReadText(video));
        auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(mdat, boxes.end());
        EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin()) << "the index comes first";

        DecodedVideo d;
        std::string why;
        ASSERT_TRUE(DecodeVideo(video, d, why)) << why;
        EXPECT_EQ(d.profile, FF_PROFILE_H264_HIGH);
        EXPECT_EQ(d.pixFormat, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(d.range, AVCOL_RANGE_MPEG);
        EXPECT_EQ(d.space, c.space);
        EXPECT_EQ(d.primaries, c.primaries);
        EXPECT_EQ(d.transfer, c.transfer);
        EXPECT_EQ(d.colorspace, c.space) << "the tags are in the H.264 stream too";

        // The capture has one frame, at 181000 ms, the instant of the video's first frame.
        fs::path frames = Home() / (std::string("tagged_png_") + c.mode);
        CommandResult p = Morrowen(std::string("--mode ") + c.mode + " --capture " +
                                   frames.string() + " --fps 10 --from 181000 --to 181100");
        ASSERT_EQ(p.code, 0) << Tail(p.out);
        int w = 0, h = 0;
        std::vector<uint8_t> png = LoadPng(frames / "frame_000000.png", w, h);
        ASSERT_EQ(png.size(), static_cast<size_t>(d.width) * d.height * 3);
        ASSERT_FALSE(d.frames.empty());
        // A wrong matrix shifts whole areas of colour and so moves the channel averages, while
        // coding noise is small at this low --crf. Two levels out of 255 is the allowance.
        std::vector<double> diff = MeanDifference(d.frames[0], png);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_LT(diff[ch], 2.0) << "channel " << ch;
    }
}

// --size draws off screen at any size; the show's 4:3 picture sits between black bars and
// is the picture a 4:3 frame of its size shows.
TEST_F(Export, SizeCentresThe43PictureBetweenBlackBars) {
    // 181000 ms: a clear colour that is not black, so bars drawn by the show would show.
    const std::string at = " --fps 10 --from 181000 --to 181100";
    int w = 0, h = 0;
    std::vector<uint8_t> ref = CaptureOne("size_ref", "--size 640x480" + at, w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    struct Case {
        const char *size;
        int outW, outH, x, y;
    };
    // The offsets are half of what is left over: (854 - 640) / 2 = 107 columns at each side, (600
    // - 480) / 2 = 60 rows above and below.
    for (const Case &c : {Case{"854x480", 854, 480, 107, 0}, Case{"640x600", 640, 600, 0, 60}}) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> px =
            CaptureOne("size_bars", std::string("--size ") + c.size + at, w, h);
        ASSERT_EQ(w, c.outW);
        ASSERT_EQ(h, c.outH);
        // Captures are lossless, so the picture inside the bars must equal the 640x480 one byte
        // for byte.
        EXPECT_TRUE(Crop(px, w, c.x, c.y, 640, 480) == ref) << "the picture inside the bars";
        // `barPixels` proves that the loop really looked at the bars: without it, `lit` would also
        // be 0 if no pixel had been examined. For 854x480 it comes to 214 * 480 = 102720.
        size_t lit = 0, barPixels = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (x >= c.x && x < c.x + 640 && y >= c.y && y < c.y + 480) continue;
                ++barPixels;
                const uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * 3];
                lit += p[0] || p[1] || p[2];
            }
        EXPECT_EQ(barPixels, static_cast<size_t>(c.outW * c.outH - 640 * 480));
        EXPECT_EQ(lit, 0u) << "the bars are black";
    }
    // At twice the size the picture is the same one, finer: averaged back down it is close.
    std::vector<uint8_t> big = CaptureOne("size_big", "--size 1708x960" + at, w, h);
    ASSERT_EQ(w, 1708);
    std::vector<uint8_t> down = BlockAverage(Crop(big, w, 214, 0, 1280, 960), 1280, 960, 2);
    std::vector<double> diff = MeanDifference(down, ref);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_LT(diff[ch], 3.0) << "channel " << ch;

    // The window's own size without --size is still drawn in the window, as before.
    fs::path log = Home() / "size_plain.log";
    // The next check is for a message that must be absent, so the log has to hold this run alone.
    // It therefore gets a file of its own instead of the one `Morrowen` shares between runs.
    fs::remove(log);
    CommandResult plain = RunCommand(std::string(MORROWEN_BIN) + " --data " + Home().string() +
                                     " --log " + log.string() + " --mode 640x480 --capture " +
                                     (Home() / "size_plain").string() + at + " 2>&1");
    ASSERT_EQ(plain.code, 0) << Tail(plain.out);
    EXPECT_EQ(ReadText(log).find("drawing off screen"), std::string::npos);
    // Only the report file matters here, so the printed table is thrown away. No --mode is given,
    // and the report's "mode" must name the size asked for with --size.
    CommandResult sized = Morrowen("--profile " + (Home() / "size.json").string() +
                                   " --size 854x480" + at + " >/dev/null");
    ASSERT_EQ(sized.code, 0) << Tail(sized.out);
    EXPECT_EQ(nlohmann::json::parse(ReadText(Home() / "size.json"))["mode"], "854x480");
}

// --ssaa 2 draws at twice the size and averages each 2 x 2 block, which brings the frame
// closer to one drawn at four times the size and averaged than a plain frame is.
TEST_F(Export, SupersamplingAveragesBlocksAndComesCloserToTheFinerPicture) {
    const std::string at = " --fps 10 --from 181000 --to 181100";
    int w = 0, h = 0;
    std::vector<uint8_t> x4 = CaptureOne("ssaa_x4", "--size 1280x960" + at, w, h);
    ASSERT_EQ(w, 1280);
    // Sixteen drawn pixels go into each pixel of this 320x240 reference, against four with --ssaa
    // 2 and one in the plain frame.
    std::vector<uint8_t> ref = BlockAverage(x4, 1280, 960, 4);
    std::vector<uint8_t> x2 = CaptureOne("ssaa_x2", "--size 640x480" + at, w, h);
    std::vector<uint8_t> one = CaptureOne("ssaa_1", "--size 320x240" + at, w, h);
    std::vector<uint8_t> two = CaptureOne("ssaa_2", "--size 320x240 --ssaa 2" + at, w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // Equality is possible because both sides start from the same 640x480 drawing and round the
    // same way.
    EXPECT_TRUE(two == BlockAverage(x2, 640, 480, 2)) << "the frame drawn at 640 x 480, averaged";
    // Adds up the three channel averages, so that two frames can be ranked by one number.
    auto distance = [&](const std::vector<uint8_t> &px) {
        std::vector<double> d = MeanDifference(px, ref);
        return d[0] + d[1] + d[2];
    };
    double plain = distance(one), supersampled = distance(two);
    // The supersampled frame must be at least a fifth closer, so a tiny gain by chance does not
    // pass.
    EXPECT_LT(supersampled, plain * 0.8) << "plain " << plain << ", --ssaa 2 " << supersampled;
}

// A motion-blurred frame is the average of the frames drawn at its sub-frame instants. A
// capture at 1000 frames/s draws the same instants in the same order (so the effects that
// draw random values get the same ones), one file per instant.
TEST_F(Export, MotionBlurAveragesTheSubFrameInstants) {
    struct Case {
        std::string blur;
        uint32_t to;          // after 181000
        int frames, perFrame; // blurred frames, sub-frames each
    };
    const Case cases[] = {
        // 10 ms frames, 10 sub-frames over the whole frame time: every millisecond.
        {"--fps 100 --motion-blur 10 --shutter 1", 20, 2, 10},
        // Half the frame time: 181000 .. 181004, the first five drawings of both runs.
        {"--fps 100 --motion-blur 5", 10, 1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.blur);
        fs::path blurred = Home() / "blur", single = Home() / "blur_ms";
        // Both cases write to these folders, and the second makes fewer files (5 single frames
        // after 20), so pictures of the first case would otherwise stay behind.
        fs::remove_all(blurred);
        fs::remove_all(single);
        const std::string range = " --from 181000 --to " + std::to_string(181000 + c.to);
        CommandResult b =
            Morrowen("--mode 640x480 --capture " + blurred.string() + " " + c.blur + range);
        ASSERT_EQ(b.code, 0) << Tail(b.out);
        // One frame per millisecond, as many as the blurred run draws in all: 2 * 10 = 20 for the
        // first case and 5 for the second.
        CommandResult s = Morrowen("--mode 640x480 --capture " + single.string() +
                                   " --fps 1000 --from 181000 --to " +
                                   std::to_string(181000 + c.frames * c.perFrame));
        ASSERT_EQ(s.code, 0) << Tail(s.out);
        for (int k = 0; k < c.frames; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06d.png", k);
            int w = 0, h = 0;
            std::vector<uint8_t> frame = LoadPng(blurred / name, w, h);
            ASSERT_EQ(frame.size(), 640u * 480 * 3) << name;
            // Ten sub-frames can add up to 2550 in one channel, too much for a byte.
            std::vector<uint32_t> sum(frame.size(), 0);
            std::vector<uint8_t> first;
            for (int j = 0; j < c.perFrame; ++j) {
                // Blurred frame 1 with ten sub-frames starts at file 10. This numbering needs
                // sub-frames that follow on without a gap. With the shutter open for half the
                // frame time, a second blurred frame would start at 181010 ms, not at file 5, so
                // that case has a single frame.
                std::snprintf(name, sizeof name, "frame_%06d.png", k * c.perFrame + j);
                std::vector<uint8_t> sub = LoadPng(single / name, w, h);
                ASSERT_EQ(sub.size(), frame.size()) << name;
                for (size_t i = 0; i < sub.size(); ++i)
                    sum[i] += sub[i];
                if (j == 0) first = sub;
            }
            std::vector<uint8_t> mean(frame.size());
            // Rounded to nearest: with ten sub-frames, a sum of 1234 gives 123 and 1235 gives 124.
            for (size_t i = 0; i < mean.size(); ++i)
                mean[i] = static_cast<uint8_t>((sum[i] + c.perFrame / 2) / c.perFrame);
            EXPECT_TRUE(frame == mean) << "blurred frame " << k;
            // If the scene stood still, the average would equal its first drawing and the check
            // above would prove nothing about the blur.
            EXPECT_FALSE(frame == first) << "the picture moves over the shutter";
        }
    }
}

TEST_F(Export, EachContainerHasItsCodecs) {
    struct Case {
        const char *file, *video, *audio;
    };
    // The file extension alone picks the codecs here; no option names them.
    for (const Case &c : {Case{"one.mkv", "h264", "vorbis"}, Case{"one.webm", "vp9", "opus"}}) {
        SCOPED_TRACE(c.file);
        fs::path video = Home() / c.file;
        CommandResult r = Morrowen("--mode 640x480 --export " + video.string() +
                                   " --fps 5 --from 48000 --to 49000");
        ASSERT_EQ(r.code, 0) << Tail(r.out);
        DecodedVideo d;
        std::string why;
        ASSERT_TRUE(DecodeVideo(video, d, why)) << why;
        EXPECT_EQ(d.videoCodec, c.video);
        EXPECT_EQ(d.frames.size(), 5u);
        EXPECT_EQ(d.audioCodec, c.audio);
        ASSERT_GT(d.sampleRate, 0);
        // The tolerance is 30 ms and not a count of AAC samples, since these codecs cut the sound
        // into packets of other lengths.
        EXPECT_NEAR(static_cast<double>(d.left.size()) / d.sampleRate, 1.0, 0.03);
    }
}

// A show without its music still exports and exits with 0: the log names the missing file, and the
// video has no audio stream at all, not a silent one.
TEST_F(Export, WithoutMusicTheVideoIsSilent) {
    fs::path quiet = Home() / "quiet";
    fs::remove_all(quiet);
    fs::create_directories(quiet / "data");
    // Links to everything except the music make a second show folder without copying. Removing the
    // folder later deletes the links and leaves the files they point to.
    for (const auto &e : fs::directory_iterator(Home() / "data"))
        if (e.path().filename() != "music.ogg")
            fs::create_symlink(e.path(), quiet / "data" / e.path().filename());
    fs::create_directory_symlink(Home() / "textures", quiet / "textures");
    fs::path video = Home() / "quiet.mp4";
    // `--log -` sends the log to standard error, which is joined to the output, so the message
    // about the music can be found in `r.out`.
    CommandResult r = RunCommand(std::string(MORROWEN_BIN) + " --data " + quiet.string() +
                                 " --log - --mode 640x480 --export " + video.string() +
                                 " --fps 5 --from 0 --to 1000 2>&1");
    ASSERT_EQ(r.code, 0) << Tail(r.out);
    EXPECT_NE(r.out.find("cannot play data/music.ogg"), std::string::npos) << Tail(r.out);
    DecodedVideo d;
    std::string why;
    ASSERT_TRUE(DecodeVideo(video, d, why)) << why;
    EXPECT_EQ(d.frames.size(), 5u);
    EXPECT_EQ(d.audioStreams, 0);
}

TEST_F(Export, AWriteErrorLeavesTheOldFileAndNoTemporaryOne) {
    // A file-size limit makes writes fail part way, as a full disk does (the signal it would
    // send is ignored, so the write itself reports the error).
    fs::path dir = Home() / "limited";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path target = dir / "clip.mp4";
    // The temporary stream closes at the end of this statement, so the old contents are on disk
    // before the program starts.
    std::ofstream(target) << "the old file";
    // The limit and the ignored signal are set in the shell and inherited by the program it
    // starts, so they do not touch the test process.
    CommandResult r = RunCommand("trap '' XFSZ; ulimit -f 40; " + std::string(MORROWEN_BIN) +
                                 " --data " + Home().string() + " --log " +
                                 (Home() / "limited.log").string() + " --mode 640x480 --export " +
                                 target.string() + " --fps 10 --from 24000 --to 27000 2>&1");
    EXPECT_EQ(r.code, 1) << Tail(r.out);
    size_t line = r.out.find("morrowen: cannot write " + target.string());
    ASSERT_NE(line, std::string::npos) << Tail(r.out);
    // Steps back to the start of the line with the error and counts from there to the end: one
    // line means that the error is the last thing said. If it is also the first line, `rfind`
    // gives `npos`, and adding 1 wraps to 0, the start of the output.
    EXPECT_EQ(Lines(r.out.substr(r.out.rfind('\n', line) + 1)), 1u) << Tail(r.out);
    EXPECT_EQ(ReadText(target), "the old file");
    // Counts whatever lies beside the target, so the temporary file's name need not be known here.
    size_t files = 0;
    for (const auto &e : fs::directory_iterator(dir))
        files += e.path() != target;
    EXPECT_EQ(files, 0u) << "the temporary file is removed";
}

TEST_F(Export, BadArgumentsAreRefusedWithOneLine) {
    fs::path ok = Home() / "ok.mp4";
    struct Case {
        std::string args, message;
    };
    // Most limits are tried one step outside the range (241 for 240, 17 for 16, 319 for 320),
    // which catches a bound that has moved by one. `message` needs to be only a part of the
    // printed line.
    const Case cases[] = {
        {"--export " + (Home() / "x.avi").string(), "unknown extension"},
        {"--export /nonexistent/folder/x.mp4", "the folder /nonexistent/folder does not exist"},
        {"--profile /nonexistent/folder/r.json", "the folder /nonexistent/folder does not exist"},
        {"--export " + ok.string() + " --from 5000 --to 5000", "--to (5000 ms) must be after"},
        {"--export " + ok.string() + " --from 6000 --to 5000", "--to (5000 ms) must be after"},
        {"--export " + ok.string() + " --fps 0", "--fps: 0 is outside 1 to 240 for --export"},
        {"--export " + ok.string() + " --fps 241", "--fps: 241 is outside 1 to 240 for --export"},
        {"--profile " + (Home() / "r.json").string() + " --fps 1001", "outside 1 to 1000"},
        {"--capture " + (Home() / "f").string() + " --fps 0", "--fps: 0 is outside 1 to 1000"},
        {"--export " + ok.string() + " --capture " + (Home() / "f").string(),
         "cannot be used together"},
        {"--export " + ok.string() + " --crf 60", "--crf: 60 is outside 0 to 51"},
        {"--export " + ok.string() + " --preset quick", "--preset: quick is not one of ultrafast"},
        {"--export " + (Home() / "x.webm").string() + " --preset slow",
         "--preset: VP9 and Opus has no presets"},
        {"--capture " + (Home() / "f").string() + " --preset slow", "--preset needs --export"},
        {"--export " + ok.string() + " --size 319x240",
         "--size: 319x240 is outside 320x240 to 3840x2160"},
        {"--capture " + (Home() / "f").string() + " --size 3840x2161",
         "--size: 3840x2161 is outside 320x240 to 3840x2160"},
        {"--export " + ok.string() + " --size 1921x1080",
         "--size: 1921x1080 must be even for --export"},
        {"--export " + ok.string() + " --size 1920x", "--size: 1920x is not WIDTHxHEIGHT"},
        {"--export " + ok.string() + " --size 16:9", "--size: 16:9 is not WIDTHxHEIGHT"},
        {"--export " + ok.string() + " --ssaa 0", "--ssaa: 0 is outside 1 to 4"},
        {"--profile " + (Home() / "r.json").string() + " --ssaa 5", "--ssaa: 5 is outside 1 to 4"},
        {"--export " + ok.string() + " --motion-blur 0", "--motion-blur: 0 is outside 1 to 16"},
        {"--export " + ok.string() + " --motion-blur 17", "--motion-blur: 17 is outside 1 to 16"},
        {"--export " + ok.string() + " --shutter 1.5", "--shutter: 1.5 is outside 0 to 1"},
        {"--export " + ok.string() + " --shutter -0.25", "--shutter: -0.25 is outside 0 to 1"},
        {"--size 1920x1080", "--size needs --capture, --export or --profile"},
        {"--ssaa 2", "--ssaa needs --capture, --export or --profile"},
        {"--motion-blur 4", "--motion-blur needs --capture, --export or --profile"},
        {"--shutter 0.5", "--shutter needs --capture, --export or --profile"},
        {"--export " + ok.string() + " --fps ten", "--fps"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        CommandResult r = Morrowen("--mode 640x480 " + c.args);
        // Refused arguments exit with 2, unlike a failed write, which exits with 1 in the test
        // above.
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(Lines(r.out), 1u) << r.out;
    }
    // A refusal must come before any output is created; many of the cases name this file.
    EXPECT_FALSE(fs::exists(ok));
}

// Relative output names are taken from the folder the command was given in, not from the
// data folder the program works in.
TEST_F(Export, RelativeOutputsLandWhereTheCommandRan) {
    fs::path here = Home() / "elsewhere";
    fs::remove_all(here);
    fs::create_directories(here);
    // The show folder is given in full while the outputs and the log are bare names, so only the
    // outputs depend on the `cd`.
    auto run = [&](const std::string &output) {
        return RunCommand("cd " + here.string() + " && " + MORROWEN_BIN + " --data " +
                          Home().string() + " --log run.log --mode 640x480 --fps 10" +
                          " --from 24000 --to 24200 " + output + " 2>&1");
    };
    CommandResult capture = run("--capture frames");
    ASSERT_EQ(capture.code, 0) << Tail(capture.out);
    CommandResult video = run("--export clip.mp4");
    ASSERT_EQ(video.code, 0) << Tail(video.out);
    // 200 ms at 10 frames/s is two frames, so number 000001 is the last one written.
    EXPECT_TRUE(fs::exists(here / "frames" / "frame_000001.png"));
    EXPECT_GT(fs::file_size(here / "clip.mp4"), 0u);
    // Also looks in the data folder, where the names would land if they were resolved after the
    // program had moved there.
    EXPECT_FALSE(fs::exists(Home() / "frames"));
    EXPECT_FALSE(fs::exists(Home() / "clip.mp4"));
}

// Compares whole files, so the drawing, its random effects and the PNG encoding must all repeat
// exactly from one process to the next.
TEST_F(Export, CaptureWritesTheSameBytesEveryRun) {
    for (const char *dir : {"same_a", "same_b"}) {
        CommandResult r = Morrowen("--mode 640x480 --capture " + (Home() / dir).string() +
                                   " --fps 4 --from 91000 --to 92000");
        ASSERT_EQ(r.code, 0) << Tail(r.out);
        EXPECT_NE(r.out.find("capture: 4 frames written"), std::string::npos) << Tail(r.out);
    }
    for (int k = 0; k < 4; ++k) {
        // The fixed zeros leave room for one digit, enough for the four frames.
        std::string name = "frame_00000" + std::to_string(k) + ".png";
        std::string a = ReadText(Home() / "same_a" / name);
        // Two empty files would be equal as well, so a real picture's size is asked for first.
        EXPECT_GT(a.size(), 1000u) << name;
        EXPECT_EQ(a, ReadText(Home() / "same_b" / name)) << name;
    }
}

TEST_F(Export, ProfileReportsEveryFrameAndEachPartInOrder) {
    fs::path report = Home() / "profile.json";
    // 23000 to 26000 ms at 10 frames/s: 10 frames of part 1, 20 of part 2.
    CommandResult r =
        RunCommand(std::string(MORROWEN_BIN) + " --data " + Home().string() + " --log " +
                   (Home() / "p.log").string() + " --mode 640x480 --profile " + report.string() +
                   " --fps 10 --from 23000 --to 26000 2>/dev/null");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("part      frames  median ms  p99 ms    max ms  slowest at ms"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("part1         10"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("part2         20"), std::string::npos) << r.out;

    auto j = nlohmann::json::parse(ReadText(report));
    EXPECT_EQ(j["mode"], "640x480");
    EXPECT_EQ(j["fps"], 10);
    ASSERT_EQ(j["frames"].size(), 30u); // (to - from) * fps / 1000
    for (size_t k = 0; k < 30; ++k) {
        // Frame times are exact steps of 1000 / 10 = 100 ms from the start; frame 10 falls on
        // 24000 ms and is the first of part 2.
        EXPECT_EQ(j["frames"][k]["t"], 23000 + 100 * k);
        EXPECT_EQ(j["frames"][k]["part"], k < 10 ? "part1" : "part2");
        EXPECT_GT(j["frames"][k]["ms"].get<double>(), 0);
    }
    const char *order[] = {"part1", "part2", "part3", "part3b", "part4", "part5", "part6", "part7"};
    // The report lists all eight parts in show order, even those outside the range, so index 1 is
    // part 2 whatever was profiled.
    ASSERT_EQ(j["parts"].size(), 8u);
    for (size_t p = 0; p < 8; ++p)
        EXPECT_EQ(j["parts"][p]["part"], order[p]);
    EXPECT_EQ(j["parts"][1]["frames"], 20);
    double median = j["parts"][1]["median_ms"], p99 = j["parts"][1]["p99_ms"],
           max = j["parts"][1]["max_ms"];
    EXPECT_GT(median, 0);
    // The three figures come from the same 20 frame times, so they must rise in this order
    // whatever the machine's speed; no time limit is tested.
    EXPECT_LE(median, p99);
    EXPECT_LE(p99, max);
    uint32_t slowest = j["parts"][1]["slowest_t"];
    // The slowest frame has to lie within part 2's share of the range, 24000 ms up to but not
    // including 26000 ms.
    EXPECT_GE(slowest, 24000u);
    EXPECT_LT(slowest, 26000u);
    // Part 3 was not reached: it keeps its entry with a count of 0.
    EXPECT_EQ(j["parts"][2]["frames"], 0);
}
