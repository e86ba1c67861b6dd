// program_test.cpp -- the morrowen program run as a user runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ProgramRun {
    int code;
    std::string out; // stdout and stderr together
};

ProgramRun RunProgram(const std::string &args) {
    std::string cmd = std::string(MORROWEN_BIN) + " " + args + " 2>&1";
    ProgramRun r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string ReadFile(const std::filesystem::path &p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::filesystem::path TempShow(const char *name, bool withData) {
    auto dir = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (withData) std::filesystem::create_directories(dir / "data");
    return dir;
}

} // namespace

TEST(Program, HelpDocumentsEveryOption) {
    ProgramRun r = RunProgram("--help");
    EXPECT_EQ(r.code, 0);
    for (const char *opt : {"--mode", "--fullscreen", "--vsync", "--options", "--data", "--log",
                            "--frame-step", "-debug", "Escape"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST(Program, RefusesBadSetupsWithAClearMessage) {
    struct Case {
        std::string args;
        int code;
        std::string message;
    };
    auto empty = TempShow("program_empty", false);
    const Case cases[] = {
        {"--data /nonexistent --mode 640x480", 1,
         "cannot enter the data directory /nonexistent: No such file or directory"},
        {"--data " + empty.string() + " --mode 640x480", 1, "has no \"data\" folder"},
        {"--mode 1000x700", 2, "--mode: 1000x700 is not one of"},
        {"--options banana", 2, "--options: not a number: banana"},
        {"--options 0x02 --data " + empty.string(), 1, "no show data"},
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

TEST(Program, PlaysToTheEndOnAVirtualClock) {
    auto show = TempShow("program_show", true);
    auto log = show / "run.log";
    // 45 frames of 5 s each: the loop must end by itself at 225000 ms.
    ProgramRun r = RunProgram("-debug --mode 640x480 --frame-step 5000 --data " + show.string() +
                              " --log " + log.string());
    EXPECT_EQ(r.code, 0) << r.out;
    std::string text = ReadFile(log);
    EXPECT_NE(text.find("[init] --- subsystems\n[init] -------------------------\n"
                        "[init] call : Window manager ...\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[init] call : Texture loader ...\n[tl] lib: TL...\n[tl] ...loaded.\n"
                        "[init] --- end\n[gl] --- check extensions:\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("[exit]"), std::string::npos) << "the normal end runs no exit routine";
}
