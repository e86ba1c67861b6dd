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

// Little-endian reads with the offset of every failure.
struct ByteReader {
    const std::vector<uint8_t> &bytes;
    size_t pos = 0;

    size_t Remaining() const { return bytes.size() - pos; }
    int32_t Int32() {
        const uint8_t *p = &bytes[pos];
        pos += 4;
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 |
                                    static_cast<uint32_t>(p[3]) << 24);
    }
    text255 Name() {
        const uint8_t *p = &bytes[pos];
        pos += kFexNameSize;
        return text255(std::string_view(reinterpret_cast<const char *>(p + 1), p[0]));
    }
};

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A scene file as the cache holds it: read, completed, textured, with its particle pool.
bool LoadCachedScene(GRV_SCENE &scene, const std::string &base, std::string &error) {
    if (!LoadScene(scene, "data\\" + base, &error)) return false;
    LoadSceneTextures(scene, "textures");
    if (!SetupParticles(scene, 5000)) {
        error = "scene " + base + ": no memory for its particle pool";
        return false;
    }
    return true;
}

} // namespace

std::string_view FexBaseName(std::string_view path) { return BaseName(path); }

bool FexReloadScene(std::string_view base, FEX_Project *projects, size_t count,
                    std::string &error) {
    std::string name(base);
    CacheEntry *entry = nullptr;
    for (CacheEntry &e : sceneCache)
        if (e.name == name) entry = &e;
    GRV_SCENE fresh;
    if (!LoadCachedScene(fresh, name, error)) {
        ReleaseSceneTextures(fresh);
        return false;
    }
    for (size_t p = 0; p < count; ++p)
        for (size_t i = 0; i < projects[p].scenefiles.size() && i < projects[p].scenes.size(); ++i)
            if (projects[p].scenefiles[i] == name) projects[p].scenes[i] = fresh;
    if (entry) {
        // Released after the new load took its references, so textures both use stay.
        ReleaseSceneTextures(entry->scene);
        entry->scene = fresh;
    } else {
        sceneCache.push_back({name, fresh});
    }
    LogLine("[CACHE] reloaded " + name);
    return true;
}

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
    // Where the missing part starts, what it is and how far it must reach.
    auto shortAt = [&](uint64_t offset, const std::string &what, uint64_t end) {
        error = file + ": too short at offset " + std::to_string(offset) + ": the " + what +
                " need " + std::to_string(end) + " bytes, the file has " +
                std::to_string(bytes.size());
        return false;
    };

    // Check the whole layout against the file before anything is allocated or loaded.
    ByteReader rd{bytes};
    if (bytes.size() < kFexHeaderSize) return shortAt(0, "header fields", kFexHeaderSize);
    project.name = rd.Name();
    for (int32_t &r : project.reserved)
        r = rd.Int32();
    int32_t counts[3];
    for (int32_t &c : counts)
        c = rd.Int32();
    const char *countNames[3] = {"scene count", "interface count", "operator count"};
    for (int i = 0; i < 3; ++i)
        if (counts[i] < 0) {
            error = file + ": negative " + countNames[i] + " " + std::to_string(counts[i]) +
                    " at offset " + std::to_string(272 + 4 * i);
            return false;
        }
    const uint64_t S = static_cast<uint32_t>(counts[0]), I = static_cast<uint32_t>(counts[1]),
                   O = static_cast<uint32_t>(counts[2]);
    const uint64_t pathsEnd = kFexHeaderSize + kFexNameSize * (S + I);
    if (pathsEnd > bytes.size())
        return shortAt(kFexHeaderSize, "scene and interface paths", pathsEnd);
    const uint64_t opsEnd = pathsEnd + kFexOperatorSize * O;
    if (opsEnd > bytes.size()) return shortAt(pathsEnd, "operator records", opsEnd);
    uint64_t keysEnd = opsEnd;
    for (uint64_t o = 0; o < O; ++o) {
        size_t at = static_cast<size_t>(pathsEnd + o * kFexOperatorSize + 44);
        ByteReader kc{bytes, at};
        int32_t n = kc.Int32();
        if (n < 0) {
            error = file + ": negative key count " + std::to_string(n) + " at offset " +
                    std::to_string(at);
            return false;
        }
        uint64_t keysStart = keysEnd;
        keysEnd += kFexKeySize * static_cast<uint64_t>(n);
        if (keysEnd > bytes.size())
            return shortAt(keysStart, "keys of operator " + std::to_string(o), keysEnd);
    }

    project.scenecount = counts[0];
    project.interfacecount = counts[1];
    project.operatorcount = counts[2];
    project.scenes.resize(S);
    project.interfaces.resize(I);
    project.scenefiles.resize(S);
    project.interfacefiles.resize(I);

    for (uint64_t i = 0; i < S; ++i) {
        IfeLoadingStep();
        text255 stored = rd.Name();
        std::string base(FexBaseName(stored.view()));
        project.scenefiles[i] = base;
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
        if (!LoadCachedScene(slot, base, sceneError)) {
            error = file + ": scene " + std::to_string(i) + ": " + sceneError;
            return false;
        }
        sceneCache.push_back({base, slot});
    }
    for (uint64_t i = 0; i < I; ++i) {
        IfeLoadingStep();
        text255 stored = rd.Name();
        std::string base(FexBaseName(stored.view()));
        project.interfacefiles[i] = base;
        std::string ifeError;
        if (!IfeLoad(project.interfaces[i], "data\\" + base, "textures", ifeError)) {
            error = file + ": interface " + std::to_string(i) + ": " + ifeError;
            return false;
        }
    }
    project.operators.resize(O);
    for (FEX_Operator &op : project.operators) {
        op.kind = rd.Int32();
        op.target = rd.Int32();
        std::memcpy(op.param, &bytes[rd.pos], sizeof op.param);
        rd.pos += sizeof op.param;
        rd.Int32(); // key-list reference: meaningless in the file
        op.keycount = rd.Int32();
        op.name = rd.Name();
    }
    for (FEX_Operator &op : project.operators) {
        op.keys.resize(static_cast<size_t>(op.keycount));
        for (FEX_Key &k : op.keys) {
            k.start = rd.Int32();
            k.end = rd.Int32();
            k.curve = bytes[rd.pos];
            rd.pos += 4; // curve byte and alignment
            k.vs = rd.Int32();
            k.vm = rd.Int32();
            k.ve = rd.Int32();
        }
    }
    return true;
}
