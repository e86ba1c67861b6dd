// show_player.cpp -- the played show: its file, loading, the part at a time, drawing, and
// changes while it plays.
#include "effects/show_player.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/gl.h"
#include "include/data_limits.h"
#include "modules/base/file_read.h"
#include "textures/texture_manager.h"
#include "textures/tl_binding.h"

namespace {

// Per-frame GL reset before the part draws.
void ResetFrameState() {
    // Every setting here is GL state that the part drawn before may have left changed, so each
    // frame starts from the same values whatever ran last.
    qglDisable(GL_DEPTH_TEST);
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    // The modelview matrix is selected last, so matrix calls made after the reset act on it and
    // not on the projection.
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    qglEnable(GL_TEXTURE_2D);
    qglDisable(GL_LIGHTING);
    qglColor3f(1, 1, 1);
}

// Bar time per loading step: the built-in show keeps its own figure; another show fills the
// bar over the scenes and interfaces its projects name.
double LoadingStepTime(const ShowFile &show) {
    // Only the project names and their order decide whether this counts as the built-in show; a
    // changed title, length or part time still gets the built-in figure.
    const ShowFile builtin = BuiltinShow();
    bool same = show.parts.size() == builtin.parts.size();
    for (size_t i = 0; same && i < show.parts.size(); ++i)
        same = show.parts[i].project == builtin.parts[i].project;
    if (same) return 14.0845;
    size_t steps = 0;
    std::map<std::string, size_t> known; // a project many parts name is read once
    for (const ShowPart &p : show.parts) {
        // A project that cannot be read or decoded is remembered with 0 steps and its error is
        // dropped here; ShowPlayerLoad loads the same file later and returns the failure.
        auto hit = known.find(p.project);
        if (hit == known.end()) {
            std::vector<uint8_t> bytes;
            FexFileContents contents;
            std::string error;
            size_t n = 0;
            if (ReadWholeFile("data/" + p.project, bytes, error, kMaxProjectBytes) &&
                FexDecode(bytes, contents, error))
                n = contents.scenePaths.size() + contents.interfacePaths.size();
            hit = known.emplace(p.project, n).first;
        }
        // Added for each part and not for each distinct file, because ShowPlayerLoad loads a
        // project per part: two parts naming a project with 3 scenes and 1 interface add 8 steps.
        steps += hit->second;
    }
    // With 8 steps each one is worth 125. Projects that name nothing give 0 steps, and the fixed
    // figure then avoids a division by zero.
    return steps ? 1000.0 / static_cast<double>(steps) : 14.0845;
}

// Loads a project while the show plays: no loading bar, and the step count stays as
// start-up left it.
bool LoadProjectQuietly(FEX_Project &project, const std::string &file,
                        const IfeRenderTextures &renderTextures, std::string &error,
                        const FexFileContents *contents = nullptr,
                        const std::vector<std::string> *made = nullptr) {
    // The loading screen is shared by all loading, so its counters are saved before it is cleared
    // for this load.
    const IfeLoadingScreen startup = IfeGetLoadingScreen();
    IfeSetLoadingScreen({});
    bool ok = contents ? FexLoadContents(project, *contents, file, renderTextures, error, made)
                       : FexLoad(project, file, renderTextures, error);
    // Only the two counters are put back. The bar and the present callback keep their defaults, so
    // later loads do not draw the start-up bar either.
    IfeLoadingScreen after;
    after.steps = startup.steps;
    after.stepTime = startup.stepTime;
    IfeSetLoadingScreen(after);
    // A load can fail after some interfaces are in. They are freed here, so callers just drop the
    // failed project and must not free it again.
    if (!ok)
        for (ife_interface &i : project.interfaces)
            IfeFree(i);
    return ok;
}

// The interfaces are freed before the assignment, which would otherwise overwrite the only record
// of them.
void FreeProject(FEX_Project &project) {
    for (ife_interface &i : project.interfaces)
        IfeFree(i);
    project = FEX_Project{};
}

} // namespace

// The player's show is assigned only after every check has passed, so a false return leaves the
// timeline as it was.
bool ShowPlayerReadShowFile(ShowPlayer &player, std::string &error) {
    const char *file = "data/show.json";
    struct stat sb;
    // Only a missing file counts as "no show file". Any other stat failure goes on to the read
    // below, so that it is not silently taken for the built-in show.
    if (stat(file, &sb) != 0 && errno == ENOENT) return true; // the built-in show plays
    std::string text;
    std::string readError;
    if (!ReadWholeFile(file, text, readError, kMaxShowFileBytes)) {
        error = std::string("cannot read ") + file + ": " + readError;
        return false;
    }
    ShowFile show;
    std::string problem;
    if (!ParseShowFile(text, show, problem)) {
        error = std::string(file) + ": " + problem;
        return false;
    }
    // Checked before anything loads, so the message can point at the entry, as in "data/show.json:
    // parts[2].project: data/x.fex is not there". A directory of that name is refused too.
    for (size_t i = 0; i < show.parts.size(); ++i) {
        const std::string path = "data/" + show.parts[i].project;
        const bool there = stat(path.c_str(), &sb) == 0;
        if (!there || !S_ISREG(sb.st_mode)) {
            std::string why = there ? "is not a file"
                              : errno == ENOENT
                                  ? "is not there"
                                  : std::string("cannot be read (") + std::strerror(errno) + ")";
            error = std::string(file) + ": parts[" + std::to_string(i) + "].project: " + path +
                    " " + why;
            return false;
        }
    }
    player.show = show;
    return true;
}

bool ShowPlayerLoad(ShowPlayer &player, const ShowPlayerDesc &desc, std::string &error) {
    // The targets come first because the blur passes, the bar and the projects are all loaded with
    // the render texture names taken from them.
    CreateRenderTargets(player.targets, desc.width, desc.height);
    for (int r = 0; r < 8; ++r)
        player.renderTextures.name[r] = RenderTexture(player.targets, r);
    // The blur operator's three passes take their textures from "data".
    for (const BlurPass &b : kBlurPasses)
        if (!IfeLoad(player.targets.*b.ife, std::string("data\\") + b.file, "data",
                     player.renderTextures, error))
            return false;
    // A black frame while the rest loads.
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (desc.present) desc.present();
    // Option 3 is the one the show sets before it loads its files; the built-in loader has no
    // such option and ignores it, but a loader bound in its place may read it.
    if (tlProcs.txOptions) tlProcs.txOptions(3, 1);
    TexReset();
    // The loading bar takes its textures from "textures", loaded after the table's reset.
    if (!IfeLoad(player.loadingBar, "data\\bar.ife", "textures", player.renderTextures, error))
        return false;
    IfeLoadingScreen loading; // counts from 0 over the projects' loading
    // The loading screen points into the player, so the player must not move while this screen is
    // set.
    loading.bar = &player.loadingBar;
    loading.present = desc.present;
    loading.stepTime = LoadingStepTime(player.show);
    IfeSetLoadingScreen(loading);
    // One empty project per part up front keeps projects[i] paired with parts[i], also when the
    // loop below ends early.
    player.projects.assign(player.show.parts.size(), FEX_Project{});
    for (size_t i = 0; i < player.projects.size(); ++i) {
        if (desc.stop && desc.stop()) {
            error = "stopped while loading";
            return false;
        }
        if (!FexLoad(player.projects[i], ShowPartFile(player.show, static_cast<int>(i)),
                     player.renderTextures, error))
            return false;
    }
    return true;
}

// The first part that covers t wins. Starts are inclusive and ends exclusive, so with parts 0 to
// 1000 and 1000 to 3000, time 1000 belongs to the second with value 0. Divisors must not be 0,
// which ParseShowFile checks.
PartValue ShowPartAt(const ShowFile &show, uint32_t t) {
    for (size_t i = 0; i < show.parts.size(); ++i) {
        const ShowPart &p = show.parts[i];
        if (t < p.start || t >= p.end) continue;
        uint32_t local = t - p.start;
        int index = static_cast<int>(i);
        // The whole-number division happens before the cast: 2599 ms with divisor 1000 gives 2,
        // where the untruncated path gives 2.599.
        if (p.truncate) return {index, static_cast<float>(local / p.divisor)};
        // Divided in long double and rounded to float once at the end, since a float cannot hold
        // every millisecond count above 16777216, and a show may be 86400000 ms long.
        long double v = static_cast<long double>(local) / p.divisor;
        return {index, static_cast<float>(v)};
    }
    return {-1, 0.0f};
}

int ShowPlayerDraw(ShowPlayer &player, uint32_t t) {
    ResetFrameState();
    PartValue pv = ShowPartAt(player.show, t);
    // There can be fewer projects than parts, as before ShowPlayerLoad has run. Such a part is
    // drawn black, yet its index is still returned.
    if (pv.part >= 0 && static_cast<size_t>(pv.part) < player.projects.size()) {
        FexEvaluate(player.projects[static_cast<size_t>(pv.part)], pv.value, player.targets);
    } else {
        // A stretch of the show that no part covers is black.
        qglClearColor(0, 0, 0, 0);
        qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    return pv.part;
}

// The index is not checked, so a -1 from ShowPartAt must be sorted out before calling this.
std::string ShowPartFile(const ShowFile &show, int part) {
    return "data\\" + show.parts[static_cast<size_t>(part)].project;
}

std::string ShowMusicPath(const ShowFile &show) {
    return show.music.empty() ? std::string() : "data/" + show.music;
}

// A part ending at 5000 in a show of 4000 ms gives 4000. ShowPartAt looks only at the part's own
// end and does not apply this limit.
uint32_t ShowPartEnd(const ShowFile &show, int part) {
    uint32_t end = show.parts[static_cast<size_t>(part)].end;
    return end < show.length ? end : show.length;
}

bool ShowPlayerReloadProject(ShowPlayer &player, int part, std::string &error) {
    // Loaded beside the old project, which is freed only once the new one is complete; for a
    // moment both are in memory.
    FEX_Project fresh;
    if (!LoadProjectQuietly(fresh, ShowPartFile(player.show, part), player.renderTextures, error))
        return false;
    FreeProject(player.projects[static_cast<size_t>(part)]);
    player.projects[static_cast<size_t>(part)] = std::move(fresh);
    return true;
}

bool ShowPlayerLoadProject(ShowPlayer &player, int part, const FexFileContents &contents,
                           const std::vector<std::string> &made, std::string &error) {
    // The same swap as in ShowPlayerReloadProject, with the given contents in place of those in
    // the file.
    FEX_Project fresh;
    if (!LoadProjectQuietly(fresh, ShowPartFile(player.show, part), player.renderTextures, error,
                            &contents, &made))
        return false;
    FreeProject(player.projects[static_cast<size_t>(part)]);
    player.projects[static_cast<size_t>(part)] = std::move(fresh);
    return true;
}

bool ShowPlayerSetTimeline(ShowPlayer &player, const ShowFile &show, std::string &error,
                           const std::vector<const FexFileContents *> *contents,
                           const std::vector<std::string> *made) {
    // Each loaded project goes to the first new part that names its file; the rest load.
    std::vector<FEX_Project> projects(show.parts.size());
    // Only old parts that have a loaded project can hand one on.
    const size_t loaded = std::min(player.projects.size(), player.show.parts.size());
    std::vector<bool> taken(player.projects.size(), false);
    std::vector<bool> reused(show.parts.size(), false);
    // This pass only marks matches and moves nothing, so a failed load below can still return with
    // the player untouched. Going from parts a, b to b, a, a: the first takes old b, the second
    // old a, and the third loads its own copy.
    for (size_t n = 0; n < show.parts.size(); ++n)
        for (size_t o = 0; o < loaded; ++o)
            if (!taken[o] && player.show.parts[o].project == show.parts[n].project) {
                taken[o] = reused[n] = true;
                break;
            }
    for (size_t n = 0; n < show.parts.size(); ++n) {
        if (reused[n]) continue;
        const FexFileContents *given = contents && n < contents->size() ? (*contents)[n] : nullptr;
        if (!LoadProjectQuietly(projects[n], ShowPartFile(show, static_cast<int>(n)),
                                player.renderTextures, error, given, made)) {
            // Frees what this call loaded before part n. Part n has been cleaned up by
            // LoadProjectQuietly, and the reused slots are still empty.
            for (size_t k = 0; k < n; ++k)
                if (!reused[k]) FreeProject(projects[k]);
            return false;
        }
    }
    // Nothing can fail from here on. The marks are cleared and the same search is run again in the
    // same order, so it finds the same pairs and now moves them.
    std::fill(taken.begin(), taken.end(), false);
    for (size_t n = 0; n < show.parts.size(); ++n)
        for (size_t o = 0; reused[n] && o < loaded; ++o)
            if (!taken[o] && player.show.parts[o].project == show.parts[n].project) {
                taken[o] = true;
                projects[n] = std::move(player.projects[o]);
                break;
            }
    // Old projects that no new part took are freed while the old list still holds them.
    for (size_t o = 0; o < player.projects.size(); ++o)
        if (!taken[o]) FreeProject(player.projects[o]);
    // Projects and timeline change together, so that projects[i] still belongs to parts[i].
    player.projects = std::move(projects);
    player.show = show;
    return true;
}
