// import_test.cpp -- grvtool import: triangle counts, bounds, axes, materials, textures,
// cameras and lights of real and hand-written models; bad models refused; the viewer shows
// what was imported.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>

#include "scene/loader.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"
#include "tools/grvtool/import.h"

namespace fs = std::filesystem;

namespace {

// Root of the asset library's sample models, set by the build. Tests name files relative to it.
const fs::path kModels = ASSIMP_MODELS;

// The process id keeps test processes running side by side out of each other's files. The folder
// is made on every call, so no test depends on another having run first. Tests in one process
// share it, and files written by one are still there for the next.
fs::path Dir() {
    fs::path d = fs::path(::testing::TempDir()) / ("import_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
}

// The name may hold subfolders, which are made first. The stream is a temporary that is closed at
// the end of its statement, so the bytes are on disk before the path is returned and a tool can
// read them.
fs::path Write(const std::string &name, const std::string &bytes) {
    fs::path p = Dir() / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

// Error output is joined into the captured text, so one search of the result finds warnings and
// refusals alike. The arguments are pasted in unquoted, so paths in them must not contain spaces.
CommandResult Tool(const std::string &args) {
    return RunCommand(std::string(GRVTOOL_PATH) + " " + args + " 2>&1");
}

// Imports in-process; the textures go to dir/textures.
struct Imported {
    GRV_SCENE scene;
    ImportResult result;
};
// Runs the importer without the command line, so a test can look at the result's fields, which the
// tool only prints or drops. The defaults leave the axis choice to the importer, keep the size and
// use the full element limit.
Imported Import(const fs::path &model, const std::string &up = "auto", float scale = 1,
                int32_t maxElements = kGrvMaxElements) {
    ImportOptions o;
    o.model = model.string();
    o.textures = (Dir() / "textures").string();
    o.up = up;
    o.scale = scale;
    o.maxElements = maxElements;
    Imported i;
    std::string error;
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one. After a failure the caller still gets the structure and goes on.
    EXPECT_TRUE(ImportScene(o, i.scene, i.result, error)) << error;
    return i;
}

// What the asset library itself reports: triangles of every placed mesh, and their bounds
// in the model's own axes.
struct Reference {
    int64_t triangles = 0;
    // The box starts inside out, so the first point sets both ends. With no triangles it stays
    // infinite.
    aiVector3D lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
};
// Gives the expected values by a path that does not use the importer under test. Pre-transforming
// bakes the node placements into the vertices, so a mesh placed twice counts twice and the bounds
// are those of the whole model.
Reference Reported(const fs::path &model) {
    Assimp::Importer importer;
    // The scene belongs to the importer object and dies with it, so only plain numbers are copied
    // out into the result.
    const aiScene *s =
        importer.ReadFile(model.string(), aiProcess_Triangulate | aiProcess_PreTransformVertices);
    Reference r;
    EXPECT_NE(s, nullptr) << importer.GetErrorString();
    if (!s) return r;
    for (unsigned m = 0; m < s->mNumMeshes; ++m) {
        const aiMesh *mesh = s->mMeshes[m];
        // Triangulation leaves points and lines as faces of one or two indices. Only vertices that
        // a triangle uses go into the bounds; a stray one would widen the box beyond the faces
        // being compared.
        std::set<unsigned> used;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            if (mesh->mFaces[f].mNumIndices == 3) {
                ++r.triangles;
                for (unsigned k = 0; k < 3; ++k)
                    used.insert(mesh->mFaces[f].mIndices[k]);
            }
        for (unsigned v : used) {
            const aiVector3D &p = mesh->mVertices[v];
            r.lo = {std::min(r.lo.x, p.x), std::min(r.lo.y, p.y), std::min(r.lo.z, p.z)};
            r.hi = {std::max(r.hi.x, p.x), std::max(r.hi.y, p.y), std::max(r.hi.z, p.z)};
        }
    }
    return r;
}

// Bounds of the scene's vertices.
std::pair<GRV_VECTOR, GRV_VECTOR> Bounds(const GRV_SCENE &s) {
    GRV_VECTOR lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const GRV_OBJECT &o : s.objects)
        for (const GRV_VECTOR &v : o.vertices) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
    return {lo, hi};
}

// The tolerance is absolute and applies to each axis separately, so callers scale it to the size
// of what they compare.
void ExpectNear(const GRV_VECTOR &a, const GRV_VECTOR &b, float tol, const std::string &what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Gives the first material of that name, or null. The pointer leads into the scene's own list, so
// the scene must outlive it and the list must not change meanwhile.
const GRV_MATERIAL *MaterialNamed(const GRV_SCENE &s, const std::string &name) {
    for (const GRV_MATERIAL &m : s.materials)
        if (m.name.str() == name) return &m;
    return nullptr;
}

} // namespace

// Real files of the asset library's test set, one or more per format.
TEST(Import, RealModelsKeepTrianglesAndBounds) {
    struct Case {
        const char *file;
        // Whether the import is expected to turn the model. It decides both the expected bounds
        // and whether the tool's output must mention the turn.
        bool yUp;
    };
    const Case cases[] = {
        {"OBJ/spider.obj", false},
        {"3DS/fels.3ds", false},
        {"3DS/cube_with_diffuse_texture.3DS", false},
        {"glTF2/BoxTextured-glTF/BoxTextured.gltf", true},
        {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", true},
        {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", true},
        {"PLY/Wuson.ply", false},
        {"PLY/cube_binary.ply", false},
        {"STL/Spider_binary.stl", false},
        {"FBX/box.fbx", true},
        {"Collada/duck.dae", true},
    };
    for (const Case &c : cases) {
        fs::path model = kModels / c.file;
        // A missing model ends the whole test here, so the cases after it do not run.
        ASSERT_TRUE(fs::exists(model)) << model << ": install assimp-testmodels";
        Reference ref = Reported(model);
        fs::path out = Dir() / "data" / (model.filename().string() + ".grv");
        fs::create_directories(out.parent_path());
        // This test goes through the command-line tool and reads the written file back, so it
        // covers the saving and loading of the scene as well as the conversion.
        CommandResult r = Tool("import " + model.string() + " " + out.string());
        ASSERT_EQ(r.code, 0) << c.file << ": " << r.out;
        EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;

        GRV_SCENE s;
        std::string error;
        // The check runs only if the read succeeded, so the error text belongs to the first step
        // that failed.
        ASSERT_TRUE(ReadScene(s, out.string(), error) && CheckScene(s, out.string(), error))
            << error;
        // Summed over all objects, because one mesh of the model may end up in several objects.
        int64_t triangles = 0;
        for (const GRV_OBJECT &o : s.objects) {
            triangles += o.facecount;
            EXPECT_TRUE(o.castshadow && o.receiveshadow && o.visible && o.hasnormals);
            ASSERT_TRUE(o.neighbours.present()) << c.file;
        }
        EXPECT_EQ(triangles, ref.triangles) << c.file;

        // Y-up files are turned a quarter about X: (x, y, z) -> (x, -z, y).
        GRV_VECTOR lo{ref.lo.x, ref.lo.y, ref.lo.z}, hi{ref.hi.x, ref.hi.y, ref.hi.z};
        // The new y is the old z negated, which swaps its ends: an old z from -3 to 0 becomes a y
        // from 0 to 3, so the new minimum comes from the old maximum.
        if (c.yUp) lo = {ref.lo.x, -ref.hi.z, ref.lo.y}, hi = {ref.hi.x, -ref.lo.z, ref.hi.y};
        auto [slo, shi] = Bounds(s);
        // The tolerance follows the longest side, since the models differ in scale: a side of 200
        // units allows an error of 0.002.
        float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        ExpectNear(slo, lo, size * 1e-5f, std::string(c.file) + " min");
        ExpectNear(shi, hi, size * 1e-5f, std::string(c.file) + " max");
        // Compared as two truth values, so a missing message on a Y-up file fails just as a
        // needless one on the others does.
        EXPECT_EQ(r.out.find("turned from Y-up") != std::string::npos, c.yUp) << r.out;
    }
}

TEST(Import, RealModelsBringMaterialsAndTextures) {
    // Tests share this folder, so it is emptied first; a picture found below must come from an
    // import made here.
    fs::remove_all(Dir() / "textures");
    Imported spider = Import(kModels / "OBJ/spider.obj");
    const GRV_MATERIAL *legs = MaterialNamed(spider.scene, "BeinTex");
    ASSERT_NE(legs, nullptr);
    EXPECT_EQ(legs->texturename.str(), "drkwood2.jpg");
    EXPECT_TRUE(legs->textured);
    // Compared byte for byte: the picture must be copied, not decoded and saved again.
    EXPECT_EQ(ReadText(Dir() / "textures" / "drkwood2.jpg"),
              ReadText(kModels / "OBJ/drkwood2.jpg"));

    // Texture file beside the .gltf, and the same picture embedded in the .glb.
    Imported gltf = Import(kModels / "glTF2/BoxTextured-glTF/BoxTextured.gltf");
    bool found = false;
    for (const GRV_MATERIAL &m : gltf.scene.materials)
        found = found || m.texturename.str() == "CesiumLogoFlat.png";
    EXPECT_TRUE(found);
    Imported glb = Import(kModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    // Ends up at the last textured material, or stays null if there is none.
    const GRV_MATERIAL *embedded = nullptr;
    for (const GRV_MATERIAL &m : glb.scene.materials)
        if (m.textured) embedded = &m;
    ASSERT_NE(embedded, nullptr);
    // The embedded picture is expected under the model's file name without its extension, followed
    // by a number.
    EXPECT_EQ(embedded->texturename.str(), "BoxTextured_0.png");
    EXPECT_EQ(ReadText(Dir() / "textures" / "BoxTextured_0.png"),
              ReadText(kModels / "glTF2/BoxTextured-glTF/CesiumLogoFlat.png"));

    // A 3DS file naming its picture in another letter case than the file has.
    Imported cube = Import(kModels / "3DS/cube_with_diffuse_texture.3DS");
    EXPECT_EQ(cube.scene.materials[0].texturename.str(), "TEST.PNG");
    // An empty list shows that the picture was found in spite of the different letter case.
    EXPECT_TRUE(cube.result.warnings.empty());
}

TEST(Import, ObjMaterialColoursNormalsAndUvs) {
    // A quad (two triangles) without normals, its material with every colour set and a
    // 2 x 1 TGA as its picture.
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0};
    // The pixel data: two pixels of three bytes each.
    tga += std::string(6, '\x7f');
    Write("obj/pics/wall.tga", tga);
    Write("obj/quad.mtl", "newmtl brick\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\n"
                          "Ns 50\nd 0.25\nmap_Kd pics/wall.tga\n");
    // The corners run counter-clockwise seen from +Z, which is why the generated normals below
    // must be (0, 0, 1). Texture coordinates go from 0 to 1 across a width of 2 and a height of 3.
    fs::path obj = Write("obj/quad.obj", "mtllib quad.mtl\nusemtl brick\n"
                                         "v 0 0 0\nv 2 0 0\nv 2 3 0\nv 0 3 0\n"
                                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                         "f 1/1 2/2 3/3 4/4\n");
    Imported i = Import(obj);
    ASSERT_EQ(i.scene.objectcount, 1);
    const GRV_OBJECT &o = i.scene.objects[0];
    EXPECT_EQ(o.facecount, 2);
    EXPECT_EQ(o.vertexcount, 4); // joined: the two triangles share two corners
    ASSERT_TRUE(o.hasuv && o.hasnormals);
    for (int32_t v = 0; v < o.vertexcount; ++v) {
        ExpectNear(o.normals[v], {0, 0, 1}, 1e-6f, "generated normal");
        // Pictures are stored top row first: v runs downwards in the engine.
        const GRV_VECTOR &p = o.vertices[v];
        // The corner (2, 3) has the file coordinates (1, 1); here it must give u = 2 / 2 = 1 and v
        // = 1 - 3 / 3 = 0.
        EXPECT_FLOAT_EQ(o.uvs[v].u, p.x / 2);
        EXPECT_FLOAT_EQ(o.uvs[v].v, 1 - p.y / 3);
    }
    const GRV_MATERIAL &m = i.scene.materials[o.material];
    EXPECT_EQ(m.name.str(), "brick");
    ExpectNear({m.ambient.r, m.ambient.g, m.ambient.b}, {0.1f, 0.2f, 0.3f}, 1e-6f, "ambient");
    ExpectNear({m.diffuse.r, m.diffuse.g, m.diffuse.b}, {0.4f, 0.5f, 0.6f}, 1e-6f, "diffuse");
    ExpectNear({m.specular.r, m.specular.g, m.specular.b}, {0.7f, 0.8f, 0.9f}, 1e-6f, "specular");
    EXPECT_EQ(m.shine, 50);
    EXPECT_FLOAT_EQ(m.constantalpha, 0.25f);
    EXPECT_EQ(m.blend, 2); // see-through: blended
    EXPECT_TRUE(m.textured);
    EXPECT_EQ(m.texturename.str(), "wall.tga");
    EXPECT_EQ(ReadText(Dir() / "textures" / "wall.tga"), tga);
    // No camera and no light in an OBJ: an orbit around the quad and one light.
    EXPECT_FALSE(i.result.modelCamera);
    // A camera taken from a model gets exactly two position keys, as the glTF test below shows, so
    // more than two means a moving path.
    EXPECT_GT(i.scene.camposkeycount, 2);
    EXPECT_EQ(i.result.lights, 1);
    EXPECT_TRUE(i.scene.lights[0].enabled);
    EXPECT_FALSE(i.scene.lights[1].enabled);
}

TEST(Import, GltfIsTurnedToZUpWithNodesCameraAndLightBakedIn) {
    // One triangle under a node moved by (10, 0, 0); a camera at (0, 1, 5) looking down -Z
    // (glTF's camera looks along its -Z); a point light at (0, 4, 0). Y is up.
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 2, -3};
    // Takes the floats as they lie in memory. glTF buffers are little-endian, so this needs a
    // little-endian machine. The nine floats are the 36 bytes that the JSON states as the buffer's
    // length.
    std::string bin(reinterpret_cast<const char *>(tri), sizeof tri);
    std::string b64;
    const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Base64: three bytes form a 24-bit number that is cut into four 6-bit indices into the
    // alphabet. At i = 12 the bytes are 0, 0, 128, so n = 128, the indices are 0, 0, 2, 0 and the
    // text is "AACA". The 36 bytes divide evenly by three, so no '=' is written for this triangle.
    for (size_t i = 0; i < bin.size(); i += 3) {
        uint32_t n = uint8_t(bin[i]) << 16 | (i + 1 < bin.size() ? uint8_t(bin[i + 1]) << 8 : 0) |
                     (i + 2 < bin.size() ? uint8_t(bin[i + 2]) : 0);
        b64 += abc[n >> 18 & 63];
        b64 += abc[n >> 12 & 63];
        b64 += i + 1 < bin.size() ? abc[n >> 6 & 63] : '=';
        b64 += i + 2 < bin.size() ? abc[n & 63] : '=';
    }
    std::ostringstream g;
    // The buffer is embedded as a data URI, so the model needs no second file. The accessor's min
    // and max must agree with the triangle's points; change them together.
    g << R"({"asset":{"version":"2.0"},"scene":0,
      "scenes":[{"nodes":[0,1,2]}],
      "nodes":[{"mesh":0,"translation":[10,0,0],"name":"tri"},
               {"camera":0,"translation":[0,1,5],"name":"cam"},
               {"name":"lamp","translation":[0,4,0],
                "extensions":{"KHR_lights_punctual":{"light":0}}}],
      "extensionsUsed":["KHR_lights_punctual"],
      "extensions":{"KHR_lights_punctual":{"lights":[{"type":"point","color":[1,0.5,0.25]}]}},
      "cameras":[{"type":"perspective","perspective":{"yfov":0.8,"aspectRatio":1.5,"znear":0.5,"zfar":90}}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
      "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
      << b64 << R"("}],
      "bufferViews":[{"buffer":0,"byteLength":36}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",
                    "min":[0,0,-3],"max":[1,2,0]}]})";
    fs::path file = Write("tri.gltf", g.str());

    Imported i = Import(file, "auto", 2);
    ASSERT_EQ(i.scene.objectcount, 1);
    const GRV_OBJECT &o = i.scene.objects[0];
    ASSERT_EQ(o.vertexcount, 3);
    // The third point in steps: (0, 2, -3) moves with its node to (10, 2, -3), turns to (10, 3, 2)
    // and doubles to (20, 6, 4). Sets are compared because the order of the vertices does not
    // matter.
    std::set<std::tuple<float, float, float>> got, want = {{20, 0, 0}, {22, 0, 0}, {20, 6, 4}};
    for (const GRV_VECTOR &v : o.vertices)
        got.insert({v.x, v.y, v.z});
    EXPECT_EQ(got, want); // (x + 10, -z, y) times the scale 2
    EXPECT_TRUE(i.result.turnedToZUp);

    ASSERT_TRUE(i.result.modelCamera);
    ASSERT_EQ(i.scene.camposkeycount, 2);
    // The eye (0, 1, 5) turns to (0, -5, 1) and doubles to (0, -10, 2).
    ExpectNear({i.scene.camposkeys[0].x, i.scene.camposkeys[0].y, i.scene.camposkeys[0].z},
               {0, -10, 2}, 1e-5f, "camera eye");
    // Only the direction is checked, not how far away the target lies: it must share the eye's x
    // and z and have a larger y.
    const GRV_KEYVECTOR &t = i.scene.camtargetkeys[0];
    EXPECT_NEAR(t.x, 0, 1e-5f);
    EXPECT_GT(t.y, -10); // looking along +Y after the turn (glTF's -Z)
    EXPECT_NEAR(t.z, 2, 1e-5f);
    // The clipping distances grow with the scale too: 0.5 becomes 1 and 90 becomes 180.
    EXPECT_NEAR(i.scene.cameranear, 1, 1e-5f);
    EXPECT_NEAR(i.scene.camerafar, 180, 1e-3f);
    // The vertical angle of view, near what the file gives (the reader hands out an
    // approximate horizontal angle).
    EXPECT_NEAR(i.scene.camerafov, 0.8f, 0.08f);

    ASSERT_EQ(i.result.lights, 1);
    const GRV_LIGHT &l = i.scene.lights[0];
    // (0, 4, 0) turns to (0, 0, 4) and doubles to (0, 0, 8).
    ExpectNear(l.pos, {0, 0, 8}, 1e-5f, "light");
    ExpectNear({l.diffuse.r, l.diffuse.g, l.diffuse.b}, {1, 0.5f, 0.25f}, 1e-6f, "light colour");

    // --up z keeps the axes as they are.
    Imported kept = Import(file, "z");
    // This import uses scale 1, so only the node's move by 10 along x remains.
    std::set<std::tuple<float, float, float>> asIs;
    for (const GRV_VECTOR &v : kept.scene.objects[0].vertices)
        asIs.insert({v.x, v.y, v.z});
    EXPECT_EQ(asIs,
              (std::set<std::tuple<float, float, float>>{{10, 0, 0}, {11, 0, 0}, {10, 2, -3}}));
}

TEST(Import, LargeMeshesAreSplitAndSeamsStayClosed) {
    // A closed box whose sides have their own normals (24 corners, 12 triangles) and a
    // 10 x 10 grid of 200 triangles, imported with a limit of 50 vertices and faces.
    std::string obj = "o box\n";
    // The bits of i are the corner's x, y and z: i = 6 gives (0, 1, 1). OBJ counts from 1, so that
    // corner is vertex 7 in the faces.
    for (int i = 0; i < 8; ++i)
        obj += "v " + std::to_string(i & 1) + " " + std::to_string(i >> 1 & 1) + " " +
               std::to_string(i >> 2 & 1) + "\n";
    obj += "vn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\nvn 0 0 1\nvn 0 0 -1\n";
    // Each row is four corner numbers and then the number of the side's normal. The first row
    // names corners 2, 4, 8 and 6, all at x = 1, with normal 1, which is (1, 0, 0).
    const int sides[6][5] = {{2, 4, 8, 6, 1}, {1, 5, 7, 3, 2}, {3, 7, 8, 4, 3},
                             {1, 2, 6, 5, 4}, {5, 6, 8, 7, 5}, {1, 3, 4, 2, 6}};
    for (const auto &s : sides)
        obj += "f " + std::to_string(s[0]) + "//" + std::to_string(s[4]) + " " +
               std::to_string(s[1]) + "//" + std::to_string(s[4]) + " " + std::to_string(s[2]) +
               "//" + std::to_string(s[4]) + " " + std::to_string(s[3]) + "//" +
               std::to_string(s[4]) + "\n";
    obj += "o grid\n";
    // Eleven points each way make ten cells. OBJ numbers run on across objects, so the first grid
    // point is vertex 9, after the box's eight.
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 10; ++x)
            obj += "v " + std::to_string(x + 5) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // The cell's corner with the lowest x and y. For x = 2, y = 1 it is 9 + 11 + 2 = 22,
            // and the face is 22 23 34 33.
            int a = 9 + y * 11 + x;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + 12) + " " + std::to_string(a + 11) + "\n";
        }
    Imported i = Import(Write("split.obj", obj), "auto", 1, 50);
    int64_t triangles = 0;
    // A multiset, because the number of times a place occurs is what gets checked.
    std::multiset<std::tuple<float, float, float>> corners;
    for (const GRV_OBJECT &o : i.scene.objects) {
        EXPECT_LE(o.facecount, 50);
        EXPECT_LE(o.vertexcount, 50);
        triangles += o.facecount;
        // A prefix test, so an object whose name adds something after "box" still counts. The box
        // lies under both limits and must stay in one piece.
        if (o.name.str().rfind("box", 0) == 0) {
            // The box's 24 corners share 8 places: every edge has a face across it.
            EXPECT_EQ(o.facecount, 12);
            // A negative entry would mean an edge with no face across it. The sides have separate
            // vertices, so neighbours can only be found here by comparing positions.
            for (const GRV_FACE &n : o.neighbours)
                for (int k = 0; k < 3; ++k)
                    EXPECT_GE(n[k], 0);
        } else {
            for (const GRV_FACE &f : o.faces)
                for (int k = 0; k < 3; ++k)
                    corners.insert({o.vertices[f[k]].x, o.vertices[f[k]].y, o.vertices[f[k]].z});
        }
    }
    // 12 triangles of the box and 200 of the grid.
    EXPECT_EQ(triangles, 212);
    EXPECT_GE(i.scene.objectcount, 5);        // the box, and the grid in at least four pieces
    EXPECT_EQ(corners.size(), 600u);          // every grid triangle once
    // Each cell is cut along the diagonal from its first corner to its third. This point is the
    // first corner of its only cell, so both triangles touch it. An inner point is on the diagonal
    // of two cells, giving two triangles each, and off it in two more, giving one each.
    EXPECT_EQ(corners.count({5, 0, 0}), 2u);  // a corner of the grid: two triangles
    EXPECT_EQ(corners.count({10, 5, 0}), 6u); // an inner corner: six triangles meet there
}

TEST(Import, BadModelsAreRefusedWithTheirReason) {
    // Deliberately stops before "end_header": cases with vertex data add that line themselves, and
    // one case uses the header as it is, as a cut-off file.
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                               "property float y\nproperty float z\nelement face 1\n"
                               "property list uchar int vertex_indices\n";
    std::string glb = ReadText(kModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    std::string fbx = ReadText(kModels / "FBX/box.fbx");
    struct Case {
        const char *name;
        std::string bytes;
        // Only a part of the expected message, searched for anywhere in the output.
        const char *reason;
    };
    const Case cases[] = {
        {"nan.obj", "v 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n",
         "mesh 0 (defaultobject): vertex 2 is not a finite number"},
        {"inf.ply", header + "end_header\n0 0 0\n1 0 0\n0 1e999 0\n3 0 1 2\n",
         "vertex 2 is not a finite number"},
        {"range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n", "OBJ: vertex index out of range"},
        {"range.ply", header + "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n",
         "mIndices[2] is out of range"},
        {"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\n", "No meshes remaining"},
        {"empty.obj", "", "OBJ-file is too small"},
        {"header.ply", header, "PLY header without \"end_header\" (truncated?)"},
        {"cut.glb", glb.substr(0, glb.size() / 2), "GLTF"},
        {"cut.fbx", fbx.substr(0, fbx.size() / 2), "FBX"},
        {"noise.bin", std::string(300, '\x9c'), "No suitable reader found"},
    };
    for (const Case &c : cases) {
        fs::path in = Write("bad/" + std::string(c.name), c.bytes), out = Dir() / "bad/out.grv";
        // A file left over from an earlier case would fail the check that a refusal writes
        // nothing.
        fs::remove(out);
        CommandResult r = Tool("import " + in.string() + " " + out.string());
        EXPECT_EQ(r.code, 1) << c.name << ": " << r.out;
        // Searching backwards from position 0 can match only at the start, so the message must
        // open with the tool's name and the input path.
        EXPECT_EQ(r.out.rfind("grvtool: " + in.string() + ": ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.name << ": " << r.out;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    CommandResult missing = Tool("import " + (Dir() / "nothing.obj").string() + " x.grv");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("nothing.obj"), std::string::npos) << missing.out;
}

// The viewer on imported models: the orbit made for a model without a camera, and a
// model's own camera, keep the model in the picture, and large.
TEST(Import, ViewerShowsTheImportedModelFramed) {
    // The viewer needs a display to draw on; without one the test is skipped, not failed.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    fs::path show = Dir() / "viewshow";
    fs::create_directories(show / "data");
    const std::pair<const char *, bool> models[] = {
        {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", true},          // orbit made
        {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", false}, // its own camera
    };
    for (auto [model, orbit] : models) {
        fs::path scene = show / "data" / (fs::path(model).stem().string() + ".grv");
        CommandResult r = Tool("import " + (kModels / model).string() + " " + scene.string());
        ASSERT_EQ(r.code, 0) << r.out;
        std::vector<std::vector<unsigned char>> pictures;
        // Three moments, so that a moving camera can be told from a still one. The screenshot
        // files are overwritten for the second model, so each is read before the next is taken.
        for (int time : {0, 100, 250}) {
            fs::path shot = Dir() / ("view" + std::to_string(time) + ".ppm");
            CommandResult v = Tool("view " + scene.string() + " --size 320x240 --frames 2 --time " +
                                   std::to_string(time) + " --screenshot " + shot.string());
            ASSERT_EQ(v.code, 0) << v.out;
            std::ifstream in(shot, std::ios::binary);
            std::string magic;
            int w = 0, h = 0, max = 0;
            in >> magic >> w >> h >> max;
            // Reading the last header number stops before the single whitespace byte that ends a
            // PPM header. Without skipping it every colour byte would be shifted by one.
            in.get();
            ASSERT_EQ(magic, "P6");
            ASSERT_EQ(w, 320);
            std::vector<unsigned char> px(size_t(w) * h * 3);
            in.read(reinterpret_cast<char *>(px.data()), std::streamsize(px.size()));
            // Leaves out the top 40 rows, as the pixel count below does, so the help text takes no
            // part in comparing pictures. At 320 x 240 this keeps 192000 of 230400 bytes.
            pictures.push_back(std::vector<unsigned char>(px.begin() + 40 * w * 3, px.end()));
            // Lit pixels below the help text at the top; their extent.
            int lit = 0, x0 = w, x1 = -1, y0 = h, y1 = -1;
            for (int y = 40; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const unsigned char *p = &px[(size_t(y) * w + x) * 3];
                    // The three channels are summed, so a very dark pixel counts as background:
                    // (10, 10, 10) gives 30 and is not lit.
                    if (p[0] + p[1] + p[2] > 30) {
                        ++lit;
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
                }
            // The share of the 320 x 200 area below the text: the lower bound of 0.08 means more
            // than 5120 lit pixels.
            double share = double(lit) / (w * (h - 40));
            std::string at = std::string(model) + " at time " + std::to_string(time);
            EXPECT_GT(share, 0.08) << at << ": the model is lost or tiny";
            EXPECT_LT(share, 0.9) << at << ": the camera is inside the model";
            // The picture's middle lies within the model's extent.
            EXPECT_LT(x0, w / 2) << at;
            // With nothing lit the extent keeps its inside-out start values, and these checks fail
            // as well.
            EXPECT_GT(x1, w / 2) << at;
            EXPECT_LT(y0, h / 2) << at;
            EXPECT_GT(y1, h / 2) << at;
        }
        // The orbit moves; the model's camera stands still (up to rounding on a few edges).
        for (size_t k = 1; k < pictures.size(); ++k) {
            size_t differ = 0;
            // Steps by whole pixels and adds one for each pixel with any channel different,
            // however small the difference.
            for (size_t i = 0; i < pictures[0].size(); i += 3)
                differ += std::memcmp(&pictures[0][i], &pictures[k][i], 3) != 0;
            // The count is in pixels and the size in bytes, hence the factor 3: 3200 changed
            // pixels give 9600 / 192000 = 0.05.
            double share = double(differ) * 3 / double(pictures[0].size());
            if (orbit)
                EXPECT_GT(share, 0.05) << model << ": picture " << k;
            else
                EXPECT_LT(share, 0.01) << model << ": picture " << k;
        }
    }
}
