// paths.cpp -- show path conversion.
#include "engine/paths.h"

#include <fstream>
#include <iterator>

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
    std::string_view name = BaseName(path.substr(0, path.find('\0')));
    return !name.empty() && name != "." && name != "..";
}

namespace {

template <typename Bytes> bool ReadInto(const std::string &path, Bytes &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out) {
    return ReadInto(path, out);
}

bool ReadWholeFile(const std::string &path, std::string &out) { return ReadInto(path, out); }
