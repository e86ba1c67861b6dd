// import_textures.cpp -- the importer's texture gathering: embedded pictures and files
// beside the model, checked and copied into the texture folder.
#include "tools/grvtool/import_textures.h"

#include <cstring>
#include <system_error>

#include "modules/base/file_read.h"
#include "modules/base/file_write.h"
#include "include/text255.h"
#include "modules/tl/tl.h"
#include "tools/grvtool/import_common.h"

namespace fs = std::filesystem;

// Turns a material's texture reference into the file name the scene stores. Name answers repeated
// references from a cache; Make fetches the bytes from the model itself or from disk, tests them
// with the texture loader, and only then reserves a name and writes the file. A picture that fails
// on the way yields an empty name: a missing or unreadable one adds a warning, a failed write sets
// the result's writeError. The scene, options and result are held by pointer or reference, so they
// must outlive this object.
ImportTextures::ImportTextures(const aiScene *scene, const ImportOptions &options,
                               ImportResult &result)
    : scene_(scene), options_(options), result_(result),
      modelDir_(fs::path(options.model).parent_path()),
      stem_(fs::path(options.model).stem().string()) {}

// Failures are cached too: a reference that gave an empty name is not tried again, so its warning
// names only the first material that used it.
std::string ImportTextures::Name(const std::string &ref, const std::string &material) {
    auto known = byRef_.find(ref);
    if (known != byRef_.end()) return known->second;
    std::string name = Make(ref, material);
    byRef_[ref] = name;
    return name;
}

std::string ImportTextures::Make(const std::string &ref, const std::string &material) {
    std::vector<uint8_t> bytes;
    std::string wanted;
    if (const aiTexture *t = scene_->GetEmbeddedTexture(ref.c_str())) {
        // The format hint becomes the file's extension: letters and digits only.
        std::string hint;
        // The hint is a fixed array of characters, so the length is bounded in case no terminator
        // is found.
        for (char ch : Lower(std::string(t->achFormatHint, strnlen(t->achFormatHint, 9))))
            if (std::isalnum(static_cast<unsigned char>(ch))) hint += ch;
        // Height 0 marks a picture still in its file format; mWidth is then its size in bytes, not
        // pixels.
        if (t->mHeight == 0) {
            const uint8_t *p = reinterpret_cast<const uint8_t *>(t->pcData);
            bytes.assign(p, p + t->mWidth);
            wanted = stem_ + "_" + std::to_string(embedded_++) + "." +
                     (hint.empty() ? std::string("bin") : hint);
        } else {
            bytes = Tga(t);
            wanted = stem_ + "_" + std::to_string(embedded_++) + ".tga";
        }
    } else if (options_.modelBytes) {
        return Warn("material " + material + ": texture " + ref +
                    " is a file, and a model read from memory reads none; the material is "
                    "left untextured");
    } else {
        std::string path = ref;
        // "tex\wood.tga" becomes "tex/wood.tga", so that the folder and file name separate here
        // too.
        std::replace(path.begin(), path.end(), '\\', '/');
        fs::path source = fs::path(path).is_absolute() ? fs::path(path) : modelDir_ / path;
        std::string file = fs::path(path).filename().string();
        // A path from another machine rarely exists here, so the bare file name is then looked for
        // in the model's folder.
        if (!fs::is_regular_file(source)) source = Beside(file);
        // Some formats (MD3 among them) name their pictures without an extension.
        if (!fs::is_regular_file(source) && fs::path(file).extension().empty())
            for (const char *e : {".tga", ".png", ".jpg", ".jpeg", ".bmp", ".dds"}) {
                fs::path found = Beside(file + e);
                if (fs::is_regular_file(found)) {
                    source = found;
                    // The stored name takes the extension that was found: "skin" becomes
                    // "skin.tga".
                    file = found.filename().string();
                    break;
                }
            }
        std::string readError;
        if (!ReadWholeFile(source.string(), bytes, readError))
            return Warn("material " + material + ": texture " + ref +
                        " not found; the material is left untextured");
        wanted = file;
    }
    std::string why;
    // Checked before Unique, so a rejected picture uses up no name.
    if (!Readable(bytes, why))
        return Warn("material " + material + ": texture " + ref +
                    " is not in a format the texture loader reads (" + why +
                    "); the material is left untextured");
    std::string name = Unique(std::string(Cut255(wanted)));
    if (!options_.textures.empty()) {
        std::error_code ec;
        fs::create_directories(options_.textures, ec);
        fs::path dest = fs::path(options_.textures) / name;
        std::string error;
        if (!WriteFileAtomic(dest.string(), bytes.data(), bytes.size(), error)) {
            // Only the first failure is kept.
            if (result_.writeError.empty())
                result_.writeError = "cannot write texture " + dest.string() + ": " + error;
            return "";
        }
        result_.texturesWritten.push_back(dest.string());
    }
    return name;
}

fs::path ImportTextures::Beside(const std::string &name) const {
    fs::path exact = modelDir_ / name;
    if (fs::is_regular_file(exact)) return exact;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(modelDir_.empty() ? "." : modelDir_, ec))
        if (Lower(e.path().filename().string()) == Lower(name) && e.is_regular_file())
            return e.path();
    // The missing path is returned as it is; callers test it again.
    return exact;
}

std::string ImportTextures::Warn(const std::string &w) {
    result_.warnings.push_back(w);
    return "";
}

std::string ImportTextures::Unique(const std::string &name) {
    std::string n = name;
    // Compared in lower case: after "wood.tga", "Wood.tga" becomes "Wood_2.tga". Each try starts
    // from the original name, so the next is "Wood_3.tga".
    for (int k = 2; used_.count(Lower(n)); ++k)
        n = std::string(Cut255(fs::path(name).stem().string() + "_" + std::to_string(k) +
                               fs::path(name).extension().string()));
    used_.insert({Lower(n), true});
    return n;
}

bool ImportTextures::Readable(const std::vector<uint8_t> &bytes, std::string &error) {
    // Decoded only as a test; the image is freed at once.
    txImage *img = TlLoadMemory(bytes.data(), bytes.size(), error);
    if (!img) return false;
    TlFree(&img);
    return true;
}

std::vector<uint8_t> ImportTextures::Tga(const aiTexture *t) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2; // uncompressed true colour
    // Sizes are stored low byte first: a width of 300 gives 44, then 1.
    out[12] = uint8_t(t->mWidth), out[13] = uint8_t(t->mWidth >> 8);
    out[14] = uint8_t(t->mHeight), out[15] = uint8_t(t->mHeight >> 8);
    out[16] = 32;
    out[17] = 0x28; // 8 alpha bits, top-left origin
    for (size_t i = 0; i < size_t(t->mWidth) * t->mHeight; ++i) {
        const aiTexel &p = t->pcData[i];
        // TGA stores blue first.
        out.insert(out.end(), {p.b, p.g, p.r, p.a});
    }
    return out;
}
