// window.h -- the show's window, its GL context, and the input of its last pump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

// The window's size and whether it takes the whole screen, chosen at start-up by the
// caller and handed to the window and to what draws at its size.
struct DisplaySettings {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t fullscreen = 0;
};

// Virtual-key codes the driver tests.
constexpr int VK_ESCAPE_CODE = 0x1B;
constexpr int VK_PRIOR_CODE = 0x21; // Page Up
constexpr int VK_NEXT_CODE = 0x22;  // Page Down
constexpr int VK_HOME_CODE = 0x24;
constexpr int VK_LEFT_CODE = 0x25;
constexpr int VK_UP_CODE = 0x26;
constexpr int VK_RIGHT_CODE = 0x27;
constexpr int VK_DOWN_CODE = 0x28;
constexpr int VK_TAB_CODE = 0x09;
constexpr int VK_SPACE_CODE = 0x20;
constexpr int VK_L_CODE = 0x4C;
constexpr int VK_F5_CODE = 0x74;
constexpr int VK_F12_CODE = 0x7B;

// Opens the window ("kelvar - morrowen", borderless and centred, or full screen over the
// desktop at its own resolution, the display mode left alone; the pointer hidden) with a
// legacy-profile, double-buffered GL context (24 depth bits, stencil) and makes the context
// current. False at the first failing step, with the reason in error.
bool CreateGLWindow(const DisplaySettings &d, std::string &error);
// The same window as an ordinary one, for tools: a frame, the pointer shown, not kept on
// top.
bool CreateToolWindow(const DisplaySettings &d, std::string &error);
// The settings the open window was made with (zeros without a window).
DisplaySettings WindowDisplay();
// Shows the frame just drawn, then handles pending events. Returns the quit flag.
uint8_t PumpMessages();
// True when a quit request (window closed, Escape, Alt+F4) waits in the event queue; the events
// stay there for PumpMessages. Lets a caller finish its work while the GL is still up.
bool QuitPending();
// Takes the context and window down. Safe to call twice.
void DestroyGLWindow();
// Sets the window title (no effect without a window).
void SetWindowTitle(const char *title);
// The window, or null (for the setup dialog and tools).
SDL_Window *GetGLWindow();
// Sets the swap interval; 0 on success, -1 when the window system cannot.
int WindowSwapInterval(int interval);
// Waits for vertical sync (or not) before every frame PumpMessages shows from now on, until
// the window closes. Without this the window leaves the system's setting alone.
void SetWindowVsync(bool on);
// The editor sees every event first; an event it takes (returns true for) goes no further.
// nullptr removes the filter.
void SetWindowEventFilter(bool (*filter)(const SDL_Event &e));
// Where the show draws off screen, what copies its picture into the window before each swap
// and frees it before the context goes (see window_picture.h). Until the window closes.
struct WindowPictureHooks {
    void (*present)() = nullptr;
    void (*stop)() = nullptr;
};
void SetWindowPictureHooks(const WindowPictureHooks &hooks);
// Gives the window a frame, a size the person can change and the pointer (the editor).
void MakeWindowEditable();
// Maps an SDL key code to a Windows virtual-key code (0 when it has none).
int VirtualKeyFromSDL(int sdlKey);

// Input the last pump handled: key-downs (auto-repeat included) in the order they came, the
// keys held down, and left-button presses.
struct WindowClick {
    int x = 0, y = 0; // window pixels
};
struct WindowInput {
    std::vector<int> presses; // virtual-key codes
    bool held[256] = {};      // by virtual-key code, as of the end of the pump
    std::vector<WindowClick> clicks;
};
const WindowInput &GetWindowInput();
// Queues a key going down or up, or a left-button press and release, as if the person at
// the window had done it (scripted input); the next pump handles it.
void QueueWindowKey(int vk, bool down);
void QueueWindowClick(int x, int y);
// The same by SDL key code, and a single left-button change, for input scripts that name
// keys the virtual-key table does not hold.
void QueueWindowKeyCode(int sdlKey, bool down);
void QueueWindowButton(int x, int y, bool down);
// The pointer moving to (x, y) with the left button held or not, and a key with modifiers
// held (SDL KMOD_ bits), for scripted drags and shortcuts.
void QueueWindowMotion(int x, int y, bool held);
// The pointer to x, y and the wheel turned by steps there (positive: away from the user).
void QueueWindowWheel(int x, int y, int steps);
void QueueWindowKeyMod(int sdlKey, bool down, int mod);
// Queues typed text, as the keyboard's text input would deliver it.
void QueueWindowText(const std::string &text);
