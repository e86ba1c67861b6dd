// window.cpp -- window, GL context and event pump over SDL.
#include "driver/window.h"

#include <SDL.h>

#include <cstdio>

#include <string>

#include "engine/gl.h"

namespace {

// Owns the one SDL window and its GL context, and turns SDL events into the key and click lists
// that the show reads once a frame. The state sits in ws: OpenWindow fills it, PumpMessages shows
// the finished frame and then feeds waiting events to HandleEvent, and DestroyGLWindow tears it
// down and raises the quit flag. A close request or Escape therefore destroys the window inside
// the pump, and callers learn of it from the returned flag. The Queue functions push made-up
// events into SDL's queue, so scripted input takes the same path as real input.
struct WindowState {
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    uint8_t quit = 1;
    int swapInterval = -1;   // asked for before every swap; -1 leaves the system's own
    DisplaySettings display; // what the window was opened with
    WindowInput input;
    bool (*filter)(const SDL_Event &e) = nullptr;
    WindowPictureHooks picture; // what draws the picture into the window, if anything does
} ws;

// Escape, and Alt+F4 where no window manager turns it into a close request, end the show.
bool EndKey(const SDL_Keysym &k) {
    // KMOD_ALT covers the left and the right Alt; F4 without either is an ordinary key.
    return k.sym == SDLK_ESCAPE || (k.sym == SDLK_F4 && (k.mod & KMOD_ALT));
}

bool Fail(std::string &error, const char *step) {
    // SDL_GetError holds only the latest message, so it is read here before another SDL call can
    // replace it. The constant false lets callers return Fail(...) directly.
    error = std::string(step) + ": " + SDL_GetError();
    return false;
}

void HandleEvent(const SDL_Event &e) {
    // The filter comes before the quit tests, so an event it takes, even Escape or a close
    // request, neither ends the show nor reaches the input lists.
    if (ws.filter && ws.filter(e)) return;
    switch (e.type) {
    case SDL_QUIT:
        DestroyGLWindow();
        break;
    case SDL_WINDOWEVENT:
        // SDL also sends SDL_QUIT when its last window closes. The second DestroyGLWindow call
        // then finds no window and only sets the flags again.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) DestroyGLWindow();
        break;
    case SDL_KEYDOWN: {
        int vk = VirtualKeyFromSDL(e.key.keysym.sym);
        // 0 means the key has no virtual-key code; it is left out of the lists, but EndKey below
        // still sees it because it works on the SDL key.
        if (vk) {
            ws.input.presses.push_back(vk); // auto-repeat adds it again
            ws.input.held[vk] = true;
        }
        // The key is recorded before the window goes, and DestroyGLWindow leaves ws.input alone,
        // so the caller can still read the Escape that ended the show.
        if (EndKey(e.key.keysym)) DestroyGLWindow();
        break;
    }
    case SDL_KEYUP: {
        int vk = VirtualKeyFromSDL(e.key.keysym.sym);
        if (vk) ws.input.held[vk] = false;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) ws.input.clicks.push_back({e.button.x, e.button.y});
        break;
    default:
        break;
    }
}

} // namespace

// SDL gives letters as lower-case ASCII and virtual-key codes use upper case, so 'l' (0x6C)
// becomes 0x4C. F5 is four past F1 and gives 0x74. The results stay below 256, which HandleEvent
// relies on when it indexes held.
int VirtualKeyFromSDL(int k) {
    if (k >= 'a' && k <= 'z') return k - 'a' + 'A';
    if (k >= '0' && k <= '9') return k;
    switch (k) {
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_RETURN:
        return 0x0D;
    case SDLK_ESCAPE:
        return 0x1B;
    case SDLK_SPACE:
        return 0x20;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_END:
        return 0x23;
    case SDLK_HOME:
        return 0x24;
    case SDLK_LEFT:
        return 0x25;
    case SDLK_UP:
        return 0x26;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_DOWN:
        return 0x28;
    case SDLK_INSERT:
        return 0x2D;
    case SDLK_DELETE:
        return 0x2E;
    default:
        break;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12) return 0x70 + (k - SDLK_F1);
    return 0;
}

namespace {

bool OpenWindow(const DisplaySettings &display, bool ordinary, std::string &error) {
    ws.display = display;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Fail(error, "video");
    // GL attributes outlast a window and are read while the window and context are created, so
    // they are reset and set again before SDL_CreateWindow.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1); // drivers round this up to 8

    // Full screen covers the desktop as it is: a changed display mode stretches a 4:3
    // picture on a wide panel, and compositors refuse it.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN;
    if (display.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    ws.window = SDL_CreateWindow("kelvar - morrowen", SDL_WINDOWPOS_CENTERED,
                                 SDL_WINDOWPOS_CENTERED, display.width, display.height, flags);
    if (!ws.window) return Fail(error, "window");
    if (ordinary) {
        SDL_SetWindowBordered(ws.window, SDL_TRUE);
        SDL_SetWindowAlwaysOnTop(ws.window, SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        SDL_SetWindowAlwaysOnTop(ws.window, SDL_TRUE);
        SDL_ShowCursor(SDL_DISABLE);
    }
    ws.context = SDL_GL_CreateContext(ws.window);
    if (!ws.context) return Fail(error, "GL context");
    if (SDL_GL_MakeCurrent(ws.window, ws.context) != 0) return Fail(error, "GL context");
    SDL_RaiseWindow(ws.window);
    // Swap-interval calls made through this pointer now reach SDL by way of WindowSwapInterval;
    // PumpMessages takes this route too.
    qwglSwapIntervalEXT = WindowSwapInterval;
    // Keys held when an earlier window closed never send their key-up here, so held starts empty.
    ws.input = WindowInput{};
    // This discards an earlier SetWindowVsync, which therefore has to be called after the window
    // opens.
    ws.swapInterval = -1;
    // Cleared only after the last step that can fail, so a failed first open still reads as quit.
    ws.quit = 0;
    return true;
}

} // namespace

bool CreateGLWindow(const DisplaySettings &d, std::string &error) {
    return OpenWindow(d, false, error);
}

bool CreateToolWindow(const DisplaySettings &d, std::string &error) {
    return OpenWindow(d, true, error);
}

DisplaySettings WindowDisplay() { return ws.window ? ws.display : DisplaySettings{}; }

uint8_t PumpMessages() {
    // Presses and clicks belong to one pump and start empty. The held table is kept, since a key
    // stays down across pumps until its key-up arrives.
    ws.input.presses.clear();
    ws.input.clicks.clear();
    // The swap comes before the events because an event may destroy the window and context that
    // the swap needs.
    if (ws.window && ws.context) {
        // A window system without swap control simply shows the frame as it is.
        if (ws.swapInterval >= 0 && qwglSwapIntervalEXT) qwglSwapIntervalEXT(ws.swapInterval);
        // A swap on a window system without a screen (SDL's offscreen driver: an EGL pbuffer)
        // does not flush, and the software renderer then keeps every frame's queued work and
        // the texture uploads it refers to: about 600 KB a frame in part 2. Flushing first
        // hands each frame over as a real swap does.
        if (ws.picture.present) ws.picture.present();
        if (qglFlush) qglFlush();
        SDL_GL_SwapWindow(ws.window);
    }
    SDL_Event e;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        while (SDL_PollEvent(&e))
            HandleEvent(e);
    return ws.quit;
}

bool QuitPending() {
    if (!ws.window || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    // Pumping moves the system's waiting events into SDL's queue, and peeking reads them without
    // removing them. The event filter is not asked, so a quit key it would take still counts here.
    SDL_PumpEvents();
    SDL_Event events[64];
    int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < n; ++i) {
        const SDL_Event &e = events[i];
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ||
            (e.type == SDL_KEYDOWN && EndKey(e.key.keysym)))
            return true;
    }
    return false;
}

void DestroyGLWindow() {
    if (ws.window) {
        if (ws.context) {
            // The hook frees GL objects, so it runs while the context exists and ws.window is
            // still set; WindowPictureStop checks for that window. Clearing the hooks afterwards
            // keeps them from reaching the next window.
            if (ws.picture.stop) ws.picture.stop();
            ws.picture = WindowPictureHooks{};
            SDL_GL_MakeCurrent(ws.window, nullptr);
            SDL_GL_DeleteContext(ws.context);
            ws.context = nullptr;
        }
        SDL_DestroyWindow(ws.window);
        ws.window = nullptr;
        // Pointer visibility belongs to the whole application, not the window, so a pointer hidden
        // by CreateGLWindow has to be brought back here.
        SDL_ShowCursor(SDL_ENABLE);
    }
    ws.swapInterval = -1;
    ws.quit = 1;
}

void SetWindowTitle(const char *title) {
    if (ws.window) SDL_SetWindowTitle(ws.window, title);
}

SDL_Window *GetGLWindow() { return ws.window; }

int WindowSwapInterval(int interval) {
    // SDL applies the interval to the current context, so without one the answer is -1.
    if (!ws.context) return -1;
    return SDL_GL_SetSwapInterval(interval);
}

// Only stores the wish; the next PumpMessages applies it just before its swap. Off is 0, which
// differs from the -1 that leaves the system's setting alone.
void SetWindowVsync(bool on) { ws.swapInterval = on ? 1 : 0; }

const WindowInput &GetWindowInput() { return ws.input; }

namespace {

// The SDL key code of a virtual-key code: letters, digits and the keys VirtualKeyFromSDL
// maps back.
SDL_Keycode SDLKeyFromVirtual(int vk) {
    // The ranges mirror VirtualKeyFromSDL: 0x4C gives 'l' and 0x74 gives F5.
    if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';
    if (vk >= '0' && vk <= '9') return vk;
    static const SDL_Keycode named[] = {SDLK_BACKSPACE, SDLK_TAB,    SDLK_RETURN,   SDLK_ESCAPE,
                                        SDLK_SPACE,     SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_END,
                                        SDLK_HOME,      SDLK_LEFT,   SDLK_UP,       SDLK_RIGHT,
                                        SDLK_DOWN,      SDLK_INSERT, SDLK_DELETE};
    // Searching through VirtualKeyFromSDL keeps the two directions in step. A key added there also
    // has to join this list, or QueueWindowKey drops it silently.
    for (SDL_Keycode k : named)
        if (VirtualKeyFromSDL(k) == vk) return k;
    if (vk >= 0x70 && vk < 0x70 + 12) return SDLK_F1 + (vk - 0x70);
    return SDLK_UNKNOWN;
}

} // namespace

// There is one slot, so a new filter replaces the old one. Unlike the picture hooks, it stays when
// the window closes.
void SetWindowEventFilter(bool (*filter)(const SDL_Event &e)) { ws.filter = filter; }

void SetWindowPictureHooks(const WindowPictureHooks &hooks) { ws.picture = hooks; }

void MakeWindowEditable() {
    if (!ws.window) return;
    SDL_SetWindowBordered(ws.window, SDL_TRUE);
    SDL_SetWindowResizable(ws.window, SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(ws.window, SDL_FALSE);
    SDL_ShowCursor(SDL_ENABLE);
}

void QueueWindowKeyCode(int sdlKey, bool down) { QueueWindowKeyMod(sdlKey, down, 0); }

void QueueWindowKeyMod(int sdlKey, bool down, int mod) {
    SDL_Event e{};
    Uint32 type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.type = type;
    e.key.type = type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sdlKey;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sdlKey);
    // EndKey reads the modifiers from the event itself, so F4 queued with an Alt bit ends the show
    // as the real keys would.
    e.key.keysym.mod = static_cast<Uint16>(mod);
    if (ws.window) e.key.windowID = SDL_GetWindowID(ws.window);
    // SDL copies the event into its queue, so a local variable is enough here and in the other
    // Queue functions.
    SDL_PushEvent(&e);
}

void QueueWindowText(const std::string &text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.type = SDL_TEXTINPUT;
    if (ws.window) e.text.windowID = SDL_GetWindowID(ws.window);
    // SDL hands text on in pieces of at most 31 bytes.
    for (size_t at = 0; at < text.size(); at += sizeof e.text.text - 1) {
        // Each piece leaves room for the closing zero: 70 bytes go out as 31, 31 and 8. An empty
        // text queues nothing.
        std::snprintf(e.text.text, sizeof e.text.text, "%s",
                      text.substr(at, sizeof e.text.text - 1).c_str());
        SDL_PushEvent(&e);
    }
}

void QueueWindowKey(int vk, bool down) {
    SDL_Keycode key = SDLKeyFromVirtual(vk);
    if (key != SDLK_UNKNOWN) QueueWindowKeyCode(key, down);
}

void QueueWindowButton(int x, int y, bool down) {
    SDL_Event e{};
    Uint32 type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.type = type;
    e.button.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// HandleEvent has no case for motion, so only an event filter acts on it; the same holds for the
// wheel and typed text.
void QueueWindowMotion(int x, int y, bool held) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.type = SDL_MOUSEMOTION;
    if (ws.window) e.motion.windowID = SDL_GetWindowID(ws.window);
    e.motion.state = held ? SDL_BUTTON_LMASK : 0;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void QueueWindowWheel(int x, int y, int steps) {
    // The pointer is moved first because the wheel event below is filled with steps and no
    // position.
    QueueWindowMotion(x, y, false);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.type = SDL_MOUSEWHEEL;
    if (ws.window) e.wheel.windowID = SDL_GetWindowID(ws.window);
    e.wheel.y = steps;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

// The press alone adds to the clicks list; the release is there for an event filter that follows
// the button.
void QueueWindowClick(int x, int y) {
    QueueWindowButton(x, y, true);
    QueueWindowButton(x, y, false);
}
