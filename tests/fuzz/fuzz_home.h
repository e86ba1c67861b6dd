// fuzz_home.h -- a private temporary working folder for fuzz targets that read files by
// show path, and writing one input into it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Makes a fresh folder under the temporary folder with the given subfolder and enters it;
// returns false when that cannot be done. Called once per process; the folder goes when the
// process ends normally (a crash leaves it, with the input that caused it).
inline bool EnterFuzzHome(const char *sub) {
    static std::string home;
    home = (std::filesystem::temp_directory_path() / "morrowen-fuzz-XXXXXX").string();
    if (!mkdtemp(home.data())) return false;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(home, ec);
    });
    if (chdir(home.c_str()) != 0) return false;
    std::error_code ec;
    std::filesystem::create_directories(sub, ec);
    return !ec;
}

inline bool WriteFuzzInput(const char *path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
