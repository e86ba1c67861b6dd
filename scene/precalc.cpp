// precalc.cpp -- the load step: derived arrays, edge neighbours and GL buffer objects.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/gl.h"
#include "scene/camera_ease.h"
#include "scene/loader.h"
#include "scene/vecmath.h"

namespace {

// Corner pair of an edge as one key, smaller number first, so both directions meet.
uint64_t EdgeKey(const GRV_FACE &f, int e) {
    int32_t a = f[e], b = f[(e + 1) % 3];
    if (a > b) std::swap(a, b);
    return uint64_t(uint32_t(a)) << 32 | uint32_t(b);
}

int BitsFor(uint64_t v) {
    int bits = 0;
    while (bits < 64 && (v >> bits) != 0)
        ++bits;
    return bits;
}

// Sorts the edges of all faces by key (stable: equal keys stay in slot order, slot =
// 3 * face + edge; make builds the item of a slot), then walks each edge's faces in index order and
// fills n as the pairwise search would: a face takes the face before it on the edge when that one
// had a slot on the edge still free (one that did not take its own earlier partner), else the face
// after it. key and slot read them out of an item; the key holds the smaller vertex number above
// lowBits bits of the larger.
template <typename Item, typename Make, typename Key, typename Slot>
void SortAndLink(size_t count, Make make, Key key, Slot slot, uint64_t highest, int lowBits,
                 GrvArray<GRV_FACE> &n) {
    // Every element is written before it is read: no need to clear them first.
    std::unique_ptr<Item[]> items(new Item[count]);
    if (highest < 4 * uint64_t(count) && count < UINT32_MAX) {
        // Vertex numbers about as many as the edges: one counting pass by the smaller
        // number, then each short list in order of the larger one (insertion keeps it
        // stable; a long list, around a vertex shared by many faces, is sorted).
        std::vector<uint32_t> start(size_t(highest) + 2, 0);
        for (size_t s = 0; s < count; ++s)
            ++start[size_t(key(make(s)) >> lowBits) + 1];
        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t s = 0; s < count; ++s) {
            const Item e = make(s);
            items[fill[size_t(key(e) >> lowBits)]++] = e;
        }
        auto byKey = [&](const Item &x, const Item &y) { return key(x) < key(y); };
        for (size_t b = 0; b + 1 < start.size(); ++b) {
            Item *first = items.get() + start[b], *last = items.get() + start[b + 1];
            if (last - first > 32) {
                std::stable_sort(first, last, byKey);
                continue;
            }
            for (Item *i = first + 1; i < last; ++i)
                for (Item *j = i; j > first && byKey(*j, *(j - 1)); --j)
                    std::swap(*j, *(j - 1));
        }
    } else {
        // Radix sort over 11-bit digits, as many as the key needs.
        const int bits = lowBits + BitsFor(highest);
        std::unique_ptr<Item[]> spare(new Item[count]);
        for (size_t s = 0; s < count; ++s)
            items[s] = make(s);
        constexpr int kDigitBits = 11;
        constexpr size_t kBuckets = size_t(1) << kDigitBits;
        std::vector<size_t> start(kBuckets);
        for (int shift = 0; shift < bits; shift += kDigitBits) {
            std::fill(start.begin(), start.end(), 0);
            for (size_t s = 0; s < count; ++s)
                ++start[(key(items[s]) >> shift) & (kBuckets - 1)];
            size_t sum = 0;
            for (size_t &b : start)
                sum += std::exchange(b, sum);
            for (size_t s = 0; s < count; ++s)
                spare[start[(key(items[s]) >> shift) & (kBuckets - 1)]++] = items[s];
            items.swap(spare);
        }
    }

    for (size_t g = 0; g < count;) {
        size_t h = g;
        while (h < count && key(items[h]) == key(items[g]))
            ++h;
        // Distinct faces of this edge in index order (a degenerate face may hold it twice).
        int32_t before = -1;
        bool beforeFree = false;
        for (size_t j = g; j < h;) {
            const auto face = int32_t(slot(items[j]) / 3);
            size_t run = j;
            while (run < h && int32_t(slot(items[run]) / 3) == face)
                ++run;
            const int32_t after = run < h ? int32_t(slot(items[run]) / 3) : -1;
            bool free = false;
            for (; j < run; ++j) {
                const bool takesBefore = before >= 0 && beforeFree;
                n[face][int(slot(items[j]) % 3)] = takesBefore ? before : after;
                free = free || !takesBefore;
            }
            before = face;
            beforeFree = free;
        }
        g = h;
    }
}

// Uploads count elements of T into a freshly generated buffer bound to target.
template <typename T>
int32_t MakeBuffer(GLenum target, const T *data, int32_t count, GLenum usage, bool upload) {
    GLuint name = 0;
    qglGenBuffersARB(1, &name);
    qglBindBufferARB(target, name);
    if (upload) qglBufferDataARB(target, GLsizeiptrARB(sizeof(T)) * count, data, usage);
    return static_cast<int32_t>(name);
}

} // namespace

GrvArray<GRV_FACE> FindNeighbours(const GrvArray<GRV_FACE> &basefaces, int32_t facecount) {
    GrvArray<GRV_FACE> n = GrvAlloc<GRV_FACE>(facecount);
    for (GRV_FACE &f : n)
        f = GRV_FACE{{-1, -1, -1}};
    if (!basefaces.present() || facecount < 2) return n;

    // The pairwise search (for every face i, every later face k, every edge) settles to
    // this: along one edge, list the faces that hold it in index order. Face i keeps, for
    // each edge, the entry the face before it in that list wrote, if that face's own edge
    // was still free when it reached i; otherwise it takes the next face in the list.
    // A stable sort of the edges by key makes those lists; slot s = 3 * face + edge.
    const size_t slots = size_t(facecount) * 3;
    uint32_t high = 0, low = 0; // largest smaller and larger vertex number of an edge
    for (int32_t i = 0; i < facecount; ++i)
        for (int e = 0; e < 3; ++e) {
            const uint64_t key = EdgeKey(basefaces[i], e);
            high = std::max(high, uint32_t(key >> 32));
            low = std::max(low, uint32_t(key));
        }
    // The pair packed tightly (the smaller number above just enough bits for the larger)
    // sorts in fewer digits; with the slot below it, it usually fits one 64-bit word.
    const int lowBits = BitsFor(low), keyBits = lowBits + BitsFor(high);
    const int slotBits = BitsFor(slots);
    auto packed = [&](size_t s) {
        const uint64_t key = EdgeKey(basefaces[s / 3], int(s % 3));
        return (key >> 32) << lowBits | (key & 0xffffffffu);
    };
    if (keyBits + slotBits <= 64) {
        const uint64_t mask = (uint64_t(1) << slotBits) - 1;
        SortAndLink<uint64_t>(
            slots, [&](size_t s) { return packed(s) << slotBits | s; },
            [&](uint64_t v) { return v >> slotBits; }, [&](uint64_t v) { return size_t(v & mask); },
            high, lowBits, n);
    } else {
        struct EdgeSlot {
            uint64_t key;
            size_t slot;
        };
        SortAndLink<EdgeSlot>(
            slots,
            [&](size_t s) {
                return EdgeSlot{packed(s), s};
            },
            [](const EdgeSlot &e) { return e.key; }, [](const EdgeSlot &e) { return e.slot; }, high,
            lowBits, n);
    }
    return n;
}

void PrecalcScene(GRV_SCENE &s) {
    if (s.camposkeycount > 0 && s.camtargetkeycount > 0) {
        s.camposease = GrvAlloc<GRV_VECTOR>(s.camposkeycount);
        s.camtargetease = GrvAlloc<GRV_VECTOR>(s.camtargetkeycount);
        PrepareCameraEase(s);
    }
    for (GRV_MATERIAL &m : s.materials)
        m.bpp = 24;

    s.maxpassno = 0;
    s.maxfacecount = 0;
    int64_t total = 0;
    for (GRV_OBJECT &o : s.objects) {
        const int32_t F = o.facecount;
        total += F;
        s.maxfacecount = std::max(s.maxfacecount, F);
        VecZero(o.rotation);
        s.maxpassno = std::max(s.maxpassno, o.passno);
        // The shadow-volume code writes these per frame; 16 spare entries as it expects.
        o.planes = GrvAlloc<GRV_PLANE>(F);
        o.lightvisible = GrvAlloc<bool>(F + 16);
        o.contour = GrvAlloc<bool>(3 * F + 16);
        o.facecenters = GrvAlloc<GRV_VECTOR>(F);
        o.facenormals = GrvAlloc<GRV_VECTOR>(F);
        for (int32_t j = 0; j < F; ++j) {
            const GRV_VECTOR &A = o.vertices[o.faces[j][0]];
            const GRV_VECTOR &B = o.vertices[o.faces[j][1]];
            const GRV_VECTOR &C = o.vertices[o.faces[j][2]];
            GRV_VECTOR ab, cb, n;
            VecSub(A, B, ab);
            VecSub(C, B, cb);
            VecCross(ab, cb, n);
            VecNormalize(n, o.facenormals[j]);
            o.facecenters[j] = {(B.x + A.x + C.x) / 3.0f, (B.y + A.y + C.y) / 3.0f,
                                (B.z + A.z + C.z) / 3.0f};
        }
    }

    if (s.versionmajor == 1 && s.versionminor < 2)
        for (GRV_OBJECT &o : s.objects)
            o.neighbours = FindNeighbours(o.basefaces, o.facecount);

    const int32_t T = static_cast<int32_t>(total);
    s.volumearray = GrvAlloc<GRV_VECTOR>(12 * T);
    s.volumeindex = GrvAlloc<GRV_FACE>(6 * T);
    for (int32_t q = 0; q < 3 * T; ++q) {
        s.volumeindex[2 * q] = GRV_FACE{{4 * q, 4 * q + 1, 4 * q + 2}};
        s.volumeindex[2 * q + 1] = GRV_FACE{{4 * q + 2, 4 * q + 3, 4 * q}};
    }
    s.volumelength = 1000.0f;
}

void CreateSceneBuffers(GRV_SCENE &s) {
    if (!qglGenBuffersARB || !qglBindBufferARB || !qglBufferDataARB) return;
    s.volumeindexbuffer = MakeBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, s.volumeindex.data(),
                                     s.volumeindex.length, GL_DYNAMIC_DRAW_ARB, true);
    GLuint volume = 0;
    qglGenBuffersARB(1, &volume);
    s.volumebuffer = static_cast<int32_t>(volume);

    for (GRV_OBJECT &o : s.objects) {
        const GRV_MATERIAL &m = s.materials[o.material];
        o.vertexbuffer = MakeBuffer(GL_ARRAY_BUFFER_ARB, o.vertices.data(), o.vertexcount,
                                    GL_STATIC_DRAW_ARB, o.vertexcount > 0);
        o.indexbuffer = MakeBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, o.faces.data(), o.facecount,
                                   GL_STATIC_DRAW_ARB, o.facecount > 0);
        o.normalbuffer = MakeBuffer(GL_ARRAY_BUFFER_ARB, o.normals.data(), o.vertexcount,
                                    GL_STATIC_DRAW_ARB, o.hasnormals);
        o.uvbuffer = MakeBuffer(GL_ARRAY_BUFFER_ARB, o.uvs.data(), o.vertexcount,
                                GL_STATIC_DRAW_ARB, o.hasuv && m.textured);
    }
    // Leave no buffer bound: later client-side arrays must not read from these.
    qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

void DeleteSceneBuffers(GRV_SCENE &s) {
    if (!qglDeleteBuffersARB) return;
    auto drop = [](int32_t &name) {
        GLuint n = static_cast<GLuint>(name);
        if (n != 0) qglDeleteBuffersARB(1, &n);
        name = 0;
    };
    drop(s.volumebuffer);
    drop(s.volumeindexbuffer);
    for (GRV_OBJECT &o : s.objects) {
        drop(o.vertexbuffer);
        drop(o.indexbuffer);
        drop(o.normalbuffer);
        drop(o.uvbuffer);
    }
}

bool LoadScene(GRV_SCENE &scene, std::string_view path, std::string &error) {
    if (!ReadScene(scene, path, error) || !CheckScene(scene, path, error)) return false;
    PrecalcScene(scene);
    CreateSceneBuffers(scene);
    return true;
}
