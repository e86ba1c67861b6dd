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

#include "effects/fex.h"
#include "interface/ife.h"

// An interface the driver loaded itself, with the texture folder it was loaded with.
struct ReloadInterface {
    ife_interface *ife;
    std::string file; // show path, e.g. "data\\h_blur.ife"
    std::string dir;  // "data" or "textures"
};

// Remembers what the show has loaded now: the projects (projectFiles[i] is the show path
// of projects[i]), everything they hold, the driver's own interfaces and every live
// texture. Call once, after loading; the arrays must outlive every reload.
void ReloadTrack(FEX_Project *projects, const char *const *projectFiles, int count,
                 std::vector<ReloadInterface> interfaces);
// Loads again every remembered file that changed, in place, and remembers what the new
// versions load. Draws no loading bar. Returns the number of files reloaded; `problems`
// gets one line per file that could not be reloaded ("" when all went well), each also
// logged.
int ReloadChanged(std::string &problems);
// Files remembered (for tests).
size_t ReloadTrackedFiles();

// Starts watching the "data" and "textures" folders (inotify). False with the reason.
bool ReloadWatchStart(std::string &error);
// True when a file in a watched folder was written, replaced or touched since the last
// call. Never blocks.
bool ReloadWatchPoll();
// Stops watching.
void ReloadWatchStop();
