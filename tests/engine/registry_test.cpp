// registry_test.cpp -- start/stop registry, log lines and C-text conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gl.h"
#include "engine/modules.h"
#include "engine/registry.h"
#include "modules/base/base.h"
#include "tests/support/support.h"
#include "textures/tl_binding.h"

namespace {

// The registered lambdas capture nothing, so they report through this namespace-scope vector. The
// order of its entries is the order in which the registry ran them.
std::vector<std::string> calls;

// The registry and this list outlive a single test, so both must be emptied before registering
// anything, or entries from an earlier test would run again.
void Reset() {
    RegistryResetForTests();
    calls.clear();
}

// The five registrations the program makes, in component order.
void RegisterProgramUnits() {
    // These four calls fill exit slots 0 to 4; ProgramUnitsOccupyTheirSlots checks which name
    // lands in which slot.
    BaseBindingStartup(0, nullptr);
    GLBindingStartup();
    WMBindingStartup();
    TLBindingStartup();
}

} // namespace

TEST(Registry, InitRunsInSlotOrderWithItsLogLines) {
    Reset();
    // Slot 7 is registered before slot 1, so the expected order can only come from the slot number
    // and not from the order of registration.
    RegisterInitProc("third", 7, [] { calls.push_back("third"); });
    RegisterInitProc("first", 1, [] { calls.push_back("first"); });
    // This exit entry sits between the two init slots and must add neither a call nor a log line
    // to the start-up.
    RegisterExitProc("exit only", 2, [] { calls.push_back("exit"); });
    LogCapture log;
    EXPECT_EQ(RunInitProcs(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[init] --- subsystems",
                               "[init] -------------------------",
                               "[init] call : first",
                               "[init] -------------------------",
                               "[init] call : third",
                               "[init] --- end",
                           }));
    EXPECT_EQ(std::string("[init] -------------------------").size(), 32u);
}

TEST(Registry, ProgramUnitsOccupyTheirSlots) {
    Reset();
    RegisterProgramUnits();
    // Index is the slot number. The null in slot 0 stands for a slot without an init routine: the
    // base library registers an exit routine there and nothing else.
    const char *init[] = {nullptr, "Window manager ...", "GL unit ...", "GLU unit ...",
                          "Texture loader ..."};
    const char *exit[] = {"Release base lib ...", "Uninit window manager ...", "Uninit GL unit ...",
                          "Uninit GLU unit ...", "Uninit texture loader ..."};
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(RegistryInitSlot(s).used != 0, init[s] != nullptr);
        if (init[s]) {
            EXPECT_STREQ(RegistryInitSlot(s).name, init[s]);
        }
        EXPECT_TRUE(RegistryExitSlot(s).used);
        EXPECT_STREQ(RegistryExitSlot(s).name, exit[s]);
    }
    // Registering the units must leave the rest of the init table unused.
    for (int s = 5; s < kRegistrySlots; ++s)
        EXPECT_FALSE(RegistryInitSlot(s).used);
}

TEST(Registry, NamesAreCutTo32AndSlotsOverwritten) {
    Reset();
    std::string forty(40, 'n');
    // The result is 32 times 'n' followed by "TAILTAIL", so a name cut at 32 characters holds none
    // of the tail.
    forty.replace(32, 8, "TAILTAIL");
    RegisterInitProc(forty, 3, [] { calls.push_back("a"); });
    EXPECT_EQ(std::string(RegistryInitSlot(3).name), forty.substr(0, 32));

    // The same slot again: the second registration replaces both routine and name, so only "b" is
    // recorded below.
    RegisterInitProc("second", 3, [] { calls.push_back("b"); });
    LogCapture log;
    EXPECT_EQ(RunInitProcs(), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"b"});
    EXPECT_NE(log.text().find("[init] call : second\n"), std::string::npos);

    // Unregistering compares the cut name, and only the first match is cleared.
    Reset();
    // Slots 4 and 9 get names that differ only after character 32, so both are stored as the same
    // 32 characters. The routines may be null because this part never runs the exit table.
    RegisterExitProc(forty, 4, nullptr);
    RegisterExitProc(forty.substr(0, 32) + "different tail", 9, nullptr);
    UnregisterExitProc(forty.substr(0, 32) + "zzz");
    EXPECT_FALSE(RegistryExitSlot(4).used);
    EXPECT_TRUE(RegistryExitSlot(9).used);
    // An unknown name changes nothing.
    UnregisterExitProc("no such name");
    EXPECT_TRUE(RegistryExitSlot(9).used);
}

TEST(Registry, FirstRegistrationClearsOnlyItsOwnTable) {
    Reset();
    // Exit, init and exit registrations alternate. If the first init registration cleared both
    // tables, exit slot 5 would be lost here.
    RegisterExitProc("x", 5, nullptr);
    RegisterInitProc("y", 6, nullptr);
    RegisterExitProc("z", 7, nullptr);
    EXPECT_TRUE(RegistryExitSlot(5).used);
    EXPECT_TRUE(RegistryExitSlot(7).used);
    EXPECT_TRUE(RegistryInitSlot(6).used);
}

TEST(Registry, AHaltingInitRoutineEndsTheStartUpThroughTheExitTable) {
    Reset();
    RegisterInitProc("fine", 1, [] { calls.push_back("fine"); });
    RegisterInitProc("broken", 2, [] {
        calls.push_back("broken");
        HaltStartup(3);
    });
    RegisterInitProc("later", 3, [] { calls.push_back("later"); });
    RegisterExitProc("undo fine", 1, [] { calls.push_back("undo fine"); });
    RegisterExitProc("undo broken", 2, [] { calls.push_back("undo broken"); });
    LogCapture log;
    // The value given to HaltStartup comes back as the result. Slot 3 is not reached, and the exit
    // routines run from the highest slot down, 2 before 1.
    EXPECT_EQ(RunInitProcs(), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"fine", "broken", "undo broken", "undo fine"}));
    std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "[exit]");
    // The exit run writes four lines here: the header, one call line for each of the two routines,
    // and the closing "[exit]".
    EXPECT_EQ(lines[lines.size() - 4], "[exit] --- subsystems");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[init] --- end"), 0);

    // The halt belongs to that start-up only; the next one runs through.
    UnregisterInitProc("broken");
    calls.clear();
    EXPECT_EQ(RunInitProcs(), 0);
    // The list holds no "undo" entries, so a start-up that completes leaves the exit table alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"fine", "later"}));
}

using RegistryDeathTest = ::testing::Test;

// EXPECT_EXIT runs the block in a child process and matches the pattern against its stderr, so the
// exit and the changed log target do not reach the other tests.
TEST_F(RegistryDeathTest, FatalStopInWindowManagerRunsEveryExitRoutineAndFails) {
    // "WM" is not registered in this test program, so starting it is fatal.
    EXPECT_EXIT(
        {
            Reset();
            RegisterProgramUnits();
            SYS_SetLogTarget("-");
            std::exit(RunInitProcs()); // the program ends with the code the start-up returns
        },
        ::testing::ExitedWithCode(1),
        "\\[init\\] call : Window manager \\.\\.\\.\n"
        "WM not loaded, please reinstall this software\\.\n"
        "\\[exit\\] --- subsystems\n"
        "\\[exit\\] call : Uninit texture loader \\.\\.\\.\n"
        "\\[exit\\] call : Uninit GLU unit \\.\\.\\.\n"
        "\\[exit\\] call : Uninit GL unit \\.\\.\\.\n"
        "\\[exit\\] call : Uninit window manager \\.\\.\\.\n"
        "\\[exit\\] call : Release base lib \\.\\.\\.\n"
        "\\[exit\\]\n$");
}

TEST_F(RegistryDeathTest, AFailingWindowManagerOrAMissingTextureLoaderHalts) {
    struct Case {
        const char *what;
        // Held as the generic procedure type. The unary plus in the table turns each lambda into a
        // plain function pointer, which the cast needs.
        SYS_Proc wmInit;
        const char *output;
    };
    const Case cases[] = {
        {"the window manager's start fails", reinterpret_cast<SYS_Proc>(+[]() -> int { return 1; }),
         "WM initialization error\\.\n\\[exit\\] --- subsystems\n(.|\n)*\\[exit\\]\n$"},
        {"no texture loader", reinterpret_cast<SYS_Proc>(+[]() -> int { return 0; }),
         "\\[tl\\] lib: TL\\.\\.\\.\n\\[tl\\] \\.\\.\\.failed\\.\n"
         "Plova textura loader not found\\. Please reinstall this software\\.\n"
         "\\[exit\\] --- subsystems\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With "WM" registered as a built-in library, the start-up gets past loading it. A wmInit
        // result of 1 stops there, while 0 lets it go on to the texture loader, which is then the
        // part that fails.
        const SYS_BuiltinProc wm[] = {{"wmInit", c.wmInit}};
        EXPECT_EXIT(
            {
                Reset();
                SYS_DlRegisterBuiltin("WM", wm, 1);
                RegisterProgramUnits();
                SYS_SetLogTarget("-");
                std::exit(RunInitProcs()); // the program ends with the code the start-up returns
            },
            ::testing::ExitedWithCode(1), c.output);
    }
}

TEST(Log, LinesAreCutAt255AndLoseTheirLineFeedWhenFull) {
    struct Case {
        size_t length;
        std::string expected_tail;
        size_t expected_size;
    };
    // The limit of 255 includes the line feed: 254 characters plus "\n" just fit, 255 leave no
    // room for it, and 300 are cut to 255.
    const Case cases[] = {{10, "\n", 11}, {254, "\n", 255}, {255, "x", 255}, {300, "x", 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        LogCapture log;
        LogLine(std::string(c.length, 'x'));
        EXPECT_EQ(log.text().size(), c.expected_size);
        EXPECT_EQ(log.text().substr(log.text().size() - 1), c.expected_tail);
    }
    LogCapture log;
    // LogText adds no line feed, so pieces gather on one line until LogLine, even with an empty
    // text, ends it.
    LogText("[gl] - ");
    LogText("piece");
    LogLine("");
    EXPECT_EQ(log.text(), "[gl] - piece\n");
}

TEST(Log, ToCStringBufferGrowsOnlyWhenNeeded) {
    // Start from a known state: the buffer never shrinks, so grow it past the sizes used.
    const char *p10 = ToCString(std::string(10, 'a'));
    uint32_t cap = ToCStringCapacity();
    ASSERT_GE(cap, 10u);
    size_t before = SYS_MemTagBytes("PasStr");
    // Five characters fit the present buffer, so it is reused: same address, no new memory. The
    // text behind p10 is overwritten, so a returned pointer holds its text only until the next
    // call.
    const char *p5 = ToCString("hello");
    EXPECT_EQ(p5, p10);
    EXPECT_STREQ(p5, "hello");
    EXPECT_EQ(SYS_MemTagBytes("PasStr"), before);

    // Longer than the capacity whatever that is now; with a capacity of 10 it would be 200
    // characters. The buffer then grows to exactly the text's length.
    std::string big(cap + 190, 'b');
    const char *pb = ToCString(big);
    EXPECT_EQ(ToCStringCapacity(), big.size());
    // The memory accounted under the tag is five bytes more than the capacity.
    EXPECT_EQ(SYS_MemTagBytes("PasStr"), big.size() + 5);
    EXPECT_EQ(std::string(pb), big);
}
