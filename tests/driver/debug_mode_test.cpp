// debug_mode_test.cpp -- the show maker's keys: the program on a small show, driven by
// scripted SDL input on a virtual clock, looked at through its screenshots and its log.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "effects/fex.h"
#include "tests/driver/small_show.h"
#include "tests/support/files.h"

#include <stb/stb_image.h>

namespace fs = std::filesystem;

namespace {

// An interface of one full-screen layer in one colour, over a texture (white at first).
std::string Swatch(int r, int g, int b) {
    return "1\n0\ntile.tga\n\n\n1\n0\n0 512 384 0 0 1024 768 " + std::to_string(r) + " " +
           std::to_string(g) + " " + std::to_string(b) + " 255\n";
}

// 16 x 16 pixels of one colour, uncompressed true-colour TGA. (Layers clamp their texture
// to a black border: the outer half texel darkens.)
std::vector<uint8_t> Tga(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 24, 0};
    for (int i = 0; i < 16 * 16; ++i)
        tga.insert(tga.end(), {b, g, r});
    return tga;
}

// Part 1's project: clear to red 15 (or to the given green, without the swatch), then the
// swatch interface.
std::vector<uint8_t> FirstPart(int green = -1) {
    FexFileContents contents = ClearingProject(0);
    if (green >= 0) {
        contents.operators[0].param[0] = 0;
        contents.operators[0].param[1] = static_cast<uint8_t>(green);
    } else {
        contents.interfacePaths = {"C:\\show\\data\\swatch.ife"};
        FEX_Operator layer;
        layer.kind = kFexInterface;
        layer.target = 0;
        layer.keys = {FEX_Key{0, 1000, 0, 0, 0, 0}};
        contents.operators.push_back(layer);
    }
    return FexEncode(contents);
}

// Changes a file so that its modification time surely differs from the loaded one.
void Rewrite(const fs::path &p, const std::vector<uint8_t> &bytes) {
    auto before = fs::last_write_time(p);
    WriteFile(p, bytes);
    fs::last_write_time(p, before + std::chrono::seconds(2));
}
void Rewrite(const fs::path &p, const std::string &text) {
    Rewrite(p, std::vector<uint8_t>(text.begin(), text.end()));
}

// A show whose parts clear the screen to red 30 p + 15 (p = 0..7); part 1 also draws the
// interface data/swatch.ife (red at first) over the whole screen.
struct Show {
    fs::path home;  // --data
    fs::path start; // the folder the program is started from
    fs::path log;
};

Show MakeShow(const std::string &name) {
    Show s;
    fs::path root = fs::path(::testing::TempDir()) / ("debug_" + name);
    fs::remove_all(root);
    s.home = root / "home";
    s.start = root / "start";
    s.log = root / "run.log";
    fs::create_directories(s.home / "data");
    fs::create_directories(s.home / "textures");
    fs::create_directories(s.start);
    for (const char *f : {"h_blur.ife", "h1_blur.ife", "v_blur.ife", "bar.ife"})
        std::ofstream(s.home / "data" / f) << "0\n0\n";
    WriteFile(s.home / "textures" / "tile.tga", Tga(255, 255, 255));
    std::ofstream(s.home / "data" / "swatch.ife") << Swatch(255, 0, 0);
    WriteFile(s.home / "data" / "part1.fex", FirstPart());
    for (int part = 1; part < 8; ++part)
        WriteFile(s.home / "data" / kSmallShowProjects[part], FexEncode(ClearingProject(part)));
    return s;
}

struct Outcome {
    int code = -1;
    std::string out; // standard output and error
    std::string log;
};

// Runs the program at 640 x 480 on a virtual clock from the show's start folder. Each
// time the script stops it, onStop(k) runs (k from 0) and the program goes on.
Outcome Play(const Show &s, const std::string &flags, const std::string &script, int stepMs,
             const std::function<void(int)> &onStop = {}) {
    std::vector<std::string> args = {MORROWEN_BIN};
    std::istringstream words(flags);
    for (std::string w; words >> w;)
        args.push_back(w);
    for (const std::string &a :
         {std::string("--mode"), std::string("640x480"), std::string("--frame-step"),
          std::to_string(stepMs), std::string("--data"), s.home.string(), std::string("--log"),
          s.log.string(), std::string("--script"), script})
        args.push_back(a);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(s.start.c_str()) != 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 ||
            dup2(out[1], 2) < 0)
            _exit(126);
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        // In the sanitizer build, the leak check at the program's exit intermittently
        // crashes in its own thread scan ("Tracer caught signal 11") after an interface
        // reload; the address and undefined-behaviour checks stay on.
        const char *asan = std::getenv("ASAN_OPTIONS");
        std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    Outcome r;
    // Reads the program's output line by line; at each stop, changes files and answers.
    FILE *from = fdopen(out[0], "r");
    char line[4096];
    for (int stops = 0; from && std::fgets(line, sizeof line, from);) {
        r.out += line;
        if (std::strncmp(line, "script: stopped at frame", 24) != 0) continue;
        if (onStop) onStop(stops);
        ++stops;
        if (write(in[1], "\n", 1) != 1) break;
    }
    if (from) std::fclose(from);
    close(in[1]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.log = ReadText(s.log);
    return r;
}

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // Pixel (x, y) from the top left.
    const uint8_t *at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

Image Load(const fs::path &p) {
    Image img;
    int n = 0;
    unsigned char *px = stbi_load(p.c_str(), &img.w, &img.h, &n, 3);
    if (!px) return img;
    img.rgb.assign(px, px + static_cast<size_t>(img.w) * img.h * 3);
    stbi_image_free(px);
    return img;
}

// True when pixel (x, y) is within 12 of the colour in every channel.
bool IsColour(const Image &img, int x, int y, int r, int g, int b) {
    const uint8_t *p = img.at(x, y);
    return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12;
}

std::vector<std::string> Shots(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Has(const std::string &text, const std::string &what) {
    return text.find(what) != std::string::npos;
}

} // namespace

// Events of frame N are handled after frame N + 1 is drawn. With 1000 ms per frame, frame k
// shows k * 1000 ms while the clock runs.
TEST(DebugMode, PauseHoldsTheClockSeekingMovesItAndResumeGoesOn) {
    Show s = MakeShow("pause");
    Outcome r = Play(s, "-debug",
                     "2:key space; 4:key f12; 5:key right; 7:key f12; 8:key space; 10:key f12; "
                     "11:key escape",
                     1000);
    ASSERT_EQ(r.code, 0) << r.out;
    // Paused at 3 s; held there; Right moved the held time to 4 s; resumed from there.
    EXPECT_EQ(Shots(s.start), (std::vector<std::string>{"shot_0m03.000s.png", "shot_0m04.000s.png",
                                                        "shot_0m06.000s.png"}))
        << r.out;
    EXPECT_TRUE(Shots(s.home / "data").empty());
    EXPECT_TRUE(Has(r.log, "[debug] paused at 0:03.000")) << r.log;
    EXPECT_TRUE(Has(r.log, "[debug] resumed at 0:04.000")) << r.log;
    EXPECT_TRUE(Has(r.log, "[debug] screenshot " + (s.start / "shot_0m03.000s.png").string()))
        << r.log;
    // The shot is the frame: part 1's red swatch over the whole 640 x 480 picture.
    Image img = Load(s.start / "shot_0m03.000s.png");
    ASSERT_EQ(img.w, 640);
    ASSERT_EQ(img.h, 480);
    EXPECT_TRUE(IsColour(img, 320, 240, 255, 0, 0));
}

TEST(DebugMode, LoopGoesBackToThePartStartUntilTurnedOff) {
    Show s = MakeShow("loop");
    // 5 s frames: L is handled at 10 s (part 1, 0 to 24 s); 25 s wraps to 0; the loop is
    // turned off at 15 s, and the show then runs into part 2.
    Outcome r = Play(s, "-debug", "1:key l; 4:key f12; 7:key l; 9:key f12; 10:key escape", 5000);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(Has(r.log, "[debug] loop part1 (0:00.000 to 0:24.000)")) << r.log;
    EXPECT_TRUE(Has(r.log, "[debug] loop: back to 0:00.000")) << r.log;
    EXPECT_TRUE(Has(r.log, "[debug] loop off")) << r.log;
    EXPECT_EQ(Shots(s.start),
              (std::vector<std::string>{"shot_0m00.000s.png", "shot_0m25.000s.png"}));
    // Part 2 clears to red 45 and draws no swatch.
    Image img = Load(s.start / "shot_0m25.000s.png");
    ASSERT_EQ(img.w, 640);
    EXPECT_TRUE(IsColour(img, 320, 240, 45, 0, 0));
}

TEST(DebugMode, OverlayDrawsTextAtTheTopLeft) {
    Show s = MakeShow("hud");
    Outcome r = Play(s, "-debug", "0:key tab; 2:key f12; 3:key tab; 5:key f12; 6:key escape", 1000);
    ASSERT_EQ(r.code, 0) << r.out;
    Image on = Load(s.start / "shot_0m03.000s.png");
    Image off = Load(s.start / "shot_0m06.000s.png");
    ASSERT_EQ(on.w, 640);
    ASSERT_EQ(off.w, 640);
    auto count = [](const Image &img, int x0, int y0, int x1, int y1, bool white) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t *p = img.at(x, y);
                bool isWhite = p[0] > 200 && p[1] > 200 && p[2] > 200;
                bool isBlack = p[0] < 40 && p[1] < 40 && p[2] < 40;
                n += white ? isWhite : isBlack;
            }
        return n;
    };
    // Glyph pixels are white in black cells; the picture is red everywhere else.
    EXPECT_GT(count(on, 0, 0, 320, 120, true), 300);
    EXPECT_GT(count(on, 0, 0, 320, 120, false), 3000);
    EXPECT_EQ(count(on, 320, 240, 640, 480, true) + count(on, 320, 240, 640, 480, false), 0);
    EXPECT_EQ(count(off, 0, 0, 640, 480, true) + count(off, 0, 0, 640, 480, false), 0);
    // Font pixels are whole 2 x 2 blocks at 480 lines: every white run across a row is even.
    int odd = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0, run = 0; x <= 320; ++x) {
            const uint8_t *p = x < 320 ? on.at(x, y) : nullptr;
            if (p && p[0] > 200 && p[1] > 200) {
                ++run;
            } else {
                odd += run % 2;
                run = 0;
            }
        }
    EXPECT_EQ(odd, 0);
}

// F5 after the file changed, or the folder watch by itself.
TEST(DebugMode, ReloadSwapsAnInterfaceInPlaceAndKeepsTheTime) {
    struct Case {
        const char *flags, *script;
    };
    const Case cases[] = {
        {"-debug", "2:key f12; 3:stop; 3:key f5; 5:key f12; 6:key escape"},
        {"-debug --watch", "2:key f12; 3:stop; 5:key f12; 6:key escape"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        Show s = MakeShow("reload");
        fs::path swatch = s.home / "data" / "swatch.ife";
        Outcome r =
            Play(s, c.flags, c.script, 1000, [&](int) { Rewrite(swatch, Swatch(0, 255, 0)); });
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(Has(r.log, "[reload] interface data/swatch.ife")) << r.log;
        ASSERT_EQ(Shots(s.start),
                  (std::vector<std::string>{"shot_0m03.000s.png", "shot_0m06.000s.png"}));
        Image before = Load(s.start / "shot_0m03.000s.png");
        Image after = Load(s.start / "shot_0m06.000s.png");
        ASSERT_EQ(after.w, 640);
        EXPECT_TRUE(IsColour(before, 100, 400, 255, 0, 0));
        EXPECT_TRUE(IsColour(after, 100, 400, 0, 255, 0));
    }
}

TEST(DebugMode, ReloadSwapsTexturesAndEffectProjects) {
    Show s = MakeShow("reload_more");
    std::ofstream(s.home / "data" / "swatch.ife") << Swatch(255, 255, 255);
    Outcome r =
        Play(s, "-debug", "1:stop; 1:key f5; 3:key f12; 4:stop; 4:key f5; 6:key f12; 7:key escape",
             1000, [&](int k) {
                 if (k == 0)
                     Rewrite(s.home / "textures" / "tile.tga", Tga(0, 0, 255));
                 else
                     Rewrite(s.home / "data" / "part1.fex", FirstPart(200));
             });
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(Has(r.log, "[reload] texture textures/tile.tga")) << r.log;
    EXPECT_TRUE(Has(r.log, "[reload] effect project data/part1.fex")) << r.log;
    // The white swatch now takes the blue image; then part 1 only clears to green.
    Image blue = Load(s.start / "shot_0m04.000s.png");
    Image green = Load(s.start / "shot_0m07.000s.png");
    ASSERT_EQ(blue.w, 640);
    ASSERT_EQ(green.w, 640);
    EXPECT_TRUE(IsColour(blue, 320, 240, 0, 0, 255));
    EXPECT_TRUE(IsColour(green, 320, 240, 0, 200, 0));
}

TEST(DebugMode, ABrokenReloadKeepsTheOldVersionUntilTheFileIsMended) {
    Show s = MakeShow("broken");
    fs::path swatch = s.home / "data" / "swatch.ife";
    Outcome r =
        Play(s, "-debug",
             "0:key tab; 3:stop; 3:key f5; 5:key f12; 6:stop; 6:key f5; 8:key f12; "
             "9:key escape",
             1000, [&](int k) { Rewrite(swatch, k == 0 ? "banana\n" : Swatch(0, 0, 255)); });
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string problem = "data\\swatch.ife: line 1: bad layer count \"banana\"";
    EXPECT_TRUE(Has(r.log, "[reload] " + problem)) << r.log;
    EXPECT_TRUE(Has(r.out, "reload: " + problem)) << r.out;
    Image broken = Load(s.start / "shot_0m06.000s.png");
    Image mended = Load(s.start / "shot_0m09.000s.png");
    ASSERT_EQ(broken.w, 640);
    ASSERT_EQ(mended.w, 640);
    // The red swatch stays while the file is broken; the overlay shows a longer text (the
    // error) than after the mend.
    EXPECT_TRUE(IsColour(broken, 600, 400, 255, 0, 0));
    EXPECT_TRUE(IsColour(mended, 600, 400, 0, 0, 255));
    auto textRows = [](const Image &img) {
        int rows = 0;
        for (int y = 0; y < img.h; ++y) {
            const uint8_t *p = img.at(8, y);
            rows += p[0] < 40 && p[1] < 40 && p[2] < 40; // the overlay's black cells
        }
        return rows;
    };
    EXPECT_GT(textRows(broken), textRows(mended));
}

TEST(DebugMode, WithoutDebugTheKeysDoNothing) {
    Show s = MakeShow("plain");
    Outcome r = Play(s, "", "0:key tab; 1:key space; 2:key l; 3:key f12; 4:key f5", 5000);
    // The show plays to its end by itself: 45 frames of 5 s.
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(Shots(s.start).empty());
    EXPECT_FALSE(Has(r.log, "[debug]")) << r.log;
    EXPECT_FALSE(Has(r.log, "[reload]")) << r.log;
}
