// window_picture.cpp -- the window's size and the pillarboxed picture of the live show.
#include "driver/window_picture.h"

#include <SDL.h>

#include "driver/offscreen.h"
#include "engine/gl.h"

namespace {

// Chooses the window's size and, when the picture does not fill it, has the show draw into an
// off-screen target that is copied between black bars. ChooseWindowSize runs before the window
// opens and WindowPictureStart after it, since the target needs a GL context. Start also hands the
// present and stop functions to the window, which calls them before each swap and before its
// context goes. The target, its layout and the hand-over flag are shared through wp.
struct WindowPictureState {
    OffscreenTarget target; // where the show draws when it is not the whole window
    PictureLayout layout;
    bool handedOver = false; // the editor shows the picture
} wp;

bool MadeFor(int width, int height) {
    // 1280x1024 is 5:4, so without this list a window of that size would get a 1280x960 picture
    // between bars.
    return (width == 640 && height == 480) || (width == 800 && height == 600) ||
           (width == 1024 && height == 768) || (width == 1280 && height == 1024);
}

std::string SizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

bool DesktopSize(int &width, int &height) {
    // The size may be wanted before a window has started SDL's video, so it is started here if
    // needed.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
    width = mode.w;
    height = mode.h;
    return true;
}

bool ChooseWindowSize(const DecodedOptions &opt, int width, int height, DisplaySettings &d,
                      std::string &error) {
    d = DisplaySettings{};
    d.fullscreen = opt.fullscreen;
    d.width = opt.width;
    d.height = opt.height;
    // Both numbers must be positive; one alone is ignored.
    const bool own = width > 0 && height > 0;
    if (own) {
        // The limits below test the uncut ints, so 70000, stored here as 4464, is still refused as
        // wider than the desktop.
        d.width = static_cast<uint16_t>(width);
        d.height = static_cast<uint16_t>(height);
    }
    // Sizes from the option word and the four listed ones return before the desktop is asked, so
    // they work even where its size cannot be read.
    if (!opt.fullscreen && !opt.desktop && (!own || MadeFor(width, height))) return true;
    int desktopW = 0, desktopH = 0;
    if (!DesktopSize(desktopW, desktopH)) {
        error = std::string("cannot find the desktop's size: ") + SDL_GetError();
        return false;
    }
    // Full screen overrides a size of its own, while the desktop choice gives way to one.
    if (opt.fullscreen || (opt.desktop && !own)) {
        d.width = static_cast<uint16_t>(desktopW);
        d.height = static_cast<uint16_t>(desktopH);
        return true;
    }
    if (width < kMinWindowWidth || height < kMinWindowHeight || width > desktopW ||
        height > desktopH) {
        error = "--mode: " + SizeText(width, height) + " is outside " +
                SizeText(kMinWindowWidth, kMinWindowHeight) + " to the desktop's " +
                SizeText(desktopW, desktopH);
        return false;
    }
    return true;
}

PictureLayout WindowPicture(const DisplaySettings &d) {
    // Full screen is the panel's own size: a 1280x1024 desktop has square pixels, so the
    // picture keeps its shape there too.
    if (!d.fullscreen && MadeFor(d.width, d.height)) return WholePicture(d.width, d.height);
    return FitPicture(d.width, d.height);
}

bool WindowPictureStart(const DisplaySettings &d, int &width, int &height, std::string &error,
                        bool offscreen) {
    // Frees the target of an earlier start and ends an earlier hand-over.
    WindowPictureStop();
    const PictureLayout l = WindowPicture(d);
    width = l.w;
    height = l.h;
    // No target is made here, so its fbo stays 0, which turns WindowPicturePresent into a no-op.
    if (PassesThrough(l) && !offscreen) return true;
    if (!OffscreenStart(wp.target, l.w, l.h, error)) {
        error = "cannot show the picture at " + SizeText(l.w, l.h) + " in a " +
                SizeText(d.width, d.height) + " window: " + error;
        return false;
    }
    wp.layout = l;
    SetWindowPictureHooks({WindowPicturePresent, WindowPictureStop});
    return true;
}

uint32_t WindowPictureHandOver() {
    wp.handedOver = true;
    return wp.target.fbo;
}

void WindowPicturePresent() {
    if (!wp.target.fbo || !qglBlitFramebuffer || wp.handedOver) return;
    SDL_Window *window = GetGLWindow();
    int winW = wp.layout.outW, winH = wp.layout.outH;
    // The drawable size is in pixels, which can differ from the window's size on a scaled display.
    if (window) SDL_GL_GetDrawableSize(window, &winW, &winH);
    // A window system that gave another size than asked for (a full-screen window on a
    // scaled desktop) still gets the whole picture, scaled, between bars.
    PictureLayout at = wp.layout;
    const bool asked = winW == at.outW && winH == at.outH;
    // If 1280x720 was asked for and 1920x1080 came, the picture becomes 1440x1080 and the bars
    // share the other 480 columns.
    if (!asked) at = FitPicture(winW, winH);
    BlitPictureToWindow(wp.target.fbo, wp.layout.w, wp.layout.h, at.x, at.y, at.w, at.h);
    // The copy leaves the window's frame buffer bound; without this the next frame would draw
    // straight into the window.
    qglBindFramebuffer(GL_FRAMEBUFFER, wp.target.fbo);
}

void BlitPictureToWindow(uint32_t fbo, int srcW, int srcH, int x, int y, int w, int h) {
    // Saves the clear colour, colour mask and scissor state. A scissor left on would cut both the
    // clear and the copy. Frame buffer bindings are not part of this stack.
    qglPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    qglDisable(GL_SCISSOR_TEST);
    qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qglBindFramebuffer(GL_FRAMEBUFFER, 0);
    qglClearColor(0, 0, 0, 0);
    qglClear(GL_COLOR_BUFFER_BIT);
    // Without a source, or with no room for one, the window is just black.
    if (fbo && w >= 1 && h >= 1) {
        qglBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        qglBlitFramebuffer(0, 0, srcW, srcH, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT,
                           w == srcW && h == srcH ? GL_NEAREST : GL_LINEAR);
        qglBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    qglPopAttrib();
}

void WindowPictureStop() {
    // Freeing GL objects needs the context; once the window has gone, only the record is reset.
    if (wp.target.fbo && GetGLWindow()) OffscreenStop(wp.target);
    wp = WindowPictureState{};
}
