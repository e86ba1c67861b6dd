// view_test.cpp -- grvtool view driven by scripted input on a scene written here: picks,
// texture folder, free camera, errors. Needs a display: run under xvfb-run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <stb/stb_image.h>

#include "scene/writer.h"
#include "tests/render/render_fixture.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {

ToolRun Tool(const std::string &args, const fs::path &) { return RunTool(GRVTOOL_PATH, args); }

// A 2 x 2 white TGA image.
void WriteTga(const fs::path &p) {
    std::ofstream out(p, std::ios::binary);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    out.write(reinterpret_cast<const char *>(header), sizeof header);
    for (int i = 0; i < 12; ++i)
        out.put(char(0xFF));
}

class View : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        dir = fs::temp_directory_path() /
              ("grvview_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "show" / "data");
        fs::create_directories(dir / "show" / "textures");
        WriteTga(dir / "show" / "textures" / "white.tga");
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // A textured box at the origin before a wall, and a flare; the camera on the -y side
    // looking at the origin (with a track of two keys, or none).
    std::string WriteScene(bool track) {
        SceneMaker m;
        GRV_MATERIAL red = Material({1, 0, 0});
        red.name = text255("red");
        red.textured = true;
        red.texturename = text255("C:\\art\\white.tga");
        GRV_MATERIAL blue = Material({0, 0, 1});
        blue.name = text255("blue");
        GRV_MATERIAL flare = Material({1, 1, 0.5f});
        flare.name = text255("flare");
        flare.flaresize = 0.5f;
        int32_t r = m.add(red), b = m.add(blue), f = m.add(flare);
        GRV_OBJECT box = Object(Box({-1, -1, -1}, {1, 1, 1}), r, true, true);
        box.name = text255("Red box");
        m.add(box);
        GRV_OBJECT wall = Object(Grid({-3, 5, -3}, {6, 0, 0}, {0, 0, 6}, 1), b);
        wall.name = text255("Blue wall");
        m.add(wall);
        GRV_OBJECT sun = Object(Grid({2.8f, 0, 2.8f}, {0.4f, 0, 0}, {0, 0, 0.4f}, 1), f);
        sun.name = text255("Sun flare");
        sun.pivot = {3, 0, 3};
        m.add(sun);
        GRV_SCENE s = m.finish();
        if (track) {
            s.camposkeycount = s.camtargetkeycount = 2;
            s.camposkeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 0, -10, 0}, {100, 0, -9, 0}});
            s.camtargetkeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 0, 0, 0}, {100, 0, 0, 0}});
        } else {
            s.camposkeycount = s.camtargetkeycount = 0;
            s.camposkeys.reset();
            s.camtargetkeys.reset();
            s.camposease.reset();
            s.camtargetease.reset();
        }
        std::string path = (dir / "show" / "data" / "scene.grv").string();
        std::string error;
        EXPECT_TRUE(SaveScene(s, path, error)) << error;
        return path;
    }
};

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST_F(View, ClicksPickTheObjectUnderThePointerWithItsMaterialAndTexture) {
    std::string scene = WriteScene(true);
    // Frame 0: the box at the centre; 1: the wall beside it; 2: empty corner; then outline
    // off, free camera, fly forward a little, pause, step, and pick the box again.
    ToolRun r =
        Tool("view " + scene + " --size 320x240 --frames 14 --log " + (dir / "log.txt").string() +
                 " --script \"0:click 160 120; 1:click 215 120; 2:click 5 5; 3:key o; "
                 "4:key c; 5:down w; 7:up w; 8:key space; 9:key right; 10:key f; "
                 "11:click 160 120\"",
             dir);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> want = {
        "picked 1 \"Red box\" material \"red\" texture \"C:\\art\\white.tga\"",
        "picked 2 \"Blue wall\" material \"blue\"",
        "picked nothing",
        "picked 1 \"Red box\" material \"red\" texture \"C:\\art\\white.tga\"",
    };
    EXPECT_EQ(Lines(r.out), want) << r.err;
    std::string log = ReadText(dir / "log.txt");
    EXPECT_NE(log.find("picked 2 \"Blue wall\""), std::string::npos);
    EXPECT_EQ(log.find("not renderable"), std::string::npos);
}

TEST_F(View, TextureFolderOptionAndSceneWithoutCameraTrack) {
    std::string scene = WriteScene(false);
    fs::create_directories(dir / "empty");
    // No track: the viewer starts with the free camera looking at the whole scene, whose
    // middle is the box.
    ToolRun r =
        Tool("view " + scene + " --size 320x240 --frames 3 --textures " + (dir / "empty").string() +
                 " --log " + (dir / "log.txt").string() + " --script \"0:click 160 120\"",
             dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "picked 1 \"Red box\" material \"red\" texture \"C:\\art\\white.tga\" (not "
                     "loaded)\n");
    EXPECT_EQ(ReadText(dir / "log.txt").find("not renderable"), std::string::npos);
}

TEST_F(View, EscapeEndsTheViewerAndBadInputIsRefused) {
    std::string scene = WriteScene(true);
    ToolRun esc =
        Tool("view " + scene + " --size 320x240 --frames 1000 --script \"1:key escape\"", dir);
    EXPECT_EQ(esc.code, 0) << esc.err;

    struct Case {
        std::string args, message;
    } cases[] = {
        {"view " + (dir / "missing.grv").string() + " --frames 1", "missing.grv"},
        {"view " + scene + " --script \"x:click\"", "bad script step"},
        {"view " + scene + " --script \"1:key nokey\"", "unknown key"},
        {"view " + scene + " --size 12", "--size"},
    };
    for (const Case &c : cases) {
        ToolRun r = Tool(c.args, dir);
        EXPECT_NE(r.code, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }

    ToolRun help = Tool("view --help", dir);
    EXPECT_EQ(help.code, 0);
    for (const char *key : {"Space", "Left/Right", "W/S A/D", "Mouse click", "--frames", "--script",
                            "--textures", "--time"})
        EXPECT_NE(help.out.find(key), std::string::npos) << key;
}

// The show's own scenes, when a show data folder is named by MORROWEN_DATA (the show
// program's variable): each opens, plays a few frames and takes a click without errors.
TEST_F(View, OpensTheShowScenes) {
    // The show's data: from MORROWEN_DATA, else made here by the generator.
    std::string home;
    const char *env = std::getenv("MORROWEN_DATA");
    if (env && fs::is_directory(fs::path(env) / "data")) home = env;
#ifdef SHOWMAKER_BIN
    if (home.empty()) {
        home = (fs::path(::testing::TempDir()) / "view_show").string();
        if (!fs::exists(fs::path(home) / "data" / "part1.fex")) {
            CommandResult made = RunCommand(std::string(SHOWMAKER_BIN) + " " + home + " 2>&1");
            ASSERT_EQ(made.code, 0) << made.out;
        }
    }
#endif
    if (home.empty()) GTEST_SKIP() << "MORROWEN_DATA names no show data folder";
    int opened = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(home) / "data")) {
        if (entry.path().extension() != ".grv") continue;
        fs::path log = dir / "show.log";
        ToolRun r = Tool("view " + entry.path().string() + " --size 320x240 --frames 4 --log " +
                             log.string() + " --script \"1:click 160 120; 2:key c; 3:key f\"",
                         dir);
        EXPECT_EQ(r.code, 0) << entry.path() << ": " << r.err;
        EXPECT_EQ(r.err, "") << entry.path();
        EXPECT_EQ(r.out.rfind("picked ", 0), 0u) << entry.path() << ": " << r.out;
        std::string text = ReadText(log);
        EXPECT_EQ(text.find("not found"), std::string::npos) << entry.path() << ": " << text;
        EXPECT_EQ(text.find("not renderable"), std::string::npos) << entry.path();
        ++opened;
    }
    EXPECT_GT(opened, 0) << "no scene files in " << home << "/data";
}

} // namespace

// The screenshot is written in the format its name asks for: PNG or PPM; other names are
// refused before a window opens.
TEST_F(View, ScreenshotsArePngOrPpmAsTheNameSays) {
    std::string scene = WriteScene(true);
    std::string png, ppm;
    for (const char *name : {"shot.png", "shot.PPM"}) {
        fs::path shot = dir / name;
        ToolRun r =
            // Paused at one instant: a playing track moves with the real clock between runs.
            Tool("view " + scene + " --size 320x240 --frames 2 --time 0 --screenshot " +
                     shot.string(),
                 dir);
        ASSERT_EQ(r.code, 0) << r.err;
        (std::string(name) == "shot.png" ? png : ppm) = ReadText(shot);
    }
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(ppm.rfind("P6\n320 240\n255\n", 0), 0u);
    EXPECT_EQ(ppm.size(), std::string("P6\n320 240\n255\n").size() + 320 * 240 * 3);
    // The same picture either way.
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load_from_memory(reinterpret_cast<const unsigned char *>(png.data()),
                                              int(png.size()), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << "not a PNG the decoder reads";
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(px), size_t(w) * size_t(h) * 3),
              ppm.substr(ppm.size() - 320 * 240 * 3));
    stbi_image_free(px);

    ToolRun bmp =
        Tool("view " + scene + " --frames 1 --screenshot " + (dir / "shot.bmp").string(), dir);
    EXPECT_EQ(bmp.code, 1);
    EXPECT_NE(bmp.err.find("--screenshot: " + (dir / "shot.bmp").string() +
                           ": unknown extension (use .png or .ppm)"),
              std::string::npos)
        << bmp.err;
    EXPECT_FALSE(fs::exists(dir / "shot.bmp"));
}
