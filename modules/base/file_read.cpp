// file_read.cpp -- open, measure, read.
#include "modules/base/file_read.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

template <typename Bytes>
bool ReadInto(const std::string &path, Bytes &out, std::string &error, uint64_t maxBytes) {
    out.clear();
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    // A regular file says its size: too large is refused before anything is allocated.
    // The read still goes to the end rather than trusting that size (pipes and /proc files
    // have none).
    struct stat st;
    if (fstat(fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode)) {
        if (static_cast<uint64_t>(st.st_size) > maxBytes) {
            errno = EFBIG;
            error = "file too large";
            return false;
        }
        out.reserve(static_cast<size_t>(st.st_size));
    }
    errno = 0;
    char chunk[1 << 16];
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
        if (got > maxBytes - out.size()) {
            errno = EFBIG;
            error = "file too large";
            out.clear();
            return false;
        }
        out.insert(out.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    if (std::ferror(f.get())) {
        if (!errno) errno = EIO;
        error = std::strerror(errno);
        out.clear();
        return false;
    }
    return true;
}

} // namespace

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out, std::string &error,
                   uint64_t maxBytes) {
    return ReadInto(path, out, error, maxBytes);
}

bool ReadWholeFile(const std::string &path, std::string &out, std::string &error,
                   uint64_t maxBytes) {
    return ReadInto(path, out, error, maxBytes);
}
