// setup.h -- the setup dialog: resolution, full screen and vertical sync before the show.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Renderer;

// Shows the dialog, preselecting the last choice, and returns the option word chosen
// (0x01 full screen, 0x02 vertical sync, one of 0x08 640x480, 0x10 800x600, 0x20 1024x768,
// 0x40 1280x1024, 0x80 a window the desktop's size); 0 when it is cancelled (Cancel, Escape) or its
// window is closed. A confirmed choice is remembered in SetupConfigPath(). When no window can be
// shown, or none would be seen (no display, WmNoDisplay), the last choice is returned as it
// stands, so the show's own window step reports the problem.
uint32_t Configuration();

struct SetupDialogParams {
    int maxWaits = 0; // > 0: give up after this many event waits (tests)
    int waitMs = 100; // longest wait for one event
    int scale = 0;    // window size factor; 0 picks it from the desktop (SetupWindowScale)
};
struct SetupDialogResult {
    uint32_t word = 0;     // as Configuration returns it
    bool answered = false; // false: no window could be shown, or maxWaits ran out
};
// Configuration with limits: the event loop reads SDL's queue, so tests drive it with
// SDL_PushEvent.
SetupDialogResult SetupDialogRun(const SetupDialogParams &params);

// Items of the dialog, in focus order.
enum SetupItem {
    kSetup640,
    kSetup800,
    kSetup1024,
    kSetup1280,
    kSetupDesktop,
    kSetupFullscreen,
    kSetupVsync,
    kSetupStart,
    kSetupCancel,
    kSetupItemCount
};

struct SetupDialogState {
    int resolution = kSetup1024; // kSetup640 .. kSetupDesktop
    bool fullscreen = false;
    bool vsync = false;
    int focus = kSetupStart;
    int desktopWidth = 0, desktopHeight = 0; // shown beside "Desktop" when known
};
// The dialog state for an option word; with several resolution bits the one the show would
// pick wins (640x480, then 1280x1024, then 1024x768, then 800x600, then the desktop), with
// none 1024x768.
SetupDialogState SetupStateFromWord(uint32_t word);
uint32_t SetupWordFromState(const SetupDialogState &state);

// "$XDG_CONFIG_HOME/morrowen/setup.conf", else "$HOME/.config/morrowen/setup.conf";
// "" when neither variable is set.
std::string SetupConfigPath();
// The remembered option word; 0x20 (1024x768 in a window) when nothing usable is stored.
uint32_t SetupLoadChoice();
// Stores a choice; false (and a log line) when the file cannot be written.
bool SetupSaveChoice(uint32_t word);

// Window size in pixels, and the text grid it is drawn on.
constexpr int kSetupScale = 4; // screen pixels per font pixel
constexpr int kSetupCols = 26;
constexpr int kSetupRows = 13;
constexpr int kSetupWidth = kSetupCols * 4 * kSetupScale;
constexpr int kSetupHeight = kSetupRows * 6 * kSetupScale;
// The whole factor the dialog is shown at on a desktop of that size: the smallest that
// makes it cover at least a quarter of the desktop's height, as long as it fits the desktop
// (at least 1).
int SetupWindowScale(int desktopWidth, int desktopHeight);
// Text cell of an item's first character and its length in cells.
void SetupItemCells(int item, int &col, int &row, int &len);
// The item under a window pixel of the dialog shown at `scale`, -1 for none.
int SetupItemAt(int x, int y, int scale = 1);
// Draws the whole dialog for a state, at `scale` times kSetupWidth x kSetupHeight.
void SetupDrawDialog(SDL_Renderer *renderer, const SetupDialogState &state, int scale = 1);
// Colours of the drawing (RGB), for tests.
constexpr uint32_t kSetupBackground = 0x101018;
constexpr uint32_t kSetupFocusBackground = 0x2C4A8C;
constexpr uint32_t kSetupInk = 0xE8E8E8;
