// window_test.cpp -- the window, its context and the event pump, on a real (Xvfb) display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "driver/window.h"
#include "driver/window_picture.h"
#include "engine/gl.h"
#include "tests/support/support.h"

namespace {

// Checks the window layer through SDL's own event queue: a test opens a small GL context, puts
// events in, pumps, and then looks at the pixels, the window flags or the input record.
// PumpMessages returns 0 while the program should go on and 1 once it should quit. The window, its
// input record and the swap-interval pointer outlive a single test, so tests that need a known
// start first pump the queue empty or close the window.
void PushKey(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat = repeat;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
}

} // namespace

TEST(Window, ClearsToAColourAndReadsItBack) {
    ASSERT_TRUE(OpenTestContext(160, 120));
    // 0.25 of 255 is 63.75 and 0.5 is 127.5, so rounding may go either way and those channels get
    // a tolerance of 1; 1.0 is exactly 255.
    qglClearColor(0.25f, 0.5f, 1.0f, 1.0f);
    qglClear(GL_COLOR_BUFFER_BIT);
    auto px = ReadPixel(80, 60);
    EXPECT_NEAR(px[0], 64, 1);
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 255);

    GLint depth = 0, stencil = 0;
    qglGetIntegerv(GL_DEPTH_BITS, &depth);
    qglGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 1);
    int w = 0, h = 0;
    SDL_GetWindowSize(GetGLWindow(), &w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    EXPECT_STREQ(SDL_GetWindowTitle(GetGLWindow()), "kelvar - morrowen");
}

TEST(Window, KeyPressesLastOnePumpAndFollowAutoRepeat) {
    auto pressed = [](int vk) {
        const std::vector<int> &p = GetWindowInput().presses;
        return static_cast<int>(std::count(p.begin(), p.end(), vk) > 0);
    };
    ASSERT_TRUE(OpenTestContext(160, 120));
    // Takes out whatever opening the window queued, so that the next pump sees just the pushed
    // keys.
    PumpMessages();
    PushKey(SDLK_RIGHT);
    PushKey(SDLK_PAGEDOWN);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(pressed(VK_RIGHT_CODE), 1);
    EXPECT_EQ(pressed(VK_NEXT_CODE), 1);
    EXPECT_EQ(pressed(VK_LEFT_CODE), 0);
    PushKey(SDLK_RIGHT, true); // auto-repeat of a held key
    EXPECT_EQ(PumpMessages(), 0);
    // The press list holds one pump's keys: the repeat event puts Right in again, while Page Down,
    // pressed a pump earlier, is gone.
    EXPECT_EQ(pressed(VK_RIGHT_CODE), 1);
    EXPECT_EQ(pressed(VK_NEXT_CODE), 0);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(pressed(VK_RIGHT_CODE), 0);
}

TEST(Window, VirtualKeyCodes) {
    struct Case {
        SDL_Keycode key;
        int vk;
    };
    // The expected values are Windows virtual-key codes: SDL's lowercase 'a' (0x61) must come out
    // as 'A' (0x41), and a key without a mapping gives 0.
    const Case cases[] = {{SDLK_RIGHT, 0x27},    {SDLK_LEFT, 0x25},   {SDLK_HOME, 0x24},
                          {SDLK_PAGEDOWN, 0x22}, {SDLK_PAGEUP, 0x21}, {SDLK_ESCAPE, 0x1B},
                          {SDLK_a, 'A'},         {SDLK_5, '5'},       {SDLK_F1, 0x70},
                          {SDLK_CAPSLOCK, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(VirtualKeyFromSDL(c.key), c.vk) << c.key;
}

TEST(Window, EscapeClosesAndEveryLaterPumpQuits) {
    ASSERT_TRUE(OpenTestContext(160, 120));
    PumpMessages();
    PushKey(SDLK_ESCAPE);
    EXPECT_EQ(PumpMessages(), 1);
    // Escape destroys the window inside the pump itself, so the next pump has to answer 1 with no
    // window there.
    EXPECT_EQ(GetGLWindow(), nullptr);
    EXPECT_EQ(PumpMessages(), 1);
    DestroyGLWindow(); // a second shutdown is harmless
    DestroyGLWindow();
    EXPECT_EQ(PumpMessages(), 1);
    // The window can be made again afterwards.
    ASSERT_TRUE(OpenTestContext(160, 120));
    EXPECT_EQ(PumpMessages(), 0);
}

TEST(Window, AltF4ClosesAndF4AloneDoesNot) {
    ASSERT_TRUE(OpenTestContext(160, 120));
    PumpMessages();
    QueueWindowKeyMod(SDLK_F4, true, 0);
    EXPECT_EQ(PumpMessages(), 0);
    QueueWindowKeyMod(SDLK_F4, true, KMOD_LALT);
    EXPECT_TRUE(QuitPending());
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(GetGLWindow(), nullptr);
}

TEST(Window, CloseRequestFromTheSystemQuits) {
    ASSERT_TRUE(OpenTestContext(160, 120));
    PumpMessages();
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(GetGLWindow(), nullptr);
}

// Scripted input goes through the same pump as a person's: presses in order, held keys
// until they come up, left-button presses with their pixel; all of it lasts one pump.
TEST(Window, QueuedKeysAndClicksReachTheInputOfTheNextPump) {
    ASSERT_TRUE(OpenTestContext(160, 120));
    PumpMessages();
    QueueWindowKey('W', true);
    QueueWindowKey(VK_LEFT_CODE, true);
    QueueWindowKey(VK_LEFT_CODE, false);
    QueueWindowClick(30, 40);
    QueueWindowKey(0, true); // no key of that code: nothing queued
    EXPECT_EQ(PumpMessages(), 0);
    const WindowInput &in = GetWindowInput();
    // Left went down and up within one pump: its press is still listed although the key is no
    // longer held.
    EXPECT_EQ(in.presses, (std::vector<int>{'W', VK_LEFT_CODE}));
    EXPECT_TRUE(in.held['W']);
    EXPECT_FALSE(in.held[VK_LEFT_CODE]);
    ASSERT_EQ(in.clicks.size(), 1u);
    EXPECT_EQ(in.clicks[0].x, 30);
    EXPECT_EQ(in.clicks[0].y, 40);

    // The reference taken above is read again after this pump, so the input record must be
    // refreshed in place.
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(in.presses.empty());
    EXPECT_TRUE(in.clicks.empty());
    EXPECT_TRUE(in.held['W']); // still down
    QueueWindowKey('W', false);
    PumpMessages();
    EXPECT_FALSE(in.held['W']);
}

TEST(Window, ToolWindowHasAFrameAndIsNotKeptOnTop) {
    // An earlier test may have left its window open, and the flags must come from a newly created
    // one.
    DestroyGLWindow();
    const DisplaySettings display{160, 120, 0};
    std::string error;
    ASSERT_TRUE(CreateToolWindow(display, error)) << error;
    Uint32 flags = SDL_GetWindowFlags(GetGLWindow());
    EXPECT_FALSE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_FALSE(flags & SDL_WINDOW_ALWAYS_ON_TOP);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    DestroyGLWindow();
    ASSERT_TRUE(CreateGLWindow(display, error)) << error;
    flags = SDL_GetWindowFlags(GetGLWindow());
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    DestroyGLWindow();
}

namespace {
// At file scope because a plain function pointer cannot carry captured state.
std::vector<int> swapIntervalsAsked;
int RecordSwapInterval(int interval) {
    swapIntervalsAsked.push_back(interval);
    return -1; // as a window system without swap control answers
}
} // namespace

TEST(Window, VsyncIsAskedForBeforeEveryShownFrameAndRefusalIsQuiet) {
    ASSERT_TRUE(OpenTestContext(160, 120));
    ASSERT_NE(qwglSwapIntervalEXT, nullptr); // the window offers its swap control
    qwglSwapIntervalEXT = RecordSwapInterval;
    swapIntervalsAsked.clear();
    PumpMessages();
    EXPECT_TRUE(swapIntervalsAsked.empty()); // nothing asked: the system's setting stays
    SetWindowVsync(true);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(PumpMessages(), 0);
    SetWindowVsync(false);
    EXPECT_EQ(PumpMessages(), 0);
    // Two pumps with vsync on and one with it off, each asking once: 1, 1, 0. The recorder's
    // refusal must not stop the pump.
    EXPECT_EQ(swapIntervalsAsked, (std::vector<int>{1, 1, 0}));

    qwglSwapIntervalEXT = nullptr; // no swap control at all: frames are still shown
    EXPECT_EQ(PumpMessages(), 0);

    ASSERT_TRUE(OpenTestContext(120, 90)); // a new window forgets the request
    qwglSwapIntervalEXT = RecordSwapInterval;
    PumpMessages();
    // Still the three earlier entries: the pump in the new window added none.
    EXPECT_EQ(swapIntervalsAsked.size(), 3u);
    // Puts the real function back, since the pointer outlives this test.
    qwglSwapIntervalEXT = WindowSwapInterval;
}

TEST(WindowPicture, MadeForSizesDrawWholeOthersPillarOrLetterbox) {
    struct Case {
        uint16_t w, h;
        int x, y, pw, ph;
        uint8_t fullscreen = 0;
    };
    const Case cases[] = {
        {640, 480, 0, 0, 640, 480},
        {800, 600, 0, 0, 800, 600},
        {1024, 768, 0, 0, 1024, 768},
        {1280, 1024, 0, 0, 1280, 1024}, // drawn as always
        {1920, 1080, 240, 0, 1440, 1080},
        {1600, 1200, 0, 0, 1600, 1200},
        {2560, 1440, 320, 0, 1920, 1440},
        {1280, 720, 160, 0, 960, 720},
        {1000, 600, 100, 0, 800, 600},
        {320, 400, 0, 80, 320, 240},
        // Full screen on a 5:4 desktop: the 4:3 picture between bars, not stretched.
        {1280, 1024, 0, 32, 1280, 960, 1},
        {1024, 768, 0, 0, 1024, 768, 1},
        {1920, 1080, 240, 0, 1440, 1080, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) +
                     (c.fullscreen ? " full screen" : ""));
        PictureLayout l = WindowPicture(DisplaySettings{c.w, c.h, c.fullscreen});
        EXPECT_EQ(l.outW, c.w);
        EXPECT_EQ(l.outH, c.h);
        EXPECT_EQ(l.x, c.x);
        EXPECT_EQ(l.y, c.y);
        EXPECT_EQ(l.w, c.pw);
        EXPECT_EQ(l.h, c.ph);
    }
}

TEST(WindowPicture, FullScreenAndDesktopTakeTheDesktopsSizeOwnSizesAreChecked) {
    ASSERT_TRUE(OpenTestContext(160, 120));
    int dw = 0, dh = 0;
    ASSERT_TRUE(DesktopSize(dw, dh));
    DecodedOptions opt;
    opt.width = 640;
    opt.height = 480;
    DisplaySettings d;
    std::string error;
    ASSERT_TRUE(ChooseWindowSize(opt, 0, 0, d, error)) << error;
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.fullscreen, 0);
    opt.fullscreen = true; // whatever the mode, the desktop as it is
    ASSERT_TRUE(ChooseWindowSize(opt, 0, 0, d, error)) << error;
    EXPECT_EQ(d.width, dw);
    EXPECT_EQ(d.height, dh);
    EXPECT_EQ(d.fullscreen, 1);
    opt = DecodedOptions{};
    opt.desktop = true;
    ASSERT_TRUE(ChooseWindowSize(opt, 0, 0, d, error)) << error;
    EXPECT_EQ(d.width, dw);
    EXPECT_EQ(d.fullscreen, 0);
    opt.desktop = false;
    ASSERT_TRUE(ChooseWindowSize(opt, 400, 300, d, error)) << error;
    EXPECT_EQ(d.width, 400);
    EXPECT_EQ(d.height, 300);
    ASSERT_TRUE(ChooseWindowSize(opt, 1280, 1024, d, error)) << error; // always taken
    EXPECT_FALSE(ChooseWindowSize(opt, dw + 1, 300, d, error));
    EXPECT_NE(error.find("to the desktop's " + std::to_string(dw) + "x" + std::to_string(dh)),
              std::string::npos)
        << error;
    EXPECT_FALSE(ChooseWindowSize(opt, 319, 240, d, error));
}

// A window of another shape: the show draws into the picture's frame buffer; each swap puts
// the picture in the middle of a black window, pixel for pixel.
TEST(WindowPicture, PictureIsCopiedBetweenBlackBarsAndDrawingGoesOnInThePicture) {
    ASSERT_TRUE(OpenTestContext(160, 120)); // the GL bound, as the program has it
    DestroyGLWindow();
    const DisplaySettings display{500, 300, 0};
    std::string error;
    ASSERT_TRUE(CreateGLWindow(display, error)) << error;
    CheckGLExtensions();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    int w = 0, h = 0;
    ASSERT_TRUE(WindowPictureStart(display, w, h, error)) << error;
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    GLint viewport[4] = {};
    qglGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 400);
    // The show's picture: red on the left half, green on the right, a clear colour of its own.
    qglClearColor(0, 1, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    qglEnable(GL_SCISSOR_TEST);
    qglScissor(0, 0, 200, 300);
    qglClearColor(1, 0, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    WindowPicturePresent();
    // The window's own pixels.
    qglBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<uint8_t> px(500 * 300 * 3);
    qglReadPixels(0, 0, 500, 300, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    auto at = [&](int x, int y) {
        const uint8_t *p = &px[(static_cast<size_t>(y) * 500 + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0};
    for (int y : {0, 150, 299}) {
        EXPECT_EQ(at(0, y), black);
        EXPECT_EQ(at(49, y), black);
        EXPECT_EQ(at(50, y), red);
        EXPECT_EQ(at(249, y), red);
        EXPECT_EQ(at(250, y), green);
        EXPECT_EQ(at(449, y), green);
        EXPECT_EQ(at(450, y), black);
        EXPECT_EQ(at(499, y), black);
    }
    // The show's state is as it left it, and its next frame goes to the picture again.
    GLboolean scissor = GL_FALSE;
    qglGetBooleanv(GL_SCISSOR_TEST, &scissor);
    EXPECT_TRUE(scissor);
    GLfloat clear[4] = {};
    qglGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 1.0f);
    qglDisable(GL_SCISSOR_TEST);
    WindowPicturePresent();
    qglClearColor(0, 0, 1, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    auto blue = ReadPixel(10, 10);
    EXPECT_EQ(blue[2], 255);
    EXPECT_EQ(blue[0], 0);
    DestroyGLWindow();
}
