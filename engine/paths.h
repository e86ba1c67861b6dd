// paths.h -- show paths (backslashes, as stored in data files) to host paths, and the
// program's own file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The host form of a show path: "data\part1.fex" -> "data/part1.fex".
std::string HostPath(std::string_view showPath);
// The last component of a name, whichever separator it uses ("a\b/c.jpg" -> "c.jpg").
// Names read from data files go through this so that no file can reach other folders.
std::string_view BaseName(std::string_view name);
// True when a path names a file in its folder: its last component, as the file system takes
// it (up to the first NUL byte), is neither empty nor "." nor "..", which name folders.
// Loaders refuse other paths before they open anything.
bool NamesAFile(std::string_view path);
// The running program's file (from /proc/self/exe), "" when it cannot be told.
std::string ProgramFile();
