// fex_load.cpp -- reading effect projects, and the scene cache shared by all of them.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "effects/fex.h"
#include "engine/paths.h"
#include "include/le_bytes.h"
#include "engine/registry.h"
#include "interface/ife.h"
#include "render/capture.h"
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

// A name field: its length byte and characters; what lies behind the text is dropped.
text255 Name(LeReader &r) { return text255(r.text().view()); }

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
    // Where the missing part starts, what it is and how far it must reach.
    auto shortAt = [&](uint64_t offset, const std::string &what, uint64_t end) {
        error = file + ": too short at offset " + std::to_string(offset) + ": the " + what +
                " need " + std::to_string(end) + " bytes, the file has " +
                std::to_string(bytes.size());
        return false;
    };

    // Check the whole layout against the file before anything is allocated or loaded.
    LeReader rd(bytes);
    if (bytes.size() < kFexHeaderSize) return shortAt(0, "header fields", kFexHeaderSize);
    project.name = Name(rd);
    for (int32_t &r : project.reserved)
        r = rd.i32();
    int32_t counts[3];
    for (int32_t &c : counts)
        c = rd.i32();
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
        LeReader kc(bytes, at);
        int32_t n = kc.i32();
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

    for (uint64_t i = 0; i < S; ++i) {
        IfeLoadingStep();
        text255 stored = Name(rd);
        std::string base(FexBaseName(stored.view()));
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
        LoadSceneTextures(slot, "textures", frameTextures[0]);
        if (!SetupParticles(slot, 5000)) {
            error = file + ": scene " + base + ": no memory for its particle pool";
            return false;
        }
        sceneCache.push_back({base, slot});
    }
    for (uint64_t i = 0; i < I; ++i) {
        IfeLoadingStep();
        text255 stored = Name(rd);
        std::string base(FexBaseName(stored.view()));
        std::string ifeError;
        if (!IfeLoad(project.interfaces[i], "data\\" + base, "textures", ifeError)) {
            error = file + ": interface " + std::to_string(i) + ": " + ifeError;
            return false;
        }
    }
    project.operators.resize(O);
    for (FEX_Operator &op : project.operators) {
        op.kind = rd.i32();
        op.target = rd.i32();
        rd.take(op.param, sizeof op.param);
        rd.i32(); // key-list reference: meaningless in the file
        op.keycount = rd.i32();
        op.name = Name(rd);
    }
    for (FEX_Operator &op : project.operators) {
        op.keys.resize(static_cast<size_t>(op.keycount));
        for (FEX_Key &k : op.keys) {
            k.start = rd.i32();
            k.end = rd.i32();
            k.curve = rd.u8();
            rd.skip(3); // alignment
            k.vs = rd.i32();
            k.vm = rd.i32();
            k.ve = rd.i32();
        }
    }
    return true;
}
