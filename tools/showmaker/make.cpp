// make.cpp -- the data set as a whole: folders, then every kind of file in turn.
#include <filesystem>
#include <system_error>

#include "effects/show_file.h"
#include "modules/base/file_write.h"
#include "tools/showmaker/showmaker.h"

namespace fs = std::filesystem;

// Builds the whole data set under one folder, creating both subfolders before any writer runs. The
// writers then run in turn, and the first failure ends the chain with its message in error.
bool MakeShow(const std::string &dir, std::string &error) {
    const std::string data = (fs::path(dir) / "data").string();
    const std::string textures = (fs::path(dir) / "textures").string();
    for (const std::string &d : {data, textures}) {
        // With an error code, a failed creation is reported through error instead of thrown. A
        // folder that already exists is no failure, so the tool can be run again on the same
        // place.
        std::error_code ec;
        fs::create_directories(d, ec);
        if (ec || !fs::is_directory(d)) {
            error = "cannot create folder " + d + ": " + (ec ? ec.message() : "not a folder");
            return false;
        }
    }
    return WriteTextures(textures, data, error) && WriteScenes(data, error) &&
           WriteInterfaces(data, error) && WriteProjects(data, error) &&
           WriteMusic((fs::path(data) / "music.ogg").string(), kShowLengthMs / 1000.0, error) &&
           WriteShowFile(data, BuiltinShow(), error);
}

bool WriteShowFile(const std::string &dataDir, const ShowFile &show, std::string &error) {
    std::string text = ShowFileJson(show);
    return WriteFileNamed((fs::path(dataDir) / "show.json").string(), text, error);
}
