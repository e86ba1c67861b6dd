// reload.cpp -- file stamps, reloading in place, and the folder watch.
#include "driver/reload.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "effects/show_player.h"
#include "engine/paths.h"
#include "engine/registry.h"
#include "textures/texture_manager.h"

namespace {

// What a file looked like when it was loaded.
struct Stamp {
    // False for a file that could not be found; the other two fields then stay 0, so two stamps of
    // a missing file compare equal.
    bool exists = false;
    int64_t mtimeNs = 0;
    int64_t size = 0;
    bool operator==(const Stamp &o) const {
        return exists == o.exists && mtimeNs == o.mtimeNs && size == o.size;
    }
};

// An interface the player loaded itself, with the texture folder it was loaded with.
struct OwnInterface {
    // Points at the interface inside the player, which a reload replaces in place; nothing is
    // owned here.
    ife_interface *ife;
    std::string file; // show path, e.g. "data\\h_blur.ife"
    std::string dir;  // "data" or "textures"
};

struct ReloadState {
    ShowPlayer *player = nullptr;
    std::map<std::string, Stamp> stamps; // by host path
    // The inotify descriptor, or -1 while no watch is running.
    int watchFd = -1;
} reloader;

Stamp StampOf(const std::string &host) {
    Stamp s;
    struct stat sb;
    if (stat(host.c_str(), &sb) != 0) return s;
    s.exists = true;
    // Kept in nanoseconds, so that two saves within the same second can still differ: 5 s and 20
    // ns become 5000000020.
    s.mtimeNs = static_cast<int64_t>(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
    s.size = static_cast<int64_t>(sb.st_size);
    return s;
}

bool Changed(const std::string &host) {
    auto it = reloader.stamps.find(host);
    // A file without a stamp counts as changed. So does one that was deleted since, because exists
    // no longer matches.
    return it == reloader.stamps.end() || !(it->second == StampOf(host));
}

void Remember(const std::string &host) { reloader.stamps[host] = StampOf(host); }

std::vector<std::string> LiveTextures() {
    // The set gives each name once even if several nodes carry it. Callers get a copy, so
    // reloading a texture may alter the node table while they loop.
    std::set<std::string> names;
    for (int i = 0; i < kTexNodeCount; ++i) {
        const txNode &n = TexNode(i);
        if (n.uploaded && !n.free) names.insert(n.name.str());
    }
    return {names.begin(), names.end()};
}

std::set<std::string> SceneFiles() {
    // Reads reloader.player, as the interface helpers below do, so ReloadTrack and ReloadChanged
    // set it before anything else.
    std::set<std::string> names;
    for (const FEX_Project &project : reloader.player->projects)
        for (const std::string &s : project.scenefiles)
            names.insert(s);
    return names;
}

std::vector<OwnInterface> OwnInterfaces() {
    ShowPlayer &p = *reloader.player;
    std::vector<OwnInterface> own;
    // b.ife is a pointer to member that selects the pass's own interface field within the player's
    // targets.
    for (const BlurPass &b : kBlurPasses)
        own.push_back({&(p.targets.*b.ife), std::string("data\\") + b.file, "data"});
    own.push_back({&p.loadingBar, "data\\bar.ife", "textures"});
    return own;
}

// Every interface in use by show path: where it is held and its texture folder.
std::map<std::string, std::vector<std::pair<ife_interface *, std::string>>> InterfaceHolders() {
    // One file can be held in several places, by the player and by any number of projects. They
    // are grouped under one path so that a change reaches all of them before the file gets a new
    // stamp.
    std::map<std::string, std::vector<std::pair<ife_interface *, std::string>>> holders;
    for (const OwnInterface &r : OwnInterfaces())
        holders[r.file].push_back({r.ife, r.dir});
    for (FEX_Project &project : reloader.player->projects) {
        // File names and loaded interfaces are parallel lists matched by index; the second bound
        // guards against a project with fewer interfaces than names.
        for (size_t i = 0; i < project.interfacefiles.size() && i < project.interfaces.size(); ++i)
            holders["data\\" + project.interfacefiles[i]].push_back(
                {&project.interfaces[i], "textures"});
    }
    return holders;
}

// Remembers every file in use that has no stamp yet: what a reload newly loaded.
void RememberNewFiles() {
    auto add = [](const std::string &host) {
        // An existing stamp is left alone. Overwriting it would mark a file whose reload has just
        // failed as up to date, and it would not be tried again.
        if (!reloader.stamps.count(host)) Remember(host);
    };
    for (const std::string &t : LiveTextures())
        add(t);
    for (const std::string &s : SceneFiles())
        add(HostPath("data\\" + s));
    for (const auto &h : InterfaceHolders())
        add(HostPath(h.first));
    for (size_t p = 0; p < reloader.player->show.parts.size(); ++p)
        add(HostPath(ShowPartFile(reloader.player->show, static_cast<int>(p))));
}

} // namespace

void ReloadTrack(ShowPlayer &player) {
    reloader.player = &player;
    // Starts from nothing, so the files as they are now on disk become the state that later
    // changes are measured against.
    reloader.stamps.clear();
    RememberNewFiles();
}

size_t ReloadTrackedFiles() { return reloader.stamps.size(); }

int ReloadChanged(ShowPlayer &player, std::string &problems) {
    reloader.player = &player;
    problems.clear();
    int reloaded = 0;
    auto fail = [&](const std::string &why) {
        LogLine("[reload] " + why);
        // Joins the failures into one line, as in "first; second", while each is also logged by
        // itself.
        problems += problems.empty() ? why : "; " + why;
    };
    auto done = [&](const std::string &host, const std::string &what) {
        // Only a successful reload renews the stamp. After a failure the old one stays, so the
        // next call tries the file again even if it has not been touched since.
        Remember(host);
        LogLine("[reload] " + what);
        ++reloaded;
    };
    // The loading bar belongs to start-up; a reload happens in the middle of the show.
    const IfeLoadingScreen startup = IfeGetLoadingScreen();
    IfeSetLoadingScreen({});

    // Textures first, so that scenes and interfaces loaded below share the new images.
    for (const std::string &t : LiveTextures()) {
        if (!Changed(t)) continue;
        if (TexReloadFile(t))
            done(t, "texture " + t);
        else
            fail(t + ": the image no longer loads");
    }
    for (const std::string &s : SceneFiles()) {
        std::string host = HostPath("data\\" + s);
        if (!Changed(host)) continue;
        std::string error;
        if (FexReloadScene(s, player.projects.data(), player.projects.size(), player.renderTextures,
                           error))
            done(host, "scene " + host);
        else
            fail(error);
    }
    // The map holds raw pointers into the projects' interface lists. It is therefore built fresh
    // here and used up before the loop below reloads whole projects, which may replace those
    // lists.
    for (auto &[file, holders] : InterfaceHolders()) {
        std::string host = HostPath(file);
        if (!Changed(host)) continue;
        bool ok = true;
        for (auto &[ife, dir] : holders) {
            // Loads into a separate object first, so a broken file leaves this holder's present
            // interface in use. Each holder gets a load of its own, with its own texture folder.
            ife_interface fresh;
            std::string error;
            if (!IfeLoad(fresh, file, dir, player.renderTextures, error)) {
                fail(error);
                // Leaves the stamp old, so that the next call loads the file again for all its
                // holders, including those already replaced in this pass.
                ok = false;
                break;
            }
            IfeFree(*ife);
            *ife = std::move(fresh);
        }
        if (ok) done(host, "interface " + host);
    }
    // Projects come last, after the textures, scenes and interfaces they refer to have been
    // renewed.
    for (size_t p = 0; p < player.show.parts.size(); ++p) {
        std::string host = HostPath(ShowPartFile(player.show, static_cast<int>(p)));
        if (!Changed(host)) continue;
        std::string error;
        if (ShowPlayerReloadProject(player, static_cast<int>(p), error))
            done(host, "effect project " + host);
        else
            fail(error);
    }
    // Reloaded files may name textures, scenes or interfaces not used before; without stamps these
    // would count as changed on the next call and be loaded again.
    RememberNewFiles();
    // The step count stays as start-up left it; the bar stays off.
    IfeLoadingScreen after;
    after.steps = startup.steps;
    after.stepTime = startup.stepTime;
    IfeSetLoadingScreen(after);
    return reloaded;
}

bool ReloadWatchStart(std::string &error) {
    // Closes an earlier watch first, so starting twice does not leak its descriptor.
    ReloadWatchStop();
    // Non-blocking, because ReloadWatchPoll reads until nothing is left and would otherwise hang
    // once the queue is empty.
    reloader.watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (reloader.watchFd < 0) {
        error = std::string("cannot watch the data folders: ") + std::strerror(errno);
        return false;
    }
    // Written and closed, moved in (how editors save), or touched.
    const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB;
    // The paths are relative to the current folder, and inotify reports only direct entries, not
    // those of subfolders. A folder that does not exist is skipped without an error.
    for (const char *dir : {"data", "textures"}) {
        struct stat sb;
        if (stat(dir, &sb) != 0 || !S_ISDIR(sb.st_mode)) continue;
        if (inotify_add_watch(reloader.watchFd, dir, mask) < 0) {
            error = std::string("cannot watch the folder ") + dir + ": " + std::strerror(errno);
            ReloadWatchStop();
            return false;
        }
    }
    return true;
}

bool ReloadWatchPoll() {
    if (reloader.watchFd < 0) return false;
    bool any = false;
    // The events are read only to empty the queue; which files changed is left to the stamps.
    // Draining it whole makes a burst of saves give one true instead of several.
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = read(reloader.watchFd, buf, sizeof buf);
        if (n <= 0) break; // EAGAIN: nothing more for now
        any = true;
    }
    return any;
}

void ReloadWatchStop() {
    // Closing the descriptor also removes its folder watches. The -1 set next makes a second stop
    // do nothing and lets ReloadWatchPoll return false.
    if (reloader.watchFd >= 0) close(reloader.watchFd);
    reloader.watchFd = -1;
}
