// base_test.cpp -- Base module: tagged memory, library lookup, paths, log targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/registry.h"
#include "include/text255.h"
#include "modules/base/base.h"
#include "tests/support/files.h"

TEST(BaseMemory, CountsBytesPerTagUntilFreed) {
    void *a = SYS_MemGet(100, "test scene vertex vectors");
    void *b = SYS_MemGet(28, "test scene vertex vectors");
    void *c = SYS_MemGet(7, "test other");
    ASSERT_TRUE(a && b && c);
    std::memset(a, 0xAB, 100); // the whole block is writable
    EXPECT_EQ(SYS_MemTagBytes("test scene vertex vectors"), 128u);
    EXPECT_EQ(SYS_MemTagBytes("test other"), 7u);

    bool listed = false;
    for (const SYS_MemTagInfo &t : SYS_MemReport())
        if (t.tag == "test scene vertex vectors") {
            listed = true;
            EXPECT_EQ(t.blocks, 2u);
        }
    EXPECT_TRUE(listed);

    SYS_MemFree(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(SYS_MemTagBytes("test scene vertex vectors"), 28u);
    SYS_MemFree(&a); // a variable holding no block is fine
    SYS_MemFree(&b);
    SYS_MemFree(&c);
    EXPECT_EQ(SYS_MemTagBytes("test scene vertex vectors"), 0u);
    for (const SYS_MemTagInfo &t : SYS_MemReport())
        EXPECT_NE(t.tag, "test other");
}

TEST(BaseLibraries, BuiltinHostAndMissingNames) {
    static int called = 0;
    static const SYS_BuiltinProc table[] = {
        {"fooRun", reinterpret_cast<SYS_Proc>(+[] { ++called; })}};
    SYS_DlRegisterBuiltin("FOO", table, 1);
    SYS_DlHandle foo = SYS_DlOpen("FOO");
    ASSERT_NE(foo, nullptr);
    SYS_Proc run = SYS_DlGetProc(foo, "fooRun");
    ASSERT_NE(run, nullptr);
    run();
    EXPECT_EQ(called, 1);
    EXPECT_EQ(SYS_DlGetProc(foo, "fooMissing"), nullptr);
    SYS_DlClose(foo);

    // The Windows library names reach Mesa's libraries.
    SYS_DlHandle gl = SYS_DlOpen("OpenGL32.dll");
    ASSERT_NE(gl, nullptr);
    EXPECT_NE(SYS_DlGetProc(gl, "glClear"), nullptr);
    EXPECT_EQ(SYS_DlGetProc(gl, "glNoSuchFunction"), nullptr);
    SYS_DlClose(gl);
    SYS_DlHandle glu = SYS_DlOpen("glu32.dll");
    ASSERT_NE(glu, nullptr);
    EXPECT_NE(SYS_DlGetProc(glu, "gluPerspective"), nullptr);
    SYS_DlClose(glu);

    EXPECT_EQ(SYS_DlOpen("NoSuchModule"), nullptr);
    EXPECT_EQ(SYS_DlOpen(nullptr), nullptr);
    EXPECT_EQ(SYS_DlGetProc(nullptr, "x"), nullptr);
    SYS_DlClose(nullptr);
}

TEST(BasePaths, HomeAndTemp) {
    EXPECT_STREQ(SYS_PathGet(2, ""), "/tmp");
    SYS_SetHome("/some/show");
    EXPECT_STREQ(SYS_PathGet(1, ""), "/some/show");
    SYS_SetHome("./");
    EXPECT_STREQ(SYS_PathGet(1, ""), "./");
    EXPECT_STREQ(SYS_PathGet(7, ""), "");
}

TEST(BaseLog, FileTargetGetsEveryPieceInOrder) {
    std::string path = ::testing::TempDir() + "base_log_test.log";
    ASSERT_TRUE(SYS_SetLogTarget(path.c_str()));
    SYS_DbgLog("[gl] - ");
    SYS_DbgLog("piece\n");
    SYS_DbgPrintf("[tl] ...loaded.%s\n"); // never read as a format
    SYS_BaseDone();
    SYS_DbgLog("after done\n"); // allowed: goes nowhere once the file is closed
    EXPECT_EQ(ReadText(path), "[gl] - piece\n[tl] ...loaded.%s\n");
    EXPECT_FALSE(SYS_SetLogTarget("/nonexistent-dir/x.log"));
    SYS_SetLogTarget("");
}

// A report is one log line (with its tag) and one line on standard error under the
// program's name; when the log itself goes to standard error it is said only once.
TEST(BaseReport, LogLineAndNamedLineOnStandardError) {
    std::string logged;
    SYS_SetLogHook([](const char *t, void *user) { *static_cast<std::string *>(user) += t; },
                   &logged);
    ASSERT_TRUE(SYS_SetLogTarget(""));
    testing::internal::CaptureStderr();
    Report("[setup]", "cannot remember the setup");
    SYS_SetReportName("grvtool");
    Report("", "cannot read x.grv");
    SYS_SetReportName("morrowen");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "morrowen: cannot remember the setup\ngrvtool: cannot read x.grv\n");
    EXPECT_EQ(logged, "[setup] cannot remember the setup\ncannot read x.grv\n");

    ASSERT_TRUE(SYS_SetLogTarget("-"));
    testing::internal::CaptureStderr();
    Report("", "once");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "once\n");
    ASSERT_TRUE(SYS_SetLogTarget(""));

    // The log line keeps to 255 characters, its line feed included, so the next line does
    // not run on; standard error gets the whole message.
    logged.clear();
    std::string longMessage(300, 'x');
    testing::internal::CaptureStderr();
    Report("", longMessage);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "morrowen: " + longMessage + "\n");
    EXPECT_EQ(logged, std::string(254, 'x') + "\n");

    // Bytes quoted from a file: an escape sequence, a NUL, a line break and DEL are shown
    // escaped, in both places, and the line is whole.
    logged.clear();
    testing::internal::CaptureStderr();
    const char quoted[] = "bad \"\x1b[2J\0\r\nx\x7f\" here";
    Report("", std::string(quoted, sizeof quoted - 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "morrowen: bad \"\\x1b[2J\\x00\\x0d\\x0ax\\x7f\" here\n");
    EXPECT_EQ(logged, "bad \"\\x1b[2J\\x00\\x0d\\x0ax\\x7f\" here\n");
    logged.clear();
    LogLine(std::string("[ife] \x1b\0", 8)); // "[ife] " is 6 bytes, then ESC and NUL
    EXPECT_EQ(logged, "[ife] \\x1b\\x00\n");

    // Above 0x7f: whole UTF-8 characters pass; a lone byte such as 0x9b (an 8-bit
    // terminal's CSI), a C1 control written in UTF-8 (U+009B) and a cut character are shown
    // escaped.
    struct {
        std::string in, shown;
    } const high[] = {
        {"gr\xc3\xb6\xc3\x9f"
         "er \xe2\x82\xac \xf0\x9f\x99\x82",
         "gr\xc3\xb6\xc3\x9f"
         "er \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"a\x9b"
         "2Jb",
         "a\\x9b"
         "2Jb"},
        {"a\xc2\x9b"
         "2J",
         "a\\xc2\\x9b"
         "2J"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"latin \xe9t\xe9", "latin \\xe9t\\xe9"},
    };
    for (const auto &h : high)
        EXPECT_EQ(Printable(h.in), h.shown);
    // A huge name quoted in a message gives one short line, saying how long it was.
    testing::internal::CaptureStderr();
    Report("", "project \"" + std::string(5u << 20, 'n') + "\": bad");
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_LT(line.size(), 2100u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_NE(line.find("... (5242895 bytes)"), std::string::npos) << line.substr(0, 100);
    SYS_SetLogHook(nullptr, nullptr);
}
