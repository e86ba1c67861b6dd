// import_test.cpp -- grvtool import: triangle counts, bounds, axes, materials, textures,
// cameras and lights of real and hand-written models; bad models refused; the viewer shows
// what was imported.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>
#include <array>

#include "scene/loader.h"
#include "tests/support/files.h"
#include "tests/support/run_command.h"
#include "scene/vecmath.h"
#include "tools/grvtool/import.h"
#include "tools/grvtool/import_view.h"

namespace fs = std::filesystem;

namespace {

// The tests drive the importer in two ways: in-process through ImportScene, which lets them look
// at the scene and result structures, and as a child process through the built tool, which also
// covers the exit code, the messages and the written scene file. Expected values come either from
// a second reading by the asset library or from models composed in the test, whose numbers can be
// worked out by hand. Output goes into one folder per process, which the tests share, so file
// names must not clash between them. Parts that start the viewer need a display and skip without
// one, after the checks that can do without it.
const fs::path kModels = ASSIMP_MODELS;

// The process id in the name keeps test processes that run at the same time apart. The folder is
// created on every call if absent, so no test depends on another having run first. It is not
// emptied here: files of earlier tests in the same process stay.
fs::path Dir() {
    fs::path d = fs::path(::testing::TempDir()) / ("import_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
}

// The name may hold subfolders, as in "obj/pics/wall.tga"; they are created first. Returning the
// full path lets a call be nested directly in Import.
fs::path Write(const std::string &name, const std::string &bytes) {
    fs::path p = Dir() / name;
    fs::create_directories(p.parent_path());
    WriteFile(p, bytes);
    return p;
}

// Error output is merged into standard output, so the out field holds warnings and refusals as
// well as the summary. The arguments are joined in as they stand, without quoting, so paths passed
// here must not contain spaces.
CommandResult Tool(const std::string &args) {
    return RunCommand(std::string(GRVTOOL_PATH) + " " + args + " 2>&1");
}

// Imports in-process; the textures go to dir/textures.
struct Imported {
    GRV_SCENE scene;
    ImportResult result;
};
// A failed import is recorded with EXPECT, which does not stop the test, and the Imported is
// returned all the same. Callers therefore assert on counts or pointers before they index into the
// scene. The maxElements argument lets a test force meshes to be split without needing a huge
// model.
Imported Import(const fs::path &model, const std::string &up = "auto", float scale = 1,
                int32_t maxElements = kGrvMaxElements) {
    ImportOptions o;
    o.model = model.string();
    // Every call uses this same folder, so pictures of several models gather in it. A test that
    // must prove a picture was written by its own import has to clear the folder first.
    o.textures = (Dir() / "textures").string();
    o.up = up;
    o.scale = scale;
    o.maxElements = maxElements;
    Imported i;
    std::string error;
    EXPECT_TRUE(ImportScene(o, i.scene, i.result, error)) << error;
    return i;
}

// What the asset library itself reports: triangles of every placed mesh, and their bounds
// in the model's own axes.
struct Reference {
    int64_t triangles = 0;
    // The bounds start inside out, so the first point replaces both ends and no special case is
    // needed for it. With no triangle at all they stay infinite.
    aiVector3D lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
};
// PreTransformVertices applies the node transforms to the vertices, so a mesh placed twice is
// counted twice and its points are where the scene puts them. The importer owns the aiScene and
// frees it on return, which is why plain numbers are copied out.
Reference Reported(const fs::path &model) {
    Assimp::Importer importer;
    const aiScene *s =
        importer.ReadFile(model.string(), aiProcess_Triangulate | aiProcess_PreTransformVertices);
    Reference r;
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line leaves with an empty Reference instead of following a null pointer.
    EXPECT_NE(s, nullptr) << importer.GetErrorString();
    if (!s) return r;
    for (unsigned m = 0; m < s->mNumMeshes; ++m) {
        const aiMesh *mesh = s->mMeshes[m];
        // Bounds are taken over vertices that some triangle uses. Loose points and the ends of
        // lines would otherwise stretch the box beyond the surface that gets imported.
        std::set<unsigned> used;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            if (mesh->mFaces[f].mNumIndices == 3) {
                // Points and lines survive triangulation as faces with one or two indices; the
                // test for three keeps them out of the count.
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
    // Same inside-out start as in Reference: a scene without vertices gives infinite bounds, which
    // fail any comparison with a real size.
    GRV_VECTOR lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const GRV_OBJECT &o : s.objects)
        for (const GRV_VECTOR &v : o.vertices) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
    return {lo, hi};
}

// The tolerance is absolute and applies to each axis by itself, so callers scale it to the model
// where needed. A tolerance of 0 demands equal values.
void ExpectNear(const GRV_VECTOR &a, const GRV_VECTOR &b, float tol, const std::string &what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Returns a pointer into the scene's own material list, so the scene must outlive it. The first
// match wins, and null means no material has that name.
const GRV_MATERIAL *MaterialNamed(const GRV_SCENE &s, const std::string &name) {
    for (const GRV_MATERIAL &m : s.materials)
        if (m.name.str() == name) return &m;
    return nullptr;
}

} // namespace

// Real files of the asset library's test set, one or more per format.
TEST(Import, RealModelsKeepTrianglesAndBounds) {
    // yUp states whether the import is expected to turn the file; it selects both the expected
    // bounds and the expected message below.
    struct Case {
        const char *file;
        bool yUp;
    };
    const Case cases[] = {
        {"OBJ/spider.obj", true},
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
        // A missing model stops the test at once, so an incomplete installation cannot pass as a
        // run with fewer cases.
        ASSERT_TRUE(fs::exists(model)) << model << ": install assimp-testmodels";
        Reference ref = Reported(model);
        // The full file name, extension included, goes into the output name. Otherwise
        // BoxTextured.gltf and BoxTextured.glb would write to the same scene file.
        fs::path out = Dir() / "data" / (model.filename().string() + ".grv");
        fs::create_directories(out.parent_path());
        CommandResult r = Tool("import " + model.string() + " " + out.string());
        ASSERT_EQ(r.code, 0) << c.file << ": " << r.out;
        EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;

        GRV_SCENE s;
        std::string error;
        // The order matters: CheckScene runs on the scene only if ReadScene succeeded, and error
        // then holds the message of the step that failed.
        ASSERT_TRUE(ReadScene(s, out.string(), error) && CheckScene(s, out.string(), error))
            << error;
        int64_t triangles = 0;
        for (const GRV_OBJECT &o : s.objects) {
            // Triangles are summed over the objects because a mesh may end up as several of them;
            // object counts are not comparable with mesh counts.
            triangles += o.facecount;
            EXPECT_TRUE(o.castshadow && o.receiveshadow && o.visible && o.hasnormals);
            ASSERT_TRUE(o.neighbours.present()) << c.file;
        }
        EXPECT_EQ(triangles, ref.triangles) << c.file;

        // Y-up files are turned a quarter about X: (x, y, z) -> (x, -z, y).
        GRV_VECTOR lo{ref.lo.x, ref.lo.y, ref.lo.z}, hi{ref.hi.x, ref.hi.y, ref.hi.z};
        // Negating an axis swaps its ends, so the new y minimum comes from the old z maximum. A
        // model reaching from z = 1 to z = 3 lies between y = -3 and y = -1 afterwards.
        if (c.yUp) lo = {ref.lo.x, -ref.hi.z, ref.lo.y}, hi = {ref.hi.x, -ref.lo.z, ref.hi.y};
        auto [slo, shi] = Bounds(s);
        // The tolerance follows the longest side, since float error grows with the coordinates: a
        // model 200 units long may be off by 0.002, one of 1 unit by 0.00001.
        float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        ExpectNear(slo, lo, size * 1e-5f, std::string(c.file) + " min");
        ExpectNear(shi, hi, size * 1e-5f, std::string(c.file) + " max");
        // Both sides are truth values, so this fails when a Y-up file is not reported as turned
        // and equally when a Z-up file is.
        EXPECT_EQ(r.out.find("turned from Y-up") != std::string::npos, c.yUp) << r.out;
    }
}

TEST(Import, RealModelsBringMaterialsAndTextures) {
    // Pictures left by earlier tests are removed, so the comparisons below can succeed only with
    // files these imports wrote.
    fs::remove_all(Dir() / "textures");
    Imported spider = Import(kModels / "OBJ/spider.obj");
    const GRV_MATERIAL *legs = MaterialNamed(spider.scene, "BeinTex");
    ASSERT_NE(legs, nullptr);
    EXPECT_EQ(legs->texturename.str(), "drkwood2.jpg");
    EXPECT_TRUE(legs->textured);
    // The bytes are compared, not the pixels: the picture has to arrive as an exact copy, without
    // being encoded again.
    EXPECT_EQ(ReadText(Dir() / "textures" / "drkwood2.jpg"),
              ReadText(kModels / "OBJ/drkwood2.jpg"));

    // Texture file beside the .gltf, and the same picture embedded in the .glb.
    Imported gltf = Import(kModels / "glTF2/BoxTextured-glTF/BoxTextured.gltf");
    bool found = false;
    for (const GRV_MATERIAL &m : gltf.scene.materials)
        found = found || m.texturename.str() == "CesiumLogoFlat.png";
    EXPECT_TRUE(found);
    Imported glb = Import(kModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    const GRV_MATERIAL *embedded = nullptr;
    for (const GRV_MATERIAL &m : glb.scene.materials)
        if (m.textured) embedded = &m;
    ASSERT_NE(embedded, nullptr);
    // The picture inside the .glb gets a name made from the model's file name and a number, here
    // BoxTextured and 0. Its bytes must still equal those of the loose file next to the .gltf.
    EXPECT_EQ(embedded->texturename.str(), "BoxTextured_0.png");
    EXPECT_EQ(ReadText(Dir() / "textures" / "BoxTextured_0.png"),
              ReadText(kModels / "glTF2/BoxTextured-glTF/CesiumLogoFlat.png"));

    // A 3DS file naming its picture in another letter case than the file has.
    Imported cube = Import(kModels / "3DS/cube_with_diffuse_texture.3DS");
    EXPECT_EQ(cube.scene.materials[0].texturename.str(), "TEST.PNG");
    EXPECT_TRUE(cube.result.warnings.empty());
}

// Each colour channel and factor has a different value, so a mix-up between ambient, diffuse and
// specular, or between red, green and blue, cannot go unnoticed.
TEST(Import, ObjMaterialColoursNormalsAndUvs) {
    // A quad (two triangles) without normals, its material with every colour set and a
    // 2 x 1 TGA as its picture.
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0};
    tga += std::string(6, '\x7f');
    Write("obj/pics/wall.tga", tga);
    Write("obj/quad.mtl", "newmtl brick\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\n"
                          "Ns 50\nd 0.25\nmap_Kd pics/wall.tga\n");
    fs::path obj = Write("obj/quad.obj", "mtllib quad.mtl\nusemtl brick\n"
                                         "v 0 0 0\nv 2 0 0\nv 2 3 0\nv 0 3 0\n"
                                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                         "f 1/1 2/2 3/3 4/4\n");
    Imported i = Import(obj, "z"); // its own axes, to compare positions and coordinates
    ASSERT_EQ(i.scene.objectcount, 1);
    const GRV_OBJECT &o = i.scene.objects[0];
    EXPECT_EQ(o.facecount, 2);
    EXPECT_EQ(o.vertexcount, 4); // joined: the two triangles share two corners
    ASSERT_TRUE(o.hasuv && o.hasnormals);
    // Joining may reorder the vertices, so the expected texture coordinates are derived from each
    // vertex's position and not from its index in the file.
    for (int32_t v = 0; v < o.vertexcount; ++v) {
        // The quad lies in the plane z = 0 with its corners counter-clockwise seen from +Z, and
        // the file has no normals, so each generated one must be +Z.
        ExpectNear(o.normals[v], {0, 0, 1}, 1e-6f, "generated normal");
        // Pictures are stored top row first: v runs downwards in the engine.
        const GRV_VECTOR &p = o.vertices[v];
        // The file pairs corner (2, 3) with coordinate (1, 1). It must come out as u = 2 / 2 = 1
        // and v = 1 - 3 / 3 = 0, while corner (0, 0) gets v = 1.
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
    // The material file says pics/wall.tga, yet the scene stores the bare file name: the subfolder
    // is dropped, and the picture lands directly in the textures folder.
    EXPECT_EQ(m.texturename.str(), "wall.tga");
    EXPECT_EQ(ReadText(Dir() / "textures" / "wall.tga"), tga);
    // No camera and no light in an OBJ: an orbit around the quad and one light.
    EXPECT_FALSE(i.result.modelCamera);
    // More than two keys tell the generated orbit from a still camera, which the glTF test below
    // expects to have exactly two.
    EXPECT_GT(i.scene.camposkeycount, 2);
    EXPECT_EQ(i.result.lights, 1);
    EXPECT_TRUE(i.scene.lights[0].enabled);
    // The light after the last used one still has an entry in the scene; its enabled flag is what
    // says that it does not shine.
    EXPECT_FALSE(i.scene.lights[1].enabled);
}

// A model in memory gives the same geometry as its file, and reads nothing else from disk:
// its material file and picture beside the named path are not taken.
TEST(Import, AModelInMemoryReadsNoOtherFile) {
    Write("mem/quad.mtl", "newmtl brick\nKd 0.4 0.5 0.6\nmap_Kd wall.tga\n");
    Write("mem/wall.tga", std::string{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0} +
                              std::string(3, '\x7f'));
    const std::string text = "mtllib quad.mtl\nusemtl brick\nv 0 0 0\nv 2 0 0\nv 2 3 0\n"
                             "v 0 3 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
    const fs::path obj = Write("mem/quad.obj", text);
    Imported file = Import(obj, "z");
    // The textures folder is left unset on purpose: nothing may be written for a model in memory,
    // which the check of texturesWritten at the end confirms.
    ImportOptions o;
    o.model = obj.string();
    // The bytes equal those in the file at the named path, so any difference between the two
    // imports must come from the neighbouring files and not from the geometry.
    o.modelBytes = text;
    o.up = "z";
    Imported mem;
    std::string error;
    ASSERT_TRUE(ImportScene(o, mem.scene, mem.result, error)) << error;
    ASSERT_EQ(file.scene.objectcount, 1);
    ASSERT_EQ(mem.scene.objectcount, 1);
    const GRV_OBJECT &a = file.scene.objects[0], &b = mem.scene.objects[0];
    ASSERT_EQ(a.vertexcount, b.vertexcount);
    ASSERT_EQ(a.facecount, b.facecount);
    // Both imports parse the same text with the same axis setting, so positions must match exactly
    // and the tolerance is 0.
    for (int32_t v = 0; v < a.vertexcount; ++v)
        ExpectNear(b.vertices[v], a.vertices[v], 0, "vertex");
    EXPECT_TRUE(file.scene.materials[a.material].textured);
    // Without its file the material keeps the reader's defaults.
    const GRV_MATERIAL &fm = file.scene.materials[a.material],
                       &mm = mem.scene.materials[b.material];
    EXPECT_FLOAT_EQ(fm.diffuse.r, 0.4f);
    // The test asks for a difference from 0.4 and not for a certain value, so it does not depend
    // on which default colour the reader uses.
    EXPECT_NE(mm.diffuse.r, fm.diffuse.r);
    EXPECT_FALSE(mm.textured);
    EXPECT_TRUE(mem.result.texturesWritten.empty());
}

TEST(Import, GltfIsTurnedToZUpWithNodesCameraAndLightBakedIn) {
    // One triangle under a node moved by (10, 0, 0); a camera at (10.5, 1, 3) looking down -Z
    // (glTF's camera looks along its -Z); a point light at (0, 4, 0). Y is up.
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 2, -3};
    std::string bin(reinterpret_cast<const char *>(tri), sizeof tri);
    std::string b64;
    const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < bin.size(); i += 3) {
        uint32_t n = uint8_t(bin[i]) << 16 | (i + 1 < bin.size() ? uint8_t(bin[i + 1]) << 8 : 0) |
                     (i + 2 < bin.size() ? uint8_t(bin[i + 2]) : 0);
        b64 += abc[n >> 18 & 63];
        b64 += abc[n >> 12 & 63];
        b64 += i + 1 < bin.size() ? abc[n >> 6 & 63] : '=';
        b64 += i + 2 < bin.size() ? abc[n & 63] : '=';
    }
    std::ostringstream g;
    g << R"({"asset":{"version":"2.0"},"scene":0,
      "scenes":[{"nodes":[0,1,2]}],
      "nodes":[{"mesh":0,"translation":[10,0,0],"name":"tri"},
               {"camera":0,"translation":[10.5,1,3],"name":"cam"},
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
    std::set<std::tuple<float, float, float>> got, want = {{20, 0, 0}, {22, 0, 0}, {20, 6, 4}};
    for (const GRV_VECTOR &v : o.vertices)
        got.insert({v.x, v.y, v.z});
    EXPECT_EQ(got, want); // (x + 10, -z, y) times the scale 2
    EXPECT_TRUE(i.result.turnedToZUp);

    ASSERT_TRUE(i.result.modelCamera);
    ASSERT_EQ(i.scene.camposkeycount, 13); // a swing of 12 keys
    ExpectNear({i.scene.camposkeys[0].x, i.scene.camposkeys[0].y, i.scene.camposkeys[0].z},
               {21, -6, 2}, 1e-5f, "camera eye");
    const GRV_KEYVECTOR &t = i.scene.camtargetkeys[0];
    EXPECT_NEAR(t.x, 21, 1e-5f);
    EXPECT_GT(t.y, -6); // looking along +Y after the turn (glTF's -Z)
    EXPECT_NEAR(t.z, 2, 1e-5f);
    EXPECT_NEAR(i.scene.cameranear, 1, 1e-5f);
    EXPECT_NEAR(i.scene.camerafar, 180, 1e-3f);
    // The vertical angle of view, near what the file gives (the reader hands out an
    // approximate horizontal angle).
    EXPECT_NEAR(i.scene.camerafov, 0.8f, 0.08f);

    ASSERT_EQ(i.result.lights, 1);
    const GRV_LIGHT &l = i.scene.lights[0];
    ExpectNear(l.pos, {0, 0, 8}, 1e-5f, "light");
    ExpectNear({l.diffuse.r, l.diffuse.g, l.diffuse.b}, {1, 0.5f, 0.25f}, 1e-6f, "light colour");

    // --up z keeps the axes as they are.
    Imported kept = Import(file, "z");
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
    // The bits of i choose the corner: the lowest gives x, the next y, the third z. OBJ counts
    // from 1, so i = 5 writes vertex 6 at (1, 0, 1).
    for (int i = 0; i < 8; ++i)
        obj += "v " + std::to_string(i & 1) + " " + std::to_string(i >> 1 & 1) + " " +
               std::to_string(i >> 2 & 1) + "\n";
    obj += "vn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\nvn 0 0 1\nvn 0 0 -1\n";
    // Each row holds four corner numbers and then the number of the side's normal. The first row,
    // corners 2, 4, 8 and 6, is the side at x = 1 and uses normal 1, which is +X.
    const int sides[6][5] = {{2, 4, 8, 6, 1}, {1, 5, 7, 3, 2}, {3, 7, 8, 4, 3},
                             {1, 2, 6, 5, 4}, {5, 6, 8, 7, 5}, {1, 3, 4, 2, 6}};
    for (const auto &s : sides)
        obj += "f " + std::to_string(s[0]) + "//" + std::to_string(s[4]) + " " +
               std::to_string(s[1]) + "//" + std::to_string(s[4]) + " " + std::to_string(s[2]) +
               "//" + std::to_string(s[4]) + " " + std::to_string(s[3]) + "//" +
               std::to_string(s[4]) + "\n";
    // The grid starts at x = 5, clear of the unit box, so no position is shared between the two
    // and corner counts belong to the grid alone.
    obj += "o grid\n";
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 10; ++x)
            obj += "v " + std::to_string(x + 5) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // OBJ vertex numbers run on through the whole file, so after the 8 box corners the
            // grid starts at 9. Each row has 11 vertices: for x = 2, y = 1 the quad is 22, 23, 34,
            // 33.
            int a = 9 + y * 11 + x;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + 12) + " " + std::to_string(a + 11) + "\n";
        }
    Imported i = Import(Write("split.obj", obj), "z", 1, 50);
    int64_t triangles = 0;
    std::multiset<std::tuple<float, float, float>> corners;
    for (const GRV_OBJECT &o : i.scene.objects) {
        EXPECT_LE(o.facecount, 50);
        EXPECT_LE(o.vertexcount, 50);
        triangles += o.facecount;
        // The name is compared as a prefix, so an object whose name continues after "box" still
        // counts as the box.
        if (o.name.str().rfind("box", 0) == 0) {
            // The box's 24 corners share 8 places: every edge has a face across it.
            EXPECT_EQ(o.facecount, 12);
            // A neighbour entry below 0 would mean an open edge. Corners with different normals
            // cannot be joined into one vertex, so this passes only if neighbours are found by
            // position.
            for (const GRV_FACE &n : o.neighbours)
                for (int k = 0; k < 3; ++k)
                    EXPECT_GE(n[k], 0);
        } else {
            // Corners are collected by position, since index numbers start afresh in each piece.
            // The multiset keeps repeats, so a lost or doubled triangle changes the counts below.
            for (const GRV_FACE &f : o.faces)
                for (int k = 0; k < 3; ++k)
                    corners.insert({o.vertices[f[k]].x, o.vertices[f[k]].y, o.vertices[f[k]].z});
        }
    }
    // The box gives 6 sides of 2 triangles each, the grid 100 quads of 2 each: 12 + 200.
    EXPECT_EQ(triangles, 212);
    // 200 triangles with at most 50 in a piece need four pieces or more, and the box adds one
    // object.
    EXPECT_GE(i.scene.objectcount, 5);        // the box, and the grid in at least four pieces
    EXPECT_EQ(corners.size(), 600u);          // every grid triangle once
    EXPECT_EQ(corners.count({5, 0, 0}), 2u);  // a corner of the grid: two triangles
    EXPECT_EQ(corners.count({10, 5, 0}), 6u); // an inner corner: six triangles meet there
}

TEST(Import, BadModelsAreRefusedWithTheirReason) {
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                               "property float y\nproperty float z\nelement face 1\n"
                               "property list uchar int vertex_indices\n";
    std::string glb = ReadText(kModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    std::string fbx = ReadText(kModels / "FBX/box.fbx");
    struct Case {
        const char *name;
        std::string bytes;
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
        {"glued.ply", header + "end_headerelement\n0 0 0\n", "PLY header without \"end_header\""},
        {"cut.glb", glb.substr(0, glb.size() / 2), "GLTF"},
        {"cut.fbx", fbx.substr(0, fbx.size() / 2), "FBX"},
        {"noise.bin", std::string(300, '\x9c'), "No suitable reader found"},
        {"point.obj", "v 1 2 3\nv 1 2 3\nv 1 2 3\nf 1 2 3\nv 1 2 3\nf 1 4 2\n",
         "every vertex is at one point: the model has no visible extent"},
    };
    for (const Case &c : cases) {
        fs::path in = Write("bad/" + std::string(c.name), c.bytes), out = Dir() / "bad/out.grv";
        fs::remove(out);
        CommandResult r = Tool("import " + in.string() + " " + out.string());
        EXPECT_EQ(r.code, 1) << c.name << ": " << r.out;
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
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    fs::path show = Dir() / "viewshow";
    fs::create_directories(show / "data");
    const char *models[] = {
        "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",         // orbit made
        "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", // its own camera
    };
    for (const char *model : models) {
        fs::path scene = show / "data" / (fs::path(model).stem().string() + ".grv");
        CommandResult r = Tool("import " + (kModels / model).string() + " " + scene.string());
        ASSERT_EQ(r.code, 0) << r.out;
        std::vector<std::vector<unsigned char>> pictures;
        for (int time : {0, 100, 250}) {
            fs::path shot = Dir() / ("view" + std::to_string(time) + ".ppm");
            CommandResult v = Tool("view " + scene.string() + " --size 320x240 --frames 2 --time " +
                                   std::to_string(time) + " --screenshot " + shot.string());
            ASSERT_EQ(v.code, 0) << v.out;
            std::ifstream in(shot, std::ios::binary);
            std::string magic;
            int w = 0, h = 0, max = 0;
            in >> magic >> w >> h >> max;
            in.get();
            ASSERT_EQ(magic, "P6");
            ASSERT_EQ(w, 320);
            std::vector<unsigned char> px(size_t(w) * h * 3);
            in.read(reinterpret_cast<char *>(px.data()), std::streamsize(px.size()));
            pictures.push_back(std::vector<unsigned char>(px.begin() + 40 * w * 3, px.end()));
            // Lit pixels below the help text at the top; their extent.
            int lit = 0, x0 = w, x1 = -1, y0 = h, y1 = -1;
            for (int y = 40; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const unsigned char *p = &px[(size_t(y) * w + x) * 3];
                    if (p[0] + p[1] + p[2] > 30) {
                        ++lit;
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
                }
            double share = double(lit) / (w * (h - 40));
            std::string at = std::string(model) + " at time " + std::to_string(time);
            EXPECT_GT(share, 0.08) << at << ": the model is lost or tiny";
            EXPECT_LT(share, 0.9) << at << ": the camera is inside the model";
            // The picture's middle lies within the model's extent.
            EXPECT_LT(x0, w / 2) << at;
            EXPECT_GT(x1, w / 2) << at;
            EXPECT_LT(y0, h / 2) << at;
            EXPECT_GT(y1, h / 2) << at;
        }
        // The camera moves: the orbit, and the model's own camera swinging about its target.
        for (size_t k = 1; k < pictures.size(); ++k) {
            size_t differ = 0;
            for (size_t i = 0; i < pictures[0].size(); i += 3)
                differ += std::memcmp(&pictures[0][i], &pictures[k][i], 3) != 0;
            double share = double(differ) * 3 / double(pictures[0].size());
            EXPECT_GT(share, 0.05) << model << ": picture " << k;
        }
    }
}

namespace {

// A box with its tall side (4 units) along one axis, as text in a model format.
std::string TallBoxObj(bool tallAlongY) {
    std::string obj;
    for (int i = 0; i < 8; ++i) {
        // b is the long side with the values 0 and 4, the other two are 0 or 1. For i = 2 the line
        // is "v 0 4 0" when tall along Y and "v 0 0 4" when tall along Z.
        float a = float(i & 1), b = float(i >> 1 & 1) * 4, c = float(i >> 2 & 1);
        obj += tallAlongY ? "v " + std::to_string(a) + " " + std::to_string(b) + " " +
                                std::to_string(c) + "\n"
                          : "v " + std::to_string(a) + " " + std::to_string(c) + " " +
                                std::to_string(b) + "\n";
    }
    // Counter-clockwise from outside; swapping two axes mirrors, so the order turns round.
    const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                             {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto &f : faces) {
        obj += "f";
        // With the box tall along Z the corners are read backwards, so 1 3 4 2 becomes 2 4 3 1.
        // Without this the mirrored box would have its faces pointing inwards.
        for (int k = 0; k < 4; ++k)
            obj += " " + std::to_string(f[tallAlongY ? k : 3 - k]);
        obj += "\n";
    }
    return obj;
}

// The same quads as an ASCII PLY file, which has no materials.
std::string PlyOf(const std::string &obj) {
    std::istringstream in(obj);
    std::string verts, faces;
    int nv = 0, nf = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string kind;
        l >> kind;
        std::string rest;
        std::getline(l, rest);
        if (kind == "v") verts += rest + "\n", ++nv;
        if (kind == "f") {
            std::istringstream q(rest);
            int a, b, c, d;
            q >> a >> b >> c >> d;
            faces += "4 " + std::to_string(a - 1) + " " + std::to_string(b - 1) + " " +
                     std::to_string(c - 1) + " " + std::to_string(d - 1) + "\n";
            ++nf;
        }
    }
    return "ply\nformat ascii 1.0\nelement vertex " + std::to_string(nv) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
           std::to_string(nf) + "\nproperty list uchar int vertex_indices\nend_header\n" + verts +
           faces;
}

// Understands just what TallBoxObj writes: "v" lines with three numbers, then "f" lines with four
// plain indices. The vertices must come before the faces that use them, because corners are looked
// up as soon as a face is read.
std::string StlOf(const std::string &obj) {
    std::vector<aiVector3D> v;
    std::istringstream in(obj);
    std::string stl = "solid box\n";
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string kind;
        l >> kind;
        if (kind == "v") {
            aiVector3D p;
            l >> p.x >> p.y >> p.z;
            v.push_back(p);
        } else if (kind == "f") {
            int q[4];
            l >> q[0] >> q[1] >> q[2] >> q[3];
            // STL has triangles only, so each quad is cut along the diagonal from its first to its
            // third corner. The six sides give 12 facets.
            for (const auto &t : {std::array<int, 3>{q[0], q[1], q[2]}, {q[0], q[2], q[3]}}) {
                const aiVector3D &a = v[size_t(t[0] - 1)], &b = v[size_t(t[1] - 1)],
                                 &c = v[size_t(t[2] - 1)];
                // For assimp vectors the ^ operator is the cross product. With counter-clockwise
                // corners it points out of the box, which keeps the stated normal in agreement
                // with the winding.
                aiVector3D n = ((b - a) ^ (c - a)).Normalize();
                stl += "facet normal " + std::to_string(n.x) + " " + std::to_string(n.y) + " " +
                       std::to_string(n.z) + "\nouter loop\n";
                for (int k : t)
                    stl += "vertex " + std::to_string(v[size_t(k - 1)].x) + " " +
                           std::to_string(v[size_t(k - 1)].y) + " " +
                           std::to_string(v[size_t(k - 1)].z) + "\n";
                stl += "endloop\nendfacet\n";
            }
        }
    }
    return stl + "endsolid box\n";
}

// Reads a binary PPM the viewer wrote.
std::vector<unsigned char> ReadPpm(const fs::path &file, int &w, int &h) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 3);
    in.read(reinterpret_cast<char *>(px.data()), std::streamsize(px.size()));
    // A short file sets the stream's fail state during the read. Both that and a wrong magic
    // number give an empty result, so callers need just one check before they touch pixels.
    if (magic != "P6" || !in) px.clear();
    return px;
}

} // namespace

// OBJ is taken as Y-up, as the common tools write it; STL stays Z-up; --up decides; the
// summary line says which axis was assumed. A model without materials is a lit grey.
TEST(Import, AxesAsTheToolsWriteThemAndAGreyForModelsWithoutMaterials) {
    struct Case {
        const char *name;
        std::string bytes;
        const char *up;
        const char *said;
    };
    const std::string yTall = TallBoxObj(true), zTall = TallBoxObj(false);
    const Case cases[] = {
        {"tall_y.obj", yTall, "",
         "taken as Y-up and turned from Y-up to Z-up (OBJ files are "
         "written Y-up)"},
        {"tall_z.obj", zTall, "--up z", "taken as Z-up (--up z)"},
        {"tall_z.stl", StlOf(zTall), "", "taken as Z-up (the format states no axis)"},
        {"tall_y.stl", StlOf(yTall), "--up y",
         "taken as Y-up and turned from Y-up to Z-up (--up y)"},
        {"tall_z.ply", PlyOf(zTall), "", "taken as Z-up (the format states no axis)"},
    };
    for (const Case &c : cases) {
        fs::path model = Write("axes/" + std::string(c.name), c.bytes);
        fs::path out = Dir() / "axes" / "data" / (std::string(c.name) + ".grv");
        fs::create_directories(out.parent_path());
        CommandResult r = Tool("import " + model.string() + " " + out.string() + " " + c.up);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.name << ": " << r.out;
        GRV_SCENE s;
        std::string error;
        ASSERT_TRUE(ReadScene(s, out.string(), error)) << error;
        auto [lo, hi] = Bounds(s);
        EXPECT_NEAR(hi.z - lo.z, 4, 1e-4f) << c.name << ": the tall side stands up";
        EXPECT_NEAR(hi.x - lo.x, 1, 1e-4f) << c.name;
        EXPECT_NEAR(hi.y - lo.y, 1, 1e-4f) << c.name;
        // No file has a material: a mid grey with a darker ambient share (the PLY reader's
        // white stand-in included).
        ASSERT_EQ(s.materialcount, 1);
        const GRV_MATERIAL &m = s.materials[0];
        EXPECT_NEAR(m.diffuse.r, 0.6f, 1e-6f) << c.name;
        EXPECT_TRUE(m.diffuse.r == m.diffuse.g && m.diffuse.g == m.diffuse.b) << c.name;
        EXPECT_LT(m.ambient.r, m.diffuse.r) << c.name;
        EXPECT_FLOAT_EQ(m.constantalpha, 1) << c.name;
    }

    // Under the default light the grey box shows its sides in different shades, none
    // washed out to white.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    fs::path shot = Dir() / "axes" / "grey.ppm";
    CommandResult v = Tool("view " + (Dir() / "axes" / "data" / "tall_z.stl.grv").string() +
                           " --size 320x240 --frames 2 --screenshot " + shot.string());
    ASSERT_EQ(v.code, 0) << v.out;
    int w = 0, h = 0;
    std::vector<unsigned char> px = ReadPpm(shot, w, h);
    ASSERT_FALSE(px.empty());
    std::set<int> shades;
    int white = 0, lit = 0;
    for (int y = 40; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char *p = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
            if (p[0] + p[1] + p[2] <= 30) continue;
            ++lit;
            shades.insert(p[0] / 16);
            white += p[0] > 245 && p[1] > 245 && p[2] > 245;
        }
    EXPECT_GT(lit, 1000) << "the box is on screen";
    EXPECT_GE(shades.size(), 3u) << "its sides differ in shade";
    EXPECT_LT(white, lit / 10) << "not a flat white";
}

namespace {

// A COLLADA file (Z-up) with one triangle per material and, optionally, a camera at
// (0, 0, 10) looking straight down with its up vector along +X.
std::string Collada(const std::vector<std::pair<std::string, std::string>> &effects, bool camera) {
    std::string fx, mats, tris, binds;
    for (size_t i = 0; i < effects.size(); ++i) {
        const std::string n = effects[i].first, k = std::to_string(i);
        // The names form a chain that must stay unbroken: triangles use symbol m0, the
        // instance_material ties m0 to the material "name-id", and that points to the effect
        // "name-fx". The caller's XML goes into the phong element after the diffuse colour.
        fx += "<effect id=\"" + n +
              "-fx\"><profile_COMMON><technique sid=\"c\"><phong>"
              "<diffuse><color>0.8 0.8 0.8 1</color></diffuse>" +
              effects[i].second + "</phong></technique></profile_COMMON></effect>\n";
        mats += "<material id=\"" + n + "-id\" name=\"" + n + "\"><instance_effect url=\"#" + n +
                "-fx\"/></material>\n";
        // Every material gets its own group of two triangles over the same four corners, so each
        // one is in use and has geometry of its own to be attached to.
        tris += "<triangles material=\"m" + k +
                "\" count=\"2\"><input semantic=\"VERTEX\" "
                "source=\"#q-v\" offset=\"0\"/><p>0 1 2 0 2 3</p></triangles>\n";
        binds += "<instance_material symbol=\"m" + k + "\" target=\"#" + n + "-id\"/>\n";
    }
    std::string cam = camera ? R"(<library_cameras><camera id="eye-cam" name="eye"><optics>
        <technique_common><perspective><yfov>40</yfov><aspect_ratio>1.333</aspect_ratio>
        <znear>0.5</znear><zfar>100</zfar></perspective></technique_common></optics></camera>
        </library_cameras>)"
                             : "";
    // A COLLADA camera looks along its local -Z, which from a height of 10 in a Z-up file is
    // straight down. The rotation about Z leaves that direction alone and changes just the roll.
    std::string camNode = camera ? R"(<node id="eye" name="eye"><translate>0 0 10</translate>
        <rotate>0 0 1 -90</rotate><instance_camera url="#eye-cam"/></node>)"
                                 : "";
    // The four corners span x from -3 to 3 and y from -2 to 2, a quad of 6 x 4. Its unequal sides
    // are what makes the camera's roll visible in a picture.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><up_axis>Z_UP</up_axis></asset>)" +
           cam + "<library_effects>" + fx + "</library_effects><library_materials>" + mats +
           R"(</library_materials><library_geometries><geometry id="q" name="q"><mesh>
<source id="q-pos"><float_array id="q-arr" count="12">-3 -2 0 3 -2 0 3 2 0 -3 2 0</float_array>
<technique_common><accessor source="#q-arr" count="4" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="q-v"><input semantic="POSITION" source="#q-pos"/></vertices>)" +
           tris + R"(</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="n" name="n"><instance_geometry url="#q">
<bind_material><technique_common>)" +
           binds + R"(</technique_common></bind_material></instance_geometry></node>)" + camNode +
           R"(</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/>
</scene></COLLADA>)";
}

} // namespace

// Opacity as the file's own mode means it; a model whose every material would vanish is
// taken as opaque, with a warning.
TEST(Import, ColladaOpacityFollowsTheTransparencyModes) {
    Imported i = Import(Write(
        "alpha/modes.dae", Collada({{"alone0", "<transparency><float>0</float></transparency>"},
                                    {"alone25", "<transparency><float>0.25</float></transparency>"},
                                    {"aone", "<transparent opaque=\"A_ONE\"><color>1 1 1 0.5"
                                             "</color></transparent><transparency><float>0.5"
                                             "</float></transparency>"},
                                    {"rgbzero", "<transparent opaque=\"RGB_ZERO\"><color>0.4 "
                                                "0.4 0.4 1</color></transparent><transparency>"
                                                "<float>1</float></transparency>"},
                                    {"plain", ""}},
                                   false)));
    // A transparency on its own counts as the share that is see-through: 1 - 0.25 = 0.75. A_ONE
    // multiplies the alpha by the factor, 0.5 x 0.5 = 0.25. RGB_ZERO takes the colour as
    // see-through: 1 - 0.4 x 1 = 0.6.
    const std::pair<const char *, float> want[] = {
        {"alone0", 1}, {"alone25", 0.75f}, {"aone", 0.25f}, {"rgbzero", 0.6f}, {"plain", 1}};
    for (auto [name, opacity] : want) {
        const GRV_MATERIAL *m = MaterialNamed(i.scene, name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_NEAR(m->constantalpha, opacity, 1e-3f) << name;
        // Blending has to follow the opacity: materials at full opacity keep mode 0, and those
        // below it use mode 2.
        EXPECT_EQ(m->blend, opacity < 1 ? 2 : 0) << name;
    }
    EXPECT_TRUE(i.result.warnings.empty());

    // Both materials come to opacity 0 by different routes: the first through an alpha of 0, the
    // second through 1 - 1. No visible material is left, which is the condition for taking the
    // model as opaque.
    Imported clear = Import(Write(
        "alpha/clear.dae", Collada({{"a", "<transparent><color>1 1 1 0</color></transparent>"},
                                    {"b", "<transparency><float>1</float></transparency>"}},
                                   false)));
    for (const GRV_MATERIAL &m : clear.scene.materials) {
        EXPECT_FLOAT_EQ(m.constantalpha, 1) << m.name.str();
        EXPECT_EQ(m.blend, 0) << m.name.str();
    }
    // One warning is expected for the whole model, not one for each material. The check must stop
    // the test on failure, because the next line reads the first entry.
    ASSERT_EQ(clear.result.warnings.size(), 1u);
    EXPECT_NE(clear.result.warnings[0].find("fully transparent"), std::string::npos);
}

// A camera that looks straight down keeps its roll: the engine's upright camera is tilted
// a little towards the camera's own up vector, and the model is on screen.
TEST(Import, ACameraLookingAlongTheUpAxisSeesTheModelWithItsRoll) {
    fs::path model = Write("cam/down.dae", Collada({{"grey", ""}}, true));
    Imported i = Import(model);
    ASSERT_TRUE(i.result.modelCamera);
    const GRV_KEYVECTOR &e = i.scene.camposkeys[0], &t = i.scene.camtargetkeys[0];
    // The file declares Z_UP, so the automatic choice of axis leaves positions alone and the eye
    // stays where the node puts it.
    ExpectNear({e.x, e.y, e.z}, {0, 0, 10}, 1e-4f, "eye");
    GRV_VECTOR d{t.x - e.x, t.y - e.y, t.z - e.z};
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The direction is divided by its length, so the limit is a cosine: -0.999 allows a tilt of
    // about 2.5 degrees at most. The next check sets the lower end, since a view exactly along the
    // up axis would leave the roll undefined.
    EXPECT_LT(d.z / len, -0.999f) << "still looking down";
    // The node turns the camera -90 degrees about Z: its up (local +Y) points along +X.
    EXPECT_GT(d.x / len, 0.001f) << "tilted towards its up vector";
    // The tilt must go towards +X alone; a share along y would turn the picture.
    EXPECT_NEAR(d.y / len, 0, 1e-5f);
    ASSERT_EQ(i.result.warnings.size(), 1u);
    EXPECT_NE(i.result.warnings[0].find("looks straight down"), std::string::npos);

    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    fs::path out = Dir() / "cam" / "data" / "down.grv";
    fs::create_directories(out.parent_path());
    ASSERT_EQ(Tool("import " + model.string() + " " + out.string()).code, 0);
    fs::path shot = Dir() / "cam" / "down.ppm";
    CommandResult v =
        Tool("view " + out.string() + " --size 320x240 --frames 2 --screenshot " + shot.string());
    ASSERT_EQ(v.code, 0) << v.out;
    int w = 0, h = 0;
    std::vector<unsigned char> px = ReadPpm(shot, w, h);
    ASSERT_FALSE(px.empty());
    // The 6 x 4 quad, seen from 10 above with its long side along the camera's up: taller
    // than wide on screen.
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 40; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char *p = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
            if (p[0] + p[1] + p[2] > 30)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y),
                y1 = std::max(y1, y);
        }
    // With no lit pixel the extents keep their start values, and the comparison below would read
    // -1 - 240 > -1 - 320, which is true. This check keeps a black picture from passing.
    ASSERT_GE(x1, 0) << "the view is black";
    // The 6-unit side lies along x, which is the camera's up direction, so it must run from top to
    // bottom on screen. With the roll lost it would lie across, and the quad would be wider than
    // tall.
    EXPECT_GT(y1 - y0, x1 - x0) << "the camera's roll is kept";
}

// A still import needs no animation, and finds pictures named without an extension.
TEST(Import, AnimationsAreDroppedAndExtensionlessTexturesFound) {
    // A B3D model whose key (frame 221) lies past its animation's 220 frames.
    auto i32 = [](int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
    auto f32 = [](float v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
    // A chunk is a four-letter tag, the length of its body and the body itself. Since the length
    // is taken from the finished body, the model has to be built from the inside out: vertices and
    // triangles, then mesh, then node, then file.
    auto chunk = [&](const char *tag, const std::string &body) {
        return std::string(tag, 4) + i32(int32_t(body.size())) + body;
    };
    std::string vrts = i32(0) + i32(0) + i32(0);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 2.f})
        vrts += f32(f);
    std::string mesh = chunk("MESH", i32(-1) + chunk("VRTS", vrts) +
                                         chunk("TRIS", i32(-1) + i32(0) + i32(1) + i32(2)));
    // The two keys are at frames 0 and 221, and the animation below is declared with 220 frames.
    // The second key is therefore one frame too late.
    std::string keys =
        i32(1) + i32(0) + f32(0) + f32(0) + f32(0) + i32(221) + f32(0) + f32(0) + f32(1);
    // The length of 5 includes the terminating zero, because names in this format end with one.
    // Without it the reader would take the following numbers as part of the name.
    std::string node = std::string("root", 5);
    // The node gets no shift, a scale of 1 on each axis and the identity rotation, whose
    // quaternion has its 1 in front.
    for (float f : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f})
        node += f32(f);
    node += mesh + chunk("ANIM", i32(0) + i32(220) + f32(25)) + chunk("KEYS", keys);
    fs::path b3d = Write("still/walk.b3d", chunk("BB3D", i32(1) + chunk("NODE", node)));
    Imported walk = Import(b3d);
    // The out-of-range key must not cost the model its geometry: the single triangle still
    // arrives.
    EXPECT_EQ(walk.result.triangles, 1);

    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 9, 9, 9};
    Write("still/l_legs.tga", tga);
    // The material names the picture l_legs while the file beside it is l_legs.tga. The scene must
    // store the name with the extension, as that is the name of the actual file.
    Write("still/legs.mtl", "newmtl legs\nKd 1 1 1\nmap_Kd l_legs\n");
    Imported legs = Import(Write("still/legs.obj", "mtllib legs.mtl\nusemtl legs\nv 0 0 0\n"
                                                   "v 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                                   "f 1/1 2/2 3/3\n"));
    const GRV_MATERIAL *m = MaterialNamed(legs.scene, "legs");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->textured);
    EXPECT_EQ(m->texturename.str(), "l_legs.tga");
    EXPECT_TRUE(legs.result.warnings.empty()) << legs.result.warnings[0];
}

// The asset library runs in a child process: its crash, or a model that needs more memory
// than the limit, ends the import with one line and exit code 1, and nothing is written.
TEST(Import, TheReaderRunsInAChildProcessUnderLimits) {
    const fs::path out = Dir() / "child/out.grv";
    fs::create_directories(out.parent_path());
    auto importIt = [&](const fs::path &model, const std::string &options) {
        fs::remove(out);
        return Tool("import " + options + " " + model.string() + " " + out.string());
    };
    // The fuzz target's inputs: the first byte picks the format.
    for (const auto &e : fs::directory_iterator(KNOWN_FAULTS)) {
        const std::string bytes = ReadText(e.path());
        fs::path model =
            Write("child/" + e.path().stem().string() + "." + (bytes[0] == 'f' ? "off" : "obj"),
                  bytes.substr(1));
        SCOPED_TRACE(model.filename().string());
        CommandResult r = importIt(model, "");
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_EQ(r.out.rfind("grvtool: " + model.string() + ": ", 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_FALSE(fs::exists(out));
    }
    // The OFF file that crashed the reader from a file: the crash is one line.
    {
        const std::string off = ReadText(fs::path(KNOWN_FAULTS) / "off_face_line_segv.off");
        fs::path model = Write("child/crash.off", off.substr(1));
        CommandResult r = importIt(model, "");
        EXPECT_EQ(r.out, "grvtool: " + model.string() + ": the importer crashed (SIGSEGV)\n");
    }
    // A model of many small triangles: taken with the default limit, refused under a
    // limit it needs more than.
    std::string obj;
    for (int i = 0; i < 60000; ++i)
        obj += "v " + std::to_string(i % 97) + " " + std::to_string(i / 97) + " " +
               std::to_string(i % 13) + "\n";
    for (int i = 1; i + 2 <= 60000; i += 3)
        obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " +
               std::to_string(i + 2) + "\n";
    const fs::path big = Write("child/many.obj", obj);
    CommandResult fits = importIt(big, "");
    EXPECT_EQ(fits.code, 0) << fits.out;
    EXPECT_TRUE(fs::exists(out));
#if !defined(__SANITIZE_ADDRESS__)
    CommandResult tight = importIt(big, "--max-memory 100M");
    EXPECT_EQ(tight.out, "grvtool: " + big.string() + ": the importer needs more than 100 MB\n");
    EXPECT_EQ(tight.code, 1);
    EXPECT_FALSE(fs::exists(out));
#endif
    // A reader that never finishes: the OBJ names its material file, a FIFO nobody writes,
    // and the library's open of it blocks. The wall clock ends it.
    const fs::path hangMtl = Dir() / "child/hang.mtl";
    fs::remove(hangMtl);
    ASSERT_EQ(mkfifo(hangMtl.c_str(), 0600), 0);
    const fs::path hang = Write("child/hang.obj", "mtllib hang.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                  "f 1 2 3\n");
    CommandResult late = importIt(hang, "--max-time 1");
    EXPECT_EQ(late.out, "grvtool: " + hang.string() + ": the importer took longer than 1 s\n");
    EXPECT_EQ(late.code, 1);
    EXPECT_FALSE(fs::exists(out));
    // Counts checked against the file before anything is allocated: 309 bytes claiming
    // 3.5 billion vertices.
    const fs::path claims =
        Write("child/claims.off", "OFF\n3500000000 1 0\n" + std::string(280, ' '));
    CommandResult r = importIt(claims, "--max-time 5");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(": the header claims 3500000000 vertices and 1 faces, more than the "
                         "file's " +
                         std::to_string(fs::file_size(claims)) + " bytes can hold"),
              std::string::npos)
        << r.out;
    // A FIFO is refused before anything reads from it; bad limits are refused.
    const fs::path fifo = Dir() / "child/fifo.obj";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    r = importIt(fifo, "");
    EXPECT_EQ(r.out, "grvtool: " + fifo.string() + ": not a regular file (a FIFO)\n");
    r = importIt(big, "--max-memory 4T");
    EXPECT_NE(r.out.find("is not a size such as 4G or 512M"), std::string::npos) << r.out;
    EXPECT_NE(r.code, 0);
}

// A failed import leaves nothing behind: not the textures of a model whose scene cannot be
// written, not a texture that could not be written whole.
TEST(Import, AFailedImportLeavesNothingBehind) {
    const fs::path dir = Dir() / "nothing_left";
    fs::remove_all(dir);
    fs::create_directories(dir / "model");
    // A quad with a texture of 16 KB.
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 64, tga[14] = 64, tga[16] = 32, tga[17] = 0x28;
    tga += std::string(64 * 64 * 4, '\x7f');
    WriteFile(dir / "model/wood.tga", tga);
    WriteFile(dir / "model/quad.mtl", "newmtl wood\nKd 1 1 1\nmap_Kd wood.tga\n");
    WriteFile(dir / "model/quad.obj", "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl wood\n"
                                      "f 1/1 2/2 3/3 4/4\n");
    const std::string model = (dir / "model/quad.obj").string();
    // Into a folder that is not there: refused before any texture is copied.
    CommandResult r = Tool("import " + model + " " + (dir / "show/data/quad.grv").string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("the folder " + (dir / "show/data").string() + " is not there"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(dir / "show")) << r.out;
    // Under a file-size limit the texture cannot be written whole: a failure, not a warning
    // (and not the limit's signal ending the importer).
    fs::create_directories(dir / "show/data");
    r = RunCommand("ulimit -f 8; " + std::string(GRVTOOL_PATH) + " import " + model + " " +
                   (dir / "show/data/quad.grv").string() + " 2>&1");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("cannot write texture"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "show/data/quad.grv"));
    EXPECT_FALSE(fs::exists(dir / "show/textures/wood.tga"));
    // Without the limit it imports, texture and all.
    r = Tool("import " + model + " " + (dir / "show/data/quad.grv").string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadText(dir / "show/textures/wood.tga"), tga);
}

// MS3D and IQM models come in Y-up, like OBJ and glTF: turned to Z-up they stand on the
// ground. Their longest side lies level: the jeep's length, the arm span of the man with
// his arms out; taken as Z-up, the jeep stood on its nose and the man lay on his side.
TEST(Import, MilkShapeAndIqmModelsStandOnTheGround) {
    for (const char *model : {"IQM/mrfixit.iqm", "MS3D/jeep1.ms3d"}) {
        SCOPED_TRACE(model);
        Imported i = Import(kModels / model);
        EXPECT_TRUE(i.result.turnedToZUp);
        const GRV_VECTOR lo = i.result.boundsMin, hi = i.result.boundsMax;
        const float x = hi.x - lo.x, y = hi.y - lo.y, z = hi.z - lo.z;
        EXPECT_LT(z, std::max(x, y)) << x << " " << y << " " << z;
    }
}

namespace {

// A COLLADA box (Z-up) of half-size h around the origin, with a camera placed by <lookat>
// (eye, target) and a point light at lamp, in a file whose unit is `metres` metres.
std::string ColladaBoxScene(float h, GRV_VECTOR eye, GRV_VECTOR target, GRV_VECTOR lamp,
                            float metres = 1) {
    auto n = [](float v) { return std::to_string(v); };
    std::string pos;
    for (int i = 0; i < 8; ++i)
        pos += n(i & 1 ? h : -h) + " " + n(i & 2 ? h : -h) + " " + n(i & 4 ? h : -h) + " ";
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit meter=")" +
           n(metres) + R"("/><up_axis>Z_UP</up_axis></asset>
<library_cameras><camera id="c" name="cam"><optics><technique_common><perspective>
<yfov>45</yfov><aspect_ratio>1.333</aspect_ratio><znear>)" +
           n(0.05f * h) + "</znear><zfar>" + n(400 * h) + R"(</zfar></perspective>
</technique_common></optics></camera></library_cameras>
<library_lights><light id="l" name="lamp"><technique_common><point><color>1 1 1</color>
</point></technique_common></light></library_lights>
<library_geometries><geometry id="g" name="box"><mesh>
<source id="p"><float_array id="pa" count="24">)" +
           pos + R"(</float_array><technique_common><accessor source="#pa" count="8" stride="3">
<param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
</accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="12"><input semantic="VERTEX" source="#v" offset="0"/>
<p>0 2 3 0 3 1 4 5 7 4 7 6 0 1 5 0 5 4 2 6 7 2 7 3 0 4 6 0 6 2 1 3 7 1 7 5</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="box" name="box">
<instance_geometry url="#g"/></node>
<node id="cam" name="cam"><lookat>)" +
           n(eye.x) + " " + n(eye.y) + " " + n(eye.z) + " " + n(target.x) + " " + n(target.y) +
           " " + n(target.z) + R"( 0 0 1</lookat><instance_camera url="#c"/></node>
<node id="lamp" name="lamp"><translate>)" +
           n(lamp.x) + " " + n(lamp.y) + " " + n(lamp.z) + R"(</translate>
<instance_light url="#l"/></node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene></COLLADA>)";
}

GRV_VECTOR Eye(const GRV_SCENE &s, int key) {
    return {s.camposkeys[key].x, s.camposkeys[key].y, s.camposkeys[key].z};
}

} // namespace

// The file's camera is kept when it shows the model, and then swings about its target;
// a camera inside the model or looking away from it gives way to an orbit that frames it.
TEST(Import, TheModelsCameraIsKeptOnlyWhenItShowsTheModel) {
    struct Case {
        const char *name;
        GRV_VECTOR eye, target;
        bool kept;
        const char *said;
    };
    const Case cases[] = {
        {"seen", {0, -5, 2}, {0, 0, 0}, true, "it shows the model"},
        {"inside", {0.2f, -0.3f, 0.1f}, {0, 1, 0}, false, "does not show the model: 0 %"},
        {"away", {0, -5, 2}, {0, -16, 2}, false, "does not show the model"},
        {"far", {0, -400, 3}, {0, 0, 0}, false, "does not show the model"},
    };
    for (const Case &c : cases) {
        fs::path model = Write(std::string("frame/") + c.name + ".dae",
                               ColladaBoxScene(1, c.eye, c.target, {3, -4, 6}));
        Imported i = Import(model);
        EXPECT_EQ(i.result.modelCamera, c.kept) << c.name << ": " << i.result.camera;
        EXPECT_NE(i.result.camera.find(c.said), std::string::npos)
            << c.name << ": " << i.result.camera;
        ASSERT_GT(i.scene.camposkeycount, 2) << c.name;
        // Either way the camera moves, and every key sees the model from outside it.
        EXPECT_GT(VecDistance(Eye(i.scene, 0), Eye(i.scene, 2)), 0.1f) << c.name;
        for (int32_t k = 0; k < i.scene.camposkeycount; ++k) {
            const GRV_KEYVECTOR &t =
                i.scene.camtargetkeys[std::min(k, i.scene.camtargetkeycount - 1)];
            CameraSight sight = SightOf(i.scene, Eye(i.scene, k), {t.x, t.y, t.z},
                                        i.scene.camerafov, i.scene.cameranear, i.scene.camerafar);
            EXPECT_TRUE(SightShowsModel(sight))
                << c.name << " key " << k << ": " << sight.inView << " " << sight.cover;
        }
        if (c.kept) ExpectNear(Eye(i.scene, 0), c.eye, 1e-4f, "the file's own view first");
    }
    // The command says which camera it took.
    fs::path out = Dir() / "frame" / "data" / "inside.grv";
    fs::create_directories(out.parent_path());
    CommandResult r =
        Tool("import " + (Dir() / "frame" / "inside.dae").string() + " " + out.string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("an orbiting camera framing the model (the model's camera cam does not "
                         "show the model"),
              std::string::npos)
        << r.out;
}

// A model in centimetres: the camera, its clip planes and the lights are scaled with the
// geometry, so the camera stays where the file put it relative to the model.
TEST(Import, CentimetreUnitsScaleTheCameraAndLightsWithTheGeometry) {
    for (float metres : {1.0f, 0.01f}) {
        const float k = 1 / metres; // file units per metre
        fs::path model = Write(
            "units/box" + std::to_string(int(k)) + ".dae",
            ColladaBoxScene(1 * k, {0, -5 * k, 2 * k}, {0, 0, 0}, {3 * k, -4 * k, 6 * k}, metres));
        Imported i = Import(model);
        auto [lo, hi] = Bounds(i.scene);
        ExpectNear(hi, {1, 1, 1}, 1e-3f, "the box in metres");
        ASSERT_TRUE(i.result.modelCamera) << metres << ": " << i.result.camera;
        ExpectNear(Eye(i.scene, 0), {0, -5, 2}, 1e-3f, "the camera in metres");
        EXPECT_NEAR(i.scene.cameranear, 0.05f, 1e-4f) << metres;
        EXPECT_NEAR(i.scene.camerafar, 400, 0.1f) << metres;
        ExpectNear(i.scene.lights[0].pos, {3, -4, 6}, 1e-3f, "the light in metres");
        // --scale moves them all alike.
        Imported big = Import(model, "auto", 10);
        ExpectNear(Eye(big.scene, 0), {0, -50, 20}, 1e-2f, "scaled camera");
        ExpectNear(big.scene.lights[0].pos, {30, -40, 60}, 1e-2f, "scaled light");
        EXPECT_NEAR(big.scene.cameranear, 0.5f, 1e-3f) << metres;
    }
}

// A model whose only light sits inside it gets the key light first, so that its outside is
// lit and light 0 throws shadows from outside; a light outside is the model's own.
TEST(Import, LightsInsideTheModelGetAKeyLightBeforeThem) {
    for (bool inside : {true, false}) {
        GRV_VECTOR lamp = inside ? GRV_VECTOR{0, 0, 0.2f} : GRV_VECTOR{3, -4, 6};
        Imported i = Import(Write(std::string("lamp/") + (inside ? "in" : "out") + ".dae",
                                  ColladaBoxScene(1, {0, -5, 2}, {0, 0, 0}, lamp)));
        ASSERT_EQ(i.result.lights, inside ? 2 : 1);
        EXPECT_EQ(i.scene.lights[0].name.str(), inside ? "key light" : "lamp");
        EXPECT_GT(VecDistance(i.scene.lights[0].pos, {0, 0, 0}), 1.8f);
        if (inside) {
            EXPECT_EQ(i.scene.lights[1].name.str(), "lamp");
            ASSERT_EQ(i.result.warnings.size(), 1u);
            EXPECT_NE(i.result.warnings[0].find("lights are all inside it"), std::string::npos);
        } else {
            EXPECT_TRUE(i.result.warnings.empty());
        }
    }
}

// A flat model standing across X is first seen face on, not edge on: the orbit starts at
// its side, and its first and opposite keys see it large.
TEST(Import, TheOrbitFirstSeesAFlatModelFaceOn) {
    Imported i =
        Import(Write("flat/wall.obj", "v 0 -2 -1\nv 0 2 -1\nv 0 2 1\nv 0 -2 1\nf 1 2 3 4\n"), "z");
    ASSERT_FALSE(i.result.modelCamera);
    const int32_t half = (i.scene.camposkeycount - 1) / 2;
    for (int32_t k : {0, half}) {
        CameraSight sight = SightOf(i.scene, Eye(i.scene, k), {0, 0, 0}, i.scene.camerafov,
                                    i.scene.cameranear, i.scene.camerafar);
        EXPECT_TRUE(SightShowsModel(sight)) << "key " << k << ": " << sight.cover;
    }
    EXPECT_LT(i.scene.camposkeys[0].x, -1) << "from -X";
}
