// data_limits.h -- how large a data file of each kind may be, and how many records of each
// kind a show may hold. Far above any real show; what is over them is refused before the
// memory for it is spent.
#pragma once

#include <cstdint>

constexpr uint64_t kMiB = uint64_t(1) << 20;

// Bytes per file, by kind.
constexpr uint64_t kMaxShowFileBytes = 16 * kMiB;  // data/show.json
constexpr uint64_t kMaxProjectBytes = 64 * kMiB;   // effect project (.fex)
constexpr uint64_t kMaxInterfaceBytes = 16 * kMiB; // interface (.ife)
constexpr uint64_t kMaxSceneBytes = 1024 * kMiB;   // scene (.grv)
constexpr uint64_t kMaxImageBytes = 256 * kMiB;    // texture picture
constexpr uint64_t kMaxMusicBytes = 4096 * kMiB;   // music (Ogg Vorbis), streamed

// Records per show.
constexpr uint32_t kMaxShowParts = 10000;         // parts in the show file
constexpr uint32_t kMaxProjectOperators = 100000; // operators in one project
constexpr uint32_t kMaxOperatorKeys = 100000;     // keys of one operator
