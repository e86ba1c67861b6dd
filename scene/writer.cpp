// writer.cpp -- the scene file writer (format 1.2) and the geometry text dump.
#include "scene/writer.h"

#include <cstdio>
#include <fstream>

#include "engine/registry.h"
#include "scene/grv_bytes.h"
#include "scene/loader.h"

namespace {

// The format written, whatever the version fields of the record say.
constexpr uint8_t kWriteVersionMajor = 1;
constexpr uint8_t kWriteVersionMinor = 2;

enum TypeCode : uint8_t {
    kU8 = 1,
    kU16 = 2,
    kI32 = 3,
    kF32 = 4,
    kUV = 5,
    kVec = 6,
    kRGBA = 7,
    kText = 8,
    kFace = 9,
    kKeyVec = 10,
    kKeyQuat = 11,
    kMatrix = 12,
    kBool = 13
};

struct ChunkWriter {
    GrvByteWriter out;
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
    void U8(uint8_t id, int32_t i, uint8_t v) {
        Chunk(kU8, id, 1, i, [&](auto &w) { w.u8(v); });
    }
    void I32(uint8_t id, int32_t i, int32_t v) {
        Chunk(kI32, id, 1, i, [&](auto &w) { w.i32(v); });
    }
    void F32(uint8_t id, int32_t i, float v) {
        Chunk(kF32, id, 1, i, [&](auto &w) { w.f32(v); });
    }
    void Bool(uint8_t id, int32_t i, bool v) {
        Chunk(kBool, id, 1, i, [&](auto &w) { w.flag(v); });
    }
    void Text(uint8_t id, int32_t i, const text255 &v) {
        Chunk(kText, id, 1, i, [&](auto &w) { w.text(v); });
    }
    void Vec(uint8_t id, int32_t i, const GRV_VECTOR &v) {
        Chunk(kVec, id, 1, i, [&](auto &w) { w.vec(v); });
    }
    void RGB(uint8_t id, int32_t i, const GRV_RGB &v) {
        Chunk(kVec, id, 1, i, [&](auto &w) { w.rgb(v); });
    }
    // An array chunk of count elements; an absent array has no chunk.
    template <typename T, typename Put>
    void Array(uint8_t type, uint8_t id, int32_t i, const GrvArray<T> &a, int32_t count, Put put) {
        if (!a.present()) return;
        Chunk(type, id, count, i, [&](auto &w) {
            for (int32_t k = 0; k < count; ++k)
                put(w, a[k]);
        });
    }
};

// All chunks of the scene, in the file's order.
void WriteAll(const GRV_SCENE &s, ChunkWriter &w, int32_t chunkcount) {
    w.I32(87, 0, chunkcount);
    w.U8(1, 0, kWriteVersionMajor);
    w.U8(2, 0, kWriteVersionMinor);
    w.Text(3, 0, s.name);
    w.I32(4, 0, s.reserved1);
    w.I32(5, 0, s.materialcount);
    w.I32(6, 0, s.objectcount);
    w.F32(7, 0, s.camerafov);
    w.F32(8, 0, s.cameranear);
    w.F32(9, 0, s.camerafar);
    w.I32(10, 0, s.camposkeycount);
    w.I32(11, 0, s.camtargetkeycount);
    w.F32(84, 0, s.viewdistance);
    w.F32(90, 0, s.shadowfactor);

    for (int32_t i = 0; i < s.materialcount; ++i) {
        const GRV_MATERIAL &m = s.materials[i];
        w.Text(12, i, m.name);
        w.Text(13, i, m.texturename);
        w.Text(14, i, m.envmaptexture);
        w.F32(15, i, m.transparency);
        w.F32(16, i, m.utile);
        w.F32(17, i, m.vtile);
        w.F32(18, i, m.alphatest);
        w.F32(19, i, m.constantalpha);
        w.F32(20, i, m.flaresize);
        w.F32(92, i, m.envalpha);
        w.RGB(93, i, m.envcolor);
        w.Bool(94, i, m.envalphablend);
        w.I32(21, i, m.magtype);
        w.I32(22, i, m.shine);
        w.Bool(23, i, m.envmap);
        w.Bool(24, i, m.receivelight);
        w.Bool(25, i, m.textured);
        w.U8(26, i, m.depthtest);
        w.U8(82, i, m.depthfunc);
        w.U8(27, i, m.blend);
        w.U8(28, i, m.texturewrap);
        w.U8(29, i, m.bpp);
        w.RGB(30, i, m.ambient);
        w.RGB(31, i, m.diffuse);
        w.RGB(32, i, m.specular);
    }

    auto face = [](GrvByteWriter &b, const GRV_FACE &f) { b.face(f); };
    auto vec = [](GrvByteWriter &b, const GRV_VECTOR &v) { b.vec(v); };
    auto keyvec = [](GrvByteWriter &b, const GRV_KEYVECTOR &k) { b.keyvec(k); };
    for (int32_t i = 0; i < s.objectcount; ++i) {
        const GRV_OBJECT &o = s.objects[i];
        const GRV_PARTICLEDATA &p = o.particle;
        w.Text(33, i, o.name);
        w.I32(34, i, o.vertexcount);
        w.I32(35, i, o.facecount);
        w.I32(36, i, o.material);
        w.I32(37, i, o.poskeycount);
        w.I32(38, i, o.rotkeycount);
        w.I32(39, i, o.scalekeycount);
        w.I32(40, i, o.stripcount);
        w.I32(41, i, o.passno);
        w.Bool(42, i, o.hasuv);
        w.Bool(43, i, o.hascolors);
        w.Bool(44, i, o.hasnormals);
        w.Bool(45, i, o.visible);
        w.Bool(46, i, o.backfacecull);
        w.Bool(88, i, o.castshadow);
        w.Bool(89, i, o.receiveshadow);
        w.U8(83, i, o.distancemode);
        w.U8(47, i, o.rendermode);
        w.Chunk(kMatrix, 48, 1, i, [&](auto &b) { b.matrix(o.matrix); });
        w.Vec(49, i, o.pivot);
        w.Vec(91, i, o.texturescroll);
        w.Bool(95, i, o.fogenabled);
        w.U8(96, i, o.fogmode);
        w.Chunk(kVec, 97, 1, i, [&](auto &b) { b.fog(o.fog); });
        w.Chunk(kRGBA, 98, 1, i, [&](auto &b) { b.rgba(o.fogcolor); });
        w.Text(59, i, p.particletexture);
        w.I32(60, i, p.newparticle);
        w.F32(61, i, p.power);
        w.F32(62, i, p.deltapower);
        w.F32(63, i, p.size);
        w.Bool(64, i, p.particleenabled);
        w.U8(65, i, p.colorattrib);
        w.Vec(66, i, p.deltavector);
        w.Vec(67, i, p.deltavectorspread);
        w.RGB(68, i, p.color);
        w.RGB(69, i, p.colorspread);
        w.Array(kU16, 50, i, o.strip, o.stripcount, [](auto &b, uint16_t v) { b.u16(v); });
        w.Array(kVec, 51, i, o.vertices, o.vertexcount, vec);
        w.Array(kFace, 52, i, o.faces, o.facecount, face);
        w.Array(kFace, 99, i, o.basefaces, o.facecount, face);
        w.Array(kFace, 86, i, o.neighbours, o.facecount, face);
        if (o.hascolors)
            w.Array(kVec, 53, i, o.colors, o.vertexcount, [](auto &b, auto &c) { b.rgb(c); });
        if (o.hasuv) w.Array(kUV, 54, i, o.uvs, o.vertexcount, [](auto &b, auto &t) { b.uv(t); });
        if (o.hasnormals) w.Array(kVec, 55, i, o.normals, o.vertexcount, vec);
        if (o.poskeycount > 0) w.Array(kKeyVec, 56, i, o.poskeys, o.poskeycount, keyvec);
        if (o.rotkeycount > 0)
            w.Array(kKeyQuat, 57, i, o.rotkeys, o.rotkeycount,
                    [](auto &b, auto &k) { b.keyquat(k); });
        if (o.scalekeycount > 0) w.Array(kKeyVec, 58, i, o.scalekeys, o.scalekeycount, keyvec);
    }

    if (s.camposkeycount > 0) w.Array(kKeyVec, 70, 0, s.camposkeys, s.camposkeycount, keyvec);
    if (s.camtargetkeycount > 0)
        w.Array(kKeyVec, 71, 0, s.camtargetkeys, s.camtargetkeycount, keyvec);

    for (int32_t i = 0; i < kGrvLightCount; ++i) {
        const GRV_LIGHT &l = s.lights[i];
        w.Text(72, i, l.name);
        w.I32(73, i, l.poskeycount);
        w.Bool(74, i, l.enabled);
        w.Vec(75, i, l.pos);
        w.RGB(76, i, l.ambient);
        w.RGB(77, i, l.diffuse);
        w.RGB(78, i, l.specular);
        if (l.poskeycount > 0) w.Array(kKeyVec, 79, i, l.poskeys, l.poskeycount, keyvec);
    }
}

bool Fail(std::string *error, const std::string &why) {
    if (error) *error = why;
    return false;
}

bool WriteFile(const std::string &path, const char *data, size_t size, std::string *error) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return Fail(error, "cannot create " + path);
    f.write(data, static_cast<std::streamsize>(size));
    f.close();
    if (!f) return Fail(error, "cannot write " + path);
    return true;
}

} // namespace

bool SaveScene(const GRV_SCENE &s, std::string_view pathView, std::string *error) {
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

bool DumpSceneGeometry(const GRV_SCENE &s, std::string_view pathView, std::string *error) {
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
