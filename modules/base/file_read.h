// file_read.h -- files read whole.
//
// The one reader for a file taken in one piece (projects, show files, pictures, models'
// side files). The writer beside it is file_write.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opens path for reading when it is a regular file (a symbolic link is followed to one);
// a FIFO, a device or a directory is refused without blocking or reading from it. The
// descriptor (close-on-exec) with the file's size in *size, or -1 with the reason in error
// ("not a regular file (a FIFO)", the system's words otherwise) and errno set.
int OpenRegularFile(const std::string &path, std::string &error, uint64_t *size = nullptr);

// What tells one version of a file from another: a cache keyed by name checks it, so that
// a file changed on disk (a reload) is read again.
struct FileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;
};
// The stamp of the file at path (links followed); false when it cannot be had.
bool StampFile(const std::string &path, FileStamp &stamp);

// No limit on the size read.
constexpr uint64_t kReadAnySize = UINT64_MAX;

// Reads the whole file at path into out; only a regular file is read (OpenRegularFile). False with
// the reason alone in error (the system's words, e.g. "No such file or directory", or "file too
// large (the limit is 16 MB)" past maxBytes); errno is left as the failing call set it, so a caller
// can tell a missing file from others. Callers name the file in their own message.
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out, std::string &error,
                   uint64_t maxBytes = kReadAnySize);
bool ReadWholeFile(const std::string &path, std::string &out, std::string &error,
                   uint64_t maxBytes = kReadAnySize);
