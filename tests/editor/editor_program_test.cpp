// The show editor in the program (morrowen -edit) on a small show under Xvfb, driven by
// real SDL mouse and key events from --script, looked at through its screenshots, its
// log and the project files it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "effects/fex.h"
#include "effects/show_file.h"
#include "effects/show_player.h"
#include "interface/ife.h"
#include "tests/audio/ogg_fixture.h"
#include "tests/driver/small_show.h"
#include "tests/editor/running_editor.h"
#include "tests/effects/fex_fixture.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"
#include "tests/support/video_seconds.h"

#include <stb/stb_image.h>

namespace fs = std::filesystem;

namespace {

// Part 1: a clear to dark red (200 at a key value of 1000) over the whole part, then
// eleven spare key-less operators (a file of some kilobytes).
FexFileContents FirstPart() {
    FexFileContents c;
    c.name = "part one";
    c.operators.push_back(Op(kFexClear, {Full(0, 999)}, {{0, 200}, {3, 1}}));
    c.operators[0].name = text255("red");
    for (int i = 0; i < 11; ++i) {
        c.operators.push_back(Op(kFexNoise, {}));
        c.operators.back().name = text255("spare " + std::to_string(i));
    }
    return c;
}

struct Show {
    fs::path home, start;
};

Show MakeShow(const std::string &name) {
    Show s;
    fs::path root = fs::path(::testing::TempDir()) / ("editor_" + name);
    fs::remove_all(root);
    s.home = root / "home";
    s.start = root / "start";
    fs::create_directories(s.home / "data");
    fs::create_directories(s.home / "textures");
    fs::create_directories(s.start);
    for (const char *f : {"h_blur.ife", "h1_blur.ife", "v_blur.ife", "bar.ife"})
        std::ofstream(s.home / "data" / f) << "0\n0\n";
    WriteFile(s.home / "data" / "part1.fex", FexEncode(FirstPart()));
    for (int part = 1; part < 8; ++part)
        WriteFile(s.home / "data" / kSmallShowProjects[part], FexEncode(ClearingProject(part)));
    return s;
}

// Runs the editor at 640 x 480 on a 40 ms virtual clock, the log on standard error.
// prefix goes before the program in the shell command (limits).
CommandResult Edit(const Show &s, const std::string &script, const std::string &prefix = "") {
    // In the sanitizer build the leak check at the program's exit intermittently crashes in
    // its own thread scan ("Tracer caught signal 11"); the address and undefined-behaviour
    // checks stay on.
    std::string cmd = "cd '" + s.start.string() + "' && " + prefix +
                      " ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" '" MORROWEN_BIN
                      "' -edit --mode 1024x768 --frame-step 40 --log - --data '" +
                      s.home.string() + "' --script '" + script + "' 2>&1";
    return RunCommand(cmd);
}

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// The one screenshot (of the picture, or of the window) in the start folder whose name holds
// text, and its show time in ms.
Image Shot(const Show &s, const std::string &text, int *ms = nullptr) {
    Image img;
    for (const auto &e : fs::directory_iterator(s.start)) {
        std::string name = e.path().filename().string();
        std::smatch m;
        if (name.find(text) == std::string::npos ||
            !std::regex_match(name, m, std::regex(R"((?:shot|window)_(\d+)m(\d+)\.(\d+)s.*\.png)")))
            continue;
        if (ms) *ms = std::stoi(m[1]) * 60000 + std::stoi(m[2]) * 1000 + std::stoi(m[3]);
        int n = 0;
        unsigned char *px = stbi_load(e.path().c_str(), &img.w, &img.h, &n, 3);
        if (px) img.rgb.assign(px, px + static_cast<size_t>(img.w) * img.h * 3);
        stbi_image_free(px);
    }
    return img;
}

std::vector<std::string> ShotNames(const Show &s) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(s.start))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where things are at 1024 x 768: the timeline strip spans x 8 to 1016 (the whole show)
// along the bottom, its ruler (drag there to scrub) above the parts' clips; the operator
// panel is the right 380 pixels: the first row (the red clear) and its key bar (part 1's
// 1000 value units over about 334 pixels) at its top, the selected key's fields below the
// list. The picture is scaled into the room left of and above them: 644 x 483 pixels from
// (0, 53).
constexpr int kStripY = 700, kRulerY = 668;
double StripMs(int x) { return (x - 8) / 1008.0 * 225000; }
const char *const kSelectKey = "1:key space; 3:click 700 37; 5:click 800 56; ";
constexpr int kKeyBarY = 56;
constexpr int kValueStartX = 710, kValueStartY = 420; // the key's "vs" field
constexpr int kGreenX = 735, kGreenY = 519;           // the clear's colour, its green field
// The window pixel showing picture pixel (x, y).
std::string InWindow(int x, int y) {
    return std::to_string(x * 644 / 1024) + " " + std::to_string(53 + y * 483 / 768);
}

ino_t Inode(const fs::path &p) {
    struct stat sb {};
    stat(p.c_str(), &sb);
    return sb.st_ino;
}

// Every project file of the show, to see that a save touched only what changed.
struct Files {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<ino_t> inodes;
};
Files Snapshot(const Show &s) {
    Files f;
    for (const char *name : kSmallShowProjects) {
        f.bytes.push_back(ReadBytes(s.home / "data" / name));
        f.inodes.push_back(Inode(s.home / "data" / name));
    }
    return f;
}
void ExpectUntouched(const Show &s, const Files &before, int except = -1) {
    Files now = Snapshot(s);
    for (int i = 0; i < 8; ++i) {
        if (i == except) continue;
        EXPECT_EQ(now.bytes[i], before.bytes[i]) << kSmallShowProjects[i];
        EXPECT_EQ(now.inodes[i], before.inodes[i]) << kSmallShowProjects[i];
    }
}

size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

const char *const kAsk = "unsaved changes in part1: save (S), discard (D) or cancel (Escape)?";

TEST(EditorProgram, ClickingAndDraggingOnTheTimelineMoveTheShowTimeAndThePicture) {
    Show s = MakeShow("scrub");
    const int x4 = 546, x6 = 904; // in part4 (112 to 133 s) and part6 (172 to 215 s)
    // A click on part 4's clip moves the playhead there; a drag along the ruler scrubs.
    CommandResult r = Edit(s, "1:key space; 3:click " + std::to_string(x4) + " " +
                                  std::to_string(kStripY) + "; 5:key f12; 6:drag 100 " +
                                  std::to_string(kRulerY) + " " + std::to_string(x6) + " " +
                                  std::to_string(kRulerY) + "; 11:key f12; 12:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> names = ShotNames(s);
    ASSERT_EQ(names.size(), 2u) << r.out;
    int t[2];
    Image shots[2] = {Shot(s, names[0], &t[0]), Shot(s, names[1], &t[1])};
    const int x[2] = {x4, x6}, part[2] = {4, 6};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(t[i], StripMs(x[i]), 250) << names[i]; // a pixel is 223 ms
        ASSERT_EQ(shots[i].w, 1024);
        // The picture left of the panels is that part's clear colour.
        const uint8_t *px = shots[i].at(200, 200);
        EXPECT_NEAR(px[0], 30 * part[i] + 15, 3) << names[i];
        EXPECT_EQ(px[1], 0);
    }
}

TEST(EditorProgram, EHidesAndShowsThePanelsAndTheDebugKeysWork) {
    Show s = MakeShow("hide");
    // Window screenshots (Shift+F12, panels and all) with the panels hidden and shown, and
    // the picture's own (F12).
    CommandResult r = Edit(s, "1:key space; 3:key e; 5:key shift+f12; 6:key e; 7:key right; "
                              "9:key shift+f12; 10:key f12; 11:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> names = ShotNames(s);
    ASSERT_EQ(names.size(), 3u) << r.out;
    // The debug keys work in the editor: Space paused, Right moved the paused time 1 s on.
    EXPECT_EQ(names[0], "shot_0m01.080s.png");
    EXPECT_EQ(names[1], "window_0m00.080s.png");
    EXPECT_EQ(names[2], "window_0m01.080s.png");
    Image picture = Shot(s, names[0]), hidden = Shot(s, names[1]), shown = Shot(s, names[2]);
    ASSERT_EQ(picture.w, 1024);
    ASSERT_EQ(hidden.w, 1024);
    ASSERT_EQ(shown.w, 1024);
    // Hidden, the picture is the whole window at its own size; shown, the panels stand where
    // the operator list and the timeline are, opaque, and the picture is beside them.
    for (auto [x, y] : {std::pair{800, 300}, std::pair{300, 700}, std::pair{5, 5}}) {
        EXPECT_NEAR(hidden.at(x, y)[0], 200, 2) << x << "," << y;
        EXPECT_EQ(hidden.at(x, y)[0], picture.at(x, y)[0]) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{800, 300}, std::pair{300, 700}})
        EXPECT_GT(std::abs(shown.at(x, y)[0] - 200), 40) << x << "," << y;
    // Scaled into its room (644 x 483 from y 53): black above and below it, red inside,
    // and nothing of it under the panels.
    EXPECT_NEAR(shown.at(300, 300)[0], 200, 2);
    EXPECT_NEAR(shown.at(2, 55)[0], 200, 2);
    EXPECT_NEAR(shown.at(640, 533)[0], 200, 2);
    for (auto [x, y] : {std::pair{300, 30}, std::pair{300, 560}}) {
        EXPECT_EQ(shown.at(x, y)[0], 0) << x << "," << y;
        EXPECT_EQ(shown.at(x, y)[1], 0) << x << "," << y;
    }
}

TEST(EditorProgram, AKeyValueChangedThroughItsFieldChangesThePictureAndSavesOnlyItsProject) {
    Show s = MakeShow("value");
    Files before = Snapshot(s);
    CommandResult r = Edit(
        s, std::string(kSelectKey) + "7:key f12; 8:drag " + std::to_string(kValueStartX) + " " +
               std::to_string(kValueStartY) + " " + std::to_string(kValueStartX - 200) + " " +
               std::to_string(kValueStartY) + "; 13:key f12; 14:key ctrl+s; 16:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] saved part1"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kAsk), std::string::npos);
    // vs went from 1000 to 800: at part value 3 the clear is 0.8 of red 200, and the file
    // holds exactly that change.
    FexFileContents want = FirstPart();
    want.operators[0].keys[0].vs = 800;
    EXPECT_EQ(ReadBytes(s.home / "data" / "part1.fex"), FexEncode(want));
    ExpectUntouched(s, before, 0);
    std::vector<std::string> names = ShotNames(s);
    ASSERT_EQ(names.size(), 2u) << r.out;
    Image a = Shot(s, names[0]), b = Shot(s, names[1]);
    ASSERT_EQ(a.w, 1024);
    ASSERT_EQ(b.w, 1024);
    EXPECT_NEAR(a.at(200, 200)[0], 200, 2);
    EXPECT_NEAR(b.at(200, 200)[0], 160, 2);
}

TEST(EditorProgram, ANamedParameterChangedThroughItsWidgetChangesThePicture) {
    Show s = MakeShow("param");
    Files before = Snapshot(s);
    // The clear's colour under Parameters: its green field dragged 100 pixels to the right.
    const int gx = kGreenX, gy = kGreenY;
    CommandResult r =
        Edit(s, std::string(kSelectKey) + "7:key f12; 8:drag " + std::to_string(gx) + " " +
                    std::to_string(gy) + " " + std::to_string(gx + 100) + " " + std::to_string(gy) +
                    "; 13:key f12; 14:key ctrl+s; 16:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] saved part1"), std::string::npos) << r.out;
    FexFileContents want = FirstPart();
    want.operators[0].param[1] = 100;
    EXPECT_EQ(ReadBytes(s.home / "data" / "part1.fex"), FexEncode(want));
    ExpectUntouched(s, before, 0);
    std::vector<std::string> names = ShotNames(s);
    ASSERT_EQ(names.size(), 2u) << r.out;
    Image a = Shot(s, names[0]), b = Shot(s, names[1]);
    ASSERT_EQ(a.w, 1024);
    ASSERT_EQ(b.w, 1024);
    EXPECT_NEAR(a.at(200, 200)[0], 200, 2);
    EXPECT_EQ(a.at(200, 200)[1], 0);
    EXPECT_NEAR(b.at(200, 200)[0], 200, 2);
    EXPECT_NEAR(b.at(200, 200)[1], 100, 2);
}

// Pure white pixels of the picture left of and above the panels: the picked object's
// outline (the scene's grey material never reaches white).
int WhitePixels(const Image &img) {
    int n = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 630; ++x) {
            const uint8_t *p = img.at(x, y);
            n += p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
    return n;
}

TEST(EditorProgram, AClickInThePictureWithASceneOperatorSelectedPicksAndOutlinesTheObject) {
    Show s = MakeShow("pick");
    // A box imported as the show's scene (its camera frames it: the box fills the middle of
    // the picture); part 1 clears to black, then draws it.
    fs::path obj = s.home.parent_path() / "box.obj";
    std::ofstream(obj) << "o box\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\n"
                          "v 1 -1 1\nv 1 1 1\nv -1 1 1\nf 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\n"
                          "f 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\n"
                          "f 4 5 8\n";
    CommandResult imported = RunCommand("'" GRVTOOL_BIN "' import '" + obj.string() + "' '" +
                                        (s.home / "data" / "box.grv").string() + "' 2>&1");
    ASSERT_EQ(imported.code, 0) << imported.out;
    FexFileContents c;
    c.scenePaths = {"box.grv"};
    c.operators = {Op(kFexClear, {Full(0, 999)}, {{3, 1}, {4, 1}}),
                   Op(kFexScene, {Full(0, 999, 0)}, {}, 0)};
    WriteFile(s.home / "data" / "part1.fex", FexEncode(c));
    // The scene operator (second row) selected; a shot; a click on the box; a shot; a click
    // beside it; a shot.
    // The clicks go to the picture where it is shown, scaled beside the panels.
    CommandResult r =
        Edit(s, "1:key space; 3:click 700 80; 5:key f12; 6:click " + InWindow(320, 300) +
                    "; 8:key f12; 9:click " + InWindow(40, 40) + "; 11:key f12; 12:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    const size_t picked = r.out.find("[editor] picked object 0 box");
    ASSERT_NE(picked, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[editor] picked nothing", picked), std::string::npos) << r.out;
    std::vector<std::string> names = ShotNames(s);
    ASSERT_EQ(names.size(), 3u) << r.out;
    Image before = Shot(s, names[0]), on = Shot(s, names[1]), after = Shot(s, names[2]);
    ASSERT_EQ(before.w, 1024);
    ASSERT_EQ(on.w, 1024);
    ASSERT_EQ(after.w, 1024);
    // The box is drawn (not black) under the click; only while picked is it outlined.
    EXPECT_GT(before.at(320, 300)[0], 20);
    EXPECT_EQ(WhitePixels(before), 0);
    EXPECT_GT(WhitePixels(on), 500);
    EXPECT_EQ(WhitePixels(after), 0);
}

TEST(EditorProgram, DraggingAKeyMovesItAndUndoGivesBackTheExactBytes) {
    Show s = MakeShow("drag");
    Files before = Snapshot(s);
    const std::string drag =
        "7:drag 800 " + std::to_string(kKeyBarY) + " 900 " + std::to_string(kKeyBarY) + "; ";
    // Dragged, undone and saved: nothing changed, nothing written, no question at the end.
    CommandResult undone =
        Edit(s, kSelectKey + drag + "12:key ctrl+z; 13:key ctrl+s; 15:key escape");
    ASSERT_EQ(undone.code, 0) << undone.out;
    EXPECT_NE(undone.out.find("[editor] nothing to save"), std::string::npos) << undone.out;
    EXPECT_EQ(undone.out.find(kAsk), std::string::npos);
    ExpectUntouched(s, before);

    // Dragged, undone, redone and saved: the key moved by 100 pixels' worth of value units,
    // start and end together.
    CommandResult redone = Edit(
        s, kSelectKey + drag + "12:key ctrl+z; 13:key ctrl+shift+z; 14:key ctrl+s; 16:key escape");
    ASSERT_EQ(redone.code, 0) << redone.out;
    FexFileContents saved;
    std::string error;
    ASSERT_TRUE(FexDecode(ReadBytes(s.home / "data" / "part1.fex"), saved, error)) << error;
    const FEX_Key &k = saved.operators[0].keys[0];
    EXPECT_GT(k.start, 250);
    EXPECT_LT(k.start, 350);
    EXPECT_EQ(k.end - k.start, 999);
    FexFileContents want = FirstPart();
    want.operators[0].keys[0].start = k.start;
    want.operators[0].keys[0].end = k.end;
    EXPECT_EQ(FexEncode(saved), FexEncode(want));
    ExpectUntouched(s, before, 0);
}

TEST(EditorProgram, LeavingWithUnsavedChangesAsksFirst) {
    Show s = MakeShow("leave");
    Files before = Snapshot(s);
    // The operator turned off, then Escape: asked; Escape again cancels; asked again;
    // D discards and the program ends, the file as it was.
    const std::string off = "1:key space; 3:click 661 37; ";
    CommandResult discard =
        Edit(s, off + "5:key escape; 7:key escape; 9:key escape; 11:key f12; 12:key d");
    ASSERT_EQ(discard.code, 0) << discard.out;
    EXPECT_EQ(Count(discard.out, kAsk), 2u) << discard.out;
    EXPECT_EQ(ShotNames(s).size(), 1u) << "still running after the question";
    ExpectUntouched(s, before);

    // The same with S: saved (the operator's kind stored negated), then the program ends.
    CommandResult save = Edit(s, off + "5:key escape; 7:key s");
    ASSERT_EQ(save.code, 0) << save.out;
    EXPECT_EQ(Count(save.out, kAsk), 1u) << save.out;
    FexFileContents want = FirstPart();
    want.operators[0].kind = -kFexClear;
    EXPECT_EQ(ReadBytes(s.home / "data" / "part1.fex"), FexEncode(want));
}

TEST(EditorProgram, AProjectChangedOnDiskWhileEditedAsksAndTakesTheFilesVersion) {
    Show s = MakeShow("disk");
    fs::path out = s.start.parent_path() / "out.txt";
    std::string cmd = "cd '" + s.start.string() +
                      "' && '" MORROWEN_BIN
                      "' -edit --mode 1024x768 --frame-step 40 --log - --data '" +
                      s.home.string() +
                      "' --script '1:key space; 3:click 661 37; 5:stop; 30:key t; 32:key f12; "
                      "34:key escape' > '" +
                      out.string() + "' 2>&1";
    FILE *program = popen(cmd.c_str(), "w");
    ASSERT_NE(program, nullptr);
    // At the stop (the operator is off: an unsaved edit) someone writes part 1 anew: a green
    // clear.
    for (int i = 0; i < 1200 && ReadText(out).find("script: stopped") == std::string::npos; ++i)
        usleep(50000);
    FexFileContents theirs = FirstPart();
    theirs.operators[0].param[0] = 0;
    theirs.operators[0].param[1] = 200;
    fs::path file = s.home / "data" / "part1.fex";
    auto before = fs::last_write_time(file);
    WriteFile(file, FexEncode(theirs));
    fs::last_write_time(file, before + std::chrono::seconds(2));
    std::fputs("\n", program);
    std::fflush(program);
    int status = pclose(program);
    std::string text = ReadText(out);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(
        text.find("part1 changed on disk while edited: keep mine (K) or take the file's (T)?"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("part1: took the file's version"), std::string::npos) << text;
    EXPECT_EQ(text.find(kAsk), std::string::npos) << "nothing unsaved after taking the file's";
    EXPECT_EQ(ReadBytes(file), FexEncode(theirs));
    Image shot = Shot(s, "shot_");
    ASSERT_EQ(shot.w, 1024) << text;
    EXPECT_EQ(shot.at(200, 200)[0], 0);
    EXPECT_NEAR(shot.at(200, 200)[1], 200, 2);
}

TEST(EditorProgram, AFailedSaveKeepsTheOldFileAndTheEditsAndSaysWhy) {
    Show s = MakeShow("fail");
    Files before = Snapshot(s);
    // A file-size limit below part 1's size (3.9 KB), as a full disk would fail the write.
    CommandResult r = Edit(s, "1:key space; 3:click 661 37; 5:key ctrl+s; 7:key escape; 9:key d",
                           "trap \"\" XFSZ; ulimit -f 2;");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] part1 not saved: cannot write data/part1.fex: File too large"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Count(r.out, kAsk), 1u) << "the edit is still there after the failed save";
    ExpectUntouched(s, before);
}

TEST(EditorProgram, TheShowsEndHoldsTheLastFramePausedInsteadOfEndingTheEditor) {
    Show s = MakeShow("end");
    // A one-second show: the 40 ms clock passes its end at frame 25.
    WriteFile(s.home / "data" / "show.json",
              std::string(R"({"title": "t", "length_ms": 1000, "parts": [{"project": "part1.fex",)"
                          R"( "start_ms": 0, "end_ms": 1000, "divisor": 1}]})"));
    CommandResult r = Edit(s, "40:key f12; 45:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[debug] paused at 0:00.999"), std::string::npos) << r.out;
    // Still running 15 frames after the end, on the last frame.
    std::vector<std::string> names = ShotNames(s);
    ASSERT_EQ(names.size(), 1u) << r.out;
    EXPECT_EQ(names[0], "shot_0m00.999s.png");
}

TEST(EditorProgram, AFileSizeLimitFailsTheSaveInsteadOfKillingTheEditor) {
    Show s = MakeShow("xfsz");
    Files before = Snapshot(s);
    // No trap this time: the editor itself must survive SIGXFSZ and clean up.
    CommandResult r =
        Edit(s, "1:key space; 3:click 661 37; 5:key ctrl+s; 7:key escape; 9:key d", "ulimit -f 2;");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] part1 not saved: cannot write data/part1.fex: File too large"),
              std::string::npos)
        << r.out;
    ExpectUntouched(s, before);
    for (const auto &e : fs::directory_iterator(s.home / "data"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// The editor started in the start folder with the environment given, running until the
// test acts on it (signals) or it ends.
class RunningEditor {
  public:
    RunningEditor(const Show &s, const std::string &script,
                  const std::vector<std::pair<const char *, const char *>> &env = {})
        : run_(StartEditor(s.home, s.start, "1024x768", script, env)) {}
    RunningCommand &operator*() { return *run_; }
    RunningCommand *operator->() { return run_.get(); }

  private:
    std::unique_ptr<RunningCommand> run_;
};

// The vs field of part 1's red clear dragged from 1000 to 800.
const std::string kValueTo800 = std::string(kSelectKey) + "7:drag " + std::to_string(kValueStartX) +
                                " " + std::to_string(kValueStartY) + " " +
                                std::to_string(kValueStartX - 200) + " " +
                                std::to_string(kValueStartY) + "; ";

TEST(EditorProgram, UnsavedEditsSurviveAKillAndASignalAndComeBackOnlyWhenAsked) {
    Show s = MakeShow("recover");
    const fs::path recovery = s.home / "editor-recovery.cbor";
    const Files before = Snapshot(s);
    FexFileContents edited = FirstPart();
    edited.operators[0].keys[0].vs = 800;

    // 1. An edit, kept within a second (the interval set short), then kill -9.
    {
        RunningEditor e(s, kValueTo800, {{"MORROWEN_RECOVERY_SECONDS", "1"}});
        ASSERT_TRUE(e->started());
        ASSERT_TRUE(e->WaitFor("[editor] unsaved edits kept in editor-recovery.cbor", 60))
            << e->output();
        e->Signal(SIGKILL);
        EXPECT_EQ(e->Finish(), -1);
    }
    ASSERT_TRUE(fs::exists(recovery));
    ExpectUntouched(s, before);

    // 2. The next start asks; R brings the edit back into the picture, and Ctrl+S saves it.
    CommandResult r = Edit(s, "3:key r; 5:key f12; 6:key ctrl+s; 8:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] unsaved edits of an earlier session are in "
                         "editor-recovery.cbor: restore (R) or discard (D)?"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[editor] restored the earlier session's unsaved edits"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[editor] saved part1"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(s.home / "data" / "part1.fex"), FexEncode(edited));
    ExpectUntouched(s, before, 0);
    EXPECT_NEAR(Shot(s, "shot_").at(200, 200)[0], 160, 2); // vs 800: 0.8 of red 200
    EXPECT_FALSE(fs::exists(recovery)) << "saved: nothing to recover";

    // 3. SIGTERM with an edit unsaved keeps it; D at the next start throws it away.
    const Files saved = Snapshot(s);
    {
        RunningEditor e(s, "1:key space; 3:click 661 37; 5:stop");
        ASSERT_TRUE(e->WaitFor("script: stopped at frame 5", 60)) << e->output();
        e->Signal(SIGTERM);
        EXPECT_EQ(e->Finish(), 143) << e->output();
        EXPECT_NE(e->output().find("[editor] unsaved edits kept in editor-recovery.cbor"),
                  std::string::npos)
            << e->output();
    }
    ASSERT_TRUE(fs::exists(recovery));
    r = Edit(s, "3:key d; 5:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] discarded the earlier session's unsaved edits"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(recovery));
    ExpectUntouched(s, saved);
}

// Part 1's clip ends at x 115.5 (24 s), where part 2 begins; the ruler at x 104 is 21.4 s.
TEST(EditorProgram, DraggingAPartsEdgeRetimesItAndCtrlSWritesTheShowFile) {
    Show s = MakeShow("retime");
    const Files before = Snapshot(s);
    CommandResult r =
        Edit(s, "1:key space; 3:click 104 " + std::to_string(kRulerY) + "; 5:key f12; 6:drag 114 " +
                    std::to_string(kStripY) + " 92 " + std::to_string(kStripY) +
                    "; 11:key f12; 12:key ctrl+s; 14:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    // Stretched: the value still runs to 1000, so 19 whole seconds with a divisor of 19.
    EXPECT_NE(r.out.find("[editor] timeline: part1 now 0:00.000 to 0:19.000, divisor 19"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[editor] saved the timeline"), std::string::npos) << r.out;
    ShowFile saved, want = BuiltinShow();
    std::string why;
    ASSERT_TRUE(ParseShowFile(ReadText(s.home / "data" / "show.json"), saved, why)) << why;
    want.parts[0].end = 19000;
    want.parts[0].divisor = 19;
    EXPECT_EQ(ShowFileJson(saved), ShowFileJson(want));
    ExpectUntouched(s, before);
    // At 21.4 s part 1 was playing (its red); after the drag nothing plays there: black.
    std::vector<std::string> names = ShotNames(s);
    ASSERT_EQ(names.size(), 2u) << r.out;
    EXPECT_NEAR(Shot(s, names[0]).at(200, 200)[0], 200, 2) << names[0];
    EXPECT_EQ(Shot(s, names[1]).at(200, 200)[0], 0) << names[1];
    // The player reads the saved file as a hand-written one: black there too.
    r = RunCommand("'" MORROWEN_BIN "' --mode 640x480 --capture '" + (s.start / "cap").string() +
                   "' --fps 1 --from 21000 --to 21500 --log - --data '" + s.home.string() +
                   "' 2>&1");
    ASSERT_EQ(r.code, 0) << r.out;
    int w = 0, h = 0, n = 0;
    unsigned char *px = nullptr;
    for (const auto &e : fs::directory_iterator(s.start / "cap"))
        px = stbi_load(e.path().c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[(240 * w + 320) * 3], 0);
    stbi_image_free(px);
}

TEST(EditorProgram, SplittingAPartAndUndoingItLeavesEveryFileAsItWas) {
    Show s = MakeShow("split");
    const Files before = Snapshot(s);
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(s.home / "data"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> files = listing();
    // Split (the button under the timeline's transport row) at 21.4 s, undo, save.
    CommandResult r = Edit(s, "1:key space; 3:click 104 " + std::to_string(kRulerY) +
                                  "; 5:click 310 630; 7:key ctrl+z; 9:key ctrl+s; 11:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] timeline: split part1 at 0:21.432"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[editor] nothing to save"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kAsk), std::string::npos);
    ExpectUntouched(s, before);
    EXPECT_EQ(listing(), files); // no show file, no new project
}

TEST(EditorProgram, AnExportFromTheEditorSavesFirstAndGivesAVideoOfTheLoopedPart) {
    Show s = MakeShow("export");
    // Two parts of two seconds; the first is looped, then exported from the dialog with the
    // loop range, with an edit not saved yet.
    WriteFile(s.home / "data" / "show.json",
              std::string(R"({"title": "t", "length_ms": 4000, "parts": [)"
                          R"({"project": "part1.fex", "start_ms": 0, "end_ms": 2000},)"
                          R"({"project": "part2.fex", "start_ms": 2000, "end_ms": 4000}]})"));
    const fs::path video = s.home / "show.mp4";
    // Export... on the timeline, then in the dialog the loop range and Save and export.
    RunningEditor e(s, "1:key space; 2:key l; 4:click 661 37; 6:click 963 607; 9:click 415 422; "
                       "11:click 300 479");
    ASSERT_TRUE(e->started());
    ASSERT_TRUE(e->WaitFor("[editor] exported", 120)) << e->output();
    e->Signal(SIGTERM);
    EXPECT_EQ(e->Finish(), 143) << e->output();
    const std::string &out = e->output();
    EXPECT_NE(out.find("[editor] saved part1"), std::string::npos) << out;
    EXPECT_LT(out.find("[editor] saved part1"), out.find("[editor] export to")) << out;
    EXPECT_NE(out.find("[editor] exported 60 frames (2.00 s) to " + video.string()),
              std::string::npos)
        << out;
    EXPECT_NEAR(VideoSeconds(video), 2.0, 0.1);
    for (const auto &f : fs::directory_iterator(s.home))
        EXPECT_EQ(f.path().filename().string().find("editor-export"), std::string::npos);
}

// A show of 60 s with a gap from 10 to 40 s; the ruler at x 210 is 12 s, at 300 about 17 s.
TEST(EditorProgram, AModelPartAndAnOperatorOfAChosenKindAreAddedSavedAndDrawn) {
    Show s = MakeShow("modelpart");
    WriteFile(s.home / "data" / "show.json",
              std::string(R"({"title": "t", "length_ms": 60000, "parts": [)"
                          R"({"project": "part1.fex", "start_ms": 0, "end_ms": 10000},)"
                          R"({"project": "part2.fex", "start_ms": 40000, "end_ms": 50000}]})"));
    const fs::path obj = s.home.parent_path() / "box.obj";
    std::ofstream(obj) << "o box\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\n"
                          "v 1 -1 1\nv 1 1 1\nv -1 1 1\nf 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\n"
                          "f 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\n"
                          "f 4 5 8\n";
    // Model part... on the transport row, the model's path in its field, Make the part; the
    // playhead into it, a shot; Add operator... under the list, "noise" in the chooser.
    CommandResult r = Edit(s, "1:key space; 3:click 210 " + std::to_string(kRulerY) +
                                  "; 5:click 533 607; 9:click 690 625; 11:type " + obj.string() +
                                  "; 13:click 590 648; 20:click 300 " + std::to_string(kRulerY) +
                                  "; 24:key f12; 26:click 708 208; 30:click 400 342; "
                                  "34:key ctrl+s; 36:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] new part box from " + obj.string() + " at 0:12.023 (20 s)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[editor] added operator 4 (noise) to box"), std::string::npos) << r.out;
    ShowFile saved;
    std::string why;
    ASSERT_TRUE(ParseShowFile(ReadText(s.home / "data" / "show.json"), saved, why)) << why;
    ASSERT_EQ(saved.parts.size(), 3u);
    EXPECT_EQ(saved.parts[1].project, "box.fex");
    EXPECT_EQ(saved.parts[1].start, 12023u);
    EXPECT_EQ(saved.parts[1].end, 32023u);
    EXPECT_EQ(saved.parts[1].divisor, 20u);
    FexFileContents box;
    ASSERT_TRUE(FexDecode(ReadBytes(s.home / "data" / "box.fex"), box, why)) << why;
    EXPECT_EQ(box.scenePaths, std::vector<std::string>{"box.grv"});
    EXPECT_EQ(box.interfacePaths, std::vector<std::string>{"box_fade.ife"});
    ASSERT_EQ(box.operators.size(), 5u);
    EXPECT_EQ(box.operators[4].kind, kFexNoise);
    ASSERT_EQ(box.operators[4].keys.size(), 1u);
    EXPECT_EQ(box.operators[4].keys[0].end, 999); // over the whole part's values
    EXPECT_TRUE(fs::exists(s.home / "data" / "box.grv"));
    EXPECT_TRUE(fs::exists(s.home / "data" / "box_fade.ife"));
    // The model is drawn in its part: a good share of the picture is lit.
    Image shot = Shot(s, "shot_");
    ASSERT_EQ(shot.w, 1024) << r.out;
    size_t lit = 0;
    for (int y = 0; y < shot.h; y += 4)
        for (int x = 0; x < shot.w; x += 4)
            lit += shot.at(x, y)[0] + shot.at(x, y)[1] + shot.at(x, y)[2] > 150;
    EXPECT_GT(lit, size_t(shot.w / 4) * (shot.h / 4) / 5);
}

// The curve graph in place of the strip: its switch at the end of the part row (858 630) opens
// it on part 1 (0 to 26.4 s over x 8 to 1016), its curve chooser beside it (960 630, "slow
// ends" third in the list, 950 688). The red clear's value axis runs from -80 to 1080: its
// key's vs handle is at the graph's left edge, on the line of 1000 (y 689).
constexpr int kCurveSwitchX = 858, kCurveSwitchY = 630, kCurveTopY = 689;
const std::string kCurveOn = std::string(kSelectKey) + "7:click " + std::to_string(kCurveSwitchX) +
                             " " + std::to_string(kCurveSwitchY) + "; ";

// The mean row of the pixels in column x of the graph (y 676 to 750) that match.
template <class F> double RowOf(const Image &img, int x, F match) {
    double sum = 0;
    int n = 0;
    for (int y = 676; y < 750; ++y)
        if (match(img.at(x, y))) sum += y, ++n;
    return n ? sum / n : -1;
}

TEST(EditorProgram, DraggingAValueHandleOnTheCurveChangesTheKeyThePictureAndTheGraph) {
    Show s = MakeShow("curve");
    const Files before = Snapshot(s);
    // vs dragged 20 pixels down, the curve set to slow ends, a shot of the picture and one of
    // the window, saved.
    CommandResult r = Edit(s, kCurveOn + "9:drag 10 " + std::to_string(kCurveTopY) + " 10 " +
                                  std::to_string(kCurveTopY + 20) +
                                  "; 14:click 960 630; 17:click 950 688; 20:key f12; "
                                  "21:key shift+f12; 22:key ctrl+s; 24:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] saved part1"), std::string::npos) << r.out;
    FexFileContents saved;
    std::string error;
    ASSERT_TRUE(FexDecode(ReadBytes(s.home / "data" / "part1.fex"), saved, error)) << error;
    const FEX_Operator &op = saved.operators[0];
    // 20 pixels of an axis of 1160 over 57 pixels: about 400 down; nothing else changed.
    EXPECT_GT(op.keys[0].vs, 500);
    EXPECT_LT(op.keys[0].vs, 700);
    EXPECT_EQ(op.keys[0].curve, 2);
    FexFileContents want = FirstPart();
    want.operators[0].keys[0].vs = op.keys[0].vs;
    want.operators[0].keys[0].curve = 2;
    EXPECT_EQ(FexEncode(saved), FexEncode(want));
    ExpectUntouched(s, before, 0);

    // The picture is the red of the value the player takes from the saved key.
    int ms = 0;
    const Image picture = Shot(s, "shot_", &ms);
    ASSERT_EQ(picture.w, 1024) << r.out;
    const std::vector<float> v = FexActiveValues(op, ShowPartAt(BuiltinShow(), ms).value);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_LT(v[0], 750);
    EXPECT_NEAR(picture.at(200, 200)[0], 200 * v[0] / 1000, 2);

    // The graph draws that key: green at 1000 on the right half (vm and ve), lower by the
    // value's share of the way from 1000 down to the zero line at x 100 (0:02.410).
    const Image window = Shot(s, "window_");
    ASSERT_EQ(window.w, 1024);
    auto green = [](const uint8_t *p) { return p[1] > 200 && p[0] < 190 && p[2] < 190; };
    auto zero = [](const uint8_t *p) {
        return p[0] > 80 && p[0] < 140 && std::abs(p[0] - p[1]) < 12 && p[2] >= p[0];
    };
    const double y1000 = RowOf(window, 700, green), y0 = RowOf(window, 700, zero);
    const double yAt100 = RowOf(window, 100, green);
    ASSERT_GT(y1000, 0);
    ASSERT_GT(y0, y1000);
    ASSERT_GT(yAt100, 0);
    EXPECT_NEAR(y1000, kCurveTopY, 2);
    const float at100 = FexActiveValues(op, (100 - 8) / 1008.0f * 26400 / 24).back();
    EXPECT_LT(at100, 700);
    EXPECT_NEAR(yAt100 - y1000, (1000 - at100) / 1000 * (y0 - y1000), 2);

    // Another drag of the handle where it is now, saved, undone and saved again: the drag
    // was one undo step, so the file is back to what it was.
    const int y = static_cast<int>(std::lround(RowOf(window, 40, green)));
    ASSERT_GT(y, kCurveTopY + 10);
    const std::vector<uint8_t> first = ReadBytes(s.home / "data" / "part1.fex");
    r = Edit(s, kCurveOn + "9:drag 10 " + std::to_string(y) + " 10 " + std::to_string(y + 15) +
                    "; 14:key ctrl+s; 16:key ctrl+z; 17:key ctrl+s; 19:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Count(r.out, "[editor] saved part1"), 2u) << r.out;
    EXPECT_EQ(r.out.find(kAsk), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(s.home / "data" / "part1.fex"), first);
}

// Parts 1 and 2 both draw box.ife: a green rectangle of 256 x 192 at the middle of the
// 1024 x 768 screen. With the interface operator selected its layer has handles in the
// picture: its body is dragged by (64, -48) window pixels (101.8, 76.3 screen units up), its
// right edge by 32 pixels (50.9 units); the resize is undone and the file saved.
TEST(EditorProgram, ALayerDraggedInThePictureMovesInEveryPartThatDrawsItsFile) {
    Show s = MakeShow("layers");
    WriteFile(s.home / "data" / "box.ife",
              "1\n0\nwhite.tga\nbox\n\n1\n0\n0 512 384 0 0 256 192 0 255 0 255\n");
    FexFileContents c;
    c.interfacePaths = {"data\\box.ife"};
    c.operators = {Op(kFexClear, {Full(0, 999)}, {{3, 1}}),
                   Op(kFexInterface, {Full(0, 999, 0)}, {}, 0)};
    WriteFile(s.home / "data" / "part1.fex", FexEncode(c));
    WriteFile(s.home / "data" / "part2.fex", FexEncode(c));
    const Files before = Snapshot(s);
    CommandResult r = Edit(s, "1:key space; 3:click 700 80; 5:drag " + InWindow(512, 384) +
                                  " 386 246; 10:drag 466 246 498 246; 15:key f12; 16:key ctrl+z; "
                                  "18:key ctrl+s; 20:click 170 " +
                                  std::to_string(kStripY) + "; 23:key f12; 24:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] saved box.ife"), std::string::npos) << r.out;
    ExpectUntouched(s, before);
    ife_interface saved;
    std::string error;
    ASSERT_TRUE(IfeRead(saved, (s.home / "data" / "box.ife").string(), error)) << error;
    ASSERT_EQ(saved.layers.size(), 1u);
    ASSERT_EQ(saved.layers[0].keys.size(), 1u);
    const ife_keys &k = saved.layers[0].keys[0];
    EXPECT_EQ(k.x, 614); // whole screen units
    EXPECT_EQ(k.y, 460);
    EXPECT_EQ(k.width, 256);
    EXPECT_EQ(k.height, 192);
    EXPECT_EQ(k.green, 255);

    // Part 1 moved and resized (x 486 to 793), part 2 as saved (x 486 to 742); both left the
    // old place (x 384 to 640). Picture rows count from the top.
    std::vector<std::string> names = ShotNames(s);
    ASSERT_EQ(names.size(), 2u) << r.out;
    Image one = Shot(s, names[0]), two = Shot(s, names[1]);
    ASSERT_EQ(one.w, 1024);
    ASSERT_EQ(two.w, 1024);
    auto green = [](const Image &img, int x, int y) {
        const uint8_t *p = img.at(x, 768 - y);
        return p[1] > 200 && p[0] < 40 && p[2] < 40;
    };
    EXPECT_TRUE(green(one, 500, 460));
    EXPECT_TRUE(green(one, 780, 460));
    EXPECT_FALSE(green(one, 400, 384));
    EXPECT_TRUE(green(two, 500, 460));
    EXPECT_FALSE(green(two, 780, 460));
    EXPECT_FALSE(green(two, 400, 384));
}

// The same show's layer section, scrolled into view under the operator's parameters: its
// texture name field (x 745, y 562 once scrolled; a click selects its text) given a file
// that is not in textures.
TEST(EditorProgram, ALayerTextureThatIsNotThereIsRefusedAndSaid) {
    Show s = MakeShow("layertexture");
    const std::string box = "1\n0\nwhite.tga\nbox\n\n1\n0\n0 512 384 0 0 256 192 0 255 0 255\n";
    WriteFile(s.home / "data" / "box.ife", box);
    FexFileContents c;
    c.interfacePaths = {"data\\box.ife"};
    c.operators = {Op(kFexClear, {Full(0, 999)}, {{3, 1}}),
                   Op(kFexInterface, {Full(0, 999, 0)}, {}, 0)};
    WriteFile(s.home / "data" / "part1.fex", FexEncode(c));
    const ino_t inode = Inode(s.home / "data" / "box.ife");
    CommandResult r = Edit(s, "1:key space; 3:click 700 80; 5:wheel 700 300 -10; "
                              "7:wheel 700 300 -10; 9:wheel 700 300 -10; 11:wheel 700 300 -10; "
                              "13:click 745 562; 15:type nope.tga; 16:key return; "
                              "19:key ctrl+s; 21:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] box.ife layer 0: texture \"nope.tga\" is not in textures, "
                         "where box.ife's layers are loaded from"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[editor] nothing to save"), std::string::npos) << r.out;
    EXPECT_EQ(ReadText(s.home / "data" / "box.ife"), box);
    EXPECT_EQ(Inode(s.home / "data" / "box.ife"), inode);
}

TEST(EditorProgram, EscapeClosesAnOpenDropDownFirstAndThenLeaves) {
    Show s = MakeShow("dropdown");
    // The selected key's curve drop-down opened, a window shot, Escape, a shot, Escape.
    CommandResult r =
        Edit(s, std::string(kSelectKey) + "9:click 830 440; 12:key shift+f12; 13:key escape; "
                                          "16:key shift+f12; 17:key escape");
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> names = ShotNames(s);
    ASSERT_EQ(names.size(), 2u) << r.out;
    // Open, the list of curves ("fast ends" among them) covers the rows under the field.
    Image open = Shot(s, names[0]), closed = Shot(s, names[1]);
    ASSERT_EQ(open.w, 1024);
    ASSERT_EQ(closed.w, 1024);
    size_t differ = 0;
    for (int y = 450; y < 520; ++y)
        for (int x = 800; x < 1000; ++x)
            differ += open.at(x, y)[0] != closed.at(x, y)[0];
    EXPECT_GT(differ, 500u);
}

// Detect, left of Export... in the transport row: without music it says why; on a click
// track of 128 BPM from 250 ms it sets the beat as an edit that Ctrl+S writes.
TEST(EditorProgram, DetectFindsTheMusicsBeatOrSaysWhyNot) {
    Show s = MakeShow("beat");
    const std::string script = "1:key space; 3:click 840 607; 300:key ctrl+s; 302:key escape";
    CommandResult r = Edit(s, script);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] beat not found in data/music.ogg: No such file or directory"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[editor] nothing to save"), std::string::npos) << r.out;

    WriteFile(s.home / "data" / "music.ogg", ClickTrackOgg(128, 250, 20));
    r = Edit(s, script);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[editor] beat found: 128."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[editor] saved the timeline"), std::string::npos) << r.out;
    ShowFile saved;
    std::string why;
    ASSERT_TRUE(ParseShowFile(ReadText(s.home / "data" / "show.json"), saved, why)) << why;
    EXPECT_NEAR(saved.bpm, 128, 0.5);
    EXPECT_NEAR(saved.beatMs, 250, 10);
    saved.bpm = 0;
    saved.beatMs = 0;
    EXPECT_EQ(ShowFileJson(saved), ShowFileJson(BuiltinShow())); // nothing else changed
}

} // namespace
