// precalc.cpp -- the load step: derived arrays, edge neighbours and GL buffer objects.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/gl.h"
#include "render/animation.h"
#include "scene/loader.h"
#include "scene/vecmath.h"

namespace {

// Corner pair of an edge as one key, smaller number first, so both directions meet.
uint64_t EdgeKey(const GRV_FACE &f, int e) {
    int32_t a = f[e], b = f[(e + 1) % 3];
    if (a > b) std::swap(a, b);
    return uint64_t(uint32_t(a)) << 32 | uint32_t(b);
}

// Sorts the edges of all faces by key (stable: equal keys stay in slot order, slot =
// 3 * face + edge), then links each slot to the faces before and after it along its edge:
// prev[slot] gets the previous distinct face (-1 when none), n gets the next one. key and
// slot read them out of an item; the sort is a radix sort over the key's 11-bit digits.
template <typename Item, typename Key, typename Slot>
void SortAndLink(std::vector<Item> &items, Key key, Slot slot, std::vector<int32_t> &prev,
                 GrvArray<GRV_FACE> &n) {
    uint64_t all = 0;
    for (const Item &e : items)
        all |= key(e);
    constexpr int kDigitBits = 11;
    constexpr size_t kBuckets = size_t(1) << kDigitBits;
    std::vector<Item> spare(items.size());
    std::vector<size_t> start(kBuckets);
    for (int shift = 0; shift < 64 && (all >> shift) != 0; shift += kDigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (const Item &e : items)
            ++start[(key(e) >> shift) & (kBuckets - 1)];
        size_t sum = 0;
        for (size_t &b : start)
            sum += std::exchange(b, sum);
        for (const Item &e : items)
            spare[start[(key(e) >> shift) & (kBuckets - 1)]++] = e;
        items.swap(spare);
    }

    for (size_t g = 0; g < items.size();) {
        size_t h = g;
        while (h < items.size() && key(items[h]) == key(items[g]))
            ++h;
        // Distinct faces of this edge in index order (a degenerate face may hold it twice).
        int32_t before = -1;
        for (size_t j = g; j < h;) {
            const auto face = int32_t(slot(items[j]) / 3);
            size_t run = j;
            while (run < h && int32_t(slot(items[run]) / 3) == face)
                ++run;
            const int32_t after = run < h ? int32_t(slot(items[run]) / 3) : -1;
            for (; j < run; ++j) {
                prev[slot(items[j])] = before;
                n[face][int(slot(items[j]) % 3)] = after;
            }
            before = face;
        }
        g = h;
    }
}

int BitsFor(uint64_t v) {
    int bits = 0;
    while (bits < 64 && (v >> bits) != 0)
        ++bits;
    return bits;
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
    std::vector<int32_t> prev(slots, -1);
    if (keyBits + slotBits <= 64) {
        std::vector<uint64_t> items(slots);
        for (size_t s = 0; s < slots; ++s)
            items[s] = packed(s) << slotBits | s;
        const uint64_t mask = (uint64_t(1) << slotBits) - 1;
        SortAndLink(
            items, [&](uint64_t v) { return v >> slotBits; },
            [&](uint64_t v) { return size_t(v & mask); }, prev, n);
    } else {
        struct EdgeSlot {
            uint64_t key;
            size_t slot;
        };
        std::vector<EdgeSlot> items(slots);
        for (size_t s = 0; s < slots; ++s)
            items[s] = {packed(s), s};
        SortAndLink(
            items, [](const EdgeSlot &e) { return e.key; },
            [](const EdgeSlot &e) { return e.slot; }, prev, n);
    }

    // Face i takes the entry an earlier face p wrote while searching, when p's edge was
    // still free then, that is when p did not take its own earlier partner on that edge.
    for (int32_t i = 0; i < facecount; ++i)
        for (int e = 0; e < 3; ++e) {
            const int32_t p = prev[size_t(i) * 3 + e];
            if (p < 0) continue;
            const uint64_t key = EdgeKey(basefaces[i], e);
            for (int pe = 0; pe < 3; ++pe) {
                const int32_t pp = prev[size_t(p) * 3 + pe];
                if (EdgeKey(basefaces[p], pe) == key && !(pp >= 0 && n[p][pe] == pp)) {
                    n[i][e] = p;
                    break;
                }
            }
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

bool LoadScene(GRV_SCENE &scene, std::string_view path, std::string *error) {
    if (!ReadScene(scene, path, error) || !CheckScene(scene, path, error)) return false;
    PrecalcScene(scene);
    CreateSceneBuffers(scene);
    return true;
}
