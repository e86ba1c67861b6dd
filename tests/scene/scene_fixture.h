// scene_fixture.h -- hand-built scene files and scenes, and the pairwise neighbour search.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/base/base.h"
#include "scene/grv_bytes.h"
#include "scene/scene.h"
#include "tests/support/files.h"

// Collects the log lines written while it lives (the CPU tests need no window).
struct SceneLog {
    // Raw text in the order it arrives. A line may come in several pieces, so it is split up in
    // lines() and not in the hook.
    std::string text;
    SceneLog() {
        // The hook is a plain function pointer, so the object travels along as the user pointer.
        // The destructor clears the hook and does not put an earlier one back, so keep one
        // SceneLog alive at a time.
        SYS_SetLogHook([](const char *t, void *u) { static_cast<SceneLog *>(u)->text += t; }, this);
    }
    ~SceneLog() { SYS_SetLogHook(nullptr, nullptr); }
    // A copy would not be the object the hook points to, and its destructor would switch off
    // logging for the original.
    SceneLog(const SceneLog &) = delete;
    SceneLog &operator=(const SceneLog &) = delete;
    void clear() { text.clear(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            // Text after the last newline still counts as a line, while a closing newline adds no
            // empty one: "a\n\nb" gives "a", "" and "b", and "a\n" gives just "a".
            if (nl == std::string::npos) nl = text.size();
            out.push_back(text.substr(start, nl - start));
            start = nl + 1;
        }
        return out;
    }
};

// Builds a scene file chunk by chunk; count and size follow the data unless given.
struct FileBuilder {
    std::vector<uint8_t> bytes;

    // Appends bytes without a chunk head, which is also how tests place stray data between chunks.
    FileBuilder &raw(const std::vector<uint8_t> &b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // A value no test needs as a real count or size; 0 and small negative numbers such as -4 must
    // stay usable as deliberate errors.
    static constexpr int32_t kAuto = INT32_MIN;
    // Writes a 20-byte head (tag, type, id, then count, size, packed and index, low byte first)
    // and the data behind it. Nothing is checked for agreement, so a test can claim 1 float and
    // supply 6 bytes. With the defaults, 12 bytes of type 4 give count 3 and size 12.
    FileBuilder &chunk(uint8_t type, uint8_t id, int32_t index, const std::vector<uint8_t> &data,
                       int32_t count = kAuto, int32_t size = kAuto, int32_t packed = 0) {
        // A type code beyond the table counts as one byte per element, which keeps the lookup
        // within its bounds.
        int32_t elem = type < kGrvTypeCodes ? kGrvElementSize[type] : 1;
        if (count == kAuto) count = static_cast<int32_t>(data.size()) / elem;
        if (size == kAuto) size = static_cast<int32_t>(data.size());
        LeWriter w;
        w.u8('P'), w.u8('!'), w.u8(type), w.u8(id);
        w.i32(count), w.i32(size), w.i32(packed), w.i32(index);
        raw(w.bytes);
        return raw(data);
    }
    FileBuilder &u8(uint8_t id, int32_t index, uint8_t v) { return chunk(1, id, index, {v}); }
    FileBuilder &flag(uint8_t id, int32_t index, bool v) { return chunk(13, id, index, {v}); }
    FileBuilder &i32(uint8_t id, int32_t index, int32_t v) {
        LeWriter w;
        w.i32(v);
        return chunk(3, id, index, w.bytes);
    }
    FileBuilder &f32(uint8_t id, int32_t index, float v) {
        LeWriter w;
        w.f32(v);
        return chunk(4, id, index, w.bytes);
    }
    FileBuilder &text(uint8_t id, int32_t index, const std::string &t) {
        LeWriter w;
        w.text(text255(t));
        return chunk(8, id, index, w.bytes);
    }
    FileBuilder &vecs(uint8_t id, int32_t index, const std::vector<GRV_VECTOR> &vs) {
        LeWriter w;
        for (const auto &v : vs)
            GrvPut(w, v);
        return chunk(6, id, index, w.bytes);
    }
    FileBuilder &faces(uint8_t id, int32_t index, const std::vector<GRV_FACE> &fs) {
        LeWriter w;
        for (const auto &f : fs)
            GrvPut(w, f);
        return chunk(9, id, index, w.bytes);
    }
    FileBuilder &version(uint8_t major, uint8_t minor) { return u8(1, 0, major).u8(2, 0, minor); }
    // A version major.minor scene "scn" with one material and one object "Tri": three
    // vertices and one face.
    static FileBuilder OneTriangle(uint8_t minor = 2) {
        FileBuilder f;
        // The order matters: chunks 5 and 6 create the material and object arrays, and the reader
        // ignores element chunks sent before their array exists.
        f.version(1, minor).text(3, 0, "scn").i32(5, 0, 1).i32(6, 0, 1).text(12, 0, "Mat");
        f.text(33, 0, "Tri").i32(34, 0, 3).i32(35, 0, 1).i32(36, 0, 0);
        f.vecs(51, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).faces(52, 0, {GRV_FACE{{0, 1, 2}}});
        return f;
    }
};

// A fresh file under the test temp folder holding bytes; returns its path.
inline std::string TempPath(const std::string &name) { return WriteTemp(name, {}); }

// The neighbour search as first written: every pair of faces, every pair of edges.
inline std::vector<GRV_FACE> PairwiseNeighbours(const std::vector<GRV_FACE> &base) {
    const int32_t F = static_cast<int32_t>(base.size());
    std::vector<GRV_FACE> n(base.size(), GRV_FACE{{-1, -1, -1}});
    // Edge e runs from corner e to corner (e + 1) % 3. Two faces may list a shared edge in
    // opposite directions, so the ends are ordered by min and max before comparing.
    auto same = [&](int32_t i, int e, int32_t k, int g) {
        int32_t a0 = base[i][e], a1 = base[i][(e + 1) % 3];
        int32_t b0 = base[k][g], b1 = base[k][(g + 1) % 3];
        return std::min(a0, a1) == std::min(b0, b1) && std::max(a0, a1) == std::max(b0, b1);
    };
    // Each pair is visited once, with i below k. Faces {0,1,2} and {2,1,3} share the edge 1-2,
    // which is edge 1 of the first and edge 0 of the second, giving {-1,1,-1} and {0,-1,-1}.
    for (int32_t i = 0; i + 1 < F; ++i)
        for (int32_t k = i + 1; k < F; ++k)
            for (int e = 0; e < 3; ++e)
                if (n[i][e] == -1)
                    for (int g = 0; g < 3; ++g)
                        if (same(i, e, k, g)) {
                            // Both sides are linked at once. An edge of face i that already has a
                            // neighbour is passed over, so if faces 0, 1 and 2 share one edge, 0
                            // and 1 are paired and 2 keeps -1.
                            n[i][e] = k;
                            n[k][g] = i;
                        }
    return n;
}

// The array takes its length from the vector, which is the length the scene checks compare with
// the count field.
inline GrvArray<GRV_FACE> ToArray(const std::vector<GRV_FACE> &v) {
    GrvArray<GRV_FACE> a = GrvAlloc<GRV_FACE>(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a[i] = v[i];
    return a;
}
