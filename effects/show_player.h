// show_player.h -- the show being played: its timeline, the project each part draws, the
// render targets and the loading bar. Answers which part plays at a time and with what
// value, draws the show at a time, reloads a project, and takes a changed timeline.
//
// One player owns the played show; the driver, debug mode, the offline modes and the editor
// all ask it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/fex.h"
#include "effects/render_targets.h"
#include "effects/show_file.h"
#include "interface/ife.h"

struct ShowPlayer {
    ShowFile show = BuiltinShow();
    std::vector<FEX_Project> projects; // projects[i] is what show.parts[i] draws
    RenderTargetState targets;         // render textures, screen factors, the blur passes
    IfeRenderTextures renderTextures;  // the same textures as the interface loader names them
    ife_interface loadingBar;
};

// How the player loads: the size the picture is drawn at (render targets and screen factors
// follow it) and what shows the frame buffer while the loading bar advances.
struct ShowPlayerDesc {
    int width = 0, height = 0;
    uint8_t (*present)() = nullptr;
    bool (*stop)() = nullptr; // asked between projects: true ends the load (ShowPlayerLoad false)
};

// Reads "data/show.json" into player.show when the file is there (the built-in show stays
// otherwise) and checks that every project it names is in "data". False with one line in
// error: the file, the JSON path and the problem.
bool ShowPlayerReadShowFile(ShowPlayer &player, std::string &error);
// Needs a current GL context: creates the render targets, loads the blur passes and the
// loading bar, then every part's project behind the bar. False with the first problem.
bool ShowPlayerLoad(ShowPlayer &player, const ShowPlayerDesc &desc, std::string &error);

struct PartValue {
    int part;    // index into the show's parts, -1 when no part covers t
    float value; // (t - start) / divisor
};
// The part playing at show time t and the value its project is drawn with.
PartValue ShowPartAt(const ShowFile &show, uint32_t t);
// Draws the show at time t from a reset frame state; returns the part drawn (-1: none,
// the frame is black).
int ShowPlayerDraw(ShowPlayer &player, uint32_t t);

// Show path of a part's effect project ("data\\part1.fex").
std::string ShowPartFile(const ShowFile &show, int part);
// The music's path ("data/music.ogg"), "" for a silent show.
std::string ShowMusicPath(const ShowFile &show);
// The end of part i's stretch that plays: its end, or the show's end when that comes first.
uint32_t ShowPartEnd(const ShowFile &show, int part);

// Loads part i's project again from its file; the old one stays when the new one does not
// load (false, with the reason).
bool ShowPlayerReloadProject(ShowPlayer &player, int part, std::string &error);
// Part i's project loaded anew from contents (its scene or interface list changed in the
// editor); made as for FexLoadContents. The old one stays when the new one does not load.
bool ShowPlayerLoadProject(ShowPlayer &player, int part, const FexFileContents &contents,
                           const std::vector<std::string> &made, std::string &error);
// Takes a changed timeline while the show plays: parts added, moved, resized or removed.
// A project already loaded for a part is kept (with its edits); one new to the show is
// loaded, from contents[n] when given (a project not written yet), else from its file;
// made as for FexLoadContents (interfaces such a project names that are not written yet).
// False, with the player unchanged, when a new project does not load.
bool ShowPlayerSetTimeline(ShowPlayer &player, const ShowFile &show, std::string &error,
                           const std::vector<const FexFileContents *> *contents = nullptr,
                           const std::vector<std::string> *made = nullptr);
