// setup.cpp -- the setup dialog window, its input and the remembered choice.
#include "modules/setup/setup.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "include/glyphs.h"
#include "modules/base/base.h"
#include "modules/base/file_write.h"
#include "modules/setup/options.h"
#include "modules/wm/wm.h"

namespace {

// Turns the remembered option word into an editable dialog state, lets keys and mouse change it,
// and turns it back into a word that is saved and returned. SetupDialogRun drives this: it loads
// the choice, opens an SDL window, feeds events to HandleEvent and redraws after each batch.
// Drawing and mouse hits both take item positions from SetupItemCells, so they agree on where an
// item lies. SetupItem values index kItems, and the first five index kResolutionBits too, so the
// enum and both tables must keep one order.
struct ItemText {
    int col, row;
    const char *label; // text after the mark for choices; the whole text for buttons
};
// Layout on the text grid. Choices draw "(*) " or "[x] " before their label.
const ItemText kItems[kSetupItemCount] = {
    {2, 3, "640 x 480"},     {2, 4, "800 x 600"},  {2, 5, "1024 x 768"},
    {2, 6, "1280 x 1024"},   {2, 7, "Desktop"},    {2, 8, "Full screen"},
    {2, 9, "Vertical sync"}, {2, 11, "[ Start ]"}, {13, 11, "[ Cancel ]"},
};
// The desktop choice's cells, whatever the desktop's size: "( ) Desktop 0000x0000".
constexpr int kDesktopCells = 21;
constexpr const char *kTitle = "MORROWEN - SETUP";
const uint32_t kResolutionBits[5] = {kOpt640, kOpt800, kOpt1024, kOpt1280, kOptDesktop};

bool IsButton(int item) { return item == kSetupStart || item == kSetupCancel; }

void SetColour(SDL_Renderer *r, uint32_t rgb) {
    SDL_SetRenderDrawColor(r, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
}

// `px`: screen pixels per font pixel.
void DrawString(SDL_Renderer *r, int col, int row, const std::string &s, int px) {
    for (size_t k = 0; k < s.size(); ++k) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        int g = FontGlyphIndex(static_cast<unsigned char>(s[k]));
        // A font cell is 4 x 6 font pixels. With px 4, the second character of a string at column
        // 2 starts at x = 3 * 4 * 4 = 48.
        int x0 = (col + static_cast<int>(k)) * 4 * px, y0 = row * 6 * px;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 4; ++x) {
                if (!FontGlyphPixel(g, x, y)) continue;
                SDL_Rect dot{x0 + x * px, y0 + y * px, px, px};
                SDL_RenderFillRect(r, &dot);
            }
    }
}

std::string ItemString(int item, const SetupDialogState &s) {
    if (IsButton(item)) return kItems[item].label;
    if (item <= kSetupDesktop) {
        std::string text = std::string(s.resolution == item ? "(*) " : "( ) ") + kItems[item].label;
        // The size is added only once it is known. "( ) Desktop 1920x1080" fills exactly the 21
        // cells of kDesktopCells.
        if (item == kSetupDesktop && s.desktopWidth > 0)
            text.append(" ")
                .append(std::to_string(s.desktopWidth))
                .append("x")
                .append(std::to_string(s.desktopHeight));
        return text;
    }
    bool on = item == kSetupFullscreen ? s.fullscreen : s.vsync;
    return std::string(on ? "[x] " : "[ ] ") + kItems[item].label;
}

enum class Outcome { None, Start, Cancel };

// Space, a click or Enter on an item.
Outcome Activate(SetupDialogState &s, int item) {
    // A resolution replaces the previous one, so choosing it twice changes nothing, while the two
    // check boxes flip each time.
    if (item >= kSetup640 && item <= kSetupDesktop) s.resolution = item;
    if (item == kSetupFullscreen) s.fullscreen = !s.fullscreen;
    if (item == kSetupVsync) s.vsync = !s.vsync;
    if (item == kSetupStart) return Outcome::Start;
    if (item == kSetupCancel) return Outcome::Cancel;
    return Outcome::None;
}

// The caller keeps `pressed` between calls: it holds the item under the last left press, or -1,
// until the button is released.
Outcome HandleEvent(SetupDialogState &s, const SDL_Event &e, int &pressed, int scale) {
    switch (e.type) {
    case SDL_QUIT:
        return Outcome::Cancel;
    case SDL_WINDOWEVENT:
        return e.window.event == SDL_WINDOWEVENT_CLOSE ? Outcome::Cancel : Outcome::None;
    case SDL_KEYDOWN:
        switch (e.key.keysym.sym) {
        case SDLK_ESCAPE:
            return Outcome::Cancel;
        case SDLK_UP:
        case SDLK_LEFT:
            // Adding the count before the modulo keeps the result from going negative: from item
            // 0, (0 + 9 - 1) % 9 gives 8, the Cancel button.
            s.focus = (s.focus + kSetupItemCount - 1) % kSetupItemCount;
            return Outcome::None;
        case SDLK_DOWN:
        case SDLK_RIGHT:
        case SDLK_TAB:
            s.focus = (s.focus + 1) % kSetupItemCount;
            return Outcome::None;
        case SDLK_SPACE:
            return Activate(s, s.focus);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // Enter starts from anywhere except the Cancel button.
            return s.focus == kSetupCancel ? Outcome::Cancel : Outcome::Start;
        default:
            return Outcome::None;
        }
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            pressed = SetupItemAt(e.button.x, e.button.y, scale);
            // A press on empty space leaves the focus where it was.
            if (pressed >= 0) s.focus = pressed;
        }
        return Outcome::None;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) {
            int item = SetupItemAt(e.button.x, e.button.y, scale);
            // A click counts only when press and release hit the same item, so dragging off a
            // button before letting go abandons it.
            bool same = item >= 0 && item == pressed;
            pressed = -1;
            if (same) return Activate(s, item);
        }
        return Outcome::None;
    default:
        return Outcome::None;
    }
}

bool MakeDirs(const std::string &path) {
    // Creates each parent in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the leading
    // slash, and running up to size() includes the last part, which has no slash after it.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        // Parents that already exist are the normal case. On any other failure errno is left for
        // the caller to turn into a message.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace

SetupDialogState SetupStateFromWord(uint32_t word) {
    SetupDialogState s;
    // The same precedence as the show's own decoding of the word.
    if (word & kOptDesktop) s.resolution = kSetupDesktop;
    // Each match overwrites the one before, so the tests run from weakest to strongest: 0x50 sets
    // 800 x 600 first and ends as 1280 x 1024.
    if (word & kOpt800) s.resolution = kSetup800;
    if (word & kOpt1024) s.resolution = kSetup1024;
    if (word & kOpt1280) s.resolution = kSetup1280;
    if (word & kOpt640) s.resolution = kSetup640;
    s.fullscreen = word & kOptFullscreen;
    s.vsync = word & kOptVsync;
    return s;
}

// The result carries exactly one resolution bit, so it is never 0 and a confirmed choice can't be
// mistaken for a cancelled dialog. `resolution` must lie in kSetup640 .. kSetupDesktop, since it
// indexes the table unchecked.
uint32_t SetupWordFromState(const SetupDialogState &s) {
    return kResolutionBits[s.resolution] | (s.fullscreen ? kOptFullscreen : 0) |
           (s.vsync ? kOptVsync : 0);
}

std::string SetupConfigPath() {
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME, so the file's place doesn't
    // depend on the current directory through it.
    if (xdg && *xdg == '/') return std::string(xdg) + "/morrowen/setup.conf";
    const char *home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/morrowen/setup.conf";
    return "";
}

// Starts from the default state and overrides it line by line; a later line for the same key wins.
// An empty path or a missing file leaves the stream failed, so the loop is skipped and the
// defaults stand. "mode=1280x1024" with "vsync=1" gives 0x42.
uint32_t SetupLoadChoice() {
    SetupDialogState s;
    std::string path = SetupConfigPath();
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    // A hand-edited or damaged file only loses the settings it spoils.
    while (in && ++lines <= 64 && std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "mode") {
            for (int i = kSetup640; i <= kSetup1280; ++i) {
                std::string m = kItems[i].label;
                // Stripping the spaces turns "640 x 480" into "640x480", the spelling
                // SetupSaveChoice writes, so a changed label also changes what old files match.
                m.erase(std::remove(m.begin(), m.end(), ' '), m.end());
                if (value == m) s.resolution = i;
            }
            if (value == "desktop") s.resolution = kSetupDesktop;
        } else if (key == "fullscreen" && (value == "0" || value == "1")) {
            s.fullscreen = value == "1";
        } else if (key == "vsync" && (value == "0" || value == "1")) {
            s.vsync = value == "1";
        }
    }
    return SetupWordFromState(s);
}

bool SetupSaveChoice(uint32_t word) {
    std::string path = SetupConfigPath();
    if (path.empty()) {
        Report("[setup]", "cannot remember the setup: neither XDG_CONFIG_HOME nor HOME is set");
        return false;
    }
    // Going through the state reduces the word to one resolution before it is written.
    SetupDialogState s = SetupStateFromWord(word);
    std::string mode = s.resolution == kSetupDesktop ? "desktop" : kItems[s.resolution].label;
    mode.erase(std::remove(mode.begin(), mode.end(), ' '), mode.end());
    std::ostringstream text;
    text << "# last choice of the morrowen setup dialog\n"
         << "mode=" << mode << "\nfullscreen=" << (s.fullscreen ? 1 : 0)
         << "\nvsync=" << (s.vsync ? 1 : 0) << "\n";
    std::string dir = path.substr(0, path.rfind('/'));
    std::string why;
    bool ok = MakeDirs(dir);
    // errno must be read before any other call can change it.
    if (!ok) why = std::strerror(errno);
    if (ok) ok = WriteFileAtomic(path, text.str(), why);
    if (!ok) Report("[setup]", "cannot remember the setup in " + path + ": " + why);
    return ok;
}

void SetupItemCells(int item, int &col, int &row, int &len) {
    // A default state is enough to measure with, because a mark has the same width on or off. Only
    // the desktop item's text varies in length, hence its fixed width.
    SetupDialogState any;
    col = kItems[item].col;
    row = kItems[item].row;
    len = item == kSetupDesktop ? kDesktopCells : static_cast<int>(ItemString(item, any).size());
}

int SetupWindowScale(int desktopWidth, int desktopHeight) {
    int scale = 1;
    // The unscaled dialog is 416 x 312. A 3840 x 2160 desktop gives 2, as 312 * 4 is below 2160
    // but 624 * 4 is not; 1920 x 1080 stays at 1.
    while (kSetupHeight * scale * 4 < desktopHeight && kSetupWidth * (scale + 1) <= desktopWidth &&
           kSetupHeight * (scale + 1) <= desktopHeight)
        ++scale;
    return scale;
}

int SetupItemAt(int x, int y, int scale) {
    // Division rounds toward zero, so without this test a pixel just left of or above the window
    // would count as column or row 0. It also keeps the divisors above zero.
    if (x < 0 || y < 0 || scale < 1) return -1;
    // At scale 1 a cell is 16 x 24 pixels, so pixel (40, 80) is column 2, row 3: the first item.
    int col = x / (4 * kSetupScale * scale), row = y / (6 * kSetupScale * scale);
    for (int i = 0; i < kSetupItemCount; ++i) {
        int c, r, len;
        SetupItemCells(i, c, r, len);
        if (row == r && col >= c && col < c + len) return i;
    }
    return -1;
}

void SetupDrawDialog(SDL_Renderer *r, const SetupDialogState &s, int scale) {
    const int px = kSetupScale * scale;
    SetColour(r, kSetupBackground);
    SDL_RenderClear(r);
    SetColour(r, kSetupInk);
    DrawString(r, 1, 1, kTitle, px);
    for (int i = 0; i < kSetupItemCount; ++i) {
        int col, row, len;
        SetupItemCells(i, col, row, len);
        // The focus box goes down before the text, which it would otherwise cover, and the ink
        // colour is then restored for the strings that follow.
        if (i == s.focus) {
            SetColour(r, kSetupFocusBackground);
            SDL_Rect box{col * 4 * px, row * 6 * px, len * 4 * px, 6 * px};
            SDL_RenderFillRect(r, &box);
            SetColour(r, kSetupInk);
        }
        DrawString(r, col, row, ItemString(i, s), px);
    }
}

SetupDialogResult SetupDialogRun(const SetupDialogParams &p) {
    SetupDialogResult result;
    uint32_t remembered = SetupLoadChoice();
    // Set first, so that each early return below hands back the last choice with `answered` still
    // false.
    result.word = remembered;
    // Without a display SDL falls back to drawing nowhere, and the dialog would wait unseen
    // for keys that never come: the last choice goes on, and the show's window step says
    // what is wrong.
    if (WmNoDisplay()) {
        SYS_DbgLog("[setup] no display: the setup dialog is not shown\n");
        return result;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Report("[setup]", std::string("cannot show the setup dialog (") + SDL_GetError() +
                              "): using the last choice");
        return result;
    }
    // SDL's choice of driver is known only after the video start, so this way out has to undo that
    // start.
    if (const std::string unseen = WmUnseenDriver(); !unseen.empty()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SYS_DbgLog(("[setup] no display (SDL chose its " + unseen +
                    " driver): the setup dialog is not shown\n")
                       .c_str());
        return result;
    }
    int scale = p.scale;
    SDL_DisplayMode desktop;
    if (scale < 1)
        scale = SDL_GetDesktopDisplayMode(0, &desktop) == 0 ? SetupWindowScale(desktop.w, desktop.h)
                                                            : 1;
    SDL_Window *win =
        SDL_CreateWindow("morrowen setup", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         kSetupWidth * scale, kSetupHeight * scale, 0);
    // A failed window also leaves `ren` null, so one check covers both failures.
    SDL_Renderer *ren = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!ren) {
        Report("[setup]", std::string("cannot show the setup dialog (") + SDL_GetError() +
                              "): using the last choice");
        if (win) SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return result;
    }

    SetupDialogState state = SetupStateFromWord(remembered);
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        state.desktopWidth = desktop.w;
        state.desktopHeight = desktop.h;
    }
    Outcome outcome = Outcome::None;
    bool gaveUp = false;
    int pressed = -1;
    SetupDrawDialog(ren, state, scale);
    SDL_RenderPresent(ren);
    // Timeouts and event batches both count as a wait. With maxWaits 5 and waitMs 100, an idle
    // dialog gives up after about half a second; with maxWaits 0 it waits until answered.
    for (int waits = 0; outcome == Outcome::None; ++waits) {
        if (p.maxWaits > 0 && waits >= p.maxWaits) {
            gaveUp = true;
            break;
        }
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, p.waitMs)) continue;
        // Empties the queue before drawing, so a burst of input costs one redraw, and stops at the
        // first event that settles the outcome.
        do {
            outcome = HandleEvent(state, e, pressed, scale);
        } while (outcome == Outcome::None && SDL_PollEvent(&e));
        SetupDrawDialog(ren, state, scale);
        SDL_RenderPresent(ren);
    }

    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    // Keys still queued belong to the dialog, not to the show's window.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    // From here a cancelled dialog and one that ran out of waits both return word 0; only
    // `answered` tells them apart.
    result.answered = !gaveUp;
    result.word = 0;
    if (outcome == Outcome::Start) {
        result.word = SetupWordFromState(state);
        // The result is ignored on purpose: a choice that can't be stored still applies to this
        // run.
        SetupSaveChoice(result.word);
    }
    return result;
}

uint32_t Configuration() { return SetupDialogRun(SetupDialogParams{}).word; }
