// paths.cpp -- show path conversion, and the program's own file.
#include "engine/paths.h"

#include <unistd.h>

std::string HostPath(std::string_view showPath) {
    std::string out(showPath);
    for (char &c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string_view BaseName(std::string_view name) {
    size_t cut = name.find_last_of("\\/");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

bool NamesAFile(std::string_view path) {
    // Without a NUL byte find gives npos and the path stays whole. "data\" leaves an empty last
    // component and is refused; "data\part1.fex" passes.
    std::string_view name = BaseName(path.substr(0, path.find('\0')));
    return !name.empty() && name != "." && name != "..";
}

std::string ProgramFile() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
