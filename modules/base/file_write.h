// file_write.h -- files written whole or not at all.
//
// Every file the program and its tools write goes through here: the bytes go to a
// temporary file in the target's folder, are flushed to the disk and only then renamed over
// the target. A failed write (disk full, file-size limit, a folder that cannot be written)
// leaves the old file as it was and removes the temporary one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// A file being written under a temporary name. Write through `file`, then AtomicCommit;
// a file neither committed nor aborted is aborted when the record goes away.
struct AtomicFile {
    std::string path; // the target
    std::string temp; // the temporary file beside it
    FILE *file = nullptr;
    // Whether commit waits for the disk. Files that are made again by running the same
    // command (captured frames, by the thousand) skip it: the rename alone already keeps a
    // failed or interrupted write from leaving half a file.
    bool sync = true;

    AtomicFile() = default;
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    ~AtomicFile();
};

// Opens a temporary file beside path for writing. False, with the reason in error, when
// the folder cannot be written.
bool AtomicOpen(AtomicFile &f, const std::string &path, std::string &error);
// Flushes, syncs and closes the temporary file and renames it over the target. On failure
// (a short write noticed at flush time included) the temporary file is removed, the target
// is untouched, and error has the reason.
bool AtomicCommit(AtomicFile &f, std::string &error);
// Closes and removes the temporary file; the target is untouched.
void AtomicAbort(AtomicFile &f);

// The whole write in one call. error gets the reason alone (e.g. "No space left on
// device"); callers name the file in their own message.
bool WriteFileAtomic(const std::string &path, const void *data, size_t size, std::string &error);
bool WriteFileAtomic(const std::string &path, std::string_view bytes, std::string &error);
// The same for callers whose message is the file and the reason: error gets "cannot write
// <path>: <reason>".
bool WriteFileNamed(const std::string &path, const void *data, size_t size, std::string &error);
bool WriteFileNamed(const std::string &path, std::string_view bytes, std::string &error);
