// import.cpp -- models read through the asset library, turned into a scene: geometry with
// node transforms baked in and materials; the textures (import_textures.cpp) and the camera
// and lights (import_view.cpp) are steps of their own.
#include "tools/grvtool/import.h"

#include <CLI/CLI.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unordered_map>

#include "modules/base/base.h"
#include "modules/base/file_write.h"
#include "engine/paths.h"
#include "modules/base/file_read.h"
#include "modules/tl/tl.h"
#include "scene/loader.h"
#include "scene/vecmath.h"
#include "scene/writer.h"
#include "tools/grvtool/fail.h"
#include "tools/grvtool/import_child.h"
#include "tools/grvtool/import_common.h"
#include "tools/grvtool/import_textures.h"
#include "tools/grvtool/import_view.h"

namespace fs = std::filesystem;

namespace {

// The up axis a format is taken to have: glTF is Y-up by definition, the COLLADA reader
// hands out Y-up whatever the file's axis, FBX says it in its header, and OBJ files are
// written Y-up by the common 3D tools, as are MilkShape's; the IQM reader hands out Y-up.
// 3DS, STL and the rest are taken as they are (Z-up).
// why gets the reason, for the import line.
bool FormatSaysYUp(const aiScene *scene, const std::string &ext, std::string &why) {
    if (ext == ".gltf" || ext == ".glb") return why = "glTF is Y-up", true;
    if (ext == ".dae") return why = "COLLADA is read Y-up", true;
    if (ext == ".obj") return why = "OBJ files are written Y-up", true;
    if (ext == ".ms3d") return why = "MilkShape 3D is Y-up", true;
    if (ext == ".iqm") return why = "IQM is read Y-up", true;
    int32_t axis = 1;
    if (ext == ".fbx" && scene->mMetaData && scene->mMetaData->Get("UpAxis", axis)) {
        why = "the FBX header says so";
        return axis == 1;
    }
    why = "the format states no axis";
    return false;
}

// COLLADA opacity as the file means it. The asset library multiplies <transparency> by
// the <transparent> colour's alpha in every case, so a material that gives
// <transparency>0</transparency> alone (as some exporters write opaque materials) comes in
// fully transparent. Here the effects are read again: with a <transparent> colour, its
// "opaque" mode decides (A_ONE: alpha x transparency, RGB_ZERO: 1 - luminance x
// transparency, A_ZERO and RGB_ONE their inverses); <transparency> alone is the share of
// light let through. By material id and name; a material not listed keeps the library's
// value.
std::map<std::string, float> ColladaOpacities(const std::string &path) {
    std::string text, readError;
    ReadWholeFile(path, text, readError); // unreadable: nothing to correct
    // The value of attribute name inside the tag that starts at `at`.
    auto attribute = [&](size_t at, const std::string &name) {
        size_t end = text.find('>', at);
        std::string tag = text.substr(at, end == text.npos ? text.npos : end - at);
        for (size_t p = tag.find(name + "="); p != tag.npos; p = tag.find(name + "=", p + 1)) {
            if (p > 0 && !std::isspace(static_cast<unsigned char>(tag[p - 1]))) continue;
            size_t q = p + name.size() + 1;
            if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) continue;
            size_t close = tag.find(tag[q], q + 1);
            if (close == tag.npos) break;
            return tag.substr(q + 1, close - q - 1);
        }
        return std::string();
    };
    // Start of the next element named tag (not one whose name only begins so) before limit.
    auto element = [&](const std::string &tag, size_t from, size_t limit) {
        for (size_t p = text.find("<" + tag, from); p != text.npos && p < limit;
             p = text.find("<" + tag, p + 1)) {
            char after = p + tag.size() + 1 < text.size() ? text[p + tag.size() + 1] : '>';
            if (after == '>' || after == '/' || std::isspace(static_cast<unsigned char>(after)))
                return p;
        }
        return text.npos;
    };
    // The numbers of the first element named tag within [from, limit).
    auto numbers = [&](const std::string &tag, size_t from, size_t limit) {
        std::vector<float> v;
        size_t p = element(tag, from, limit);
        if (p == text.npos) return v;
        size_t open = text.find('>', p), close = text.find('<', open);
        if (open == text.npos || close == text.npos || close > limit) return v;
        std::istringstream in(text.substr(open + 1, close - open - 1));
        for (float f; in >> f;)
            v.push_back(f);
        return v;
    };
    std::map<std::string, float> byEffect;
    for (size_t e = element("effect", 0, text.npos); e != text.npos;
         e = element("effect", e + 1, text.npos)) {
        size_t end = text.find("</effect>", e);
        if (end == text.npos) break;
        size_t tr = element("transparency", e, end);
        std::vector<float> amount =
            tr == text.npos ? std::vector<float>{} : numbers("float", tr, end);
        size_t tp = element("transparent", e, end);
        const float t = amount.empty() ? 1.f : amount[0];
        float opacity;
        if (tp != text.npos) {
            size_t tpEnd = text.find("</transparent>", tp);
            std::vector<float> c = numbers("color", tp, std::min(tpEnd, end));
            if (c.size() < 4) continue; // a texture's alpha: left to the library
            std::string mode = attribute(tp, "opaque");
            float lum = 0.212671f * c[0] + 0.715160f * c[1] + 0.072169f * c[2];
            if (mode == "RGB_ZERO")
                opacity = 1 - lum * t;
            else if (mode == "A_ZERO")
                opacity = 1 - c[3] * t;
            else if (mode == "RGB_ONE")
                opacity = lum * t;
            else
                opacity = c[3] * t; // A_ONE, the default
        } else if (!amount.empty()) {
            opacity = 1 - t;
        } else {
            continue;
        }
        if (std::isfinite(opacity)) byEffect[attribute(e, "id")] = std::clamp(opacity, 0.f, 1.f);
    }
    std::map<std::string, float> byMaterial;
    for (size_t m = element("material", 0, text.npos); m != text.npos;
         m = element("material", m + 1, text.npos)) {
        size_t end = text.find("</material>", m);
        size_t fx = element("instance_effect", m, end);
        if (fx == text.npos) continue;
        std::string url = attribute(fx, "url");
        auto found = byEffect.find(url.empty() ? url : url.substr(1));
        if (found == byEffect.end()) continue;
        for (const std::string &key : {attribute(m, "id"), attribute(m, "name")})
            if (!key.empty()) byMaterial[key] = found->second;
    }
    return byMaterial;
}

GRV_RGB Colour(const aiMaterial *m, const char *key, unsigned type, unsigned idx, bool &found) {
    aiColor3D c(0, 0, 0);
    found = m->Get(key, type, idx, c) == AI_SUCCESS;
    return GRV_RGB{c.r, c.g, c.b};
}

void SetOpacity(GRV_MATERIAL &g, float opacity) {
    g.constantalpha = opacity;
    g.transparency = 1 - opacity;
    g.blend = g.depthtest = 0;
    if (opacity < 1) g.blend = 2, g.depthtest = 1; // blended, no depth writes
}

GRV_MATERIAL ConvertMaterial(const aiMaterial *m, int index, ImportTextures &textures,
                             const std::map<std::string, float> &opacities) {
    GRV_MATERIAL g;
    aiString name;
    const bool named = m->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length;
    std::string n = named ? std::string(name.C_Str()) : "material" + std::to_string(index);
    g.name.assign(n);
    bool hasDiffuse, hasAmbient, hasSpecular;
    g.diffuse = Colour(m, AI_MATKEY_COLOR_DIFFUSE, hasDiffuse);
    if (!hasDiffuse) g.diffuse = GRV_RGB{0.8f, 0.8f, 0.8f};
    g.ambient = Colour(m, AI_MATKEY_COLOR_AMBIENT, hasAmbient);
    // A model without an ambient colour gets the usual share of its diffuse colour.
    if (!hasAmbient)
        g.ambient = GRV_RGB{g.diffuse.r * 0.6f, g.diffuse.g * 0.6f, g.diffuse.b * 0.6f};
    g.specular = Colour(m, AI_MATKEY_COLOR_SPECULAR, hasSpecular);
    // The reader's stand-in for a model without materials (STL names it, PLY leaves it
    // unnamed with ambient, diffuse and specular all white, which shows no shape once lit):
    // a neutral grey, lit, with a little shine.
    auto white = [](const GRV_RGB &c) { return c.r == 1 && c.g == 1 && c.b == 1; };
    const bool plyStandIn = !named && hasDiffuse && hasAmbient && hasSpecular && white(g.diffuse) &&
                            white(g.ambient) && white(g.specular) &&
                            m->GetTextureCount(aiTextureType_DIFFUSE) == 0;
    if (n == AI_DEFAULT_MATERIAL_NAME || plyStandIn) {
        g.diffuse = GRV_RGB{0.6f, 0.6f, 0.6f};
        g.ambient = GRV_RGB{0.36f, 0.36f, 0.36f};
        g.specular = GRV_RGB{0.2f, 0.2f, 0.2f};
        hasAmbient = true;
    }
    float shininess = 0;
    if (m->Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS && std::isfinite(shininess))
        g.shine = int32_t(std::clamp(shininess, 0.f, 128.f)); // GL's range
    float opacity = 1;
    if (m->Get(AI_MATKEY_OPACITY, opacity) != AI_SUCCESS || !std::isfinite(opacity)) opacity = 1;
    auto fromFile = opacities.find(n);
    if (fromFile != opacities.end()) opacity = fromFile->second;
    SetOpacity(g, std::clamp(opacity, 0.f, 1.f));
    g.utile = g.vtile = 1;
    g.magtype = 3;
    g.receivelight = true;
    g.bpp = 24;
    aiString tex;
    if (m->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS && tex.length) {
        std::string stored = textures.Name(tex.C_Str(), n);
        if (!stored.empty()) {
            g.texturename.assign(stored);
            g.textured = true;
        }
    }
    return g;
}

// One object's worth of a mesh: the vertices a run of faces uses, renumbered.
struct Part {
    std::vector<GRV_VECTOR> v, n;
    std::vector<GRV_TEXTCOORD> uv;
    std::vector<GRV_FACE> f;
};

// Faces of equal positions share base vertices: the shadow volumes walk the surface across
// seams of normals and texture coordinates.
std::vector<GRV_FACE> BaseFaces(const Part &p) {
    const VertexWeld weld = WeldVertices(p.v);
    std::vector<GRV_FACE> base = p.f;
    for (GRV_FACE &g : base)
        for (int k = 0; k < 3; ++k)
            g[k] = weld.first[size_t(weld.group[size_t(g[k])])];
    return base;
}

class Builder {
  public:
    Builder(const aiScene *s, const ImportOptions &o, const Frame &frame, ImportResult &r)
        : scene_(s), options_(o), frame_(frame), result_(r) {}

    std::vector<GRV_OBJECT> objects;
    GRV_VECTOR lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};

    bool Node(const aiNode *node, const aiMatrix4x4 &parent, std::string &error) {
        aiMatrix4x4 world = parent * node->mTransformation;
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            unsigned mi = node->mMeshes[i];
            if (mi >= scene_->mNumMeshes) {
                error = "node " + std::string(node->mName.C_Str()) + " names mesh " +
                        std::to_string(mi) + " of " + std::to_string(scene_->mNumMeshes);
                return false;
            }
            if (!Mesh(scene_->mMeshes[mi], mi, node, world, error)) return false;
        }
        for (unsigned c = 0; c < node->mNumChildren; ++c)
            if (!Node(node->mChildren[c], world, error)) return false;
        return true;
    }

  private:
    bool Mesh(const aiMesh *mesh, unsigned mi, const aiNode *node, const aiMatrix4x4 &world,
              std::string &error) {
        std::string where = "mesh " + std::to_string(mi) + " (" + mesh->mName.C_Str() + ")";
        const unsigned V = mesh->mNumVertices;
        if (!mesh->mVertices && V) {
            error = where + ": no vertex positions";
            return false;
        }
        aiMatrix3x3 normalMatrix(world);
        const bool mirrored = normalMatrix.Determinant() < 0;
        normalMatrix.Inverse().Transpose();

        // Every triangle, checked, in engine coordinates.
        std::vector<GRV_VECTOR> pos(V), nor(V);
        std::vector<GRV_TEXTCOORD> uv(mesh->HasTextureCoords(0) ? V : 0);
        for (unsigned i = 0; i < V; ++i) {
            if (!Finite(mesh->mVertices[i])) {
                error = where + ": vertex " + std::to_string(i) + " is not a finite number";
                return false;
            }
            aiVector3D p = world * mesh->mVertices[i];
            if (!Finite(p)) {
                error = where + ": vertex " + std::to_string(i) + " is out of range once placed";
                return false;
            }
            pos[i] = frame_.Point(p);
            aiVector3D n = mesh->mNormals ? normalMatrix * mesh->mNormals[i] : aiVector3D(0, 0, 1);
            float len = n.Length();
            n = std::isfinite(len) && len > 1e-20f ? n / len : aiVector3D(0, 0, 1);
            nor[i] = frame_.Dir(n);
            if (!uv.empty()) {
                const aiVector3D &t = mesh->mTextureCoords[0][i];
                uv[i] = GRV_TEXTCOORD{std::isfinite(t.x) ? t.x : 0, std::isfinite(t.y) ? t.y : 0};
            }
        }
        std::vector<GRV_FACE> faces;
        faces.reserve(mesh->mNumFaces);
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue; // points and lines are not drawn
            GRV_FACE g;
            for (int k = 0; k < 3; ++k) {
                if (face.mIndices[k] >= V) {
                    error = where + ": face " + std::to_string(f) + " uses vertex " +
                            std::to_string(face.mIndices[k]) + ", but the mesh has " +
                            std::to_string(V) + " vertices";
                    return false;
                }
                g[k] = int32_t(face.mIndices[k]);
            }
            if (mirrored) std::swap(g[1], g[2]); // keeps the front faces in front
            faces.push_back(g);
        }
        if (faces.empty()) return true;

        // Runs of faces whose vertices and faces fit one object each.
        const size_t limit = size_t(std::max(options_.maxElements, 3));
        std::vector<int32_t> remap(V, -1);
        std::vector<unsigned> touched;
        Part part;
        int pieces = 0;
        auto flush = [&]() {
            if (part.f.empty()) return true;
            if (!Emit(part, mesh, node, pieces++, error)) return false;
            for (unsigned t : touched)
                remap[t] = -1;
            touched.clear();
            part = Part{};
            return true;
        };
        for (const GRV_FACE &g : faces) {
            int fresh = 0;
            for (int k = 0; k < 3; ++k)
                fresh += remap[size_t(g[k])] < 0;
            if (part.f.size() + 1 > limit || part.v.size() + size_t(fresh) > limit)
                if (!flush()) return false;
            GRV_FACE out;
            for (int k = 0; k < 3; ++k) {
                int32_t &r = remap[size_t(g[k])];
                if (r < 0) {
                    r = int32_t(part.v.size());
                    touched.push_back(unsigned(g[k]));
                    part.v.push_back(pos[size_t(g[k])]);
                    part.n.push_back(nor[size_t(g[k])]);
                    if (!uv.empty()) part.uv.push_back(uv[size_t(g[k])]);
                }
                out[k] = r;
            }
            part.f.push_back(out);
        }
        return flush();
    }

    bool Emit(const Part &p, const aiMesh *mesh, const aiNode *node, int piece,
              std::string &error) {
        if (objects.size() >= size_t(kGrvMaxObjects)) {
            error = "the model needs more than " + std::to_string(kGrvMaxObjects) +
                    " objects, the most a scene holds";
            return false;
        }
        GRV_OBJECT o;
        std::string name = node->mName.length ? node->mName.C_Str() : "object";
        if (mesh->mName.length && name != mesh->mName.C_Str())
            name += std::string("/") + mesh->mName.C_Str();
        if (piece > 0) name += "#" + std::to_string(piece);
        o.name.assign(name);
        o.vertexcount = int32_t(p.v.size());
        o.facecount = int32_t(p.f.size());
        o.material = int32_t(std::min(mesh->mMaterialIndex, scene_->mNumMaterials - 1));
        o.hasnormals = true;
        o.hasuv = !p.uv.empty();
        o.visible = true;
        o.backfacecull = false;
        o.castshadow = o.receiveshadow = true;
        for (int k = 0; k < 4; ++k)
            o.matrix.m[k][k] = 1;
        o.vertices = ToArray(p.v);
        o.normals = ToArray(p.n);
        if (o.hasuv) o.uvs = ToArray(p.uv);
        o.faces = ToArray(p.f);
        o.basefaces = ToArray(BaseFaces(p));
        o.neighbours = FindNeighbours(o.basefaces, o.facecount);
        for (const GRV_VECTOR &v : p.v) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        result_.triangles += o.facecount;
        objects.push_back(std::move(o));
        return true;
    }

    const aiScene *scene_;
    const ImportOptions &options_;
    Frame frame_;
    ImportResult &result_;
};

// An OFF header's vertex and face counts against the bytes the file has: each vertex takes
// at least 5 of them ("0 0 0" and a separator, or 12 in a binary file) and each face 2, so a
// header claiming billions in a small file is refused before the reader allocates for them.
bool OffCountsFit(std::istream &in, std::string &why) {
    in.clear();
    in.seekg(0, std::ios::end);
    const uint64_t size = static_cast<uint64_t>(std::max<std::streamoff>(0, in.tellg()));
    in.seekg(0);
    std::string word;
    in >> word; // OFF, COFF, NOFF, STOFF, 4OFF ...
    if (word.size() < 3 || word.compare(word.size() - 3, 3, "OFF") != 0) return true;
    // Comments may come between the keyword and the counts.
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos || line[b] == '#') continue;
        if (line.compare(b, 6, "BINARY") == 0) continue;
        std::istringstream counts(line);
        uint64_t vertices = 0, faces = 0;
        if (!(counts >> vertices)) return true; // the reader says what is wrong
        counts >> faces;
        if (vertices > size / 5 || faces > size / 2 || vertices * 5 + faces * 2 > size) {
            why = "the header claims " + std::to_string(vertices) + " vertices and " +
                  std::to_string(faces) + " faces, more than the file's " + std::to_string(size) +
                  " bytes can hold";
            return false;
        }
        return true;
    }
    return true;
}

// Files that make the asset library's readers hang or allocate without bound, refused
// before it sees them.
bool KnownReaderFaults(std::istream &in, const std::string &ext, std::string &why) {
    if (ext == ".off" && !OffCountsFit(in, why)) return false;
    in.clear();
    in.seekg(0);
    char head[4] = {};
    if (!in.read(head, 4) || std::memcmp(head, "ply", 3) != 0) return true;
    // A PLY header that never ends sends its reader into an endless loop.
    in.clear();
    in.seekg(0);
    // The reader takes the word only when a space or the line's end follows it: a line
    // such as "end_headerx" does not end the header.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("end_header", 0) == 0 &&
            (line.size() == 10 || std::strchr(" \t\r\f", line[10]) || line[10] == '\0'))
            return true;
    why = "PLY header without \"end_header\" (truncated?)";
    return false;
}

// The file system seen by a model read from memory: empty, so that the files it names
// (materials, buffers, pictures) are missing rather than taken from the disk.
class NoFiles : public Assimp::IOSystem {
  public:
    bool Exists(const char *) const override { return false; }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream *Open(const char *, const char *) override { return nullptr; }
    void Close(Assimp::IOStream *file) override { delete file; }
};

} // namespace

bool ImportScene(const ImportOptions &options, GRV_SCENE &s, ImportResult &result,
                 std::string &error) {
    s = GRV_SCENE{};
    result = ImportResult{};
    auto fail = [&](const std::string &why) {
        error = options.model + ": " + why;
        return false;
    };
    if (!std::isfinite(options.scale) || options.scale <= 0)
        return fail("the scale must be a number above 0");

    std::string known;
    const std::string ext = Lower(fs::path(options.model).extension().string());
    if (options.modelBytes) {
        std::istringstream in{std::string(*options.modelBytes)};
        if (!KnownReaderFaults(in, ext, known)) return fail(known);
    } else {
        std::ifstream in(options.model, std::ios::binary);
        if (!KnownReaderFaults(in, ext, known)) return fail(known);
    }
    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.f);
    // A still import keeps no animation: animations go before anything is checked, so that
    // a model whose keys run past its animation's length is not refused for them.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_ANIMATIONS);
    const aiScene *scene = nullptr;
    if (options.modelBytes) {
        importer.SetIOHandler(new NoFiles); // the importer owns it
        // The library's reader is chosen by the hint: the extension without its dot.
        scene = importer.ReadFileFromMemory(options.modelBytes->data(), options.modelBytes->size(),
                                            aiProcess_RemoveComponent,
                                            ext.empty() ? "" : ext.c_str() + 1);
    } else {
        scene = importer.ReadFile(options.model, aiProcess_RemoveComponent);
    }
    if (!scene) return fail(importer.GetErrorString());
    // The file as read is checked next: the steps after it would merge or average away
    // positions that are not numbers.
    scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    if (!scene) return fail(importer.GetErrorString());
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *mesh = scene->mMeshes[m];
        for (unsigned i = 0; mesh->mVertices && i < mesh->mNumVertices; ++i)
            if (!Finite(mesh->mVertices[i]))
                return fail("mesh " + std::to_string(m) + " (" + mesh->mName.C_Str() +
                            "): vertex " + std::to_string(i) + " is not a finite number");
    }
    scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                         aiProcess_GenSmoothNormals | aiProcess_SortByPType |
                                         aiProcess_ValidateDataStructure | aiProcess_FlipUVs);
    if (!scene) return fail(importer.GetErrorString());
    if (!scene->mRootNode || scene->mNumMeshes == 0) return fail("no triangles in the model");

    Frame frame;
    frame.scale = options.scale;
    std::string why;
    const bool formatYUp = FormatSaysYUp(scene, ext, why);
    frame.yUp = options.up == "y" || (options.up == "auto" && formatYUp);
    result.turnedToZUp = frame.yUp;
    result.upReason = options.up == "auto" ? why : "--up " + options.up;

    if (scene->mNumMaterials == 0) return fail("no materials in the model");
    if (scene->mNumMaterials > unsigned(kGrvMaxMaterials))
        return fail("more than " + std::to_string(kGrvMaxMaterials) + " materials");
    Builder b(scene, options, frame, result);
    if (!b.Node(scene->mRootNode, aiMatrix4x4(), why)) return fail(why);
    if (b.objects.empty()) return fail("no triangles in the model");
    // Textures are written only for a model that is taken.
    ImportTextures textures(scene, options, result);
    std::vector<GRV_MATERIAL> materials;
    const std::map<std::string, float> opacities = ext == ".dae" && !options.modelBytes
                                                       ? ColladaOpacities(options.model)
                                                       : std::map<std::string, float>{};
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        materials.push_back(ConvertMaterial(scene->mMaterials[i], int(i), textures, opacities));
    // A texture that could not be written is a failed write, not a missing picture.
    if (!result.writeError.empty()) return fail(result.writeError);
    // A model that would be wholly invisible is surely read against its maker's intent.
    bool allClear = true;
    for (const GRV_OBJECT &o : b.objects)
        allClear = allClear && materials[size_t(o.material)].constantalpha <= 0;
    if (allClear) {
        for (GRV_MATERIAL &m : materials)
            if (m.constantalpha <= 0) SetOpacity(m, 1);
        result.warnings.push_back("every material of the model is fully transparent; they are "
                                  "taken as opaque");
    }
    result.boundsMin = b.lo, result.boundsMax = b.hi;
    GRV_VECTOR c{(b.lo.x + b.hi.x) / 2, (b.lo.y + b.hi.y) / 2, (b.lo.z + b.hi.z) / 2};
    float r = VecDistance(b.hi, c);
    if (!std::isfinite(r)) return fail("the model's size is out of range");
    // Every vertex at one point: nothing would be seen (a reader that lost the model's
    // coordinates).
    if (r <= 0) return fail("every vertex is at one point: the model has no visible extent");

    s.versionmajor = 1;
    s.versionminor = 2;
    s.name.assign(fs::path(options.model).stem().string());
    s.materialcount = int32_t(materials.size());
    s.objectcount = int32_t(b.objects.size());
    s.materials = ToArray(materials);
    s.objects = ToArray(b.objects);
    s.shadowfactor = 0.4f;
    // The file's camera is kept only when it shows the model; otherwise the model is framed.
    std::string cameraWhy = "the model has no camera";
    result.modelCamera =
        scene->mNumCameras > 0 &&
        ModelCamera(s, scene, ext, frame, c, r, options.cameraCycles, result.warnings, cameraWhy);
    if (result.modelCamera) {
        result.camera = "the model's camera " + std::string(scene->mCameras[0]->mName.C_Str()) +
                        " (it shows the model), swinging about its target";
    } else {
        OrbitCamera(s, c, r, options.cameraCycles,
                    {b.hi.x - b.lo.x, b.hi.y - b.lo.y, b.hi.z - b.lo.z});
        result.camera = "an orbiting camera framing the model (" + cameraWhy + ")";
    }
    s.viewdistance = s.camerafar;
    result.lights = ImportLights(s, scene, frame, c, r, result);
    result.objects = s.objectcount;
    result.materials = s.materialcount;
    return true;
}

int RunImport(const ImportOptions &given) {
    ImportOptions options = given;
    if (options.textures.empty()) {
        fs::path outDir = fs::absolute(options.out).parent_path();
        options.textures = (outDir.parent_path() / "textures").string();
    }
    ImportLimits limits;
    limits.maxSeconds = options.maxSeconds;
    if (!ParseImportMemory(options.maxMemory, limits.maxMemory))
        return Fail("--max-memory: \"" + options.maxMemory + "\" is not a size such as 4G or 512M");
    std::string error;
    // Where the scene goes is checked before anything is made.
    const fs::path outDir = fs::absolute(options.out).parent_path();
    if (!fs::is_directory(outDir))
        return Fail("cannot write " + options.out + ": the folder " + outDir.string() +
                    " is not there");
    StagedImport staged;
    if (!ImportInChild(options, limits, staged, error)) return Fail(error);
    ImportResult &result = staged.result;
    for (const std::string &w : result.warnings)
        Report("", "warning: " + ShortText(options.model) + ": " + ShortText(w));
    // The textures, then the scene. A failed write takes back the files this import added,
    // so that a failed import leaves nothing behind.
    std::vector<fs::path> added;
    bool madeFolder = false;
    auto undo = [&] {
        std::error_code ec;
        for (const fs::path &p : added)
            fs::remove(p, ec);
        if (madeFolder) fs::remove(options.textures, ec); // only when left empty
    };
    if (!staged.textureNames.empty()) {
        std::error_code ec;
        madeFolder = fs::create_directories(options.textures, ec);
        if (ec)
            return Fail("cannot make the texture folder " + options.textures + ": " + ec.message());
    }
    for (size_t i = 0; i < staged.textureNames.size(); ++i) {
        const fs::path dest = fs::path(options.textures) / staged.textureNames[i];
        std::error_code ec;
        const bool existed = fs::exists(dest, ec);
        const std::vector<uint8_t> &bytes = staged.textures[i];
        if (!WriteFileAtomic(dest.string(), bytes.data(), bytes.size(), error)) {
            undo();
            return Fail("cannot write texture " + dest.string() + ": " + error);
        }
        if (!existed) added.push_back(dest);
        result.texturesWritten.push_back(dest.string());
    }
    if (!WriteFileAtomic(options.out, staged.scene.data(), staged.scene.size(), error)) {
        undo();
        return Fail("cannot write " + options.out + ": " + error);
    }
    std::printf("%s: %lld triangles in %d objects, %d materials, %zu textures, %d lights, %s, %s "
                "(%s); wrote %s\n",
                options.model.c_str(), static_cast<long long>(result.triangles), result.objects,
                result.materials, result.texturesWritten.size(), result.lights,
                Printable(result.camera).c_str(),
                result.turnedToZUp ? "taken as Y-up and turned from Y-up to Z-up" : "taken as Z-up",
                result.upReason.c_str(), options.out.c_str());
    return 0;
}

CLI::App *AddImportCommand(CLI::App &app, ImportOptions &o) {
    CLI::App *cmd = app.add_subcommand(
        "import", "Turn a model (OBJ, 3DS, glTF, PLY, FBX, COLLADA, STL, ...) into a scene file");
    cmd->add_option("MODEL", o.model, "Model file")->required();
    cmd->add_option("OUT", o.out, "Scene file to write")->required();
    cmd->add_option("--textures", o.textures,
                    "Folder for the textures (default: \"textures\" beside OUT's folder)");
    cmd->add_option("--scale", o.scale, "Scale factor for positions (default 1)")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--up", o.up,
                    "Up axis of the model: auto (from the format: glTF, COLLADA, OBJ and FBX "
                    "saying so are Y-up, the others Z-up), y or z")
        ->check(CLI::IsMember({"auto", "y", "z"}));
    cmd->add_option("--max-memory", o.maxMemory,
                    "Memory the model's reader may use, such as 4G or 512M (default 4G)")
        ->check([](const std::string &v) {
            uint64_t bytes;
            return ParseImportMemory(v, bytes) ? std::string()
                                               : "\"" + v + "\" is not a size such as 4G or 512M";
        });
    cmd->add_option("--max-time", o.maxSeconds, "Seconds the model's reader may take (default 120)")
        ->check(CLI::Range(1u, 86400u));
    return cmd;
}
