// reader.cpp -- the chunked scene file reader and the checks on what it read.
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/paths.h"
#include "engine/registry.h"
#include "scene/grv_bytes.h"
#include "scene/loader.h"

namespace {

// Fails a read or check: logs the reason under the scene tag and hands it to the caller.
bool Refuse(std::string *error, const std::string &why) {
    LogLine("[grv] " + why);
    if (error) *error = why;
    return false;
}

std::string Tag(const GRV_SCENE &s, std::string_view suffix) {
    return s.name.str() + std::string(suffix);
}
std::string Tag(const GRV_SCENE &s, const text255 &owner, std::string_view suffix) {
    return s.name.str() + " " + owner.str() + std::string(suffix);
}

// Decodes as many whole elements as the data holds into a new tagged array.
template <typename T, typename Decode>
GrvArray<T> ReadArray(GrvByteReader r, size_t elemSize, const std::string &tag, Decode decode) {
    auto n = static_cast<int32_t>(r.size / elemSize);
    GrvArray<T> a = GrvAllocTagged<T>(n, tag);
    for (int32_t i = 0; i < n; ++i)
        a[i] = decode(r);
    return a;
}

struct ChunkReader {
    GRV_SCENE &s;
    const std::string &path;
    std::string *error;

    // One chunk's data: sets a field or makes an array. Returns false to refuse the file.
    bool Apply(uint8_t id, int32_t index, const uint8_t *data, size_t size) {
        GrvByteReader r(data, size);
        // Field chunks store their value only when the data holds a whole one; surplus
        // bytes are ignored.
        auto set = [&](auto &field, auto value) {
            if (r.ok()) field = value;
        };
        GRV_MATERIAL *m = index >= 0 && index < s.materials.length ? &s.materials[index] : nullptr;
        GRV_OBJECT *o = index >= 0 && index < s.objects.length ? &s.objects[index] : nullptr;
        GRV_LIGHT *l = index >= 0 && index < kGrvLightCount ? &s.lights[index] : nullptr;

        switch (id) {
        // scene
        case 87:
            set(s.chunkcount, r.i32());
            break;
        case 1:
            set(s.versionmajor, r.u8());
            break;
        case 2:
            set(s.versionminor, r.u8());
            break;
        case 3:
            set(s.name, r.text());
            break;
        case 4:
            set(s.reserved1, r.i32());
            break;
        case 5:
        case 6: {
            int32_t n = r.i32();
            if (!r.ok()) break;
            int32_t cap = id == 5 ? kGrvMaxMaterials : kGrvMaxObjects;
            const char *what = id == 5 ? "material" : "object";
            if (n < 0 || n > cap)
                return Refuse(error, "scene file " + path + ": " + what + " count " +
                                         std::to_string(n) + " is outside 0.." +
                                         std::to_string(cap));
            if (id == 5) {
                s.materialcount = n;
                s.materials = GrvAllocTagged<GRV_MATERIAL>(n, Tag(s, " materials"));
            } else {
                s.objectcount = n;
                s.objects = GrvAllocTagged<GRV_OBJECT>(n, Tag(s, " objects"));
            }
            break;
        }
        case 7:
            set(s.camerafov, r.f32());
            break;
        case 8:
            set(s.cameranear, r.f32());
            break;
        case 9:
            set(s.camerafar, r.f32());
            break;
        case 10:
            set(s.camposkeycount, r.i32());
            break;
        case 11:
            set(s.camtargetkeycount, r.i32());
            break;
        case 84:
            set(s.viewdistance, r.f32());
            break;
        case 90:
            set(s.shadowfactor, r.f32());
            break;
        case 70:
            s.camposkeys = ReadArray<GRV_KEYVECTOR>(r, 16, Tag(s, " camera positions"),
                                                    [](auto &rr) { return rr.keyvec(); });
            break;
        case 71:
            s.camtargetkeys = ReadArray<GRV_KEYVECTOR>(r, 16, Tag(s, " camera target positions"),
                                                       [](auto &rr) { return rr.keyvec(); });
            break;
        default:
            return ApplyElement(id, r, m, o, l);
        }
        return true;
    }

    bool ApplyElement(uint8_t id, GrvByteReader &r, GRV_MATERIAL *m, GRV_OBJECT *o, GRV_LIGHT *l) {
        auto set = [&](auto &field, auto value) {
            if (r.ok()) field = value;
        };
        auto array = [&](auto &field, size_t elemSize, std::string_view suffix, auto decode) {
            using T = std::remove_reference_t<decltype(field[0])>;
            field = ReadArray<T>(r, elemSize, Tag(s, o->name, suffix), decode);
        };
        if ((id >= 12 && id <= 32) || id == 82 || (id >= 92 && id <= 94)) {
            if (!m) return true; // no such material (yet): consumed and ignored
            switch (id) {
            case 12:
                set(m->name, r.text());
                break;
            case 13:
                set(m->texturename, r.text());
                break;
            case 14:
                set(m->envmaptexture, r.text());
                break;
            case 15:
                set(m->transparency, r.f32());
                break;
            case 16:
                set(m->utile, r.f32());
                break;
            case 17:
                set(m->vtile, r.f32());
                break;
            case 18:
                set(m->alphatest, r.f32());
                break;
            case 19:
                set(m->constantalpha, r.f32());
                break;
            case 20:
                set(m->flaresize, r.f32());
                break;
            case 21:
                set(m->magtype, r.i32());
                break;
            case 22:
                set(m->shine, r.i32());
                break;
            case 23:
                set(m->envmap, r.flag());
                break;
            case 24:
                set(m->receivelight, r.flag());
                break;
            case 25:
                set(m->textured, r.flag());
                break;
            case 26:
                set(m->depthtest, r.u8());
                break;
            case 27:
                set(m->blend, r.u8());
                break;
            case 28:
                set(m->texturewrap, r.u8());
                break;
            case 29:
                set(m->bpp, r.u8());
                break;
            case 30:
                set(m->ambient, r.rgb());
                break;
            case 31:
                set(m->diffuse, r.rgb());
                break;
            case 32:
                set(m->specular, r.rgb());
                break;
            case 82:
                set(m->depthfunc, r.u8());
                break;
            case 92:
                set(m->envalpha, r.f32());
                break;
            case 93:
                set(m->envcolor, r.rgb());
                break;
            case 94:
                set(m->envalphablend, r.flag());
                break;
            }
            return true;
        }
        if ((id >= 72 && id <= 79)) {
            if (!l) return true;
            switch (id) {
            case 72:
                set(l->name, r.text());
                break;
            case 73:
                set(l->poskeycount, r.i32());
                break;
            case 74:
                set(l->enabled, r.flag());
                break;
            case 75:
                set(l->pos, r.vec());
                break;
            case 76:
                set(l->ambient, r.rgb());
                break;
            case 77:
                set(l->diffuse, r.rgb());
                break;
            case 78:
                set(l->specular, r.rgb());
                break;
            case 79:
                l->poskeys = ReadArray<GRV_KEYVECTOR>(r, 16, Tag(s, l->name, " light positions"),
                                                      [](auto &rr) { return rr.keyvec(); });
                break;
            }
            return true;
        }
        bool objectChunk = (id >= 33 && id <= 69) || id == 80 || id == 81 || id == 83 || id == 86 ||
                           (id >= 88 && id <= 91) || (id >= 95 && id <= 99);
        if (!objectChunk || !o) return true; // unassigned id, or no such object
        GRV_PARTICLEDATA &p = o->particle;
        switch (id) {
        case 33:
            set(o->name, r.text());
            break;
        case 34:
            set(o->vertexcount, r.i32());
            break;
        case 35:
            set(o->facecount, r.i32());
            break;
        case 36:
            set(o->material, r.i32());
            break;
        case 37:
            set(o->poskeycount, r.i32());
            break;
        case 38:
            set(o->rotkeycount, r.i32());
            break;
        case 39:
            set(o->scalekeycount, r.i32());
            break;
        case 40:
            set(o->stripcount, r.i32());
            break;
        case 41:
            set(o->passno, r.i32());
            break;
        case 42:
            set(o->hasuv, r.flag());
            break;
        case 43:
            set(o->hascolors, r.flag());
            break;
        case 44:
            set(o->hasnormals, r.flag());
            break;
        case 45:
            set(o->visible, r.flag());
            break;
        case 46:
            set(o->backfacecull, r.flag());
            break;
        case 47:
            set(o->rendermode, r.u8());
            break;
        case 48:
            set(o->matrix, r.matrix());
            break;
        case 49:
            set(o->pivot, r.vec());
            break;
        case 59:
            set(p.particletexture, r.text());
            break;
        case 60:
            set(p.newparticle, r.i32());
            break;
        case 61:
            set(p.power, r.f32());
            break;
        case 62:
            set(p.deltapower, r.f32());
            break;
        case 63:
            set(p.size, r.f32());
            break;
        case 64:
            set(p.particleenabled, r.flag());
            break;
        case 65:
            set(p.colorattrib, r.u8());
            break;
        case 66:
            set(p.deltavector, r.vec());
            break;
        case 67:
            set(p.deltavectorspread, r.vec());
            break;
        case 68:
            set(p.color, r.rgb());
            break;
        case 69:
            set(p.colorspread, r.rgb());
            break;
        case 80:
            set(o->reservedflag1, r.flag());
            break;
        case 81:
            set(o->reservedflag2, r.flag());
            break;
        case 83:
            set(o->distancemode, r.u8());
            break;
        case 88:
            set(o->castshadow, r.flag());
            break;
        case 89:
            set(o->receiveshadow, r.flag());
            break;
        case 91:
            set(o->texturescroll, r.vec());
            break;
        case 95:
            set(o->fogenabled, r.flag());
            break;
        case 96:
            set(o->fogmode, r.u8());
            break;
        case 97:
            set(o->fog, r.fog());
            break;
        case 98:
            set(o->fogcolor, r.rgba());
            break;
        case 50:
            array(o->strip, 2, " triangle strip", [](auto &rr) { return rr.u16(); });
            break;
        case 51:
            array(o->vertices, 12, " vertex vectors", [](auto &rr) { return rr.vec(); });
            break;
        case 52:
            array(o->faces, 12, " face list", [](auto &rr) { return rr.face(); });
            break;
        case 99:
            array(o->basefaces, 12, " orignal face list", [](auto &rr) { return rr.face(); });
            break;
        case 86:
            array(o->neighbours, 12, " connectivity list", [](auto &rr) { return rr.face(); });
            break;
        case 53:
            array(o->colors, 12, " vertex color list", [](auto &rr) { return rr.rgb(); });
            break;
        case 54:
            array(o->uvs, 8, " UV coordinates", [](auto &rr) { return rr.uv(); });
            break;
        case 55:
            array(o->normals, 12, " vertex normals", [](auto &rr) { return rr.vec(); });
            break;
        case 56:
            array(o->poskeys, 16, " position vectors", [](auto &rr) { return rr.keyvec(); });
            break;
        case 57:
            array(o->rotkeys, 20, " rotation quats", [](auto &rr) { return rr.keyquat(); });
            break;
        case 58:
            array(o->scalekeys, 16, " scale vectors", [](auto &rr) { return rr.keyvec(); });
            break;
        }
        return true;
    }
};

// Problems found by the checks, phrased for the person who made the file.
struct Checker {
    const std::string &path;
    std::string problem;

    bool Fail(const std::string &where, const std::string &what) {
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

bool ReadScene(GRV_SCENE &scene, std::string_view pathView, std::string *error) {
    std::string path(pathView);
    LogLine("[grv] load: " + path);
    std::error_code ec;
    std::ifstream in;
    std::string host = HostPath(path); // "data\\room.grv" as the show names it
    if (NamesAFile(host) && std::filesystem::is_regular_file(host, ec))
        in.open(host, std::ios::binary);
    if (!in.is_open()) {
        std::string why = "File (" + path + ") not found.";
        LogLine(why);
        if (error) *error = why;
        return false;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (in.bad()) return Refuse(error, "scene file " + path + ": read error");
    return ReadSceneBytes(scene, file.data(), file.size(), path, error);
}

bool ReadSceneBytes(GRV_SCENE &scene, const uint8_t *bytes, size_t length,
                    std::string_view pathView, std::string *error) {
    std::string path(pathView);
    ChunkReader chunks{scene, path, error};
    size_t pos = 0;
    // Fewer than 4 bytes where a tag is due, or a chunk cut short, end the file: the
    // incomplete piece is dropped.
    while (length - pos >= 4) {
        const uint8_t *tag = bytes + pos;
        pos += 4;
        if (tag[0] != 'P' || tag[1] != '!') continue; // not a tag: skip these 4 bytes
        uint8_t type = tag[2], id = tag[3];
        GrvByteReader head(bytes + pos, length - pos);
        int32_t count = head.i32(), size = head.i32(), packed = head.i32(), index = head.i32();
        if (!head.ok()) break;
        size_t chunkStart = pos - 4;
        pos += 16;
        if (size < 0 || packed < 0)
            return Refuse(error, "scene file " + path + ": chunk " + std::to_string(id) +
                                     " at offset " + std::to_string(chunkStart) +
                                     " has a negative size");
        int64_t expected = type < kGrvTypeCodes ? int64_t(kGrvElementSize[type]) * count : -1;
        if (expected != size) LogLine("Chunk size corruption !");
        size_t dataSize = static_cast<size_t>(packed != 0 ? packed : size);
        if (dataSize > length - pos) break;
        const uint8_t *data = bytes + pos;
        pos += dataSize;
        if (packed != 0) continue; // no packing scheme: the target keeps its value
        if (!chunks.Apply(id, index, data, dataSize)) return false;
    }
    return true;
}

bool CheckScene(const GRV_SCENE &s, std::string_view pathView, std::string *error) {
    std::string path(pathView);
    Checker c{path, {}};
    auto done = [&]() { return c.problem.empty() || Refuse(error, c.problem); };

    c.Count("scene", "materialcount", s.materialcount, kGrvMaxMaterials);
    c.Count("scene", "objectcount", s.objectcount, kGrvMaxObjects);
    c.Array("scene", "materials", s.materials, s.materialcount, true);
    c.Array("scene", "objects", s.objects, s.objectcount, true);
    c.Count("scene", "camposkeycount", s.camposkeycount, kGrvMaxElements);
    c.Count("scene", "camtargetkeycount", s.camtargetkeycount, kGrvMaxElements);
    c.Array("scene", "camposkeys", s.camposkeys, s.camposkeycount, true);
    c.Array("scene", "camtargetkeys", s.camtargetkeys, s.camtargetkeycount, true);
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
        bool counts = c.Count(where, "vertexcount", V, kGrvMaxElements) &&
                      c.Count(where, "facecount", F, kGrvMaxElements) &&
                      c.Count(where, "stripcount", o.stripcount, kGrvMaxElements) &&
                      c.Count(where, "poskeycount", o.poskeycount, kGrvMaxElements) &&
                      c.Count(where, "rotkeycount", o.rotkeycount, kGrvMaxElements) &&
                      c.Count(where, "scalekeycount", o.scalekeycount, kGrvMaxElements);
        if (!counts) break;
        // The shadow volume numbers 12 corners per face of the whole scene in an int32.
        totalFaces += F;
        if (totalFaces > INT32_MAX / 12) {
            c.Fail(where,
                   "the scene holds more than " + std::to_string(INT32_MAX / 12) + " faces in all");
            break;
        }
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
            c.Fail(where, "material " + std::to_string(o.material) + " is outside 0.." +
                              std::to_string(s.materialcount - 1));
            break;
        }
        for (int32_t j = 0; j < F && c.problem.empty(); ++j)
            for (int k = 0; k < 3; ++k)
                if (o.faces[j][k] < 0 || o.faces[j][k] >= V) {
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
        if (o.neighbours.present())
            for (int32_t j = 0; j < F && c.problem.empty(); ++j)
                for (int k = 0; k < 3; ++k)
                    if (o.neighbours[j][k] < -1 || o.neighbours[j][k] >= F) {
                        c.Fail(where, "neighbour entry of face " + std::to_string(j) + " is " +
                                          std::to_string(o.neighbours[j][k]) +
                                          ", not -1 or a face below " + std::to_string(F));
                        break;
                    }
        if (!c.problem.empty()) break;
    }
    return done();
}
