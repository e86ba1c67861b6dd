// file_read.cpp -- open, measure, read.
#include "modules/base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// "file too large (the limit is 16 MB)": the limit said in the unit it was set in.
std::string TooLarge(uint64_t maxBytes) {
    // A whole number of mebibytes is shown in MB, anything else in bytes: 16777216 gives "16 MB",
    // 1000000 gives "1000000 bytes".
    std::string limit = maxBytes % (uint64_t(1) << 20) == 0 ? std::to_string(maxBytes >> 20) + " MB"
                                                            : std::to_string(maxBytes) + " bytes";
    return "file too large (the limit is " + limit + ")";
}

// One body serves both ReadWholeFile overloads; Bytes needs only clear, reserve, size and insert
// at the end. out is emptied first, so a failed open leaves no earlier contents in it.
template <typename Bytes>
bool ReadInto(const std::string &path, Bytes &out, std::string &error, uint64_t maxBytes) {
    out.clear();
    uint64_t size = 0;
    int fd = OpenRegularFile(path, error, &size);
    if (fd < 0) return false;
    // Once fdopen succeeds the stream owns fd, and fclose closes both on every return; only the
    // failure branch below closes fd itself.
    std::unique_ptr<FILE, int (*)(FILE *)> f(fdopen(fd, "rb"), &std::fclose);
    if (!f) {
        // close may overwrite errno, so the reason is saved across it.
        int err = errno;
        close(fd);
        errno = err;
        error = std::strerror(errno);
        return false;
    }
    // Too large is refused before anything is allocated. The read still goes to the end
    // rather than trusting that size (files under /proc say 0).
    if (size > maxBytes) {
        errno = EFBIG;
        error = TooLarge(maxBytes);
        return false;
    }
    out.reserve(static_cast<size_t>(size));
    // Cleared so that a value left by an earlier call is not reported as the cause of a read
    // error.
    errno = 0;
    char chunk[1 << 16];
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
        // out.size() never exceeds maxBytes here, so the subtraction cannot wrap, as adding got to
        // the size could. With a limit of 100000, a first chunk of 65536 leaves 34464, and a
        // longer second one is refused.
        if (got > maxBytes - out.size()) {
            errno = EFBIG;
            error = TooLarge(maxBytes);
            out.clear();
            return false;
        }
        out.insert(out.end(), chunk, chunk + got);
        // A short count means end of file or an error, told apart by ferror below. A file of
        // exactly 65536 bytes takes a second read that returns 0.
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

bool StampFile(const std::string &path, FileStamp &stamp) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

int OpenRegularFile(const std::string &path, std::string &error, uint64_t *size) {
    // Non-blocking, so that opening a FIFO with no writer returns at once; the flag is
    // dropped again for the regular file that is kept.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        error = std::strerror(errno);
        return -1;
    }
    // The type is taken from the open descriptor, not the path, so it describes the very file that
    // will be read even if the name is replaced meanwhile.
    if (!S_ISREG(st.st_mode)) {
        // Closed before errno is set below, so that close cannot disturb it.
        close(fd);
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            error = std::strerror(errno);
        } else {
            errno = EINVAL;
            error = S_ISFIFO(st.st_mode)  ? "not a regular file (a FIFO)"
                    : S_ISCHR(st.st_mode) ? "not a regular file (a device)"
                    : S_ISBLK(st.st_mode) ? "not a regular file (a device)"
                                          : "not a regular file";
        }
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Written only on success; a caller's variable keeps its value on every failure.
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out, std::string &error,
                   uint64_t maxBytes) {
    return ReadInto(path, out, error, maxBytes);
}

bool ReadWholeFile(const std::string &path, std::string &out, std::string &error,
                   uint64_t maxBytes) {
    return ReadInto(path, out, error, maxBytes);
}
