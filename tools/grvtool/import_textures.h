// import_textures.h -- the importer's texture gathering: the pictures a model's materials
// name, found, checked against the texture loader and copied into the texture folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <assimp/scene.h>

#include "tools/grvtool/import.h"

// Texture files: found beside the model, checked against the texture loader and written
// into the texture folder under names that stay unique.
class ImportTextures {
  public:
    ImportTextures(const aiScene *scene, const ImportOptions &options, ImportResult &result);

    // The stored name for a material's texture reference, or empty (with a warning) when
    // the picture cannot be had or read.
    std::string Name(const std::string &ref, const std::string &material);

  private:
    std::string Make(const std::string &ref, const std::string &material);
    // A file of the model's folder by name, in any letter case (models made on systems
    // that ignore case name their pictures as they like).
    std::filesystem::path Beside(const std::string &name) const;
    std::string Warn(const std::string &w);
    // A file name not yet given to another picture.
    std::string Unique(const std::string &name);
    static bool Readable(const std::vector<uint8_t> &bytes, std::string &error);
    // An uncompressed embedded picture as a 32-bit TGA, top row first.
    static std::vector<uint8_t> Tga(const aiTexture *t);

    const aiScene *scene_;
    const ImportOptions &options_;
    ImportResult &result_;
    std::filesystem::path modelDir_;
    std::string stem_;
    int embedded_ = 0;
    std::map<std::string, std::string> byRef_;
    std::map<std::string, bool> used_;
};
