// editor_host.h -- the show editor on the show's window (morrowen -edit): Dear ImGui's SDL2
// and OpenGL2 back ends, the window's events, and the editor's requests applied to the
// show clock and the music.
#pragma once

#include <cstdint>
#include <string>

struct DebugState;
struct ShowClock;
struct ShowPlayer;

// Reads the parts' projects into the editor's model and starts Dear ImGui on the show's
// window (which becomes resizable). False, with the reason in error, when a project cannot
// be read.
bool EditorHostStart(const ShowPlayer &player, std::string &error);
// After the frame at show time t is drawn and the debug keys are handled: builds and draws
// the panels, applies what they ask to the clock and the music, and copies edited records
// into the player's projects, which the show draws from the next frame.
void EditorHostFrame(const DebugState &d, ShowClock &clock, ShowPlayer &player, uint32_t t,
                     uint32_t now);
// The window title with the unsaved projects named.
std::string EditorHostTitle(const std::string &title);
// True once the person chose to leave (nothing unsaved, saved, or discarded).
bool EditorHostLeaving();
// Takes Dear ImGui down; before the window goes.
void EditorHostStop();
