// file_read.h -- files read whole.
//
// The one reader for a file taken in one piece (projects, show files, pictures, models'
// side files). The writer beside it is file_write.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// No limit on the size read.
constexpr uint64_t kReadAnySize = UINT64_MAX;

// Reads the whole file at path into out. False with the reason alone in error (the
// system's words, e.g. "No such file or directory", or "file too large" past maxBytes);
// errno is left as the failing call set it, so a
// caller can tell a missing file from others. Callers name the file in their own message.
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out, std::string &error,
                   uint64_t maxBytes = kReadAnySize);
bool ReadWholeFile(const std::string &path, std::string &out, std::string &error,
                   uint64_t maxBytes = kReadAnySize);
