// failed_write_test.cpp -- every writer of the program and its tools, run on a disk that
// fills up (a file-size limit, which the programs meet as a full disk) and on a folder that
// cannot be written: the file it would replace stays byte for byte, no temporary file is
// left, and one line names the file and the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "effects/fex.h"
#include "tests/driver/small_show.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {

fs::path FreshDir(const std::string &name) {
    fs::path dir = fs::path(::testing::TempDir()) / ("writes_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    chmod(dir.c_str(), 0755);
    return dir;
}

// A scene big enough that its file, its config text and its geometry dump pass 1 KiB.
std::vector<uint8_t> GridScene() {
    FileBuilder f = FileBuilder::OneTriangle(1);
    std::vector<GRV_VECTOR> v;
    std::vector<GRV_FACE> faces;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            v.push_back({float(x), float(y), float((x * y) % 3)});
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            int a = y * 8 + x;
            faces.push_back(GRV_FACE{{a, a + 1, a + 8}});
            faces.push_back(GRV_FACE{{a + 1, a + 9, a + 8}});
        }
    f.i32(34, 0, int32_t(v.size())).i32(35, 0, int32_t(faces.size()));
    f.vecs(51, 0, v).faces(52, 0, faces).faces(99, 0, faces);
    return f.bytes;
}

// A show of eight parts that each clear the screen, as the program needs to run.
void SmallShow(const fs::path &home) {
    fs::create_directories(home / "data");
    fs::create_directories(home / "textures");
    for (const char *f : {"h_blur.ife", "h1_blur.ife", "v_blur.ife", "bar.ife"})
        WriteFile(home / "data" / f, std::string("0\n0\n"));
    for (int part = 0; part < 8; ++part)
        WriteFile(home / "data" / kSmallShowProjects[part], FexEncode(ClearingProject(part)));
}

// An effect project of many operators, as JSON, for "fex build".
std::string ProjectJson(const fs::path &dir) {
    FexFileContents contents;
    for (int i = 0; i < 12; ++i) {
        FEX_Operator op;
        op.kind = kFexClear;
        op.name.assign("clear " + std::to_string(i));
        op.keys = {FEX_Key{0, 1000, 0, 500, 1000, 0}};
        contents.operators.push_back(op);
    }
    fs::path fex = dir / "p.fex";
    WriteFile(fex, FexEncode(contents));
    fs::path json = dir / "p.json";
    EXPECT_EQ(
        RunCommand(std::string(GRVTOOL_BIN) + " fex dump " + fex.string() + " > " + json.string())
            .code,
        0);
    return json.string();
}

std::string ObjModel(const fs::path &dir) {
    std::string obj;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " +
                   std::to_string((x + y) % 4) + "\n";
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            int a = y * 10 + x + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + 10) + "\n";
        }
    fs::path p = dir / "grid.obj";
    WriteFile(p, obj);
    return p.string();
}

struct Writer {
    const char *name;
    // Prepares the inputs in dir and returns the command (run from dir/out) and the files
    // it would write in dir/out, which get an old version first.
    std::function<std::string(const fs::path &dir)> command;
    std::vector<std::string> targets;
    int code;          // exit code of a failed write
    const char *named; // the file the failure's line names
    // Refuses a folder it cannot write before it starts (exit 2, the folder named).
    bool checksFolderFirst = false;
};

const std::string grvtool = GRVTOOL_BIN, morrowen = MORROWEN_BIN;

std::vector<Writer> Writers() {
    auto scene = [](const fs::path &dir) {
        WriteFile(dir / "s.grv", GridScene());
        return (dir / "s.grv").string();
    };
    return {
        {"fex_build",
         [](const fs::path &d) { return grvtool + " fex build " + ProjectJson(d) + " p.fex"; },
         {"p.fex"},
         1,
         "p.fex"},
        {"config",
         [=](const fs::path &d) { return grvtool + " config " + scene(d) + " s.cfg"; },
         {"s.cfg"},
         1,
         "s.cfg"},
        {"apply",
         [=](const fs::path &d) {
             std::string s = scene(d);
             EXPECT_EQ(RunCommand(grvtool + " config " + s + " " + (d / "s.cfg").string()).code, 0);
             return grvtool + " apply " + s + " " + (d / "s.cfg").string() + " s.grv";
         },
         {"s.grv"},
         1,
         "s.grv"},
        {"geometry",
         [=](const fs::path &d) { return grvtool + " geometry " + scene(d) + " g"; },
         {"gv"},
         1,
         "gv"},
        {"import",
         [](const fs::path &d) { return grvtool + " import " + ObjModel(d) + " m.grv"; },
         {"m.grv"},
         1,
         "m.grv"},
        {"profile",
         [](const fs::path &d) {
             SmallShow(d / "show");
             return morrowen + " --data " + (d / "show").string() +
                    " --log - --mode 640x480 --profile report.json --fps 200 --to 2000";
         },
         {"report.json"},
         1,
         "report.json",
         true},
        // New files: nothing to keep, but nothing half-written may be left either.
        {"capture",
         [](const fs::path &d) {
             SmallShow(d / "show");
             return morrowen + " --data " + (d / "show").string() +
                    " --log - --mode 640x480 --capture . --fps 10 --to 300";
         },
         {},
         1,
         "frame_000000.png"},
        // A screenshot that cannot be written is reported and the show goes on.
        {"screenshot",
         [](const fs::path &d) {
             SmallShow(d / "show");
             return morrowen + " -debug --data " + (d / "show").string() +
                    " --log - --mode 640x480 --frame-step 5000 --script '0:key f12'";
         },
         {},
         0,
         "shot_0m05.000s.png"},
    };
}

// Runs cmd in dir/out the way the failure asks, after giving each target an old version.
struct Outcome {
    int code;
    std::string out;
};

void CheckKeptWhole(const Writer &w, const fs::path &dir, const Outcome &r) {
    EXPECT_EQ(r.code, w.code) << r.out;
    for (const std::string &t : w.targets) {
        EXPECT_EQ(ReadText(dir / "out" / t), "old " + t) << t << " was changed";
    }
    EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(w.named), std::string::npos) << "the line names the file: " << r.out;
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir / "out"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left.size(), w.targets.size()) << "a temporary file was left behind";
}

// The program runs on SDL's offscreen window system, silent: the read-only case runs it as
// another user, who cannot reach the X server. Under the sanitizers LeakSanitizer's exit
// check is off for these runs: the EGL and driver libraries that window system loads leave
// blocks behind whose stacks end in unloaded code, which no suppression can name.
void UseOffscreenWindowSystem() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char *asan = std::getenv("ASAN_OPTIONS");
    std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

Outcome RunIn(const fs::path &dir, const std::string &prefix, const std::string &cmd) {
    UseOffscreenWindowSystem();
    CommandResult r = RunCommand("cd " + (dir / "out").string() + " && " + prefix + cmd + " 2>&1");
    return {r.code, r.out};
}

} // namespace

TEST(FailedWrite, ADiskThatFillsUpKeepsTheOldFile) {
    for (const Writer &w : Writers()) {
        SCOPED_TRACE(w.name);
        fs::path dir = FreshDir(std::string("full_") + w.name);
        std::string cmd = w.command(dir);
        // The command itself works: it replaces the old version when there is room.
        for (const std::string &t : w.targets)
            WriteFile(dir / "out" / t, "old " + t);
        Outcome ok = RunIn(dir, "", cmd);
        ASSERT_EQ(ok.code, 0) << ok.out;
        ASSERT_TRUE(fs::exists(dir / "out" / w.named)) << ok.out;
        ASSERT_GT(fs::file_size(dir / "out" / w.named), 1024u) << "too small to hit the limit";
        for (const std::string &t : w.targets)
            ASSERT_NE(ReadText(dir / "out" / t), "old " + t);
        for (const auto &e : fs::directory_iterator(dir / "out"))
            fs::remove_all(e.path());
        for (const std::string &t : w.targets)
            WriteFile(dir / "out" / t, "old " + t);
        // 1 KiB of file at most, as a shell's limit leaves it: the programs ignore the
        // limit's signal themselves, so the write fails as on a full disk.
        CheckKeptWhole(w, dir, RunIn(dir, "ulimit -f 1; ", cmd));
    }
}

TEST(FailedWrite, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    // Root writes anywhere: run the command as nobody then.
    std::string prefix =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    for (const Writer &w : Writers()) {
        SCOPED_TRACE(w.name);
        fs::path dir = FreshDir(std::string("ro_") + w.name);
        std::string cmd = w.command(dir);
        for (const std::string &t : w.targets)
            WriteFile(dir / "out" / t, "old " + t);
        chmod((dir / "out").c_str(), 0555);
        Outcome r = RunIn(dir, prefix, cmd);
        if (w.checksFolderFirst) {
            EXPECT_EQ(r.code, 2) << r.out;
            EXPECT_NE(r.out.find((dir / "out").string() + " cannot be written"), std::string::npos)
                << r.out;
            for (const std::string &t : w.targets)
                EXPECT_EQ(ReadText(dir / "out" / t), "old " + t);
        } else {
            CheckKeptWhole(w, dir, r);
        }
        chmod((dir / "out").c_str(), 0755);
    }
}
