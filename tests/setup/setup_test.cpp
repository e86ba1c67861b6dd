// setup_test.cpp -- the setup dialog: remembered choice, keyboard and mouse, drawing.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/font.h"
#include "modules/base/base.h"
#include "modules/setup/setup.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own config folder through XDG_CONFIG_HOME.
class Setup : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty target keeps the log quiet while tests provoke failures on purpose.
        SYS_SetLogTarget("");
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array, not a pointer to a literal.
        char tmpl[] = "/tmp/morrowen-setup-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Root of the test's config tree; the code under test adds /morrowen/setup.conf below it.
    std::string dir;
};

TEST_F(Setup, ConfigPathFollowsXdgThenHome) {
    EXPECT_EQ(SetupConfigPath(), dir + "/morrowen/setup.conf");
    // Copied into a string before HOME is changed, because the pointer from getenv may not outlive
    // the setenv below.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "relative/dir", 1); // not absolute: ignored
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(SetupConfigPath(), "/home/someone/.config/morrowen/setup.conf");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // With neither variable set there is no place for the file: the path is empty, loading falls
    // back to the default word and saving reports false.
    EXPECT_EQ(SetupConfigPath(), "");
    EXPECT_EQ(SetupLoadChoice(), 0x20u);
    EXPECT_FALSE(SetupSaveChoice(0x09));
    // The environment belongs to the whole process, so HOME is put back for later tests.
    // XDG_CONFIG_HOME needs no such step here, as SetUp sets it again.
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

TEST_F(Setup, RemembersChoicesAndSurvivesDamagedFiles) {
    EXPECT_EQ(SetupLoadChoice(), 0x20u); // nothing stored: 1024x768 in a window
    // Each word holds a single resolution bit (0x08 640x480, 0x10 800x600, 0x20 1024x768, 0x40
    // 1280x1024, 0x80 desktop) plus 0x01 for full screen and 0x02 for vsync, so it must come back
    // unchanged.
    for (uint32_t word : {0x08u, 0x11u, 0x22u, 0x43u, 0x80u, 0x83u}) {
        ASSERT_TRUE(SetupSaveChoice(word));
        EXPECT_EQ(SetupLoadChoice(), word);
    }
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load. The unknown mode falls back to 0x20, "yes" does not count as full screen, and vsync
    // adds 0x02, which gives 0x22.
    std::ofstream(SetupConfigPath()) << "mode=999x1\nfullscreen=yes\nvsync=1\n\x01\x02garbage\n";
    EXPECT_EQ(SetupLoadChoice(), 0x22u); // only vsync survives
    // A file where the folder should be: saving fails without a crash.
    fs::remove_all(dir + "/morrowen");
    // The folder had to go first: now a regular file holds its name, and no setup.conf can be
    // created beneath it.
    std::ofstream(dir + "/morrowen") << "x";
    EXPECT_FALSE(SetupSaveChoice(0x10));
}

TEST_F(Setup, AFailedSaveKeepsTheLastChoice) {
    ASSERT_TRUE(SetupSaveChoice(0x43u));
    std::string before = ReadText(SetupConfigPath());
    // A disk that fills up: a file-size limit below the file, its signal ignored.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    // Only the soft limit drops, so the process may raise it again afterwards.
    lim.rlim_cur = 10;
    // SIGXFSZ would end the process by default; ignored, it lets the write past 10 bytes fail with
    // an ordinary error that the save can report.
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &lim);
    bool saved = SetupSaveChoice(0x08u);
    // Limit and handler are restored before any check, since the limit covers every file this
    // process writes, a redirected test log included.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadText(SetupConfigPath()), before);
    EXPECT_EQ(SetupLoadChoice(), 0x43u);
    size_t entries = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir + "/morrowen"))
        ++entries;
    EXPECT_EQ(entries, 1u); // no temporary file left
}

// When several resolution bits are set, one wins: 0x18 gives 640x480 over 800x600, 0x70 gives
// 1280x1024, and 0xA0 gives 1024x768 over the desktop size. With none set, as in 0x04, 1024x768 is
// used. The last column is the word rebuilt from the state, with the losing and unknown bits gone:
// 0x33 becomes 0x20 + 0x03 = 0x23.
TEST(SetupWord, StateFollowsTheShowsResolutionPrecedence) {
    struct Case {
        uint32_t word;
        int resolution;
        bool fullscreen, vsync;
        uint32_t back;
    } cases[] = {
        {0x00, kSetup1024, false, false, 0x20},   {0x10, kSetup800, false, false, 0x10},
        {0x18, kSetup640, false, false, 0x08},    {0x70, kSetup1280, false, false, 0x40},
        {0x33, kSetup1024, true, true, 0x23},     {0x04, kSetup1024, false, false, 0x20},
        {0x81, kSetupDesktop, true, false, 0x81}, {0xA0, kSetup1024, false, false, 0x20},
    };
    for (const Case &c : cases) {
        SetupDialogState s = SetupStateFromWord(c.word);
        EXPECT_EQ(s.resolution, c.resolution) << c.word;
        EXPECT_EQ(s.fullscreen, c.fullscreen) << c.word;
        EXPECT_EQ(s.vsync, c.vsync) << c.word;
        EXPECT_EQ(SetupWordFromState(s), c.back) << c.word;
    }
}

// The dialog under a display, driven by events queued before it runs.
class SetupDialog : public Setup {
  protected:
    void SetUp() override {
        Setup::SetUp();
        // Video also brings up SDL's event queue, which must exist before Key or Click pushes
        // anything.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        Setup::TearDown();
    }
    static void Key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = k;
        // SDL copies the event into its queue, so the same local can be altered and pushed again
        // as the release.
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    static void Keys(SDL_Keycode k, int times) {
        for (int i = 0; i < times; ++i)
            Key(k);
    }
    // A click in the middle of an item of the dialog shown at `scale`.
    static void Click(int item, int scale = 1) {
        int col, row, len;
        SetupItemCells(item, col, row, len);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        // Text cells are 4 by 6 font texels, each kSetupScale pixels wide and high. The point lies
        // just inside the item's middle cell and halfway down its row; the window scale multiplies
        // the finished position, so it must equal the scale given to Run.
        e.button.x = ((col + len / 2) * 4 * kSetupScale + 2) * scale;
        e.button.y = (row * 6 * kSetupScale + 3 * kSetupScale) * scale;
        SDL_PushEvent(&e);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    static SetupDialogResult Run(int scale = 1) {
        SetupDialogParams p;
        // Bounds the wait, so a sequence that never answers ends as unanswered instead of hanging
        // the test.
        p.maxWaits = 100;
        p.waitMs = 20;
        p.scale = scale;
        return SetupDialogRun(p);
    }
};

// The focus ring runs 640x480, 800x600, 1024x768, 1280x1024, desktop, full screen, vsync, Start,
// Cancel, and wraps. Down five times from Start therefore passes Cancel and three sizes to land on
// 1280x1024. Enter confirms from any option, but on Cancel it cancels.
TEST_F(SetupDialog, KeyboardChoicesGiveTheirOptionWords) {
    struct Case {
        const char *what;
        std::vector<std::pair<SDL_Keycode, int>> keys;
        uint32_t word;
    } cases[] = {
        {"Enter at once", {{SDLK_RETURN, 1}}, 0x20},
        // Focus starts on Start; Up seven times reaches 640x480.
        {"640x480, full screen",
         {{SDLK_UP, 7}, {SDLK_SPACE, 1}, {SDLK_DOWN, 5}, {SDLK_SPACE, 1}, {SDLK_RETURN, 1}},
         0x09},
        {"the desktop's size, full screen",
         {{SDLK_UP, 3}, {SDLK_SPACE, 1}, {SDLK_DOWN, 1}, {SDLK_SPACE, 1}, {SDLK_RETURN, 1}},
         0x81},
        {"800x600, vsync, Space on Start",
         {{SDLK_LEFT, 6},
          {SDLK_SPACE, 1},
          {SDLK_TAB, 5},
          {SDLK_SPACE, 1},
          {SDLK_RIGHT, 1},
          {SDLK_SPACE, 1}},
         0x12},
        {"1280x1024 by wrapping round from Cancel",
         {{SDLK_DOWN, 5}, {SDLK_SPACE, 1}, {SDLK_KP_ENTER, 1}},
         0x40},
        {"Escape", {{SDLK_DOWN, 1}, {SDLK_ESCAPE, 1}}, 0},
        {"Enter on Cancel", {{SDLK_DOWN, 1}, {SDLK_RETURN, 1}}, 0},
        {"Space on Cancel", {{SDLK_RIGHT, 1}, {SDLK_SPACE, 1}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A choice stored by the row before would be preselected. After 0x09, for instance, Space
        // on full screen in the next row would switch it off and give 0x80 instead of 0x81.
        fs::remove_all(dir + "/morrowen");
        for (auto [k, n] : c.keys)
            Keys(k, n);
        SetupDialogResult r = Run();
        // Cancelling counts as an answer too; its word is 0, which no confirmed choice can give
        // because a resolution bit is always included.
        EXPECT_TRUE(r.answered);
        EXPECT_EQ(r.word, c.word);
        // A confirmed choice is stored; a cancelled one is not.
        EXPECT_EQ(fs::exists(SetupConfigPath()), c.word != 0);
    }
}

TEST_F(SetupDialog, PreselectsTheLastChoice) {
    ASSERT_TRUE(SetupSaveChoice(0x43));
    Key(SDLK_RETURN);
    EXPECT_EQ(Run().word, 0x43u);
    // Toggling full screen off from the remembered state (Start -> Up Up = full screen).
    Keys(SDLK_UP, 2);
    Key(SDLK_SPACE);
    Key(SDLK_RETURN);
    EXPECT_EQ(Run().word, 0x42u);
    EXPECT_EQ(SetupLoadChoice(), 0x42u);
}

TEST_F(SetupDialog, MouseClicksChooseAndPress) {
    Click(kSetup1280);
    Click(kSetupVsync);
    Click(kSetupFullscreen);
    Click(kSetupFullscreen); // twice: off again
    Click(kSetupStart);
    SetupDialogResult r = Run();
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.word, 0x42u);

    // This run starts from the stored 0x42, not from the default.
    Click(kSetup640);
    Click(kSetupCancel);
    EXPECT_EQ(Run().word, 0u);
    EXPECT_EQ(SetupLoadChoice(), 0x42u); // the cancelled change was not kept

    // A press on Start released outside every item does not start; it moves the focus.
    int col, row, len;
    SetupItemCells(kSetupStart, col, row, len);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = col * 4 * kSetupScale + 4;
    e.button.y = row * 6 * kSetupScale + 4;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.x = 2;
    e.button.y = 2;
    SDL_PushEvent(&e);
    EXPECT_EQ(SetupItemAt(2, 2), -1);
    // Had the release started the show, Run would have returned 0x42 before reading these keys.
    // Instead Space clears the remembered vsync bit: 0x42 - 0x02 = 0x40.
    Key(SDLK_UP); // from Start to vertical sync
    Key(SDLK_SPACE);
    Key(SDLK_RETURN);
    EXPECT_EQ(Run().word, 0x40u);
}

TEST_F(SetupDialog, ClosingTheWindowCancels) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    SetupDialogResult r = Run();
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.word, 0u);

    // A close request for the window can arrive without SDL_QUIT, so it is tried by itself.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    EXPECT_EQ(Run().word, 0u);

    // No answer at all: the loop gives up and says so.
    SetupDialogParams p;
    p.maxWaits = 3;
    p.waitMs = 10;
    EXPECT_FALSE(SetupDialogRun(p).answered);
}

TEST_F(SetupDialog, ClicksLandOnTheItemsOfTheScaledWindow) {
    Click(kSetup1280, 3);
    Click(kSetupVsync, 3);
    Click(kSetupStart, 3);
    SetupDialogResult r = Run(3);
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.word, 0x42u);
}

TEST(SetupScale, CoversAQuarterOfTheDesktopHeightAndFits) {
    EXPECT_EQ(kSetupWidth, 416);
    EXPECT_EQ(kSetupHeight, 312);
    // The scale is the smallest whole number whose height reaches a quarter of the desktop's: 1440
    // / 4 = 360 needs 2 x 312, and 4320 / 4 = 1080 needs 4 x 312. Width caps it: at 800 x 5000
    // even 2 x 416 = 832 is too wide. It never drops below 1, even where the dialog itself does
    // not fit.
    const int cases[][3] = {
        {1024, 768, 1},  {1920, 1080, 1}, {2560, 1440, 2}, {3840, 2160, 2},
        {7680, 4320, 4}, {640, 480, 1},   {320, 240, 1},   {800, 5000, 1}, // too narrow for 2x
    };
    for (const auto &c : cases)
        EXPECT_EQ(SetupWindowScale(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
}

TEST(SetupDrawing, DrawsTheFontScaledUpWithTheFocusMarked) {
    for (int scale : {1, 3}) {
        SCOPED_TRACE(scale);
        SDL_Surface *surf = SDL_CreateRGBSurfaceWithFormat(
            0, kSetupWidth * scale, kSetupHeight * scale, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(surf, nullptr);
        // The software renderer draws straight into the surface, so this test needs no display and
        // can read the pixels back.
        SDL_Renderer *r = SDL_CreateSoftwareRenderer(surf);
        ASSERT_NE(r, nullptr);
        SetupDialogState s;
        s.resolution = kSetup800;
        s.focus = kSetupVsync;
        SetupDrawDialog(r, s, scale);
        // Flushes any drawing the renderer has batched; the pixels are read only after this.
        SDL_RenderPresent(r);
        const int px = kSetupScale * scale;
        auto at = [&](int x, int y) {
            // The pitch is in bytes, hence the division by 4 for 32-bit pixels; the mask drops the
            // byte that holds no colour.
            return static_cast<const uint32_t *>(surf->pixels)[y * surf->pitch / 4 + x] & 0xFFFFFF;
        };
        // Cell (col, row) texel (tx, ty) of the text grid, sampled at its centre.
        auto texel = [&](int col, int row, int tx, int ty) {
            return at((col * 4 + tx) * px + px / 2, (row * 6 + ty) * px + px / 2);
        };
        // Compares all 24 texels of a cell with the font, so a wrong glyph, paper colour or scale
        // shows up.
        auto expectGlyph = [&](int col, int row, char c, uint32_t paper) {
            for (int ty = 0; ty < 6; ++ty)
                for (int tx = 0; tx < 4; ++tx)
                    EXPECT_EQ(texel(col, row, tx, ty),
                              FontGlyphPixel(FontGlyphIndex(c), tx, ty) ? kSetupInk : paper)
                        << "'" << c << "' at " << col << "," << row << " texel " << tx << "," << ty;
        };
        int col, row, len;
        SetupItemCells(kSetup800, col, row, len);
        // The mark sits one cell into the item, between its brackets, and the label starts at the
        // fourth cell after the first.
        expectGlyph(col + 1, row, '*', kSetupBackground); // the chosen resolution
        SetupItemCells(kSetup640, col, row, len);
        expectGlyph(col + 1, row, ' ', kSetupBackground);
        expectGlyph(col + 4, row, '6', kSetupBackground);
        SetupItemCells(kSetupVsync, col, row, len);
        expectGlyph(col, row, '[', kSetupFocusBackground); // the focused item
        expectGlyph(col + 1, row, ' ', kSetupFocusBackground);
        // The item under a pixel of the scaled window.
        SetupItemCells(kSetupCancel, col, row, len);
        EXPECT_EQ(SetupItemAt((col * 4 + 1) * px, (row * 6 + 1) * px, scale), kSetupCancel);
        EXPECT_EQ(SetupItemAt(2, 2, scale), -1);
        // The renderer goes first because it still refers to the surface.
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(surf);
    }
}

} // namespace
