// profile.h -- timing every frame of the show on the virtual clock: a table per part and
// a JSON report.
#pragma once

#include "effects/show_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct OfflineMode;

struct ProfileSample {
    uint32_t t = 0; // show time (ms)
    int part = -1;  // index into the show's parts
    double ms = 0;  // drawing time to completion
};

struct PartProfile {
    int part = 0;
    uint64_t frames = 0;
    double medianMs = 0, p99Ms = 0, maxMs = 0; // 0 when the part has no frames
    uint32_t slowestT = 0;                     // show time of the slowest frame
};

// "part3b" for the part drawn from data\part3b.fex.
std::string PartName(const ShowFile &show, int part);
// One entry per part of the show, in show order. The median of an even count is the mean
// of the middle two; p99 is the nearest-rank 99th percentile.
std::vector<PartProfile> SummarizeProfile(const ShowFile &show,
                                          const std::vector<ProfileSample> &samples);
// The table printed on standard output.
std::string ProfileTable(const ShowFile &show, const std::vector<PartProfile> &parts);
// The JSON report: mode, fps, every frame, and the per-part figures.
std::string ProfileJson(const ShowFile &show, const std::string &mode, uint32_t fps,
                        const std::vector<ProfileSample> &samples,
                        const std::vector<PartProfile> &parts);

// The --profile mode: plays the range, timing every frame, prints the table and writes
// the report.
extern const OfflineMode kProfileMode;
