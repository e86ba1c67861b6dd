// make.cpp -- the data set as a whole: folders, then every kind of file in turn.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/showmaker/showmaker.h"

namespace fs = std::filesystem;

bool WriteBytes(const std::string &path, const void *data, size_t size, std::string &error) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    f.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    f.close();
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool MakeShow(const std::string &dir, std::string &error) {
    const std::string data = (fs::path(dir) / "data").string();
    const std::string textures = (fs::path(dir) / "textures").string();
    for (const std::string &d : {data, textures}) {
        std::error_code ec;
        fs::create_directories(d, ec);
        if (ec || !fs::is_directory(d)) {
            error = "cannot create folder " + d + ": " + (ec ? ec.message() : "not a folder");
            return false;
        }
    }
    return WriteTextures(textures, data, error) && WriteScenes(data, error) &&
           WriteInterfaces(data, error) && WriteProjects(data, error) &&
           WriteMusic((fs::path(data) / "music.ogg").string(), kShowLengthMs / 1000.0, error);
}
