// editor_host.h -- the show editor on the show's window (morrowen -edit): Dear ImGui's SDL2
// and OpenGL2 back ends, the window's events, and the editor's requests applied to the
// show clock and the music.
#pragma once

#include <cstdint>
#include <string>

struct DebugState;
struct ShowClock;
struct ShowPlayer;

// Reads the parts' projects and the timeline into the editor's model and starts Dear ImGui
// on the show's window (which becomes resizable); the show's picture (width x height, drawn
// off screen) is the editor's to place from now on. Offers to restore the unsaved edits an
// earlier session left. False, with the reason in error, when a project cannot be read.
bool EditorHostStart(const ShowPlayer &player, int width, int height, std::string &error);
// Before the frame at show time t is drawn: false when the last frame can be shown again
// (paused, and neither the time, an edit, the timeline, a pick, a reload nor the overlay
// changed since).
bool EditorHostWantsDraw(const DebugState &d, const ShowClock &clock, uint32_t t);
// After the show is drawn: a click in the picture picks, and the picked object is
// outlined in it.
void EditorHostOverPicture(const ShowPlayer &player, uint32_t t);
// After the debug keys are handled: shows the picture where the panels leave room, builds
// and draws the panels, applies what they ask to the clock, the music and the timeline,
// copies edited records into the player's projects (drawn from the next frame), runs the
// export and keeps the recovery file.
void EditorHostFrame(const DebugState &d, ShowClock &clock, ShowPlayer &player, uint32_t t,
                     uint32_t now);
// The window title with the unsaved projects named.
std::string EditorHostTitle(const std::string &title);
// True once the person chose to leave (nothing unsaved, saved, or discarded).
bool EditorHostLeaving();
// Takes Dear ImGui down, before the window goes. Ended by a signal with unsaved edits, it
// keeps them in the recovery file; left through the question, it removes that file.
void EditorHostStop();
