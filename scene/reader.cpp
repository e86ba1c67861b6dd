// reader.cpp -- the chunked scene file reader and the checks on what it read.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/paths.h"
#include "engine/registry.h"
#include "include/data_limits.h"
#include "modules/base/file_read.h"
#include "scene/fields.h"
#include "scene/grv_bytes.h"
#include "scene/loader.h"

namespace {

// Fails a read or check: logs the reason under the scene tag and hands it to the caller.
bool Refuse(std::string &error, const std::string &why) {
    LogLine("[grv] " + why);
    error = why;
    return false;
}

// Uses the name the record holds at the moment of the call. The suffix is appended as it stands,
// so it has to bring its own separator, as " materials" does.
std::string Tag(const GRV_SCENE &s, std::string_view suffix) {
    return s.name.str() + std::string(suffix);
}
std::string Tag(const GRV_SCENE &s, const text255 &owner, std::string_view suffix) {
    return s.name.str() + " " + owner.str() + std::string(suffix);
}

// Decodes as many whole elements as the data holds into a new tagged array.
template <typename T> GrvArray<T> ReadArray(LeReader r, size_t elemSize, const std::string &tag) {
    // The count comes from the bytes at hand, not from the chunk header, and the division drops a
    // partial last element: 50 bytes of 16-byte elements give 3, and 2 bytes stay unread. The
    // reader is passed by value, so the caller's position does not move.
    auto n = static_cast<int32_t>(r.size / elemSize);
    GrvArray<T> a = GrvAllocTagged<T>(n, tag);
    for (int32_t i = 0; i < n; ++i)
        GrvGet(r, a[i]);
    return a;
}

// Holds references only, so the path and error strings must outlive it. It writes straight into
// the caller's scene, which means that a refused file leaves behind whatever the earlier chunks
// stored.
struct ChunkReader {
    GRV_SCENE &s;
    const std::string &path;
    std::string &error;

    // One chunk's data: sets a field or makes an array. Returns false to refuse the file.
    bool Apply(uint8_t id, int32_t index, const uint8_t *data, size_t size) {
        LeReader r(data, size);
        // The two counts are handled ahead of the field table because they must also create the
        // arrays that later material and object chunks index into.
        if (id == kChunkMaterialCount || id == kChunkObjectCount) return Allocate(id, r);
        // The id alone selects the field; the type code in the chunk header is not passed in and
        // plays no part in the decoding.
        GrvChunkTarget target = GrvFieldOfChunk(id);
        if (!target.field) return true; // unassigned id
        // Stays null when the index names no existing record, which is how the cases below report
        // a bad index without failing the file.
        void *record = nullptr;
        const text255 *owner = nullptr; // names the arrays of an object or light
        switch (target.table->record) {
        case GrvRecord::Scene:
            record = &s;
            break;
        case GrvRecord::Material:
            // The array's own length is the bound, so a material chunk placed before the material
            // count finds no record in a zero-filled scene and is dropped.
            if (index >= 0 && index < s.materials.length) record = &s.materials[index];
            break;
        case GrvRecord::Object:
            if (index >= 0 && index < s.objects.length) {
                record = &s.objects[index];
                owner = &s.objects[index].name;
            }
            break;
        case GrvRecord::Light:
            // Lights sit in a fixed array, so their chunks do not depend on an earlier count
            // chunk.
            if (index >= 0 && index < kGrvLightCount) {
                record = &s.lights[index];
                owner = &s.lights[index].name;
            }
            break;
        }
        if (!record) return true; // no such record (yet): consumed and ignored
        const GrvField &field = *target.field;
        // The lambda is generic: T is the member's real type, and the branch for arrays or single
        // values is chosen at compile time, so each instantiation only needs the GrvGet that fits
        // it.
        GrvVisit(field, record, [&](auto &member) {
            using T = std::remove_cvref_t<decltype(member)>;
            if constexpr (GrvIsArray<T>::value) {
                using E = std::remove_cvref_t<decltype(member[0])>;
                // Replaces the whole array, so the last chunk for a field wins. The element size
                // follows the field's kind, and the new length is not compared with any count
                // field here; CheckScene does that once all chunks are in, which lets counts and
                // arrays come in either order.
                member = ReadArray<E>(r, kGrvElementSize[GrvTypeCodeOf(field.kind)],
                                      owner ? Tag(s, *owner, field.tag) : Tag(s, field.tag));
            } else {
                // A field chunk stores its value only when the data holds a whole one;
                // surplus bytes are ignored.
                T value{};
                GrvGet(r, value);
                if (r.ok()) member = value;
            }
        });
        return true;
    }

    // The material and object counts make their arrays.
    bool Allocate(uint8_t id, LeReader &r) {
        int32_t n = r.i32();
        // A count chunk with fewer than 4 bytes is ignored, and the current count and array stay.
        if (!r.ok()) return true;
        bool materials = id == kChunkMaterialCount;
        int32_t cap = materials ? kGrvMaxMaterials : kGrvMaxObjects;
        const char *what = materials ? "material" : "object";
        // Tested before the allocation, so a wild count never reaches GrvAllocTagged. The cap
        // itself is allowed.
        if (n < 0 || n > cap)
            return Refuse(error, "scene file " + path + ": " + what + " count " +
                                     std::to_string(n) + " is outside 0.." + std::to_string(cap));
        if (materials) {
            // Count and array change together. A second count chunk installs a new array, so
            // values that earlier chunks put in the old records are no longer in the scene.
            s.materialcount = n;
            s.materials = GrvAllocTagged<GRV_MATERIAL>(n, Tag(s, " materials"));
        } else {
            s.objectcount = n;
            s.objects = GrvAllocTagged<GRV_OBJECT>(n, Tag(s, " objects"));
        }
        return true;
    }
};

// Problems found by the checks, phrased for the person who made the file.
struct Checker {
    const std::string &path;
    std::string problem;

    bool Fail(const std::string &where, const std::string &what) {
        // Only the first problem is kept; later ones often just follow from it. The constant false
        // result lets the checks be chained with && and stop at the first failure.
        if (problem.empty()) problem = "scene file " + path + ": " + where + ": " + what;
        return false;
    }
    bool Count(const std::string &where, const char *field, int32_t n, int32_t cap) {
        if (n >= 0 && n <= cap) return true;
        return Fail(where, std::string(field) + " " + std::to_string(n) + " is outside 0.." +
                               std::to_string(cap));
    }
    // An array needed when its count is above 0; any array present must hold exactly count.
    template <typename T>
    bool Array(const std::string &where, const char *name, const GrvArray<T> &a, int32_t count,
               bool needed) {
        if (!a.present()) {
            // An absent array is fine when it is optional or its count is 0. An array that is
            // present gets no such leave: 3 entries with a count of 0 fail below.
            if (!needed || count == 0) return true;
            return Fail(where,
                        std::string(name) + " missing (" + std::to_string(count) + " expected)");
        }
        if (a.length == count) return true;
        return Fail(where, std::string(name) + " holds " + std::to_string(a.length) +
                               " entries, its count says " + std::to_string(count));
    }
};

std::string ObjectWhere(int32_t i, const GRV_OBJECT &o) {
    return "object " + std::to_string(i) + " (" + o.name.str() + ")";
}

} // namespace

bool ReadScene(GRV_SCENE &scene, std::string_view pathView, std::string &error) {
    std::string path(pathView);
    LogLine("[grv] load: " + path);
    std::string host = HostPath(path); // "data\\room.grv" as the show names it
    std::vector<uint8_t> file;
    std::string readError;
    if (!NamesAFile(host) || !ReadWholeFile(host, file, readError, kMaxSceneBytes)) {
        // Missing or a folder: not found. A FIFO, a device, too large: said why.
        if (!NamesAFile(host) || errno == ENOENT || errno == EISDIR) {
            std::string why = "File (" + path + ") not found.";
            LogLine(why);
            error = why;
            return false;
        }
        return Refuse(error, "scene file " + path + ": " + readError);
    }
    return ReadSceneBytes(scene, file.data(), file.size(), path, error);
}

// Walks chunks of a 4-byte tag, a 16-byte header of four integers and then the data. Two elements
// of 12 bytes thus take 4 + 16 + 24 = 44 bytes, and the next tag is looked for right after them.
bool ReadSceneBytes(GRV_SCENE &scene, const uint8_t *bytes, size_t length,
                    std::string_view pathView, std::string &error) {
    std::string path(pathView);
    ChunkReader chunks{scene, path, error};
    size_t pos = 0;
    bool first = true;
    // A file that holds no chunk, or whose first chunk is already broken, is not a scene
    // at all (an empty file, other bytes): taking it as an empty scene would put nothing on
    // screen where a scene was.
    auto notAScene = [&](const std::string &why) {
        return Refuse(error, "scene file " + path + ": not a scene file (" + why + ")");
    };
    // Fewer than 4 bytes where a tag is due, or a chunk cut short, end the file: the
    // incomplete piece is dropped.
    while (length - pos >= 4) {
        const uint8_t *tag = bytes + pos;
        pos += 4;
        // The search moves on in steps of 4 from the current position, so a tag is recognised only
        // at a multiple of 4 bytes from where the last chunk ended.
        if (tag[0] != 'P' || tag[1] != '!') continue; // not a tag: skip these 4 bytes
        uint8_t type = tag[2], id = tag[3];
        LeReader head(bytes + pos, length - pos);
        // The four reads run in the order of the declarators, which is the order in the file. One
        // ok() test afterwards covers them all.
        int32_t count = head.i32(), size = head.i32(), packed = head.i32(), index = head.i32();
        // The position is already past the tag; messages give the offset of the tag itself.
        size_t chunkStart = pos - 4;
        if (!head.ok()) {
            if (first)
                return notAScene("the first chunk, at offset " + std::to_string(chunkStart) +
                                 ", is cut short");
            break;
        }
        pos += 16;
        // Must come before the cast to size_t below, where a negative number would turn into a
        // huge length. Unlike a size mismatch, this refuses the file at any chunk, not just the
        // first.
        if (size < 0 || packed < 0)
            return Refuse(error, "scene file " + path + ": chunk " + std::to_string(id) +
                                     " at offset " + std::to_string(chunkStart) +
                                     " has a negative size");
        // The product is taken in 64 bits so that a large count cannot overflow. Type 6 with count
        // 3 expects 12 * 3 = 36 bytes. An unknown type gives -1, which never matches because size
        // is known to be 0 or more here.
        int64_t expected = type < kGrvTypeCodes ? int64_t(kGrvElementSize[type]) * count : -1;
        if (expected != size) {
            // After the first chunk a mismatch is only logged: the chunk is still applied, with
            // its length taken from the header's size and not from the count.
            LogLine("Chunk size corruption !");
            if (first)
                return notAScene("the first chunk, at offset " + std::to_string(chunkStart) +
                                 ", gives " + std::to_string(size) + " bytes for " +
                                 std::to_string(count) + " elements of type " +
                                 std::to_string(type));
        }
        // A nonzero packed value is the number of bytes stored in the file, so it decides how far
        // to step even though packed data is not decoded.
        size_t dataSize = static_cast<size_t>(packed != 0 ? packed : size);
        // Compared with what remains instead of adding to pos, so the sum cannot wrap around.
        if (dataSize > length - pos) {
            if (first)
                return notAScene("the first chunk, at offset " + std::to_string(chunkStart) +
                                 ", is cut short");
            break;
        }
        // Cleared once a chunk is known to fit, before its content is looked at. A packed chunk or
        // one with an unassigned id therefore also proves that this is a scene file.
        first = false;
        const uint8_t *data = bytes + pos;
        pos += dataSize;
        if (packed != 0) continue; // no packing scheme: the target keeps its value
        if (!chunks.Apply(id, index, data, dataSize)) return false;
    }
    if (first) return notAScene(length == 0 ? "the file is empty" : "no chunk in it");
    return true;
}

bool CheckScene(const GRV_SCENE &s, std::string_view pathView, std::string &error) {
    std::string path(pathView);
    Checker c{path, {}};
    // Ends a group of checks: true while nothing has failed, otherwise it logs the stored problem
    // once and returns false.
    auto done = [&]() { return c.problem.empty() || Refuse(error, c.problem); };

    // The results of these calls can be ignored, because Fail remembers the first problem and
    // done() picks it up.
    c.Count("scene", "materialcount", s.materialcount, kGrvMaxMaterials);
    c.Count("scene", "objectcount", s.objectcount, kGrvMaxObjects);
    c.Array("scene", "materials", s.materials, s.materialcount, true);
    c.Array("scene", "objects", s.objects, s.objectcount, true);
    c.Count("scene", "camposkeycount", s.camposkeycount, kGrvMaxElements);
    c.Count("scene", "camtargetkeycount", s.camtargetkeycount, kGrvMaxElements);
    c.Array("scene", "camposkeys", s.camposkeys, s.camposkeycount, true);
    c.Array("scene", "camtargetkeys", s.camtargetkeys, s.camtargetkeycount, true);
    // Has to stop here on failure: the object loop below runs to objectcount and indexes the
    // array, which is valid only once the two agree.
    if (!done()) return false;

    for (int i = 0; i < kGrvLightCount; ++i) {
        const GRV_LIGHT &l = s.lights[i];
        std::string where = "light " + std::to_string(i) + " (" + l.name.str() + ")";
        c.Count(where, "poskeycount", l.poskeycount, kGrvMaxElements);
        c.Array(where, "poskeys", l.poskeys, l.poskeycount, true);
    }
    if (!done()) return false;

    int64_t totalFaces = 0;
    for (int32_t i = 0; i < s.objectcount; ++i) {
        const GRV_OBJECT &o = s.objects[i];
        std::string where = ObjectWhere(i, o);
        const int32_t V = o.vertexcount, F = o.facecount;
        // Counts come first and short-circuit, so the face total and the array comparisons below
        // work only with values in range.
        bool counts = c.Count(where, "vertexcount", V, kGrvMaxElements) &&
                      c.Count(where, "facecount", F, kGrvMaxElements) &&
                      c.Count(where, "stripcount", o.stripcount, kGrvMaxElements) &&
                      c.Count(where, "poskeycount", o.poskeycount, kGrvMaxElements) &&
                      c.Count(where, "rotkeycount", o.rotkeycount, kGrvMaxElements) &&
                      c.Count(where, "scalekeycount", o.scalekeycount, kGrvMaxElements);
        if (!counts) break;
        // The shadow volume numbers 12 corners per face of the whole scene in an int32.
        totalFaces += F;
        // INT32_MAX / 12 is 178956970; one face more would need 2147483652 corners, past the int32
        // limit. PrecalcScene relies on this when it computes 12 * T.
        if (totalFaces > INT32_MAX / 12) {
            c.Fail(where,
                   "the scene holds more than " + std::to_string(INT32_MAX / 12) + " faces in all");
            break;
        }
        // Vertices and faces must be present when their counts are above 0, which the index loops
        // below depend on. Basefaces and neighbours may be absent, and colours, uvs and normals
        // are required only when the object's flag says it has them.
        if (!(c.Array(where, "vertices", o.vertices, V, true) &&
              c.Array(where, "faces", o.faces, F, true) &&
              c.Array(where, "basefaces", o.basefaces, F, false) &&
              c.Array(where, "neighbours", o.neighbours, F, false) &&
              c.Array(where, "strip", o.strip, o.stripcount, true) &&
              c.Array(where, "colors", o.colors, V, o.hascolors) &&
              c.Array(where, "uvs", o.uvs, V, o.hasuv) &&
              c.Array(where, "normals", o.normals, V, o.hasnormals) &&
              c.Array(where, "poskeys", o.poskeys, o.poskeycount, true) &&
              c.Array(where, "rotkeys", o.rotkeys, o.rotkeycount, true) &&
              c.Array(where, "scalekeys", o.scalekeys, o.scalekeycount, true)))
            break;
        // Every object is drawn with its material, so the index must name one.
        if (o.material < 0 || o.material >= s.materialcount) {
            // With no materials at all, any object ends up here, since no index can be below 0 and
            // at least 0 at once.
            c.Fail(where, "material " + std::to_string(o.material) + " is outside 0.." +
                              std::to_string(s.materialcount - 1));
            break;
        }
        for (int32_t j = 0; j < F && c.problem.empty(); ++j)
            for (int k = 0; k < 3; ++k)
                if (o.faces[j][k] < 0 || o.faces[j][k] >= V) {
                    // The break leaves only the corner loop; the outer loop then stops because its
                    // condition sees the stored problem.
                    c.Fail(where, "face " + std::to_string(j) + " uses vertex " +
                                      std::to_string(o.faces[j][k]) + ", but the object has " +
                                      std::to_string(V) + " vertices");
                    break;
                }
        for (int32_t j = 0; j < o.stripcount && c.problem.empty(); ++j)
            if (o.strip[j] >= V)
                c.Fail(where, "strip entry " + std::to_string(j) + " uses vertex " +
                                  std::to_string(o.strip[j]) + ", but the object has " +
                                  std::to_string(V) + " vertices");
        // Each entry is a face index of the same object, with -1 for an edge that has no
        // neighbour, so -1 is the one negative value let through.
        if (o.neighbours.present())
            for (int32_t j = 0; j < F && c.problem.empty(); ++j)
                for (int k = 0; k < 3; ++k)
                    if (o.neighbours[j][k] < -1 || o.neighbours[j][k] >= F) {
                        c.Fail(where, "neighbour entry of face " + std::to_string(j) + " is " +
                                          std::to_string(o.neighbours[j][k]) +
                                          ", not -1 or a face below " + std::to_string(F));
                        break;
                    }
        // Later objects are skipped after a failure, as only the first problem would be reported.
        if (!c.problem.empty()) break;
    }
    return done();
}
