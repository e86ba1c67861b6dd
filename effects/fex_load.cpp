// fex_load.cpp -- reading effect projects, and the scene cache shared by all of them.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "effects/fex.h"
#include "engine/paths.h"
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

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

std::string_view FexBaseName(std::string_view path) { return BaseName(path); }

void FexClearSceneCache() { sceneCache.clear(); }
size_t FexSceneCacheSize() { return sceneCache.size(); }

bool FexLoad(FEX_Project &project, std::string_view path, std::string &error) {
    project = FEX_Project{};
    std::string file(path);
    std::string host = HostPath(path);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(host, bytes)) {
        error = "cannot read effect project " + file + " (" + host +
                "): " + std::strerror(errno ? errno : ENOENT);
        return false;
    }
    FexFileContents contents;
    std::string decodeError;
    if (!FexDecode(bytes, contents, decodeError)) {
        error = file + ": " + decodeError;
        return false;
    }
    project.name = text255(contents.name);
    std::memcpy(project.reserved, contents.reserved, sizeof project.reserved);
    project.scenecount = static_cast<int32_t>(contents.scenePaths.size());
    project.interfacecount = static_cast<int32_t>(contents.interfacePaths.size());
    project.operatorcount = static_cast<int32_t>(contents.operators.size());
    const size_t S = contents.scenePaths.size(), I = contents.interfacePaths.size();
    project.scenes.resize(S);
    project.interfaces.resize(I);

    for (size_t i = 0; i < S; ++i) {
        IfeLoadingStep();
        std::string base(FexBaseName(contents.scenePaths[i]));
        GRV_SCENE &slot = project.scenes[i];
        bool cached = false;
        for (const CacheEntry &e : sceneCache)
            if (e.name == base) {
                slot = e.scene; // shares everything the record refers to
                LogLine("[CACHE] cached load " + base);
                cached = true;
            }
        if (cached) continue;
        std::string sceneError;
        if (!LoadScene(slot, "data\\" + base, &sceneError)) {
            error = file + ": scene " + std::to_string(i) + ": " + sceneError;
            return false;
        }
        LoadSceneTextures(slot, "textures");
        if (!SetupParticles(slot, 5000)) {
            error = file + ": scene " + base + ": no memory for its particle pool";
            return false;
        }
        sceneCache.push_back({base, slot});
    }
    for (size_t i = 0; i < I; ++i) {
        IfeLoadingStep();
        std::string base(FexBaseName(contents.interfacePaths[i]));
        std::string ifeError;
        if (!IfeLoad(project.interfaces[i], "data\\" + base, "textures", ifeError)) {
            error = file + ": interface " + std::to_string(i) + ": " + ifeError;
            return false;
        }
    }
    project.operators = std::move(contents.operators);
    return true;
}
