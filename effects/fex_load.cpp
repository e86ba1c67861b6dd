// fex_load.cpp -- reading effect projects, and the scene cache shared by all of them.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "effects/fex.h"
#include "effects/fex_kinds.h"
#include "engine/paths.h"
#include "include/data_limits.h"
#include "modules/base/base.h"
#include "modules/base/file_read.h"
#include "engine/registry.h"
#include "interface/ife.h"
#include "render/particles.h"
#include "scene/loader.h"
#include "textures/scene_textures.h"

namespace {

// One entry per scene file read from disk: its base name and a copy of the record loaded
// for it (copies share the arrays, textures and buffers of the first load).
struct CacheEntry {
    std::string name;
    GRV_SCENE scene;
};
std::vector<CacheEntry> sceneCache;

CacheEntry *FindCached(const std::string &name) {
    for (CacheEntry &e : sceneCache)
        if (e.name == name) return &e;
    return nullptr;
}

// A scene file as the cache holds it: read, completed, textured, with its particle pool.
// On failure nothing stays loaded for it.
bool LoadCachedScene(GRV_SCENE &scene, const std::string &base,
                     const IfeRenderTextures &renderTextures, std::string &error) {
    if (!LoadScene(scene, "data\\" + base, error)) return false;
    LoadSceneTextures(scene, "textures", static_cast<int32_t>(renderTextures.frame));
    if (!SetupParticles(scene, 5000)) {
        ReleaseSceneTextures(scene);
        error = "scene " + base + ": no memory for its particle pool";
        return false;
    }
    return true;
}

// Projects as decoded, by host path and version: a project that many parts name is read
// and decoded once (its scenes come from the scene cache, its interfaces from theirs).
struct DecodedEntry {
    FileStamp stamp;
    FexFileContents contents;
};
std::map<std::string, DecodedEntry> decodedCache;

// The decoded project at host, from the cache when the file is unchanged.
bool ReadProject(const std::string &file, const std::string &host, FexFileContents &contents,
                 std::string &error) {
    FileStamp stamp;
    const bool stamped = StampFile(host, stamp);
    if (stamped) {
        auto hit = decodedCache.find(host);
        if (hit != decodedCache.end() && hit->second.stamp == stamp) {
            contents = hit->second.contents;
            return true;
        }
    }
    std::vector<uint8_t> bytes;
    std::string readError;
    if (!ReadWholeFile(host, bytes, readError, kMaxProjectBytes)) {
        error = "cannot read effect project " + file + " (" + host + "): " + readError;
        return false;
    }
    std::string decodeError;
    if (!FexDecode(bytes, contents, decodeError)) {
        error = file + ": " + decodeError;
        return false;
    }
    // Said once per project read: such an operator draws nothing.
    std::string why;
    const long bad = FexFirstBadTarget(contents, why);
    if (bad >= 0)
        Report("", "warning: " + file + ": operators[" + std::to_string(bad) + "].target: " + why +
                       "; it draws nothing");
    if (stamped) decodedCache[host] = {stamp, contents};
    return true;
}

} // namespace

std::string_view FexBaseName(std::string_view path) { return BaseName(path); }

bool FexReloadScene(std::string_view base, FEX_Project *projects, size_t count,
                    const IfeRenderTextures &renderTextures, std::string &error) {
    std::string name(base);
    CacheEntry *entry = FindCached(name);
    GRV_SCENE fresh;
    if (!LoadCachedScene(fresh, name, renderTextures, error)) return false;
    for (size_t p = 0; p < count; ++p)
        for (size_t i = 0; i < projects[p].scenefiles.size() && i < projects[p].scenes.size(); ++i)
            if (projects[p].scenefiles[i] == name) projects[p].scenes[i] = fresh;
    if (entry) {
        // Released after the new load took its references, so textures both use stay. Every
        // slot now holds the new record: nothing draws the old one's buffers any more.
        ReleaseSceneTextures(entry->scene);
        DeleteSceneBuffers(entry->scene);
        entry->scene = fresh;
    } else {
        sceneCache.push_back({name, fresh});
    }
    LogLine("[CACHE] reloaded " + name);
    return true;
}

void FexClearSceneCache() { sceneCache.clear(); }
size_t FexSceneCacheSize() { return sceneCache.size(); }

bool FexLoad(FEX_Project &project, std::string_view path, const IfeRenderTextures &renderTextures,
             std::string &error) {
    project = FEX_Project{};
    std::string file(path);
    std::string host = HostPath(path);
    FexFileContents contents;
    if (!ReadProject(file, host, contents, error)) return false;
    return FexLoadContents(project, std::move(contents), file, renderTextures, error);
}

bool FexLoadContents(FEX_Project &project, FexFileContents contents, std::string_view path,
                     const IfeRenderTextures &renderTextures, std::string &error,
                     const std::vector<std::string> *made) {
    project = FEX_Project{};
    const std::string file(path);
    project.name = text255(contents.name);
    std::memcpy(project.reserved, contents.reserved, sizeof project.reserved);
    project.scenecount = static_cast<int32_t>(contents.scenePaths.size());
    project.interfacecount = static_cast<int32_t>(contents.interfacePaths.size());
    project.operatorcount = static_cast<int32_t>(contents.operators.size());
    const size_t S = contents.scenePaths.size(), I = contents.interfacePaths.size();
    project.scenes.resize(S);
    project.interfaces.resize(I);
    project.scenefiles.resize(S);
    project.interfacefiles.resize(I);

    for (size_t i = 0; i < S; ++i) {
        IfeLoadingStep();
        std::string base(FexBaseName(contents.scenePaths[i]));
        project.scenefiles[i] = base;
        GRV_SCENE &slot = project.scenes[i];
        if (const CacheEntry *e = FindCached(base)) {
            slot = e->scene; // shares everything the record refers to
            LogLine("[CACHE] cached load " + base);
            continue;
        }
        std::string sceneError;
        if (!LoadCachedScene(slot, base, renderTextures, sceneError)) {
            error = file + ": scene " + std::to_string(i) + ": " + sceneError;
            return false;
        }
        sceneCache.push_back({base, slot});
    }
    for (size_t i = 0; i < I; ++i) {
        IfeLoadingStep();
        std::string base(FexBaseName(contents.interfacePaths[i]));
        project.interfacefiles[i] = base;
        if (made && std::find(made->begin(), made->end(), base) != made->end()) continue;
        std::string ifeError;
        if (!IfeLoad(project.interfaces[i], "data\\" + base, "textures", renderTextures,
                     ifeError)) {
            error = file + ": interface " + std::to_string(i) + ": " + ifeError;
            return false;
        }
    }
    project.operators = std::move(contents.operators);
    return true;
}
