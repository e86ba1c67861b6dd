// profile.cpp -- frame timing on the virtual clock.
#include "driver/profile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "driver/offline.h"
#include "driver/offline_modes.h"
#include "driver/show_settings.h"
#include "driver/timeline.h"
#include "driver/window.h"
#include "modules/base/base.h"
#include "modules/base/file_write.h"

namespace {

// The run under way.
struct ProfileState {
    std::vector<ProfileSample> samples;
    ProgressMeter progress;
};
ProfileState profile;

void Record(const OfflineFrame &f, void *) {
    // Samples are appended in the order the frames are drawn, and both the table and the report
    // are worked out from them after the loop.
    ProfileState &p = profile;
    p.samples.push_back({f.t, f.part, f.drawMs});
    // f.k counts from zero, so k + 1 is the number of frames done so far.
    ProgressUpdate(p.progress, f.k + 1);
}

// Figures are kept to the microsecond.
double Round3(double ms) { return std::round(ms * 1000.0) / 1000.0; }

} // namespace

std::string PartName(const ShowFile &show, int part) {
    const std::vector<ShowPart> &parts = show.parts;
    // Covers the -1 a sample carries by default as well as an index past the end. The negative
    // test comes first because the cast would turn -1 into a huge number.
    if (part < 0 || static_cast<size_t>(part) >= parts.size()) return "none";
    return parts[static_cast<size_t>(part)].name;
}

std::vector<PartProfile> SummarizeProfile(const ShowFile &show,
                                          const std::vector<ProfileSample> &samples) {
    // Goes through all samples once per part, so a part without frames still gets its entry.
    // Samples whose part is not in the show, such as -1, are counted in no entry.
    const int count = static_cast<int>(show.parts.size());
    std::vector<PartProfile> parts(static_cast<size_t>(count));
    for (int p = 0; p < count; ++p) {
        PartProfile &pp = parts[static_cast<size_t>(p)];
        pp.part = p;
        std::vector<double> ms;
        for (const ProfileSample &s : samples) {
            if (s.part != p) continue;
            ms.push_back(s.ms);
            // The size test lets the first sample set slowestT even if it took 0 ms, which is not
            // greater than the initial maxMs. Later ties keep the earliest frame.
            if (s.ms > pp.maxMs || ms.size() == 1) {
                pp.maxMs = s.ms;
                pp.slowestT = s.t;
            }
        }
        pp.frames = ms.size();
        // Leaves the figures at 0; going on would index an empty vector.
        if (ms.empty()) continue;
        std::sort(ms.begin(), ms.end());
        size_t n = ms.size();
        // For 1, 2, 4, 9 ms, n is 4 and the median is (2 + 4) / 2 = 3; for an odd count the middle
        // element is taken as it is.
        pp.medianMs = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
        // The rank counts from 1: 150 samples give ceil(148.5) = 149, so index 148, the second
        // slowest. Below 100 samples the rank equals n and the p99 is the maximum.
        size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(n)));
        pp.p99Ms = ms[std::max<size_t>(rank, 1) - 1];
    }
    return parts;
}

std::string ProfileTable(const ShowFile &show, const std::vector<PartProfile> &parts) {
    std::string out = "part      frames  median ms  p99 ms    max ms  slowest at ms\n";
    char line[128];
    for (const PartProfile &p : parts) {
        // Dashes keep a part that was not played apart from one measured at 0.00 ms. The widths
        // here must match those of the other row and the heading.
        if (p.frames == 0)
            std::snprintf(line, sizeof line, "%-8s  %6llu  %9s  %6s  %8s  %13s\n",
                          PartName(show, p.part).c_str(), 0ull, "-", "-", "-", "-");
        else
            std::snprintf(line, sizeof line, "%-8s  %6llu  %9.2f  %6.2f  %8.2f  %13u\n",
                          PartName(show, p.part).c_str(), static_cast<unsigned long long>(p.frames),
                          p.medianMs, p.p99Ms, p.maxMs, p.slowestT);
        out += line;
    }
    return out;
}

std::string ProfileJson(const ShowFile &show, const std::string &mode, uint32_t fps,
                        const std::vector<ProfileSample> &samples,
                        const std::vector<PartProfile> &parts) {
    // The ordered type writes keys in the order they are assigned, so the statements below fix the
    // layout of the report.
    nlohmann::ordered_json j;
    j["mode"] = mode;
    j["fps"] = fps;
    j["frames"] = nlohmann::ordered_json::array();
    // Each frame becomes an object, not an array, because the list holds only pairs that start
    // with a string.
    for (const ProfileSample &s : samples)
        j["frames"].push_back({{"t", s.t}, {"part", PartName(show, s.part)}, {"ms", Round3(s.ms)}});
    j["parts"] = nlohmann::ordered_json::array();
    for (const PartProfile &p : parts) {
        nlohmann::ordered_json e;
        e["part"] = PartName(show, p.part);
        e["frames"] = p.frames;
        if (p.frames) {
            e["median_ms"] = Round3(p.medianMs);
            e["p99_ms"] = Round3(p.p99Ms);
            e["max_ms"] = Round3(p.maxMs);
            e["slowest_t"] = p.slowestT;
        } else { // no frame of this part in the range
            e["median_ms"] = nullptr;
            e["p99_ms"] = nullptr;
            e["max_ms"] = nullptr;
            e["slowest_t"] = nullptr;
        }
        j["parts"].push_back(e);
    }
    return j.dump() + "\n";
}

namespace {

bool Chosen(const ShowSettings &s) { return !s.profileFile.empty(); }

bool Check(const ShowSettings &s, std::string &error) {
    // Checked before the run starts, so that a bad path does not come to light only after every
    // frame has been timed.
    return OutputFolderWritable(s.profileFile, "--profile", error);
}

bool Begin(const ShowSettings &, const OfflineRange &r, OfflineHooks &h) {
    // Drops the samples of an earlier run. Reserving the whole frame count up front spares the
    // vector from growing and copying while frames are being timed.
    profile = ProfileState{};
    profile.samples.reserve(OfflineFrameCount(r));
    profile.progress = ProgressStart("profile", OfflineFrameCount(r));
    h.drawn = Record;
    h.finishEachFrame = true;
    return true;
}

int End(const ShowSettings &s, const OfflineRange &r, const OfflineHooks &h,
        const OfflineResult &res) {
    ProfileState &p = profile;
    ProgressEnd(p.progress);
    // Without a show an empty one is used, which gives no parts, and each frame is then named
    // "none". The reference keeps the temporary alive to the end of the function.
    const ShowFile &show = h.show ? *h.show : ShowFile{};
    std::vector<PartProfile> parts = SummarizeProfile(show, p.samples);
    std::string mode = std::to_string(h.width) + "x" + std::to_string(h.height);
    // The table goes out before the file is written, so the figures are still seen when the report
    // cannot be saved. The messages go to stderr, which leaves stdout with the table alone.
    std::fputs(ProfileTable(show, parts).c_str(), stdout);
    std::fflush(stdout);
    std::string error;
    if (!WriteFileNamed(s.profileFile, ProfileJson(show, mode, r.fps, p.samples, parts), error)) {
        Report("", error);
        return 1;
    }
    std::fprintf(stderr, "profile: %llu frames%s, report written to %s\n",
                 static_cast<unsigned long long>(res.frames),
                 res.end == OfflineEnd::Stopped ? " (stopped early)" : "", s.profileFile.c_str());
    return 0;
}

} // namespace

const OfflineMode kProfileMode{
    .option = "--profile", .chosen = Chosen, .check = Check, .begin = Begin, .end = End};
