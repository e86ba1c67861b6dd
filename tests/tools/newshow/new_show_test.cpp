// new_show_test.cpp -- "grvtool new" and the README's "Your own show in ten minutes": the
// same commands on a model and a music file made here, down to the exported video.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "include/glyphs.h"
#include "tests/support/run_command.h"
#include "tests/support/video_seconds.h"

#include <stb/stb_image.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path Dir(const char *name) {
    fs::path d = fs::path(::testing::TempDir()) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

CommandResult Grvtool(const std::string &args) {
    return RunCommand(std::string(GRVTOOL_BIN) + " " + args + " 2>&1");
}
// In the sanitizer build the leak check at the program's exit intermittently crashes in its
// own thread scan ("Tracer caught signal 11"); the address and undefined-behaviour checks
// stay on.
CommandResult Morrowen(const std::string &args) {
    return RunCommand("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " + std::string(MORROWEN_BIN) +
                      " --mode 640x480 " + args + " 2>&1");
}

// A tower, 1 x 4 x 1, standing on a 10 x 10 plate (or alone): boxes of 12 triangles each.
std::string TowerObj(bool plate = true) {
    std::string obj, faces;
    int base = 0;
    auto box = [&](double x0, double y0, double z0, double x1, double y1, double z1) {
        for (double x : {x0, x1})
            for (double y : {y0, y1})
                for (double z : {z0, z1})
                    obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " +
                           std::to_string(z) + "\n";
        const int q[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto &f : q) {
            faces += "f " + std::to_string(base + f[0] + 1) + " " +
                     std::to_string(base + f[1] + 1) + " " + std::to_string(base + f[2] + 1) + "\n";
            faces += "f " + std::to_string(base + f[0] + 1) + " " +
                     std::to_string(base + f[2] + 1) + " " + std::to_string(base + f[3] + 1) + "\n";
        }
        base += 8;
    };
    box(-0.5, 0, -0.5, 0.5, 4, 0.5);
    if (plate) box(-5, -0.2, -5, 5, 0, 5);
    return obj + faces;
}

// seconds of 16-bit stereo PCM at 44.1 kHz as a WAV file: a tone with a beat every 0.5 s.
std::string BeatWav(double seconds) {
    const uint32_t rate = 44100, frames = static_cast<uint32_t>(seconds * rate);
    std::string pcm;
    for (uint32_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate, beat = std::exp(-20 * std::fmod(t, 0.5));
        auto s = static_cast<int16_t>(9000 * beat * std::sin(2 * M_PI * 110 * t));
        for (int c = 0; c < 2; ++c) {
            pcm += static_cast<char>(s & 255);
            pcm += static_cast<char>((s >> 8) & 255);
        }
    }
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto u16 = [](uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    return "RIFF" + u32(36 + static_cast<uint32_t>(pcm.size())) + "WAVEfmt " + u32(16) + u16(1) +
           u16(2) + u32(rate) + u32(rate * 4) + u16(4) + u16(16) + "data" +
           u32(static_cast<uint32_t>(pcm.size())) + pcm;
}

// Share of a frame's pixels that are not the background colour (within 6 per channel).
double ShareNotBackground(const fs::path &png, int r, int g, int b) {
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!px) return -1;
    size_t other = 0;
    for (int i = 0; i < w * h; ++i)
        if (std::abs(px[3 * i] - r) > 6 || std::abs(px[3 * i + 1] - g) > 6 ||
            std::abs(px[3 * i + 2] - b) > 6)
            ++other;
    stbi_image_free(px);
    return static_cast<double>(other) / (w * h);
}

// Folders left beside target by an unfinished "grvtool new".
int LeftOvers(const fs::path &parent) {
    int n = 0;
    for (const auto &e : fs::directory_iterator(parent))
        n += e.path().filename().string().find(".new-") != std::string::npos;
    return n;
}

} // namespace

TEST(NewShow, TheReadmeStepsMakeAShowThatPlaysAndExports) {
    fs::path home = Dir("newshow_readme");
    WriteFile(home / "tower.obj", TowerObj());
    WriteFile(home / "beat.wav", BeatWav(8.5));
    const std::string show = (home / "myshow").string();

    // 1. The show, from the model and the music.
    CommandResult r =
        Grvtool("new " + show + " --model " + (home / "tower.obj").string() + " --music " +
                (home / "beat.wav").string() + " --title Tower --group Crew");
    ASSERT_EQ(r.code, 0) << r.out;
    json file = json::parse(ReadText(home / "myshow" / "data" / "show.json"));
    EXPECT_EQ(file["title"], "Tower");
    EXPECT_EQ(file["length_ms"], 8000); // the music's length in whole seconds
    EXPECT_EQ(file["music"], "music.ogg");

    // 2. A project by name: the model part's clear colour becomes dark red.
    fs::path project = home / "myshow" / "data" / "model.fex";
    r = RunCommand(std::string(GRVTOOL_BIN) + " fex dump " + project.string() + " > " +
                   (home / "model.json").string());
    ASSERT_EQ(r.code, 0);
    json model = json::parse(ReadText(home / "model.json"));
    bool changed = false;
    for (json &op : model["operators"])
        if (op["kind"] == "clear") {
            op["params"]["colour"] = {120, 0, 0};
            changed = true;
        }
    ASSERT_TRUE(changed) << model.dump();
    WriteFile(home / "model.json", model.dump(2));
    r = Grvtool("fex build " + (home / "model.json").string() + " " + project.string());
    ASSERT_EQ(r.code, 0) << r.out;

    // 3. The show file: a shorter title card, the model from 3 s.
    file["parts"][0]["end_ms"] = 3000;
    file["parts"][0]["divisor"] = 3;
    file["parts"][1]["start_ms"] = 3000;
    file["parts"][1]["divisor"] = 5; // 5000 ms over the values 0 to 1000
    WriteFile(home / "myshow" / "data" / "show.json", file.dump(2));

    // 4. Play it on a virtual clock, then export it.
    r = Morrowen("--frame-step 500 --data " + show + " --log " + (home / "play.log").string());
    EXPECT_EQ(r.code, 0) << r.out;
    fs::path video = home / "myshow.mp4";
    r = Morrowen("--export " + video.string() + " --fps 10 --data " + show + " --log " +
                 (home / "export.log").string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NEAR(VideoSeconds(video), 8.0, 0.15);

    // 5. The model is on screen over the new background, and the title card before it.
    r = Morrowen("--capture " + (home / "frames").string() + " --fps 1 --data " + show + " --log " +
                 (home / "capture.log").string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("capture: frame 2  t 2000 ms  part title"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("capture: frame 5  t 5000 ms  part model"), std::string::npos) << r.out;
    // The dark red clear, dimmed by nothing at mid-part (the fades are at the ends).
    double model5 = ShareNotBackground(home / "frames" / "frame_000005.png", 120, 0, 0);
    EXPECT_GT(model5, 0.03) << "the model covers too little of the frame";
    EXPECT_LT(model5, 0.9) << "the background colour is not the edited one";
    // The card: mostly black with the title's white glyphs.
    double card = ShareNotBackground(home / "frames" / "frame_000001.png", 0, 0, 0);
    EXPECT_GT(card, 0.002);
    EXPECT_LT(card, 0.2);
}

TEST(NewShow, RefusesWithOneLineAndLeavesNothing) {
    fs::path home = Dir("newshow_refusals");
    WriteFile(home / "tower.obj", TowerObj());
    WriteFile(home / "broken.obj", "v 1 2\nf 1 2 9\n");
    WriteFile(home / "noise.mp3", std::string(4096, '\x55'));
    fs::create_directories(home / "taken" / "data");
    WriteFile(home / "taken" / "data" / "show.json", "{}");
    fs::remove(home / "fifo.mp3");
    ASSERT_EQ(mkfifo((home / "fifo.mp3").c_str(), 0600), 0);
    fs::remove(home / "fifo.obj");
    ASSERT_EQ(mkfifo((home / "fifo.obj").c_str(), 0600), 0);
    // An OFF file that crashes the asset library's reader (the fuzz input's first byte
    // picks its format).
    WriteFile(home / "crash.off",
              ReadText(fs::path(KNOWN_FAULTS) / "off_face_line_segv.off").substr(1));
    struct Case {
        std::string args, target, message;
    } cases[] = {
        {"--model " + (home / "broken.obj").string(), "a",
         "grvtool: " + (home / "broken.obj").string()},
        {"--model " + (home / "missing.obj").string(), "b", "grvtool: "},
        {"--model " + (home / "tower.obj").string() + " --music " + (home / "noise.mp3").string(),
         "c",
         "grvtool: " + (home / "noise.mp3").string() +
             ": cannot decode the music: not audio that FFmpeg can decode\n"},
        {"--model " + (home / "tower.obj").string(), "taken",
         "grvtool: " + (home / "taken").string() + " already exists and is not empty"},
        // A FIFO would block the decoder for ever.
        {"--model " + (home / "tower.obj").string() + " --music " + (home / "fifo.mp3").string(),
         "e",
         "grvtool: " + (home / "fifo.mp3").string() +
             ": cannot decode the music: not a regular file (a FIFO)\n"},
        {"--model " + (home / "tower.obj").string() + " --length 2", "d",
         "grvtool: --length: 2 is outside 6 to 86400 seconds"},
        // The model is read as grvtool import reads it: in a child process, so that the
        // reader's crash is one line, and never from a FIFO, which would block it.
        {"--model " + (home / "crash.off").string(), "f",
         "grvtool: " + (home / "crash.off").string() + ": the importer crashed (SIGSEGV)\n"},
        {"--model " + (home / "fifo.obj").string(), "g",
         "grvtool: " + (home / "fifo.obj").string() + ": not a regular file (a FIFO)\n"},
    };
    for (const Case &c : cases) {
        fs::path target = home / c.target;
        CommandResult r = Grvtool("new " + target.string() + " " + c.args);
        EXPECT_EQ(r.code, 1) << c.args << "\n" << r.out;
        EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        if (c.target != "taken") {
            EXPECT_FALSE(fs::exists(target)) << c.args;
        }
        EXPECT_EQ(LeftOvers(home), 0) << c.args;
    }
    EXPECT_EQ(ReadText(home / "taken" / "data" / "show.json"), "{}");
    // Without music the show is silent and 20 s long.
    ASSERT_EQ(
        Grvtool("new " + (home / "quiet").string() + " --model " + (home / "tower.obj").string())
            .code,
        0);
    json file = json::parse(ReadText(home / "quiet" / "data" / "show.json"));
    EXPECT_EQ(file["length_ms"], 20000);
    EXPECT_FALSE(file.contains("music"));
    EXPECT_EQ(LeftOvers(home), 0);
}

// --length shorter than the music: only that much is decoded and written.
TEST(NewShow, MusicIsCutAtTheLength) {
    fs::path home = Dir("newshow_length");
    WriteFile(home / "tower.obj", TowerObj());
    WriteFile(home / "long.wav", BeatWav(40));
    CommandResult r =
        Grvtool("new " + (home / "show").string() + " --model " + (home / "tower.obj").string() +
                " --music " + (home / "long.wav").string() + " --length 7");
    ASSERT_EQ(r.code, 0) << r.out;
    json file = json::parse(ReadText(home / "show" / "data" / "show.json"));
    EXPECT_EQ(file["length_ms"], 7000);
    EXPECT_NEAR(VideoSeconds(home / "show" / "data" / "music.ogg"), 7.0, 0.1);
}

namespace {

// Frames of a stretch of the show at one frame per second, in order.
std::vector<fs::path> Capture(const fs::path &show, const fs::path &dir, int fromMs, int toMs,
                              const std::string &mode = "640x480") {
    fs::remove_all(dir);
    CommandResult r =
        RunCommand(std::string(MORROWEN_BIN) + " --mode " + mode + " --data " + show.string() +
                   " --capture " + dir.string() + " --fps 1 --from " + std::to_string(fromMs) +
                   " --to " + std::to_string(toMs) + " --log " + (dir.string() + ".log") + " 2>&1");
    EXPECT_EQ(r.code, 0) << r.out;
    std::vector<fs::path> frames;
    if (fs::exists(dir))
        for (const auto &e : fs::directory_iterator(dir))
            frames.push_back(e.path());
    std::sort(frames.begin(), frames.end());
    return frames;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};
Picture Load(const fs::path &png) {
    Picture p;
    int n = 0;
    unsigned char *px = stbi_load(png.c_str(), &p.w, &p.h, &n, 3);
    if (px) p.rgb.assign(px, px + size_t(p.w) * size_t(p.h) * 3);
    stbi_image_free(px);
    return p;
}

// Share of pixels whose channels differ by more than 8 between two pictures of one size.
double ShareChanged(const Picture &a, const Picture &b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return -1;
    size_t changed = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        changed += std::abs(a.rgb[i] - b.rgb[i]) > 8 || std::abs(a.rgb[i + 1] - b.rgb[i + 1]) > 8 ||
                   std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > 8;
    return double(changed) * 3 / double(a.rgb.size());
}

// The scene operator of a project, through fex dump.
json SceneOperator(const fs::path &project) {
    CommandResult r = RunCommand(std::string(GRVTOOL_BIN) + " fex dump " + project.string());
    EXPECT_EQ(r.code, 0) << r.out;
    json p = json::parse(r.out, nullptr, false);
    if (p.is_discarded()) return json();
    for (const json &op : p["operators"])
        if (op["kind"] == "scene") return op;
    return json();
}

} // namespace

// The camera moves until the model part ends, for a short and a long part: the scene
// operator's value runs to the end of the camera track, and frames a second apart near the
// part's end differ.
TEST(NewShow, TheCameraMovesForTheWholePart) {
    fs::path home = Dir("newshow_orbit");
    WriteFile(home / "tower.obj", TowerObj());
    for (int seconds : {20, 60}) {
        const fs::path show = home / ("show" + std::to_string(seconds));
        CommandResult r =
            Grvtool("new " + show.string() + " --model " + (home / "tower.obj").string() +
                    " --length " + std::to_string(seconds));
        ASSERT_EQ(r.code, 0) << r.out;
        json op = SceneOperator(show / "data" / "model.fex");
        ASSERT_TRUE(op.is_object());
        const int last = op["keys"].back()["ve"].get<int>();
        // Scene frames of the camera track, from the scene file's dump.
        r = RunCommand(std::string(GRVTOOL_BIN) + " dump " +
                       (show / "data" / "model.grv").string());
        ASSERT_EQ(r.code, 0) << r.out;
        json scene = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(scene.is_discarded()) << r.out.substr(0, 300);
        const int trackEnd = scene["camposkeys"].back()["frame"].get<int>();
        EXPECT_EQ(last, trackEnd) << seconds << " s";
        EXPECT_GE(trackEnd, 400 * (seconds - 4) / 20 - 200) << "about a turn per 20 s";

        // 80 % into the model part, and a second later: before the closing fade.
        const int modelMs = (seconds - 4) * 1000, at = 4000 + modelMs * 8 / 10;
        std::vector<fs::path> frames = Capture(show, home / "late", at, at + 2000);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_GT(ShareChanged(Load(frames[0]), Load(frames[1])), 0.01)
            << seconds << " s: the picture stands still near the end";
    }
}

// A model alone gets a floor at its lowest point that catches its shadow: turning the
// shadows off changes a good share of the picture. The lit side stands out from the
// background.
TEST(NewShow, TheModelStandsOnAFloorThatCatchesItsShadow) {
    fs::path home = Dir("newshow_floor");
    WriteFile(home / "tower.obj", TowerObj(false));
    const fs::path show = home / "show";
    CommandResult r = Grvtool("new " + show.string() + " --model " + (home / "tower.obj").string() +
                              " --length 10");
    ASSERT_EQ(r.code, 0) << r.out;
    r = RunCommand(std::string(GRVTOOL_BIN) + " dump " + (show / "data" / "model.grv").string());
    ASSERT_EQ(r.code, 0);
    json scene = json::parse(r.out);
    double lowest = 1e9, floorLow = 1e9, floorHigh = -1e9, floorWide = 0;
    int floors = 0;
    for (const json &o : scene["objects"]) {
        const bool floor = o["name"] == "floor";
        floors += floor;
        double x0 = 1e9, x1 = -1e9;
        for (const json &v : o["vertices"]) {
            double z = v["z"].get<double>();
            if (floor) {
                floorLow = std::min(floorLow, z), floorHigh = std::max(floorHigh, z);
                x0 = std::min(x0, v["x"].get<double>()), x1 = std::max(x1, v["x"].get<double>());
            } else {
                lowest = std::min(lowest, z);
            }
        }
        if (floor) {
            floorWide = x1 - x0;
            EXPECT_FALSE(o["castshadow"].get<bool>());
            EXPECT_TRUE(o["receiveshadow"].get<bool>());
        }
    }
    ASSERT_EQ(floors, 1);
    // The key light first (it throws the shadows), a soft fill light after it.
    EXPECT_EQ(scene["lights"][0]["name"], "key light");
    EXPECT_EQ(scene["lights"][1]["name"], "fill light");
    EXPECT_TRUE(scene["lights"][1]["enabled"].get<bool>());
    EXPECT_NEAR(floorLow, lowest, 1e-5);
    EXPECT_NEAR(floorHigh, lowest, 1e-5);
    EXPECT_GT(floorWide, 4 * 2) << "wider than the tower is tall, twice";

    // Mid-part with and without shadows.
    std::vector<fs::path> lit = Capture(show, home / "with", 6000, 7000);
    json project = json::parse(
        RunCommand(std::string(GRVTOOL_BIN) + " fex dump " + (show / "data" / "model.fex").string())
            .out);
    for (json &op : project["operators"])
        if (op["kind"] == "scene") op["params"]["shadows"] = false;
    WriteFile(home / "model.json", project.dump(1));
    ASSERT_EQ(Grvtool("fex build " + (home / "model.json").string() + " " +
                      (show / "data" / "model.fex").string())
                  .code,
              0);
    std::vector<fs::path> plain = Capture(show, home / "without", 6000, 7000);
    ASSERT_EQ(lit.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    Picture a = Load(lit[0]), b = Load(plain[0]);
    EXPECT_GT(ShareChanged(a, b), 0.05) << "the shadow hardly shows";
    // The brightest tenth of the picture (the lit side and the floor near the light) is
    // well above the background (20, 24, 32).
    std::vector<int> sums;
    for (size_t i = 0; i < b.rgb.size(); i += 3)
        sums.push_back(b.rgb[i] + b.rgb[i + 1] + b.rgb[i + 2]);
    std::sort(sums.begin(), sums.end());
    EXPECT_GT(sums[sums.size() * 9 / 10] / 3, 110) << "the lit side is dim";
}

// Titles are UTF-8: the font's Latin-1 letters are drawn, a character it lacks is a hollow
// box with one warning, and a long title stays at least as large as the group line.
TEST(NewShow, TitlesDrawLatin1AndFitLongLines) {
    fs::path home = Dir("newshow_titles");
    WriteFile(home / "tower.obj", TowerObj());
    const fs::path show = home / "show";
    CommandResult r =
        Grvtool("new " + show.string() + " --model " + (home / "tower.obj").string() +
                " --title 'gr\xc3\xb6\xc3\x9f' --group 'Crew\xe2\x82\xac\xe2\x82\xac' --length 8");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out; // the warning, the summary
    EXPECT_NE(r.out.find("warning: the bitmap font has no U+20AC ("), std::string::npos) << r.out;

    // The text's cells in the picture, glyph by glyph (4 x 4 texels a font pixel).
    auto cells = [](const fs::path &tga, const std::vector<uint32_t> &text) {
        int w = 0, h = 0, n = 0;
        unsigned char *px = stbi_load(tga.c_str(), &w, &h, &n, 1);
        EXPECT_NE(px, nullptr);
        if (!px) return;
        const int scale = 4, x0 = (w - int(text.size()) * 16) / 2, y0 = (h - 24) / 2;
        for (size_t i = 0; i < text.size(); ++i)
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 4; ++x) {
                    int at = (y0 + y * scale + 1) * w + x0 + (int(i) * 4 + x) * scale + 1;
                    EXPECT_EQ(px[at] > 128, FontCharPixel(text[i], x, y))
                        << "character " << i << " pixel " << x << "," << y;
                }
        stbi_image_free(px);
    };
    cells(show / "textures" / "title.tga", {'g', 'r', 0xF6, 0xDF});
    cells(show / "textures" / "group.tga", {'C', 'r', 'e', 'w', 0x20AC, 0x20AC});
    // The glyphs are their own, not a space or the plain letter.
    int differs = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            differs +=
                (FontCharPixel(0xF6, x, y) != FontCharPixel('o', x, y)) + FontCharPixel(0xDF, x, y);
    EXPECT_GT(differs, 6);

    // A 60-character title over a short group: both lines inside the picture, the title's
    // letters at least as tall as the group's.
    const fs::path longShow = home / "long";
    r = Grvtool("new " + longShow.string() + " --model " + (home / "tower.obj").string() +
                " --title '" + std::string(60, 'W') + "' --group Crew --length 8");
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<fs::path> card = Capture(longShow, home / "card", 2000, 3000);
    ASSERT_EQ(card.size(), 1u);
    Picture p = Load(card[0]);
    ASSERT_FALSE(p.rgb.empty());
    // Lit rows, in runs from the top: the title's and the group's.
    std::vector<std::pair<int, int>> bands;
    int left = p.w, right = -1;
    for (int y = 0; y < p.h; ++y) {
        bool any = false;
        for (int x = 0; x < p.w; ++x)
            if (p.rgb[(size_t(y) * p.w + x) * 3] > 100) {
                any = true;
                left = std::min(left, x), right = std::max(right, x);
            }
        if (any && (bands.empty() || bands.back().second < y - 3))
            bands.push_back({y, y});
        else if (any)
            bands.back().second = y;
    }
    ASSERT_EQ(bands.size(), 2u);
    const int titleRows = bands[0].second - bands[0].first,
              groupRows = bands[1].second - bands[1].first;
    EXPECT_GE(titleRows, groupRows);
    EXPECT_GT(left, 0);
    EXPECT_LT(right, p.w - 1);
}
