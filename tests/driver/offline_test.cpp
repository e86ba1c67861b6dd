// offline_test.cpp -- the offline frame loop: instants, read-back order and pixels, the
// worker's errors, early stops, and the profile's per-part figures.
#include <gtest/gtest.h>

#include <SDL.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "driver/offline.h"
#include "driver/offscreen.h"
#include "driver/picture.h"
#include "driver/profile.h"
#include "driver/readback.h"
#include "driver/timeline.h"
#include "driver/window.h"
#include "engine/gl.h"
#include "tests/support/support.h"

namespace {

// The pattern's size, which the tests use for the context. Both sides are even, so the half-size
// case can split the picture into whole 2 x 2 blocks. A row is 288 bytes of RGB, a multiple of
// four, so it needs no padding when read back.
constexpr int kW = 96, kH = 64;

// Frame k: a colour of its own, and a block whose place depends on k, so that a frame
// read upside down, late or twice is told apart.
uint8_t Shade(uint64_t k, int channel) {
    // Wraps at 256. Frame 1 is (37, 128, 219) and frame 2 is (74, 165, 0). As 37 is odd, no two
    // frames among 256 in a row share a shade in a channel.
    return static_cast<uint8_t>((k * 37 + channel * 91) & 255);
}

// The modulus is 80, so the block starts at 0 to 79 and its 16 columns always fit in the row.
// Places repeat every 16 frames (frame 16 is back at 0); the colour then tells the frames apart.
int BlockX(uint64_t k) { return static_cast<int>(k * 5 % (kW - 16)); }

int DrawPattern(uint32_t t, void *) {
    uint64_t k = t / 10; // the tests run at 100 frames per second from 0
    qglDisable(GL_SCISSOR_TEST);
    qglClearColor(Shade(k, 0) / 255.0f, Shade(k, 1) / 255.0f, Shade(k, 2) / 255.0f, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    qglEnable(GL_SCISSOR_TEST);
    qglScissor(BlockX(k), 4, 16, 8); // near the bottom: rows are bottom first
    qglClearColor(1, 1, 1, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    qglDisable(GL_SCISSOR_TEST);
    return static_cast<int>(k % 3);
}

// Every pixel of frame k as DrawPattern made it.
std::vector<uint8_t> Expected(uint64_t k) {
    // Rows run bottom first with no padding, the layout in which the consumer gets them.
    std::vector<uint8_t> px(kW * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Must match the scissor box in DrawPattern: 16 columns from BlockX(k) and rows 4 to
            // 11.
            bool block = x >= BlockX(k) && x < BlockX(k) + 16 && y >= 4 && y < 12;
            for (int c = 0; c < 3; ++c)
                px[(y * kW + x) * 3 + c] = block ? 255 : Shade(k, c);
        }
    return px;
}

// What Collect has received, in order of arrival. The hooks keep a bare pointer to it, so it must
// outlive the run.
struct Collected {
    std::vector<OfflineFrame> frames;
    std::vector<std::vector<uint8_t>> pixels;
    // The largest 64-bit value, which no frame number here reaches, so by default nothing fails.
    uint64_t failAt = ~0ull;
    // Collect copies width * height * 3 bytes by these, not by the hooks' size. A test that
    // changes one must change the other, or the copy has the wrong length and may read past the
    // frame.
    int width = kW, height = kH; // of the frames handed over
};

bool Collect(const OfflineFrame &f, const uint8_t *rgb, std::string &error, void *user) {
    auto &c = *static_cast<Collected *>(user);
    // Refused before anything is stored: with failAt 6, exactly frames 0 to 5 are kept.
    if (f.k == c.failAt) {
        error = "disk full at frame " + std::to_string(f.k);
        return false;
    }
    c.frames.push_back(f);
    // Copies the pixels, so the checks made after the run do not depend on how long the loop keeps
    // its buffer.
    c.pixels.emplace_back(rgb, rgb + static_cast<size_t>(c.width) * c.height * 3);
    return true;
}

// Frame a averaged with frame b, rounded to nearest (halves up), as the loop averages.
std::vector<uint8_t> Mean(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    std::vector<uint8_t> m(a.size());
    // The sum is an int, so two bytes cannot overflow it. Shades 37 and 74 give (111 + 1) / 2 =
    // 56.
    for (size_t i = 0; i < a.size(); ++i)
        m[i] = static_cast<uint8_t>((a[i] + b[i] + 1) / 2);
    return m;
}

// Hooks for a plain run at the pattern's size; tests override the picture, size, drawn or stop
// fields afterwards. With pbo false the loop has to use plain reads.
OfflineHooks PatternHooks(Collected &c, bool pbo) {
    OfflineHooks h;
    h.draw = DrawPattern;
    h.consume = Collect;
    h.user = &c;
    h.width = kW;
    h.height = kH;
    h.allowPbo = pbo;
    return h;
}

} // namespace

TEST(OfflineRange, InstantsAndFrameCounts) {
    struct Case {
        uint32_t fps, from, to;
        uint64_t frames;
        uint32_t lastT;
    };
    // Instants are rounded down and the end is excluded. At 30 fps the last of 30 frames is at 29
    // * 1000 / 30 = 966; at 3 fps a range of 1 ms still holds its first frame, the next being 333
    // ms later.
    const Case cases[] = {
        {30, 0, 1000, 30, 966},
        {10, 24000, 34000, 100, 33900},
        {7, 0, 1000, 7, 857},
        {3, 23000, 23001, 1, 23000},
        {240, 224000, 225000, 240, 224995},
        {1000, 91630, 91650, 20, 91649},
        {1, 0, 225000, 225, 224000},
    };
    for (const Case &c : cases) {
        OfflineRange r{c.fps, c.from, c.to};
        SCOPED_TRACE(std::to_string(c.fps) + " fps from " + std::to_string(c.from));
        ASSERT_EQ(OfflineFrameCount(r), c.frames);
        EXPECT_EQ(OfflineFrameTime(r, 0), c.from);
        EXPECT_EQ(OfflineFrameTime(r, c.frames - 1), c.lastT);
        // The frame after the last must fall on or past the end; otherwise the count left out an
        // instant inside the range.
        EXPECT_GE(OfflineFrameTime(r, c.frames), c.to) << "one frame too few";
    }
    EXPECT_EQ(OfflineFrameCount(OfflineRange{30, 5000, 5000}), 0u);
}

TEST(OfflineLoop, FramesComeOutInOrderWithTheirExactPixelsThroughEitherPath) {
    ASSERT_TRUE(OpenTestContext(kW, kH));
    CheckGLExtensions();
    // Without this check, a context lacking pixel buffer objects would run the plain path twice
    // and the test would still pass.
    FrameReadback probe;
    ReadbackStart(probe, kW, kH, 2);
    EXPECT_TRUE(probe.pbo) << "Mesa offers pixel buffer objects: the late path must be used";
    ReadbackStop(probe);

    for (bool pbo : {true, false}) {
        SCOPED_TRACE(pbo ? "pixel buffer objects" : "plain reads");
        Collected c;
        // 170 ms at 100 fps is 17 frames, more than the readback holds at once, so its buffers are
        // reused and the last frames have to be drained at the end.
        OfflineResult r = RunOfflineFrames(OfflineRange{100, 0, 170}, PatternHooks(c, pbo));
        EXPECT_EQ(r.end, OfflineEnd::Done);
        EXPECT_EQ(r.frames, 17u);
        ASSERT_EQ(c.frames.size(), 17u) << "every frame handed over, the last ones included";
        for (uint64_t k = 0; k < 17; ++k) {
            EXPECT_EQ(c.frames[k].k, k);
            EXPECT_EQ(c.frames[k].t, k * 10);
            EXPECT_EQ(c.frames[k].part, static_cast<int>(k % 3));
            // Compared with == so that a failure names the frame instead of printing vectors of
            // 18432 bytes.
            EXPECT_TRUE(c.pixels[k] == Expected(k)) << "frame " << k;
        }
    }
}

TEST(OfflineRange, SubFrameInstantsSpanTheShutter) {
    struct Case {
        uint32_t fps, from, subFrames;
        double shutter;
        uint64_t k;
        std::vector<uint32_t> t;
    };
    const Case cases[] = {
        // (k + j * S / N) * 1000 / fps, rounded down.
        {30, 0, 4, 0.5, 1, {33, 37, 41, 45}},
        {10, 24000, 2, 1.0, 3, {24300, 24350}},
        {25, 1000, 3, 1.0, 0, {1000, 1013, 1026}},
        {30, 0, 4, 0.0, 2, {66, 66, 66, 66}},
        {1, 224000, 16, 1.0, 0, {224000, 224062, 224125}}, // the first three of 16
        {1, 224500, 2, 1.0, 0, {224500, 224999}},          // never past the show's last millisecond
    };
    for (const Case &c : cases) {
        OfflineRange r{c.fps, c.from, 225000, c.subFrames, static_cast<uint32_t>(c.shutter * 1e6),
                       225000};
        SCOPED_TRACE(std::to_string(c.fps) + " fps, " + std::to_string(c.subFrames) +
                     " sub-frames, shutter " + std::to_string(c.shutter));
        for (uint32_t j = 0; j < c.t.size(); ++j)
            EXPECT_EQ(OfflineSubFrameTime(r, c.k, j), c.t[j]) << "j = " << j;
        EXPECT_EQ(OfflineSubFrameTime(r, c.k, 0), OfflineFrameTime(r, c.k));
    }
}

TEST(Picture, The43PictureIsCentredAtFullHeightOrWidth) {
    struct Case {
        int outW, outH, x, y, w, h;
    };
    // For 1920 x 1080 the width is 1080 * 4 / 3 = 1440, leaving (1920 - 1440) / 2 = 240 on each
    // side. At 321 x 240 an exact 320 would leave a single spare column, so the picture takes all
    // 321.
    const Case cases[] = {
        {1920, 1080, 240, 0, 1440, 1080}, {1280, 720, 160, 0, 960, 720},
        {3840, 2160, 480, 0, 2880, 2160}, {854, 480, 107, 0, 640, 480},
        {640, 600, 0, 60, 640, 480},      {1024, 768, 0, 0, 1024, 768},
        {1280, 1024, 0, 32, 1280, 960},   {321, 240, 0, 0, 321, 240},
        {400, 241, 39, 0, 322, 241}, // bars of 39 either side: 321.3 gives way to 322
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.outW) + "x" + std::to_string(c.outH));
        PictureLayout l = FitPicture(c.outW, c.outH);
        EXPECT_EQ(l.outW, c.outW);
        EXPECT_EQ(l.outH, c.outH);
        EXPECT_EQ(l.x, c.x);
        EXPECT_EQ(l.y, c.y);
        EXPECT_EQ(l.w, c.w);
        EXPECT_EQ(l.h, c.h);
        // Holds only if the leftover width is even, which is why the picture may be a pixel wider
        // than 4:3.
        EXPECT_EQ(c.outW - l.w - l.x, l.x) << "equal bars";
        EXPECT_EQ(c.outH - l.h - l.y, l.y) << "equal bars";
    }
}

// The loop draws the pattern at kW x kH and hands over frames made from it: several drawn
// frames averaged, blocks averaged down, the picture placed between bars.
TEST(OfflineLoop, SubFramesSupersamplingAndBarsGiveTheAveragedPicture) {
    ASSERT_TRUE(OpenTestContext(kW, kH));
    CheckGLExtensions();
    for (bool pbo : {true, false}) {
        SCOPED_TRACE(pbo ? "pixel buffer objects" : "plain reads");
        {
            // 50 frames/s with two sub-frames over the whole frame time: frame k is the
            // pattern's frames 2k and 2k + 1 (10 ms apart) averaged.
            Collected c;
            // A shutter of 1000000 is the whole 20 ms, so the two sub-frames fall at 0 and 10 ms
            // within each frame.
            OfflineRange r{50, 0, 140, 2, 1000000};
            OfflineResult res = RunOfflineFrames(r, PatternHooks(c, pbo));
            EXPECT_EQ(res.end, OfflineEnd::Done);
            ASSERT_EQ(c.frames.size(), 7u);
            for (uint64_t k = 0; k < 7; ++k) {
                EXPECT_EQ(c.frames[k].t, k * 20);
                // Frame 1 is made of pattern frames 2 and 3, whose parts are 2 and 0; 2 is
                // reported.
                EXPECT_EQ(c.frames[k].part, static_cast<int>(2 * k % 3)) << "the first sub-frame's";
                EXPECT_TRUE(c.pixels[k] == Mean(Expected(2 * k), Expected(2 * k + 1)))
                    << "frame " << k;
            }
        }
        {
            // Drawn at twice the size handed over: each 2 x 2 block averaged.
            Collected c;
            c.width = kW / 2;
            c.height = kH / 2;
            OfflineHooks h = PatternHooks(c, pbo);
            h.width = kW / 2;
            h.height = kH / 2;
            h.picture = WholePicture(kW / 2, kH / 2);
            // With ssaa 2 the loop draws at kW x kH, the size DrawPattern's block positions are
            // meant for.
            h.picture.ssaa = 2;
            ASSERT_EQ(RunOfflineFrames(OfflineRange{100, 0, 50}, h).end, OfflineEnd::Done);
            ASSERT_EQ(c.frames.size(), 5u);
            for (uint64_t k = 0; k < 5; ++k) {
                std::vector<uint8_t> want(c.pixels[k].size());
                std::vector<uint8_t> full = Expected(k);
                for (int y = 0; y < kH / 2; ++y)
                    for (int x = 0; x < kW / 2; ++x)
                        for (int ch = 0; ch < 3; ++ch) {
                            // Adding 2 before dividing by 4 rounds to nearest. In frame 1 the
                            // block starts at odd column 5, so it half covers a 2 x 2 block: red
                            // is (2 * 37 + 2 * 255 + 2) / 4 = 146.
                            int sum = 0;
                            for (int dy = 0; dy < 2; ++dy)
                                for (int dx = 0; dx < 2; ++dx)
                                    sum += full[((2 * y + dy) * kW + 2 * x + dx) * 3 + ch];
                            want[(y * kW / 2 + x) * 3 + ch] = static_cast<uint8_t>((sum + 2) / 4);
                        }
                EXPECT_TRUE(c.pixels[k] == want) << "frame " << k;
            }
        }
        {
            // A picture between bars: black outside, the drawn frame inside.
            Collected c;
            c.width = kW + 24;
            c.height = kH + 6;
            OfflineHooks h = PatternHooks(c, pbo);
            h.width = c.width;
            h.height = c.height;
            // Bars of 12 columns on each side and 3 rows above and below, with no supersampling.
            // The outer size repeats the hooks' width and height.
            h.picture = PictureLayout{c.width, c.height, 12, 3, kW, kH, 1};
            ASSERT_EQ(RunOfflineFrames(OfflineRange{100, 0, 30}, h).end, OfflineEnd::Done);
            ASSERT_EQ(c.frames.size(), 3u);
            for (uint64_t k = 0; k < 3; ++k) {
                std::vector<uint8_t> full = Expected(k);
                // Mismatches are counted, so a bad frame gives one failure rather than thousands.
                int wrong = 0;
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                        for (int ch = 0; ch < 3; ++ch) {
                            bool inside = x >= 12 && x < 12 + kW && y >= 3 && y < 3 + kH;
                            // The drawn frame is indexed only inside the picture; in the bars the
                            // index could be out of range.
                            uint8_t want = inside ? full[((y - 3) * kW + x - 12) * 3 + ch] : 0;
                            wrong += c.pixels[k][(y * c.width + x) * 3 + ch] != want;
                        }
                EXPECT_EQ(wrong, 0) << "frame " << k;
            }
        }
    }
}

TEST(OfflineSurface, RefusesWhatTheGLCannotDrawAndDrawsWhatItCan) {
    ASSERT_TRUE(OpenTestContext(kW, kH));
    CheckGLExtensions();
    GLint maxTexture = 0;
    qglGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    OffscreenTarget t;
    std::string error;
    EXPECT_FALSE(OffscreenStart(t, maxTexture + 1, 64, error));
    EXPECT_NE(error.find("this GL cannot draw " + std::to_string(maxTexture + 1) + "x64 pixels"),
              std::string::npos)
        << error;
    // A refused start leaves no framebuffer behind, so the same target can be started again below.
    EXPECT_EQ(t.fbo, 0u);

    // A target larger than the window: drawn and read back whole.
    ASSERT_TRUE(OffscreenStart(t, 300, 200, error)) << error;
    qglClearColor(0, 1, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> px(300 * 200 * 3);
    qglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qglReadPixels(0, 0, 300, 200, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    // The second byte from the end is the green of pixel (299, 199). A surface cut to the 96 x 64
    // window would not hold it.
    EXPECT_EQ(px[px.size() - 2], 255) << "the far corner, outside the window's size";
    OffscreenStop(t);
    EXPECT_EQ(t.fbo, 0u);
}

TEST(OfflineLoop, ReadbackRunsTwoFramesLate) {
    ASSERT_TRUE(OpenTestContext(kW, kH));
    CheckGLExtensions();
    FrameReadback rb;
    ReadbackStart(rb, kW, kH, 2);
    ASSERT_TRUE(rb.pbo);
    std::vector<uint8_t> out;
    uint64_t tag = 99;
    for (uint64_t k = 0; k < 4; ++k) {
        DrawPattern(static_cast<uint32_t>(k * 10), nullptr);
        bool due = ReadbackPush(rb, k, out, tag);
        EXPECT_EQ(due, k >= 2) << k;
        if (due) {
            EXPECT_EQ(tag, k - 2);
            EXPECT_TRUE(out == Expected(k - 2)) << "frame " << tag;
        }
    }
    for (uint64_t k = 2; k < 4; ++k) {
        ASSERT_TRUE(ReadbackPop(rb, out, tag));
        EXPECT_EQ(tag, k);
        EXPECT_TRUE(out == Expected(k)) << "frame " << tag;
    }
    EXPECT_FALSE(ReadbackPop(rb, out, tag));
    ReadbackStop(rb);
}

// A global because the stop hook takes no argument.
bool stopNow = false;
bool StopFlag() { return stopNow; }
// Set after the fifth frame (k = 4) and cleared by any other, so the loop must ask before it draws
// another frame.
void StopAfterFive(const OfflineFrame &f, void *) { stopNow = f.k == 4; }

TEST(OfflineLoop, ConsumerFailureAndEarlyStop) {
    ASSERT_TRUE(OpenTestContext(kW, kH));
    CheckGLExtensions();
    {
        Collected c;
        c.failAt = 6;
        OfflineResult r = RunOfflineFrames(OfflineRange{100, 0, 1000}, PatternHooks(c, true));
        EXPECT_EQ(r.end, OfflineEnd::Failed);
        EXPECT_EQ(r.error, "disk full at frame 6");
        EXPECT_EQ(c.frames.size(), 6u);
        // The bound is loose because some frames past 6 may be drawn before the failure is
        // noticed.
        EXPECT_LT(r.frames, 100u) << "drawing stops once the consumer has failed";
    }
    {
        // A stop request ends the run with every frame drawn so far handed over, the ones
        // still in the GL included.
        Collected c;
        OfflineHooks h = PatternHooks(c, true);
        h.drawn = StopAfterFive;
        h.stop = StopFlag;
        // The flag outlives a run, so it is reset before the loop can ask for it.
        stopNow = false;
        OfflineResult r = RunOfflineFrames(OfflineRange{100, 0, 1000}, h);
        EXPECT_EQ(r.end, OfflineEnd::Stopped);
        EXPECT_EQ(r.frames, 5u);
        ASSERT_EQ(c.frames.size(), 5u);
        EXPECT_TRUE(c.pixels[4] == Expected(4));
    }
}

void EscapeAfterThree(const OfflineFrame &f, void *) {
    // Acts on one frame only, so a single key press is queued.
    if (f.k != 2) return;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
}

TEST(OfflineLoop, EscapeHandsOverEveryFrameBeforeTheWindowCloses) {
    ASSERT_TRUE(OpenTestContext(kW, kH));
    CheckGLExtensions();
    Collected c;
    OfflineHooks h = PatternHooks(c, true);
    h.drawn = EscapeAfterThree;
    // No stop hook is set: the loop has to notice the key in SDL's queue by itself.
    OfflineResult r = RunOfflineFrames(OfflineRange{100, 0, 1000}, h);
    EXPECT_EQ(r.end, OfflineEnd::Stopped);
    EXPECT_EQ(r.frames, 3u);
    ASSERT_EQ(c.frames.size(), 3u) << "the frames still in the GL were read before it closed";
    EXPECT_TRUE(c.pixels[2] == Expected(2));
    EXPECT_TRUE(GetGLWindow() != nullptr);
    // The loop must leave the event in the queue; had it removed the key, this call would have
    // nothing to report.
    EXPECT_EQ(PumpMessages(), 1) << "the key is left for the window to handle";
    CloseTestContext();
}

TEST(Profile, PerPartFiguresInShowOrder) {
    std::vector<ProfileSample> samples;
    // Part 2 (index 1): 1..100 ms in a shuffled order; part 4 (index 3): 5, 7, 3, 9.
    for (int i = 0; i < 100; ++i) {
        int v = (i * 37) % 100 + 1;
        samples.push_back({static_cast<uint32_t>(24000 + i * 100), 1, static_cast<double>(v)});
    }
    for (double ms : {5.0, 7.0, 3.0, 9.0})
        samples.push_back({static_cast<uint32_t>(91000 + ms), 3, ms});
    const ShowFile show = BuiltinShow();
    std::vector<PartProfile> parts = SummarizeProfile(show, samples);
    ASSERT_EQ(parts.size(), 8u);
    const char *names[] = {"part1", "part2", "part3", "part3b", "part4", "part5", "part6", "part7"};
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(parts[p].part, p);
        EXPECT_EQ(PartName(show, p), names[p]);
    }
    EXPECT_EQ(parts[0].frames, 0u);
    EXPECT_EQ(parts[1].frames, 100u);
    EXPECT_DOUBLE_EQ(parts[1].medianMs, 50.5);
    EXPECT_DOUBLE_EQ(parts[1].p99Ms, 99);
    EXPECT_DOUBLE_EQ(parts[1].maxMs, 100);
    // The 100 ms frame is the i with (i * 37) % 100 == 99, i = 27.
    EXPECT_EQ(parts[1].slowestT, 24000u + 27 * 100);
    EXPECT_EQ(parts[3].frames, 4u);
    EXPECT_DOUBLE_EQ(parts[3].medianMs, 6);
    EXPECT_DOUBLE_EQ(parts[3].p99Ms, 9);
    EXPECT_EQ(parts[3].slowestT, 91009u);

    auto j = nlohmann::json::parse(ProfileJson(show, "640x480", 10, samples, parts));
    EXPECT_EQ(j["mode"], "640x480");
    EXPECT_EQ(j["fps"], 10);
    ASSERT_EQ(j["frames"].size(), samples.size());
    EXPECT_EQ(j["frames"][100]["part"], "part3b");
    EXPECT_EQ(j["frames"][100]["t"], 91005);
    ASSERT_EQ(j["parts"].size(), 8u);
    EXPECT_EQ(j["parts"][3]["part"], "part3b");
    EXPECT_EQ(j["parts"][3]["median_ms"], 6.0);
    EXPECT_TRUE(j["parts"][0]["median_ms"].is_null()) << "a part with no frame has no figures";

    std::string table = ProfileTable(show, parts);
    EXPECT_NE(table.find("part2        100      50.50   99.00    100.00          26700"),
              std::string::npos)
        << table;
}
