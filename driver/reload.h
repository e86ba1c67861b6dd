// reload.h -- reloading the show's files in place when they change on disk.
//
// What the show loaded is remembered with each file's modification time and size. A
// reload compares them with the files as they are now and loads again what differs:
// textures, scenes (every slot that shared a scene shares the new one), interface files
// and effect projects. A file that no longer loads keeps its old version and is tried
// again at the next reload.
#pragma once

#include <string>
#include <vector>

struct ShowPlayer;

// Remembers what the player has loaded now: its projects, everything they hold, the blur
// passes and the loading bar, and every live texture. Call once, after loading; the player
// must outlive every reload. Interfaces load again with the player's render textures.
void ReloadTrack(ShowPlayer &player);
// Loads again every remembered file that changed, in place, and remembers what the new
// versions load. Draws no loading bar. Returns the number of files reloaded; `problems`
// gets one line per file that could not be reloaded ("" when all went well), each also
// logged.
int ReloadChanged(ShowPlayer &player, std::string &problems);
// Files remembered (for tests).
size_t ReloadTrackedFiles();

// Starts watching the "data" and "textures" folders (inotify). False with the reason.
bool ReloadWatchStart(std::string &error);
// True when a file in a watched folder was written, replaced or touched since the last
// call. Never blocks.
bool ReloadWatchPoll();
// Stops watching.
void ReloadWatchStop();
