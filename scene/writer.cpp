// writer.cpp -- the scene file writer (format 1.2 or 1.1) and the geometry text dump.
#include "scene/writer.h"

#include <cstdio>
#include <fstream>

#include "engine/registry.h"
#include "modules/base/file_write.h"
#include "scene/fields.h"
#include "scene/grv_bytes.h"
#include "scene/loader.h"

namespace {

// The format written, whatever the version fields of the record say: 1 and the minor
// version asked for.
constexpr uint8_t kWriteVersionMajor = 1;

struct ChunkWriter {
    LeWriter out;
    int32_t chunks = 0;
    uint8_t minor = 2;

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
                // Format 1.1 has no neighbours: its loader finds them.
                if (f->chunk == kChunkObjNeighbours && w.minor < 2) return;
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
    head.versionminor = w.minor;
    WriteRecord(w, GrvSceneFields(), &head, 0, Part::Values);
    for (int32_t i = 0; i < s.materialcount; ++i)
        WriteRecord(w, GrvMaterialFields(), &s.materials[i], i, Part::All);
    for (int32_t i = 0; i < s.objectcount; ++i)
        WriteRecord(w, GrvObjectFields(), &s.objects[i], i, Part::All);
    WriteRecord(w, GrvSceneFields(), &s, 0, Part::Arrays);
    for (int32_t i = 0; i < kGrvLightCount; ++i)
        WriteRecord(w, GrvLightFields(), &s.lights[i], i, Part::All);
}

} // namespace

bool SaveScene(const GRV_SCENE &s, std::string_view pathView, std::string &error,
               GrvFileFormat format) {
    std::string path(pathView);
    if (format != GrvFileFormat::v1_1 && format != GrvFileFormat::v1_2) {
        error = "cannot write scene format 1." + std::to_string(int(format));
        return false;
    }
    // Every array is written with its count, so they must agree before anything is read.
    if (!CheckScene(s, path, error)) return false;
    // A dry run counts the chunks, so chunk 87 at the front can hold the total.
    ChunkWriter counter;
    counter.minor = static_cast<uint8_t>(format);
    WriteAll(s, counter, 0);
    ChunkWriter w;
    w.minor = counter.minor;
    WriteAll(s, w, counter.chunks);
    return WriteFileNamed(path, w.out.bytes.data(), w.out.bytes.size(), error);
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
    return WriteFileNamed(path + "v", vtext, error) && WriteFileNamed(path + "f", ftext, error);
}
