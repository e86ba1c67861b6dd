// writer_test.cpp -- saving scenes: chunk count and order, round trip, geometry dump.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>

#include "scene/fields.h"
#include "scene/loader.h"
#include "scene/writer.h"
#include "tests/scene/scene_fixture.h"

namespace {

// Saves scenes, then examines the result in two ways: by reading the file back into a second scene
// and by walking its raw chunks. RichScene supplies a scene that passes the writer's checks and
// has its fields filled, so a lost or swapped field shows up after the round trip. Chunks lists
// the heads in file order, from which the tests check counts, ids, order and byte offsets. Further
// tests cover the older format, refused saves and the text dump of the geometry.
struct ChunkHead {
    uint8_t type, id;
    int32_t count, size, packed, index;
    // Where the data starts; the chunk's head begins 20 bytes earlier.
    size_t offset;
};

// Walks a file written by SaveScene (no stray bytes) chunk by chunk.
std::vector<ChunkHead> Chunks(const std::string &bytes) {
    std::vector<ChunkHead> out;
    LeReader r(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    // A head is 20 bytes: two tag bytes, type, id and four 32-bit numbers. Fewer bytes than that
    // end the walk, and the position check after the loop then reports any remainder.
    while (r.left() >= 20) {
        ChunkHead h{};
        EXPECT_EQ(r.u8(), 'P');
        EXPECT_EQ(r.u8(), '!');
        // The commas fix the order of the reads, and it must be the order in the file because each
        // read moves the position on.
        h.type = r.u8(), h.id = r.u8();
        h.count = r.i32(), h.size = r.i32(), h.packed = r.i32(), h.index = r.i32();
        h.offset = r.pos;
        // Moves past the data by its size field alone. This relies on the writer storing nothing
        // packed, which the round trip test checks.
        r.pos += static_cast<size_t>(h.size);
        out.push_back(h);
    }
    EXPECT_EQ(r.pos, bytes.size());
    return out;
}

// A scene with a distinct value in every field that has a chunk.
GRV_SCENE RichScene() {
    GRV_SCENE s;
    float v = 1.0f;
    // Steps of 0.25 are exact in a float, so every call gives a new value (1.25, 1.5, 1.75 and so
    // on) and none is lost to rounding.
    auto next = [&]() { return v += 0.25f; };
    // Braced lists are evaluated from left to right, so x, y and z get rising values in that order
    // and a swap of two components would be noticed.
    auto vec = [&]() { return GRV_VECTOR{next(), next(), next()}; };
    auto rgb = [&]() { return GRV_RGB{next(), next(), next()}; };
    auto keys = [&](int n) {
        GrvArray<GRV_KEYVECTOR> a = GrvAlloc<GRV_KEYVECTOR>(n);
        // Key times rise by 10 (0, 10, 20), followed by three fresh values.
        for (int i = 0; i < n; ++i)
            a[i] = {10 * i, next(), next(), next()};
        return a;
    };
    s.name = text255("rich");
    s.reserved1 = 77;
    s.camerafov = next(), s.cameranear = next(), s.camerafar = next();
    s.viewdistance = next(), s.shadowfactor = next();
    // Each count is set together with an array of the same length, since SaveScene refuses a scene
    // in which the two disagree.
    s.camposkeycount = 3, s.camposkeys = keys(3);
    s.camtargetkeycount = 2, s.camtargetkeys = keys(2);

    s.materialcount = 2;
    s.materials = GrvAlloc<GRV_MATERIAL>(2);
    for (int i = 0; i < 2; ++i) {
        GRV_MATERIAL &m = s.materials[i];
        m.name = text255("mat" + std::to_string(i));
        m.texturename = text255("tex.jpg"), m.envmaptexture = text255("env.jpg");
        m.transparency = next(), m.utile = next(), m.vtile = next(), m.alphatest = next();
        m.constantalpha = next(), m.flaresize = next(), m.envalpha = next();
        m.envcolor = rgb(), m.ambient = rgb(), m.diffuse = rgb(), m.specular = rgb();
        // Just the second material is textured, so both states of the flag go through the file.
        m.envalphablend = true, m.envmap = true, m.receivelight = true, m.textured = i == 1;
        m.magtype = 2, m.shine = 40 + i, m.depthtest = 1, m.depthfunc = 3, m.blend = 4;
        m.texturewrap = 1, m.bpp = 32;
    }

    s.objectcount = 1;
    s.objects = GrvAlloc<GRV_OBJECT>(1);
    GRV_OBJECT &o = s.objects[0];
    o.name = text255("Box01");
    // These numbers tie in with the arrays below: four vertices, two faces, four strip entries,
    // and material 1 as the second of the two materials.
    o.vertexcount = 4, o.facecount = 2, o.material = 1, o.passno = 2, o.stripcount = 4;
    // The flags for uvs, colors and normals must be on, or the writer leaves those arrays out of
    // the file.
    o.hasuv = o.hascolors = o.hasnormals = o.visible = o.backfacecull = true;
    o.castshadow = o.receiveshadow = o.fogenabled = true;
    o.distancemode = 1, o.rendermode = 1, o.fogmode = 2;
    for (auto &row : o.matrix.m)
        for (float &x : row)
            x = next();
    o.pivot = vec(), o.texturescroll = vec();
    o.fog = {next(), next(), next()};
    o.fogcolor = {next(), next(), next(), next()};
    GRV_PARTICLEDATA &p = o.particle;
    p.particletexture = text255("spark.tga");
    p.newparticle = 12, p.power = next(), p.deltapower = next(), p.size = next();
    p.particleenabled = true, p.colorattrib = 5;
    p.deltavector = vec(), p.deltavectorspread = vec(), p.color = rgb(), p.colorspread = rgb();
    o.strip = GrvAlloc<uint16_t>(4);
    for (int i = 0; i < 4; ++i)
        o.strip[i] = static_cast<uint16_t>(3 - i);
    o.vertices = GrvAlloc<GRV_VECTOR>(4), o.normals = GrvAlloc<GRV_VECTOR>(4);
    o.colors = GrvAlloc<GRV_RGB>(4), o.uvs = GrvAlloc<GRV_TEXTCOORD>(4);
    for (int i = 0; i < 4; ++i) {
        o.vertices[i] = vec(), o.normals[i] = vec(), o.colors[i] = rgb();
        o.uvs[i] = {next(), next()};
    }
    o.faces = ToArray({GRV_FACE{{0, 1, 2}}, GRV_FACE{{2, 1, 3}}});
    // Differs from faces in one corner, so a mix-up of the two arrays would show. Vertex 7 lies
    // beyond the four vertices and the scene still passes the checks, so entries of basefaces are
    // not held to the vertex count.
    o.basefaces = ToArray({GRV_FACE{{0, 1, 2}}, GRV_FACE{{2, 1, 7}}});
    // Matches the faces above: edge 1 of face 0 and edge 0 of face 1 are the same edge, and the
    // other edges have no neighbour.
    o.neighbours = ToArray({GRV_FACE{{-1, 1, -1}}, GRV_FACE{{0, -1, -1}}});
    o.poskeycount = 2, o.poskeys = keys(2);
    o.scalekeycount = 1, o.scalekeys = keys(1);
    o.rotkeycount = 2, o.rotkeys = GrvAlloc<GRV_KEYQUAT>(2);
    for (int i = 0; i < 2; ++i)
        o.rotkeys[i] = {i * 5, next(), next(), next(), next()};

    for (int i = 0; i < kGrvLightCount; ++i) {
        GRV_LIGHT &l = s.lights[i];
        l.name = text255("Omni0" + std::to_string(i));
        l.pos = vec(), l.ambient = rgb(), l.diffuse = rgb(), l.specular = rgb();
        l.enabled = i % 2 == 0;
    }
    // One light out of eight gets a key track, which adds exactly one chunk to the total counted
    // in the round trip test.
    s.lights[3].poskeycount = 2, s.lights[3].poskeys = keys(2);
    return s;
}

template <typename T> void ExpectSameBytes(const T &a, const T &b, const char *what) {
    // Compares floats bit for bit and includes padding, so it is stricter than comparing member by
    // member.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(T)), 0) << what;
}
template <typename T>
void ExpectSameArray(const GrvArray<T> &a, const GrvArray<T> &b, const char *what) {
    // The assertions leave this helper before the loop when the lengths differ, so the shorter
    // array is not indexed past its end.
    ASSERT_EQ(a.present(), b.present()) << what;
    ASSERT_EQ(a.length, b.length) << what;
    for (int32_t i = 0; i < a.length; ++i)
        ExpectSameBytes(a[i], b[i], what);
}

// Every field the writer stores comes back as it was, except the file's own bookkeeping
// (its chunk count and format version), which the test checks apart.
void ExpectSameFields(const GrvFieldTable &table, const void *a, const void *b,
                      const std::string &at) {
    for (const GrvField *f : table.fileOrder) {
        // These fields are set from the file being written. The source scene need not hold the
        // same values.
        if (f->chunk == kChunkChunkCount || f->chunk == kChunkVersionMajor ||
            f->chunk == kChunkVersionMinor)
            continue;
        const std::string what = at + f->name;
        // The visitor receives the field of a as its real type, and the same field of b is then
        // found through the table entry. The const_cast is needed because at() takes a plain
        // pointer; b is only read.
        GrvVisit(*f, a, [&](const auto &x) {
            using T = std::remove_cvref_t<decltype(x)>;
            const T &y = *static_cast<const T *>(f->at(const_cast<void *>(b)));
            // An array field is compared by its elements, because the two scenes own separate
            // storage, and a text field by its own equality.
            if constexpr (GrvIsArray<T>::value)
                ExpectSameArray(x, y, what.c_str());
            else if constexpr (std::is_same_v<T, text255>)
                EXPECT_EQ(y, x) << what;
            else
                ExpectSameBytes(x, y, what.c_str());
        });
    }
}

TEST(SceneWriter, EveryFieldWithAChunkSurvivesARoundTrip) {
    GRV_SCENE a = RichScene();
    std::string path = TempPath("rich.grv"), error;
    ASSERT_TRUE(SaveScene(a, path, error)) << error;
    // Starts out as a fresh scene, so whatever it holds afterwards came from the file or from
    // defaults.
    GRV_SCENE b;
    ASSERT_TRUE(ReadScene(b, path, error)) << error;
    ASSERT_TRUE(CheckScene(b, path, error)) << error;

    EXPECT_EQ(b.versionmajor, 1);
    EXPECT_EQ(b.versionminor, 2);
    EXPECT_EQ(b.camposkeycount, 3);
    EXPECT_EQ(b.camtargetkeycount, 2);
    ExpectSameFields(GrvSceneFields(), &a, &b, "scene ");

    ASSERT_EQ(b.materialcount, 2);
    for (int i = 0; i < 2; ++i) {
        ExpectSameFields(GrvMaterialFields(), &a.materials[i], &b.materials[i], "material ");
        // Every material field has a chunk except the GL names and reservedflag, all 0 here.
        ExpectSameBytes(a.materials[i], b.materials[i], "material");
    }
    ASSERT_EQ(b.objectcount, 1);
    ExpectSameFields(GrvObjectFields(), &a.objects[0], &b.objects[0], "object ");
    // The emitter's fields without a chunk are 0 on both sides.
    ExpectSameBytes(a.objects[0].particle, b.objects[0].particle, "particle");

    for (int i = 0; i < kGrvLightCount; ++i)
        ExpectSameFields(GrvLightFields(), &a.lights[i], &b.lights[i],
                         "light " + std::to_string(i) + " ");

    // The recorded chunk count is the number of chunks in the file.
    std::vector<ChunkHead> chunks = Chunks(ReadText(path));
    // The total includes the chunk that carries the count itself.
    EXPECT_EQ(b.chunkcount, static_cast<int32_t>(chunks.size()));
    // 14 + 2 * 25 + (41 + 3 + 3) + 2 camera tracks + 8 * 7 + 1 light track
    EXPECT_EQ(chunks.size(), 14u + 50u + 47u + 2u + 56u + 1u);
    for (const ChunkHead &h : chunks) {
        EXPECT_EQ(h.packed, 0);
        // Size and count must agree through the element size, the same rule whose breach makes the
        // reader log a corruption.
        EXPECT_EQ(h.size, kGrvElementSize[h.type] * h.count) << int(h.id);
    }
}

TEST(SceneWriter, EmptySceneWritesSeventyChunksInOrder) {
    GRV_SCENE s;
    std::string path = TempPath("empty_out.grv"), error;
    ASSERT_TRUE(SaveScene(s, path, error)) << error;
    std::vector<ChunkHead> chunks = Chunks(ReadText(path));
    // With no materials, objects or keys there remain 14 scene chunks and 7 for each of the 8
    // lights: 14 + 56 = 70.
    ASSERT_EQ(chunks.size(), 70u);
    std::vector<int> ids;
    for (const ChunkHead &h : chunks)
        ids.push_back(h.id);
    std::vector<int> head(ids.begin(), ids.begin() + 14);
    EXPECT_EQ(head, (std::vector<int>{87, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 84, 90}));
    std::vector<int> light(ids.begin() + 14, ids.begin() + 21);
    EXPECT_EQ(light, (std::vector<int>{72, 73, 74, 75, 76, 77, 78}));
    // The lights come last and in index order, so the file ends with light 7.
    EXPECT_EQ(chunks.back().index, 7);
    GRV_SCENE b;
    ASSERT_TRUE(ReadScene(b, path, error));
    EXPECT_EQ(b.chunkcount, 70);
}

TEST(SceneWriter, ObjectChunkOrderAndFlagsGateTheOptionalArrays) {
    GRV_SCENE s = RichScene();
    s.objects[0].hasuv = false; // uvs stay in the record but get no chunk
    std::string path = TempPath("order.grv"), error;
    ASSERT_TRUE(SaveScene(s, path, error)) << error;
    std::vector<int> ids;
    // Keeps the ids that belong to objects and drops those of the scene, the materials and the
    // lights, so the list below describes one object alone.
    for (const ChunkHead &h : Chunks(ReadText(path)))
        if ((h.id >= 33 && h.id <= 69) || h.id == 83 || h.id == 86 || h.id == 88 || h.id == 89 ||
            h.id == 91 || h.id >= 95)
            ids.push_back(h.id);
    // The order is not numeric: 88, 89 and 83 come between 46 and 47, and 86 follows 99. Id 54,
    // the uvs, is absent because its flag is off, which leaves 46 of the 47 object chunks.
    std::vector<int> want = {33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 88, 89,
                             83, 47, 48, 49, 91, 95, 96, 97, 98, 59, 60, 61, 62, 63, 64, 65,
                             66, 67, 68, 69, 50, 51, 52, 99, 86, 53, 55, 56, 57, 58};
    EXPECT_EQ(ids, want);
}

// Format 1.1 is 1.2 without the neighbours chunks (its loader finds them), with minor
// version 1 and the chunk count that follows.
TEST(SceneWriter, FormatOneOneLeavesOutTheNeighbours) {
    GRV_SCENE a = RichScene();
    ASSERT_TRUE(a.objects[0].neighbours.present());
    std::string path12 = TempPath("f12.grv"), path11 = TempPath("f11.grv"), error;
    ASSERT_TRUE(SaveScene(a, path12, error)) << error;
    ASSERT_TRUE(SaveScene(a, path11, error, GrvFileFormat::v1_1)) << error;
    const std::string bytes12 = ReadText(path12), bytes11 = ReadText(path11);
    std::vector<int> ids12, ids11;
    std::string kept;
    for (const ChunkHead &h : Chunks(bytes12)) {
        if (h.id == 86) continue;
        ids12.push_back(h.id);
        // Rebuilds the 1.2 file without chunk 86. Each piece begins 20 bytes before the data so
        // that the head is copied too.
        kept += bytes12.substr(h.offset - 20, 20 + size_t(h.size));
    }
    for (const ChunkHead &h : Chunks(bytes11))
        ids11.push_back(h.id);
    EXPECT_EQ(ids11, ids12);
    ASSERT_EQ(ids12.size(), Chunks(bytes12).size() - 1);
    // Byte for byte the same but for the chunk count and the minor version.
    ASSERT_EQ(bytes11.size(), kept.size());
    size_t differ = 0;
    for (size_t i = 0; i < kept.size(); ++i)
        differ += bytes11[i] != kept[i];
    // The count drops from 170 to 169, which changes just its lowest byte (0xAA to 0xA9), and the
    // minor version changes from 2 to 1. With other totals the count could differ in more bytes,
    // for example 256 against 255.
    EXPECT_EQ(differ, 2u);

    GRV_SCENE b;
    ASSERT_TRUE(ReadScene(b, path11, error)) << error;
    EXPECT_EQ(b.versionmajor, 1);
    EXPECT_EQ(b.versionminor, 1);
    EXPECT_EQ(b.chunkcount, static_cast<int32_t>(ids11.size()));
    // ReadScene by itself does not compute neighbours, so the array must still be missing at this
    // point.
    EXPECT_FALSE(b.objects[0].neighbours.present());
    ExpectSameArray(a.objects[0].basefaces, b.objects[0].basefaces, "basefaces");

    // A format the writer does not make is refused before anything is written.
    std::string other = TempPath("f13.grv"); // an empty file
    // The cast yields a format value of 3, which the message shows as the minor version.
    EXPECT_FALSE(SaveScene(a, other, error, static_cast<GrvFileFormat>(3)));
    EXPECT_EQ(error, "cannot write scene format 1.3");
    EXPECT_EQ(std::filesystem::file_size(other), 0u);
}

TEST(SceneWriter, TextIsWrittenAsAllItsBytes) {
    GRV_SCENE s;
    s.name = text255("ab");
    // The text is two characters long, so this one is not part of it, yet it must still reach the
    // file.
    s.name.chars[2] = 'Z'; // filler behind the text
    std::string path = TempPath("text.grv"), error;
    ASSERT_TRUE(SaveScene(s, path, error));
    std::string bytes = ReadText(path);
    std::vector<ChunkHead> chunks = Chunks(bytes);
    // The scene's name is the fourth chunk, after ids 87, 1 and 2. Its 256 bytes are one length
    // byte and 255 characters.
    const ChunkHead &name = chunks[3];
    ASSERT_EQ(name.id, 3);
    ASSERT_EQ(name.size, 256);
    // The literal is split because "\x02ab" would be read as one long hex escape. The length 4
    // covers the length byte, the two letters and the filler.
    EXPECT_EQ(bytes.substr(name.offset, 4), std::string("\x02"
                                                        "abZ",
                                                        4));
}

TEST(SceneWriter, InconsistentSceneIsNotWritten) {
    GRV_SCENE s = RichScene();
    // The array still has two faces. The writer runs the same kind of count check as the loader
    // and names the mismatch.
    s.objects[0].facecount = 5;
    std::string error;
    EXPECT_FALSE(SaveScene(s, TempPath("bad_out.grv"), error));
    EXPECT_NE(error.find("faces holds 2 entries, its count says 5"), std::string::npos) << error;
}

TEST(SceneWriter, GeometryDumpListsVerticesAndFaces) {
    GRV_SCENE s;
    s.objectcount = 1;
    s.objects = GrvAlloc<GRV_OBJECT>(1);
    GRV_OBJECT &o = s.objects[0];
    o.name = text255("Tri");
    o.vertexcount = 2, o.facecount = 1;
    o.vertices = GrvAlloc<GRV_VECTOR>(2);
    o.vertices[0] = {0, -1.5f, 2.25f};
    o.vertices[1] = {1, 2, 3};
    o.faces = ToArray({GRV_FACE{{0, 1, 1}}});
    std::string path = TempPath("geo"), error;
    ASSERT_TRUE(DumpSceneGeometry(s, path, error)) << error;
    // Line numbers start at 1 and lines end in CR LF, with four decimals for each coordinate.
    EXPECT_EQ(ReadText(path + "v"),
              "Tri\r\n \r\n1 0.0000 -1.5000 2.2500\r\n2 1.0000 2.0000 3.0000\r\n");
    // The leading 1 is the face's line number; the three vertex indices after it stay counted from
    // 0, as in the scene.
    EXPECT_EQ(ReadText(path + "f"), "Tri\r\n \r\n1 0 1 1\r\n");
}

} // namespace
