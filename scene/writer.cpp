// writer.cpp -- the scene file writer (format 1.2) and the geometry text dump.
#include "scene/writer.h"

#include "modules/base/file_write.h"

#include <cstdio>
#include <fstream>

#include "engine/registry.h"
#include "modules/base/file_write.h"
#include "scene/fields.h"
#include "scene/grv_bytes.h"
#include "scene/loader.h"

namespace {

// The format written, whatever the version fields of the record say.
constexpr uint8_t kWriteVersionMajor = 1;
constexpr uint8_t kWriteVersionMinor = 2;

struct ChunkWriter {
    LeWriter out;
    int32_t chunks = 0;

    // One chunk: tag, type, id, count, size, packed size 0, index, then the data that
    // fill() appends (exactly size bytes).
    template <typename Fill>
    void Chunk(uint8_t type, uint8_t id, int32_t count, int32_t index, Fill fill) {
        out.u8('P'), out.u8('!'), out.u8(type), out.u8(id);
        out.i32(count);
        out.i32(kGrvElementSize[type] * count);
        out.i32(0);
        out.i32(index);
        fill(out);
        ++chunks;
    }
};

enum class Part { Values, Arrays, All };

// The chunks of one record, in the file's order. An array chunk holds as many elements as
// its count says; an absent array has no chunk.
void WriteRecord(ChunkWriter &w, const GrvFieldTable &table, const void *record, int32_t index,
                 Part part) {
    for (const GrvField *f : table.fileOrder) {
        uint8_t type = GrvTypeCodeOf(f->kind);
        GrvVisit(*f, record, [&](const auto &member) {
            using T = std::remove_cvref_t<decltype(member)>;
            if constexpr (GrvIsArray<T>::value) {
                if (part == Part::Values || !member.present()) return;
                if (f->when && !*static_cast<const bool *>(f->when(const_cast<void *>(record))))
                    return;
                int32_t count = GrvCountOf(*f, record);
                if ((f->flags & kGrvWhenCounted) && count <= 0) return;
                w.Chunk(type, f->chunk, count, index, [&](LeWriter &b) {
                    for (int32_t k = 0; k < count; ++k)
                        GrvPut(b, member[k]);
                });
            } else {
                if (part == Part::Arrays) return;
                w.Chunk(type, f->chunk, 1, index, [&](LeWriter &b) { GrvPut(b, member); });
            }
        });
    }
}

// All chunks of the scene, in the file's order: the scene's values, every material and
// object, the camera tracks, the lights.
void WriteAll(const GRV_SCENE &s, ChunkWriter &w, int32_t chunkcount) {
    GRV_SCENE head = s;
    head.chunkcount = chunkcount;
    head.versionmajor = kWriteVersionMajor;
    head.versionminor = kWriteVersionMinor;
    WriteRecord(w, GrvSceneFields(), &head, 0, Part::Values);
    for (int32_t i = 0; i < s.materialcount; ++i)
        WriteRecord(w, GrvMaterialFields(), &s.materials[i], i, Part::All);
    for (int32_t i = 0; i < s.objectcount; ++i)
        WriteRecord(w, GrvObjectFields(), &s.objects[i], i, Part::All);
    WriteRecord(w, GrvSceneFields(), &s, 0, Part::Arrays);
    for (int32_t i = 0; i < kGrvLightCount; ++i)
        WriteRecord(w, GrvLightFields(), &s.lights[i], i, Part::All);
}

bool Fail(std::string &error, const std::string &why) {
    error = why;
    return false;
}

bool WriteFile(const std::string &path, const char *data, size_t size, std::string &error) {
    std::string why;
    if (WriteFileAtomic(path, data, size, why)) return true;
    return Fail(error, "cannot write " + path + ": " + why);
}

} // namespace

bool SaveScene(const GRV_SCENE &s, std::string_view pathView, std::string &error) {
    std::string path(pathView);
    // Every array is written with its count, so they must agree before anything is read.
    if (!CheckScene(s, path, error)) return false;
    // A dry run counts the chunks, so chunk 87 at the front can hold the total.
    ChunkWriter counter;
    WriteAll(s, counter, 0);
    ChunkWriter w;
    WriteAll(s, w, counter.chunks);
    return WriteFile(path, reinterpret_cast<const char *>(w.out.bytes.data()), w.out.bytes.size(),
                     error);
}

bool DumpSceneGeometry(const GRV_SCENE &s, std::string_view pathView, std::string &error) {
    std::string path(pathView);
    std::string vtext, ftext;
    char line[160];
    for (int32_t i = 0; i < s.objects.length; ++i) {
        const GRV_OBJECT &o = s.objects[i];
        vtext += o.name.str() + "\r\n \r\n";
        ftext += o.name.str() + "\r\n \r\n";
        for (int32_t j = 0; j < o.vertices.length; ++j) {
            const GRV_VECTOR &v = o.vertices[j];
            std::snprintf(line, sizeof line, "%d %.4f %.4f %.4f\r\n", j + 1, double(v.x),
                          double(v.y), double(v.z));
            vtext += line;
        }
        for (int32_t j = 0; j < o.faces.length; ++j) {
            const GRV_FACE &f = o.faces[j];
            std::snprintf(line, sizeof line, "%d %d %d %d\r\n", j + 1, f[0], f[1], f[2]);
            ftext += line;
        }
    }
    return WriteFile(path + "v", vtext.data(), vtext.size(), error) &&
           WriteFile(path + "f", ftext.data(), ftext.size(), error);
}
