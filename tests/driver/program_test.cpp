// program_test.cpp -- the morrowen program run as a user runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "effects/fex.h"
#include "effects/show_file.h"
#include "tests/driver/small_show.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"

#include <stb/stb_image.h>

namespace {

using ProgramRun = CommandResult;

// The arguments go unquoted into one command line, so a path with a space in it would split in
// two. Redirecting standard error into standard output lets a test find error messages and
// ordinary output in the same r.out.
ProgramRun RunProgram(const std::string &args) {
    return RunCommand(std::string(MORROWEN_BIN) + " " + args + " 2>&1");
}

// Each value after None adds to the one before it. TempShow compares the values by name, so a new
// one gets the "data" folder by default but no files until it is added to the tests there.
enum class Data { None, EmptyFolder, Interfaces, Show };

// A home folder: nothing, an empty "data" folder, the four interfaces the driver loads
// itself (each with no layers), or those and eight projects that clear the screen.
std::filesystem::path TempShow(const char *name, Data data) {
    // The folder's name is its identity: calling this again with the same name wipes the earlier
    // folder. Tests therefore each use their own names, and keep captures, logs and reports inside
    // the folder returned.
    auto dir = std::filesystem::path(::testing::TempDir()) / name;
    // Clearing first matters because some tests check that a file is absent. A frame or show.json
    // left by an earlier run would change their result.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (data != Data::None) std::filesystem::create_directories(dir / "data");
    if (data == Data::Interfaces || data == Data::Show)
        for (const char *f : {"h_blur.ife", "h1_blur.ife", "v_blur.ife", "bar.ife"})
            std::ofstream(dir / "data" / f) << "0\n0\n";
    if (data == Data::Show)
        for (int part = 0; part < 8; ++part) {
            std::vector<uint8_t> bytes = FexEncode(ClearingProject(part));
            // The stream is a temporary that closes at the end of the statement, so the project is
            // complete on disk before the program starts. Binary mode keeps the encoded bytes
            // untranslated.
            std::ofstream(dir / "data" / kSmallShowProjects[part], std::ios::binary)
                .write(reinterpret_cast<const char *>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    // This is the parent of "data", which is what --data expects. Passing the "data" folder itself
    // would make the program look for data/data.
    return dir;
}

} // namespace

TEST(Program, HelpDocumentsEveryOption) {
    ProgramRun r = RunProgram("--help");
    EXPECT_EQ(r.code, 0);
    for (const char *opt :
         {"--mode",       "--fullscreen",  "--vsync",   "--options", "--data",    "--log",
          "--frame-step", "--capture",     "--export",  "--crf",     "--profile", "--fps",
          "--from",       "--to",          "--watch",   "--script",  "-debug",    "Escape",
          "Space",        "Tab",           "F5",        "F12",       "--preset",  "--size",
          "--ssaa",       "--motion-blur", "--shutter", "Alt+F4"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST(Program, RefusesBadSetupsWithAClearMessage) {
    struct Case {
        std::string args;
        int code;
        std::string message;
    };
    auto empty = TempShow("program_empty", Data::None);
    auto noIfe = TempShow("program_noife", Data::EmptyFolder);
    auto noFex = TempShow("program_nofex", Data::Interfaces);
    const Case cases[] = {
        {"--data /nonexistent --mode 640x480", 1,
         "cannot enter the data directory /nonexistent: No such file or directory"},
        {"--data " + empty.string() + " --mode 640x480", 1, "has no \"data\" folder"},
        {"--mode 1000x", 2, "--mode: 1000x is not WIDTHxHEIGHT or desktop"},
        {"--mode 300x700", 2, "--mode: 300x700 is smaller than 320x240"},
        {"-edit --fullscreen", 2, "-edit plays in a window of 640x480"},
        {"-edit --mode desktop", 2, "-edit plays in a window of 640x480"},
        {"--mode 64000x700 --data " + noIfe.string(), 2,
         "--mode: 64000x700 is outside 320x240 to the desktop's"},
        // Whatever the command line's problem, the exit code is 2.
        {"--no-such-option", 2, "--no-such-option"},
        {"--frame-step 0", 2, "--frame-step"},
        {"--fps many", 2, "--fps"},
        {"--watch --mode 640x480", 2, "--watch needs -debug"},
        {"-debug --script 3:jump", 2, "--script: bad script step \"3:jump\""},
        {"--options banana", 2, "--options: not a number: banana"},
        {"--options 0x02 --data " + empty.string(), 1, "no show data"},
        {"--mode 640x480 --data " + noIfe.string(), 1,
         "cannot read interface file data\\h_blur.ife (data/h_blur.ife): No such file"},
        {"--mode 640x480 --data " + noFex.string(), 1,
         "cannot read effect project data\\part1.fex (data/part1.fex): No such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ProgramRun r = RunProgram(c.args + " --log -");
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    // Option word 0 is what a cancelled setup gives: the program ends at once, successfully.
    ProgramRun r = RunProgram("--options 0 --data /nonexistent");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
}

// Steps of 5 s still visit each of the eight built-in parts: the last one starts at 215000 ms and
// gets the frames at 215000 and 220000. All the projects are therefore drawn, not just loaded.
TEST(Program, PlaysToTheEndOnAVirtualClock) {
    auto show = TempShow("program_show", Data::Show);
    auto log = show / "run.log";
    // 45 frames of 5 s each: the loop must end by itself at 225000 ms.
    ProgramRun r = RunProgram("-debug --mode 640x480 --frame-step 5000 --data " + show.string() +
                              " --log " + log.string());
    EXPECT_EQ(r.code, 0) << r.out;
    // Without a music file the show still plays, and says why it is silent.
    EXPECT_NE(r.out.find("cannot play data/music.ogg; the show goes on without music"),
              std::string::npos)
        << r.out;
    std::string text = ReadText(log);
    // These searches span several lines at once, so they pin the order of the log lines and that
    // nothing comes between them. A new log line inside one of these runs breaks the test.
    EXPECT_NE(text.find("[init] --- subsystems\n[init] -------------------------\n"
                        "[init] call : Window manager ...\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[init] call : Texture loader ...\n[tl] lib: TL...\n[tl] ...loaded.\n"
                        "[init] --- end\n[gl] --- check extensions:\n"),
              std::string::npos)
        << text;
    // The interfaces are logged with a backslash in their names, although the files on disk are
    // under data/.
    EXPECT_NE(text.find("[ife] load: data\\h_blur.ife\n[ife] load: data\\h1_blur.ife\n"
                        "[ife] load: data\\v_blur.ife\n[ife] load: data\\bar.ife\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("[exit]"), std::string::npos) << "the normal end runs no exit routine";
}

TEST(Program, CapturesFramesOnTheVirtualClockTheSameEveryTime) {
    auto show = TempShow("program_capture", Data::Show);
    // Both runs share the show folder and differ only in where the frames go, so any difference
    // between the two sets comes from the program. The log is outside the frame folders.
    auto runCapture = [&](const std::string &dir) {
        // At 2 frames per second the clock moves 500 ms a frame, and --to is exclusive: (26000 -
        // 23000) / 500 gives 6 frames, the last at 25500. The range straddles 24000 ms, where part
        // 2 begins.
        return RunProgram("--mode 640x480 --capture " + (show / dir).string() +
                          " --fps 2 --from 23000 --to 26000 --data " + show.string() + " --log " +
                          (show / "capture.log").string());
    };
    ProgramRun r = runCapture("a");
    ASSERT_EQ(r.code, 0) << r.out;
    // Frames at 23000, 23500, ... 25500: two in part 1, four in part 2.
    EXPECT_NE(r.out.find("capture: frame 0  t 23000 ms  part part1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("capture: frame 5  t 25500 ms  part part2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("capture: 6 frames written"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("music"), std::string::npos) << "capture makes no sound";
    // Numbering starts at 0, so six frames end at frame_000005.png and this name would be a
    // seventh.
    EXPECT_FALSE(std::filesystem::exists(show / "a" / "frame_000006.png"));
    for (int k = 0; k < 6; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", k);
        int w = 0, h = 0, n = 0;
        // The last argument asks for three channels whatever the file holds, so red is at every
        // third byte.
        unsigned char *px = stbi_load((show / "a" / name).string().c_str(), &w, &h, &n, 3);
        // This has to be an ASSERT, since the lines below read through px.
        ASSERT_NE(px, nullptr) << name;
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        // ClearingProject gives red 30 p + 15, counting parts from 0. Frames 0 and 1 (23000 and
        // 23500 ms) show part 0, so 15; frames 2 to 5 show part 1, so 45.
        int expectedRed = k < 2 ? 15 : 45;
        EXPECT_NEAR(px[0], expectedRed, 1) << name;
        // The red byte of the bottom right pixel, index (640 * 480 - 1) * 3 = 921597. Checking
        // both corners catches a clear that covers only some of the picture.
        EXPECT_NEAR(px[(w * h - 1) * 3], expectedRed, 1) << name;
        stbi_image_free(px);
    }
    ASSERT_EQ(runCapture("b").code, 0);
    for (int k = 0; k < 6; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", k);
        // The files are compared, not the decoded pixels, so the PNG encoding has to repeat
        // exactly too.
        EXPECT_EQ(ReadText(show / "a" / name), ReadText(show / "b" / name)) << name;
    }
}

// Red of a captured frame's first pixel.
int FrameRed(const std::filesystem::path &png) {
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(png.string().c_str(), &w, &h, &n, 3);
    if (!px) return -1;
    int red = px[0];
    stbi_image_free(px);
    return red;
}

TEST(Program, PlaysTheTimelineOfTheShowFile) {
    // The show.json written next replaces the built-in timeline while the eight projects stay in
    // place, so its parts can name any of them and in any order.
    auto show = TempShow("program_show_file", Data::Show);
    // part3.fex clears to red 75, part1.fex to red 15; nothing plays from 2 s to 3 s.
    WriteFile(show / "data" / "show.json", R"({"title": "Tiny", "group": "Crew",
        "length_ms": 6000, "parts": [
        {"name": "intro", "project": "part3.fex", "start_ms": 0, "end_ms": 2000, "divisor": 2},
        {"name": "outro", "project": "part1.fex", "start_ms": 3000, "end_ms": 6500,
         "divisor": 3, "truncate": true}]})");
    // No --to: the capture runs to the show's end.
    ProgramRun r =
        RunProgram("--mode 640x480 --capture " + (show / "frames").string() + " --fps 2 --data " +
                   show.string() + " --log " + (show / "run.log").string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("capture: frame 0  t 0 ms  part intro"), std::string::npos) << r.out;
    // Frame 4 falls exactly on the intro's end_ms of 2000 and already belongs to no part, so a
    // part's end is exclusive.
    EXPECT_NE(r.out.find("capture: frame 4  t 2000 ms  part none"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("capture: frame 11  t 5500 ms  part outro"), std::string::npos) << r.out;
    // The outro's window runs to 6500 but the show's length is 6000, and the length decides: 6000
    // / 500 = 12 frames.
    EXPECT_NE(r.out.find("capture: 12 frames written"), std::string::npos) << r.out;
    // Four frames of the intro from 0 to 1500 ms, two black ones in the gap at 2000 and 2500, then
    // six of the outro from its start at 3000 to 5500.
    const int expected[12] = {75, 75, 75, 75, 0, 0, 15, 15, 15, 15, 15, 15};
    for (int k = 0; k < 12; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", k);
        EXPECT_NEAR(FrameRed(show / "frames" / name), expected[k], 1) << name;
    }
    // The profile names the show file's parts, in its order.
    auto report = show / "profile.json";
    ASSERT_EQ(RunProgram("--mode 640x480 --profile " + report.string() + " --fps 2 --data " +
                         show.string() + " --log " + (show / "run.log").string())
                  .code,
              0);
    std::string json = ReadText(report);
    // The two parts account for 4 + 6 = 10 of the 12 frames; the two in the gap are counted under
    // neither.
    EXPECT_NE(json.find(R"("parts":[{"part":"intro","frames":4,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"({"part":"outro","frames":6,)"), std::string::npos) << json;
    // A silent show (no music named) still plays, and says so.
    r = RunProgram("--mode 640x480 --frame-step 1000 --data " + show.string() + " --log " +
                   (show / "run.log").string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("the show file names no music; the show plays silent"), std::string::npos)
        << r.out;
}

TEST(Program, TheBuiltInShowAndItsShowFileGiveTheSameFrames) {
    auto show = TempShow("program_builtin_file", Data::Show);
    // The range starts at 20000 ms and ends with the built-in show at 225000, which at one frame a
    // second makes 205 frames and touches all eight parts.
    auto capture = [&](const char *dir) {
        return RunProgram("--mode 640x480 --capture " + (show / dir).string() +
                          " --fps 1 --from 20000 --to 225000 --data " + show.string() + " --log " +
                          (show / "run.log").string());
    };
    ProgramRun without = capture("without");
    ASSERT_EQ(without.code, 0) << without.out;
    // This must come after the first capture, which needs the folder without a show.json to play
    // the built-in show.
    WriteFile(show / "data" / "show.json", ShowFileJson(BuiltinShow()));
    ProgramRun with = capture("with");
    ASSERT_EQ(with.code, 0) << with.out;
    // The same lines, up to the folder named in the last one.
    size_t last = with.out.find("capture: 205 frames written");
    ASSERT_NE(last, std::string::npos) << with.out;
    // The text before the last line includes the line printed for each frame, with its time and
    // part, so timing is compared for all 205 frames even though only some pictures are.
    EXPECT_EQ(with.out.substr(0, last), without.out.substr(0, last));
    // Stride 17 compares 13 pictures, from frame 0 to frame 204, the last. At 20000 + 1000 k ms
    // they fall in all eight parts, for example k = 85 at 105000 ms in part3b and k = 204 at
    // 224000 ms in part7.
    for (int k = 0; k < 205; k += 17) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", k);
        EXPECT_EQ(ReadText(show / "with" / name), ReadText(show / "without" / name)) << name;
    }
}

TEST(Program, RefusesABadShowFileBeforeTheWindowOpens) {
    auto show = TempShow("program_bad_show_file", Data::Show);
    // Fields shared by both parts of the overlap case. They are valid in themselves, so the only
    // thing wrong there is that the second part starts at 4, before the first ends at 5.
    const std::string part = R"("project": "part1.fex", "divisor": 1)";
    struct Case {
        std::string text, message;
    } cases[] = {
        {"{\"title\": \"t\",", "data/show.json: not JSON: "},
        {R"({"title": "t", "length_ms": 9, "parts": [{"start_ms": 0, "end_ms": 5,
           "project": "part9.fex", "divisor": 1}]})",
         "data/show.json: parts[0].project: data/part9.fex is not there\n"},
        {R"({"title": "t", "length_ms": 9, "parts": [{"start_ms": 0, "end_ms": 5, )" + part +
             R"(}, {"start_ms": 4, "end_ms": 8, )" + part + "}]}",
         "data/show.json: parts[1].start_ms: 4 overlaps parts[0], which ends at 5\n"},
        {R"({"title": "t", "length_ms": 0, "parts": []})",
         "data/show.json: length_ms: a show cannot last 0 ms\n"},
    };
    for (const Case &c : cases) {
        // Each case overwrites the same show.json in an otherwise complete folder, so the refusal
        // can only come from this text.
        WriteFile(show / "data" / "show.json", c.text);
        // No display: a program that opened its window first would fail there instead.
        ProgramRun r =
            RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 " +
                       std::string(MORROWEN_BIN) + " --mode 640x480 --data " + show.string() +
                       " --log " + (show / "run.log").string() + " 2>&1");
        EXPECT_EQ(r.code, 1) << c.text;
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" test. With the newline count below it means the program prints its one line of
        // complaint and nothing before it.
        EXPECT_EQ(r.out.rfind("morrowen: " + c.message, 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
}

// The first SIGINT or SIGTERM lets the frame being drawn finish, then the program ends as on
// Escape (what it wrote is complete, the window is closed) with 128 + the signal.
TEST(Program, FirstStopSignalEndsCleanlyAfterTheFrame) {
    auto show = TempShow("program_signal", Data::Show);
    const std::string bin = MORROWEN_BIN;
    const auto frames = show / "frames";
    // Both runs are far too long to end by themselves before the signal: 225 s of show is 54000
    // frames at 240 a second, and 225000 frames in steps of 1 ms.
    struct Case {
        const char *what;
        std::vector<std::string> args;
        const char *running; // printed once frames are being drawn
        int sig;
        const char *name;
        bool capture;
    } cases[] = {
        {"capture",
         {bin, "--mode", "640x480", "--capture", frames.string(), "--fps", "240", "--data",
          show.string(), "--log", "-"},
         "capture: frame 2 ",
         SIGTERM,
         "SIGTERM",
         true},
        {"playback",
         {bin, "--mode", "640x480", "--frame-step", "1", "--data", show.string(), "--log", "-"},
         "the show goes on without music",
         SIGINT,
         "SIGINT",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunningCommand p(c.args);
        ASSERT_TRUE(p.started());
        // Waiting comes before signalling because a signal that arrives before the program has set
        // up its handling would have the default effect and kill it outright. The space after
        // "frame 2 " in the capture case keeps it from matching frame 20.
        ASSERT_TRUE(p.WaitFor(c.running)) << p.output();
        p.Signal(c.sig);
        // SIGTERM is 15 and SIGINT is 2, so the codes are 143 and 130.
        EXPECT_EQ(p.Finish(), 128 + c.sig) << p.output();
        const std::string &out = p.output();
        EXPECT_NE(out.find(std::string("morrowen: ") + c.name +
                           ": stopping after this frame (again to end at once)"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(std::string("stopped by ") + c.name + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("again: ending at once"), std::string::npos) << out;
        // Playback leaves no files, so the checks on frames below apply to the capture only.
        if (!c.capture) continue;

        // The capture wrote whole frames up to the stop and none after it.
        unsigned long long written = 0;
        size_t at = out.find("capture: stopped after ");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(
            std::sscanf(out.c_str() + at, "capture: stopped after %llu frames (SIGTERM)", &written),
            1);
        // The program had already reported frame 2 when the signal was sent, so frames 0, 1 and 2
        // are the least it can have written.
        ASSERT_GE(written, 3u);
        char name[32];
        // The count is one more than the last index. With 3 frames written, frame_000002.png must
        // decode in full and frame_000003.png must not exist.
        std::snprintf(name, sizeof name, "frame_%06llu.png", written - 1);
        int w = 0, h = 0, n = 0;
        unsigned char *px = stbi_load((frames / name).string().c_str(), &w, &h, &n, 3);
        ASSERT_NE(px, nullptr) << name << " is not a whole PNG";
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        // At 240 frames a second part 1 lasts 24000 ms, or 5760 frames, so a stop soon after frame
        // 2 still falls inside it.
        EXPECT_NEAR(px[0], 15, 1) << "part 1's clear colour";
        stbi_image_free(px);
        std::snprintf(name, sizeof name, "frame_%06llu.png", written);
        EXPECT_FALSE(std::filesystem::exists(frames / name)) << name;
    }
}

// A script's stop waits for a line on standard input; a first SIGTERM ends that wait and the
// run, as it ends any other.
TEST(Program, FirstStopSignalEndsAScriptStop) {
    auto show = TempShow("program_signal_stop", Data::Show);
    // Standard input that stays open and silent for the program to wait on.
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    // The program inherits standard input when it is started, so the test points its own at the
    // pipe for that moment and keeps a copy to put back.
    int saved = dup(STDIN_FILENO);
    dup2(in[0], STDIN_FILENO);
    RunningCommand p({MORROWEN_BIN, "-debug", "--mode", "640x480", "--frame-step", "10", "--script",
                      "2:stop", "--data", show.string(), "--log", "-"});
    // Restored before the first ASSERT below, which leaves the function on failure and would
    // otherwise leave later tests reading from the pipe.
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(in[0]);
    ASSERT_TRUE(p.started());
    // The signal must not go out before this line appears, or it would end an ordinary frame and
    // not the wait this test is about.
    ASSERT_TRUE(p.WaitFor("script: stopped at frame 2")) << p.output();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Finish(20), 143) << p.output();
    EXPECT_NE(p.output().find("stopped by SIGTERM\n"), std::string::npos) << p.output();
    // Kept open until the program has ended: a reader gets no end of file while a write end is
    // open, so it is the signal that ends the wait.
    close(in[1]);
}

// A second signal during the frame ends the program at once with 128 + that signal. The
// program is held stopped while both arrive, so no frame can end between them.
TEST(Program, SecondStopSignalEndsAtOnce) {
    auto show = TempShow("program_signal_twice", Data::Show);
    RunningCommand p({MORROWEN_BIN, "--mode", "640x480", "--capture", (show / "frames").string(),
                      "--fps", "240", "--data", show.string(), "--log", "-"});
    ASSERT_TRUE(p.WaitFor("capture: frame 2 ")) << p.output();
    // SIGSTOP holds the program, the two signals stay pending, and SIGCONT lets it take both. They
    // have to be different signals, since two pending ones of the same kind merge into one and the
    // second would be lost.
    p.Signal(SIGSTOP);
    p.Signal(SIGINT);
    p.Signal(SIGTERM);
    p.Signal(SIGCONT);
    int code = p.Finish();
    const std::string &out = p.output();
    // Whichever of the two the program took second decides the code.
    bool termSecond = out.find("morrowen: SIGTERM again: ending at once\n") != std::string::npos;
    bool intSecond = out.find("morrowen: SIGINT again: ending at once\n") != std::string::npos;
    // Comparing the two flags with != demands exactly one of the messages: neither would mean the
    // second signal was not acted on, both that the program went on after it.
    ASSERT_TRUE(termSecond != intSecond) << out;
    // 143 is 128 + SIGTERM and 130 is 128 + SIGINT. The order in which pending signals are
    // delivered is not fixed, so the test reads it from the output instead of assuming the order
    // of sending.
    EXPECT_EQ(code, termSecond ? 143 : 130) << out;
    EXPECT_EQ(out.find("stopped by"), std::string::npos) << "no clean end: " << out;
    EXPECT_EQ(out.find("capture: stopped after"), std::string::npos) << out;
}

// Without a display the show is not played unseen: the played show refuses, the offline
// modes draw offscreen and say so, and SDL_VIDEODRIVER=offscreen is taken when asked.
TEST(Program, WithoutADisplayOnlyRunsThatNeedNoScreenDrawOffscreen) {
    auto show = TempShow("program_no_display", Data::Show);
    // In the sanitizer build the offscreen window system's libraries leave blocks that no
    // suppression can name (their code is unloaded at exit): the leak check is off for
    // these runs, the address and undefined-behaviour checks stay on.
    const std::string noLeakCheck = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ";
    const std::string noDisplay =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + noLeakCheck;
    const std::string run = std::string(MORROWEN_BIN) + " --mode 640x480 --data " + show.string() +
                            " --log " + (show / "run.log").string();
    ProgramRun played = RunCommand(noDisplay + run + " 2>&1");
    EXPECT_EQ(played.code, 1) << played.out;
    EXPECT_EQ(played.out.rfind("morrowen: cannot start the video system: no display", 0), 0u)
        << played.out;
    // With no setup option the setup dialog comes first: it is not shown where nobody sees
    // it (it would wait there for ever), with no display or with one that cannot be opened,
    // and the show refuses as above. The time limit turns a wait into a failure.
    const std::string dialog = "XDG_CONFIG_HOME=" + (show / "config").string() +
                               " timeout -s KILL 60 " + MORROWEN_BIN + " --data " + show.string() +
                               " --log " + (show / "run.log").string() + " 2>&1";
    for (const std::string &display : {std::string("-u DISPLAY"), std::string("DISPLAY=:4049")}) {
        SCOPED_TRACE(display);
        ProgramRun dialogRun = RunCommand("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + display +
                                          " " + noLeakCheck + dialog);
        EXPECT_EQ(dialogRun.code, 1) << dialogRun.out;
        EXPECT_NE(dialogRun.out.find("morrowen: cannot start the video system: no display"),
                  std::string::npos)
            << dialogRun.out;
    }
    ProgramRun captured = RunCommand(noDisplay + run + " --capture " + (show / "frames").string() +
                                     " --fps 1 --to 2000 2>&1");
    EXPECT_EQ(captured.code, 0) << captured.out;
    EXPECT_NE(captured.out.find("no display: drawing offscreen"), std::string::npos)
        << captured.out;
    EXPECT_TRUE(std::filesystem::exists(show / "frames" / "frame_000000.png")) << captured.out;
    ProgramRun asked =
        RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen " + noLeakCheck +
                   std::string(MORROWEN_BIN) + " -debug --frame-step 5000 " +
                   run.substr(std::string(MORROWEN_BIN).size()) + " 2>&1");
    EXPECT_EQ(asked.code, 0) << asked.out;
    // Whole frames per second only, said so.
    ProgramRun half = RunProgram("--data " + show.string() + " --capture x --fps 0.5");
    EXPECT_EQ(half.code, 2);
    EXPECT_NE(half.out.find("whole frames per second"), std::string::npos) << half.out;
}
