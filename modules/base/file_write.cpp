// file_write.cpp -- temporary file, flush, sync, rename.
#include "modules/base/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Replaces files by way of a temporary one: AtomicOpen creates it, the caller writes through the
// record's file, and AtomicCommit renames it over the target. The record's file and temp fields
// say what is still to be cleaned up; commit and abort clear both, so the destructor's abort then
// does nothing. The WriteFile functions wrap that sequence for data already in memory.
std::string Reason(int err) { return std::strerror(err); }

// The mode a new file gets from open(..., 0666): what the umask leaves.
mode_t DefaultMode() {
    // The umask can only be read by setting it, so it is zeroed for a moment and put back. A mask
    // of 022 gives mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicFile::~AtomicFile() { AtomicAbort(*this); }

bool AtomicOpen(AtomicFile &f, const std::string &path, std::string &error) {
    // A record used again first gives up the unfinished file it holds.
    AtomicAbort(f);
    if (path.empty()) {
        error = "no file name";
        return false;
    }
    size_t slash = path.rfind('/');
    // The folder keeps its slash: "data/a.txt" gives "data/" and "a.txt", and so the pattern
    // "data/.a.txt.tmp-XXXXXX". Staying in the target's folder keeps the later rename within one
    // file system.
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden, so a folder listing or a watcher keyed on the target's name ignores it.
    std::string pattern = dir + "." + base + ".tmp-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = Reason(errno);
        return false;
    }
    // Keep the mode of the file it replaces; a new file gets the usual one.
    struct stat st;
    // mkstemp creates the file readable by its owner alone, so the mode has to be set explicitly.
    mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultMode();
    fchmod(fd, mode);
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        error = Reason(errno);
        close(fd);
        unlink(name.data());
        return false;
    }
    f.path = path;
    f.temp = name.data();
    // Set on each open, so a caller that wants no sync must clear it after AtomicOpen.
    f.sync = true;
    f.file = file;
    return true;
}

bool AtomicCommit(AtomicFile &f, std::string &error) {
    if (!f.file) {
        error = "the file is not open";
        return false;
    }
    int err = 0;
    if (std::ferror(f.file)) err = errno ? errno : EIO;
    if (!err && std::fflush(f.file) != 0) err = errno;
    // EINVAL and EROFS mean that the descriptor does not support syncing, which does not count as
    // a failed write.
    if (!err && f.sync && fsync(fileno(f.file)) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    // The file is closed even after an error, and the first error is the one reported. Closing can
    // itself fail, so the rename waits for its result.
    if (std::fclose(f.file) != 0 && !err) err = errno;
    f.file = nullptr;
    if (!err && std::rename(f.temp.c_str(), f.path.c_str()) != 0) err = errno;
    if (err) {
        error = Reason(err);
        unlink(f.temp.c_str());
        f.temp.clear();
        return false;
    }
    f.temp.clear();
    return true;
}

void AtomicAbort(AtomicFile &f) {
    if (f.file) std::fclose(f.file);
    f.file = nullptr;
    if (!f.temp.empty()) unlink(f.temp.c_str());
    f.temp.clear();
}

bool WriteFileAtomic(const std::string &path, const void *data, size_t size, std::string &error) {
    AtomicFile f;
    if (!AtomicOpen(f, path, error)) return false;
    if (size && std::fwrite(data, 1, size, f.file) != size) {
        // The reason is taken before AtomicAbort, whose own calls may change errno.
        error = Reason(errno ? errno : EIO);
        AtomicAbort(f);
        return false;
    }
    return AtomicCommit(f, error);
}

bool WriteFileAtomic(const std::string &path, std::string_view bytes, std::string &error) {
    return WriteFileAtomic(path, bytes.data(), bytes.size(), error);
}

bool WriteFileNamed(const std::string &path, const void *data, size_t size, std::string &error) {
    std::string why;
    if (WriteFileAtomic(path, data, size, why)) return true;
    error = "cannot write " + path + ": " + why;
    return false;
}

bool WriteFileNamed(const std::string &path, std::string_view bytes, std::string &error) {
    return WriteFileNamed(path, bytes.data(), bytes.size(), error);
}
