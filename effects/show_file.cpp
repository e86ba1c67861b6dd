// show_file.cpp -- the show file: parsing, checking and writing.
#include "effects/show_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effects/fex.h"
#include "include/data_limits.h"
#include "include/json_error.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Turns show file text into a ShowFile and back, and does the arithmetic on parts and beats.
// ParseShowFile runs every field through Checker, which keeps the first problem with its path;
// ShowTimelineProblem applies timing rules to a show already in memory. A part's value is (t -
// start) / divisor, so stretching, splitting and snapping work in whole divisors. Beat n lies at
// beatMs + n * 60000 / bpm, and a bpm of 0 means the show has no tempo.
struct Checker {
    std::string error;
    bool Fail(const std::string &path, const std::string &problem) {
        // Only the first problem is kept, since later ones may merely follow from it. The result
        // is always false, so a check can report and leave in one return statement.
        if (error.empty()) error = (path.empty() ? std::string("(top)") : path) + ": " + problem;
        return false;
    }
    bool Fields(const json &j, const std::string &path, std::initializer_list<const char *> keys) {
        // The find calls made on j afterwards count on it being an object, so Fields has to run
        // first on each level.
        if (!j.is_object()) return Fail(path, "expected an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char *k : keys)
                known = known || it.key() == k;
            // An unknown key is refused so that a misspelt optional field such as "trucate" is
            // reported and not silently ignored.
            if (!known) return Fail(Join(path, it.key()), "unknown field");
        }
        return true;
    }
    static std::string Join(const std::string &path, const std::string &key) {
        return path.empty() ? key : path + "." + key;
    }
    // The pointer leads into j and is good only while j is left unchanged. On nullptr the error
    // has already been recorded.
    const json *Need(const json &j, const std::string &path, const char *key) {
        auto it = j.find(key);
        if (it != j.end()) return &*it;
        Fail(Join(path, key), "missing");
        return nullptr;
    }
    bool Ms(const json &j, const std::string &path, const char *key, uint32_t &out) {
        const json *v = Need(j, path, key);
        if (!v) return false;
        // The type is tested first because get would throw on a string. 5000.0 is refused too,
        // since the parser holds it as a floating-point number. out is written only when the value
        // passes.
        if (!v->is_number_integer() || v->get<int64_t>() < 0 || v->get<int64_t>() > kShowMaxLength)
            return Fail(Join(path, key), "expected a whole number of milliseconds, 0 to " +
                                             std::to_string(kShowMaxLength));
        out = static_cast<uint32_t>(v->get<int64_t>());
        return true;
    }
    // A file name in "data": its last component, not empty, ".", or "..".
    bool FileName(const json &v, const std::string &path, std::string &out) {
        if (!v.is_string()) return Fail(path, "expected a file name");
        std::string base(FexBaseName(v.get<std::string>()));
        if (base.empty() || base == "." || base == "..")
            return Fail(path, "\"" + v.get<std::string>() + "\" is not a file name");
        out = base;
        return true;
    }
    // The tempo and the first beat (0 when left out); a first beat needs a tempo, and a tempo
    // of 0 is a mistake, not "none".
    bool Beat(const json &j, ShowFile &show) {
        auto bpm = j.find("bpm");
        if (bpm == j.end())
            return j.find("beat_ms") == j.end() || Fail("beat_ms", "given without bpm");
        const std::string range = "expected the music's tempo, " + BpmRange();
        if (!bpm->is_number()) return Fail("bpm", range);
        const double v = bpm->get<double>();
        if (v == 0) return Fail("bpm", "0 is no tempo: give " + BpmRange() + ", or leave it out");
        if (!(v >= kShowMinBpm && v <= kShowMaxBpm)) return Fail("bpm", range);
        show.bpm = v;
        // beat_ms is optional here and show.beatMs keeps its 0 when it is absent. The comparison
        // that follows needs show.length, so length_ms must have been read before Beat is called.
        if (j.find("beat_ms") != j.end() && !Ms(j, "", "beat_ms", show.beatMs)) return false;
        if (show.beatMs >= show.length)
            return Fail("beat_ms", std::to_string(show.beatMs) +
                                       " is not before the show's end at length_ms " +
                                       std::to_string(show.length));
        return true;
    }
    static std::string BpmRange() {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g to %g beats a minute", kShowMinBpm, kShowMaxBpm);
        return buf;
    }
    bool Text(const json &j, const std::string &path, const char *key, std::string &out,
              bool required) {
        auto it = j.find(key);
        // A missing optional key succeeds and leaves out as it was, so a caller can put a default
        // there first.
        if (it == j.end()) return !required || Fail(Join(path, key), "missing");
        if (!it->is_string()) return Fail(Join(path, key), "expected a string");
        out = it->get<std::string>();
        return true;
    }
};

} // namespace

// Minutes are not split into hours: 125045 gives "2:05.045" and a full day gives "1440:00.000".
std::string ShowTimeText(uint32_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u:%02u.%03u", ms / 60000, ms / 1000 % 60, ms % 1000);
    return buf;
}

std::string ShowPartDefaultName(const std::string &project) {
    std::string name(FexBaseName(project));
    size_t dot = name.rfind('.');
    // Only the last extension goes, so "a.b.fex" becomes "a.b". A dot in first place is kept,
    // because removing from there would leave an empty name.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

ShowFile BuiltinShow() {
    ShowFile s;
    s.title = "morrowen";
    s.group = "KELVAR";
    s.length = 225000;
    s.music = "music.ogg";
    struct Row {
        const char *project;
        uint32_t start, end, divisor;
        bool truncate;
    };
    // Divisors are mostly the part's length in seconds, which takes the value from 0 to 1000.
    // part3.fex differs: 43000 ms at 64 ends near 672. The last part ends at 226000, after the
    // show's length of 225000, so the show stops while its value is about 909.
    const Row rows[] = {
        {"part1.fex", 0, 24000, 24, true},        {"part2.fex", 24000, 48000, 24, true},
        {"part3.fex", 48000, 91000, 64, false},   {"part3b.fex", 91000, 112000, 21, true},
        {"part4.fex", 112000, 133000, 21, true},  {"part5.fex", 133000, 172000, 39, false},
        {"part6.fex", 172000, 215000, 43, false}, {"part7.fex", 215000, 226000, 11, false},
    };
    for (const Row &r : rows)
        s.parts.push_back(
            {ShowPartDefaultName(r.project), r.project, r.start, r.end, r.divisor, r.truncate});
    return s;
}

bool ParseShowFile(const std::string &text, ShowFile &show, std::string &error) {
    // Cleared first so nothing of an earlier show remains. On failure show may hold the fields
    // read so far, so the caller should use it only when the result is true.
    show = ShowFile{};
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception &e) { // a number past a double's range is out_of_range
        error = "not JSON: " + JsonErrorText(e.what());
        return false;
    }
    Checker c;
    // Copies the checker's message out on failure, and leaves error untouched on success.
    auto done = [&](bool ok) {
        if (!ok) error = c.error;
        return ok;
    };
    if (!c.Fields(j, "", {"title", "group", "length_ms", "music", "bpm", "beat_ms", "parts"}))
        return done(false);
    if (!c.Text(j, "", "title", show.title, true) || !c.Text(j, "", "group", show.group, false) ||
        !c.Ms(j, "", "length_ms", show.length))
        return done(false);
    if (show.length == 0) return done(c.Fail("length_ms", "a show cannot last 0 ms"));
    auto music = j.find("music");
    if (music != j.end() && !c.FileName(*music, "music", show.music)) return done(false);
    // Has to follow the reading of length_ms, which the first beat is compared with.
    if (!c.Beat(j, show)) return done(false);
    const json *parts = c.Need(j, "", "parts");
    if (!parts) return done(false);
    if (!parts->is_array() || parts->empty())
        return done(c.Fail("parts", "expected a list of at least one part"));
    if (parts->size() > kMaxShowParts)
        return done(c.Fail("parts", std::to_string(parts->size()) + " parts, over the limit of " +
                                        std::to_string(kMaxShowParts)));
    for (size_t i = 0; i < parts->size(); ++i) {
        const json &e = (*parts)[i];
        const std::string path = "parts[" + std::to_string(i) + "]";
        ShowPart p;
        if (!c.Fields(e, path, {"name", "project", "start_ms", "end_ms", "divisor", "truncate"}))
            return done(false);
        const json *project = c.Need(e, path, "project");
        if (!project || !c.FileName(*project, path + ".project", p.project) ||
            !c.Ms(e, path, "start_ms", p.start) || !c.Ms(e, path, "end_ms", p.end))
            return done(false);
        // The default goes in before Text, which overwrites it only when "name" is given. An
        // explicit empty string does overwrite it and is refused on the check after that.
        p.name = ShowPartDefaultName(p.project);
        if (!c.Text(e, path, "name", p.name, false)) return done(false);
        if (p.name.empty()) return done(c.Fail(path + ".name", "empty"));
        if (p.end <= p.start)
            return done(c.Fail(path + ".end_ms", std::to_string(p.end) + " is not after start_ms " +
                                                     std::to_string(p.start)));
        // Parts must be listed in time order. A start equal to the previous end is allowed, and so
        // is a gap. The last part stored is parts[i - 1], because every part before this one was
        // accepted.
        if (!show.parts.empty() && p.start < show.parts.back().end)
            return done(c.Fail(path + ".start_ms", std::to_string(p.start) + " overlaps parts[" +
                                                       std::to_string(i - 1) + "], which ends at " +
                                                       std::to_string(show.parts.back().end)));
        // Without a divisor the value runs 0 to 1000 over the part, the usual case; a whole
        // divisor gives that exactly only for parts of whole seconds.
        auto given = e.find("divisor");
        if (given == e.end()) {
            const uint32_t length = p.end - p.start;
            // A part of 24000 ms gets divisor 24 and ends at exactly 1000. For 1500 ms no whole
            // divisor does that, so one must be given. The length is above 0 by the earlier check,
            // so the result is at least 1.
            if (length % 1000 != 0)
                return done(c.Fail(path + ".divisor",
                                   "missing, and the part's " + std::to_string(length) +
                                       " ms are not whole seconds: give the divisor (the value "
                                       "is (t - start_ms) / divisor)"));
            p.divisor = length / 1000;
        } else {
            const json &divisor = *given;
            if (!divisor.is_number() || !(divisor.get<double>() >= 1) ||
                !divisor.is_number_integer() || divisor.get<int64_t>() > 0x7fffffff)
                return done(c.Fail(path + ".divisor", "expected a whole number above 0"));
            p.divisor = static_cast<uint32_t>(divisor.get<int64_t>());
        }
        auto truncate = e.find("truncate");
        if (truncate != e.end()) {
            if (!truncate->is_boolean())
                return done(c.Fail(path + ".truncate", "expected true or false"));
            p.truncate = truncate->get<bool>();
        }
        show.parts.push_back(p);
    }
    return done(true);
}

// Strings pass through dump, which adds the quotes and escapes; it throws if a string is not valid
// UTF-8. The text is laid out by hand around these pieces, so a new field must be added to out to
// be written.
std::string ShowFileJson(const ShowFile &s) {
    ordered_json j;
    j["title"] = s.title;
    j["group"] = s.group;
    j["length_ms"] = s.length;
    if (!s.music.empty()) j["music"] = s.music;
    j["parts"] = ordered_json::array();
    for (const ShowPart &p : s.parts)
        j["parts"].push_back({{"name", p.name},
                              {"project", p.project},
                              {"start_ms", p.start},
                              {"end_ms", p.end},
                              {"divisor", p.divisor},
                              {"truncate", p.truncate}});
    // One part a line: a person edits this file.
    std::string out = "{\"title\": " + ordered_json(s.title).dump() +
                      ", \"group\": " + ordered_json(s.group).dump() +
                      ",\n \"length_ms\": " + std::to_string(s.length);
    // An empty music name is left out because the parser would refuse it as a file name.
    if (!s.music.empty()) out += ", \"music\": " + ordered_json(s.music).dump();
    // Both fields are written together or not at all, as the parser refuses beat_ms without bpm.
    if (s.bpm > 0)
        out += ", \"bpm\": " + ordered_json(s.bpm).dump() +
               ", \"beat_ms\": " + std::to_string(s.beatMs);
    out += ",\n \"parts\": [\n";
    // The last part gets no comma, since JSON allows none before the closing bracket.
    for (size_t i = 0; i < j["parts"].size(); ++i)
        out += "  " + j["parts"][i].dump() + (i + 1 < j["parts"].size() ? ",\n" : "\n");
    out += " ]}\n";
    return out;
}

// Fits a part to a new range while keeping the value it reaches at its end. The divisor must be
// whole, so the length gives way: a part of 24000 ms with divisor 24 ends at 1000; asked for 36400
// ms it gets divisor 36 and lasts 36000 ms. keepEnd chooses which edge stays where it was asked
// for.
ShowPart ShowPartStretched(const ShowPart &p, uint32_t start, uint32_t end, bool keepEnd) {
    ShowPart out = p;
    const double span = static_cast<double>(p.end) - p.start;
    // p must last at least 1 ms, because the value at the end divides the asked length below.
    const double ends = span / std::max<uint32_t>(p.divisor, 1); // the value at the end
    // An end at or before start counts as 1 ms, which also keeps the unsigned difference from
    // wrapping.
    const double asked = end > start ? static_cast<double>(end) - start : 1.0;
    const double divisor = std::clamp(std::round(asked / ends), 1.0, 2147483647.0);
    const double length = std::max(1.0, std::round(divisor * ends));
    out.divisor = static_cast<uint32_t>(divisor);
    if (keepEnd) {
        out.end = end;
        // A length that reaches back past time 0 starts the part at 0, where the unsigned
        // subtraction would wrap.
        out.start = length >= end ? 0 : end - static_cast<uint32_t>(length);
    } else {
        out.start = start;
        // The sum is made in double, so it cannot wrap before it is capped.
        out.end = static_cast<uint32_t>(std::min<double>(start + length, kShowMaxLength));
    }
    return out;
}

// Finds the split point nearest to t that lies a whole number of divisors after the start, so the
// value there is the whole number units. With start 0 and divisor 24, t = 10010 gives 417 units
// and at = 10008. at and units are set only on success.
bool ShowPartSplitPoint(const ShowPart &p, uint32_t t, uint32_t &at, int32_t &units) {
    if (t <= p.start || t >= p.end || p.divisor == 0) return false;
    const uint64_t steps = (static_cast<uint64_t>(t - p.start) + p.divisor / 2) / p.divisor;
    const uint64_t point = p.start + steps * p.divisor;
    // Rounding can land on either edge, which would leave one half empty. In a part from 0 to
    // 24000 with divisor 24, t = 5 rounds to 0 and t = 23995 to 24000, and both are refused.
    if (steps == 0 || point >= p.end) return false;
    at = static_cast<uint32_t>(point);
    units = static_cast<int32_t>(steps);
    return true;
}

// Returns the first problem as text for a person, or an empty string when there is none. Part
// numbers count from 1 here, unlike the parts[0] paths of the parser. A part may end after the
// show does; only the limit of a day applies to it.
std::string ShowTimelineProblem(const ShowFile &show) {
    if (show.length == 0 || show.length > kShowMaxLength)
        return "the show's length must be 1 ms to a day";
    // Written as a negated range so that a NaN tempo, which fails every comparison, is reported as
    // well.
    if (show.bpm != 0 && !(show.bpm >= kShowMinBpm && show.bpm <= kShowMaxBpm)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "a tempo of %g BPM: the music's tempo must be %g to %g",
                      show.bpm, kShowMinBpm, kShowMaxBpm);
        return buf;
    }
    if (show.bpm != 0 && show.beatMs >= show.length)
        return "the first beat at " + ShowTimeText(show.beatMs) + " would be after the show's end";
    if (show.parts.empty()) return "a show needs at least one part";
    if (show.parts.size() > kMaxShowParts)
        return "more than " + std::to_string(kMaxShowParts) + " parts";
    for (size_t i = 0; i < show.parts.size(); ++i) {
        const ShowPart &p = show.parts[i];
        if (p.name.empty()) return "part " + std::to_string(i + 1) + " has no name";
        if (p.end <= p.start) return p.name + " would end before it starts";
        if (p.end > kShowMaxLength) return p.name + " would end after a day";
        if (p.divisor == 0) return p.name + " has a divisor of 0";
        if (i > 0 && p.start < show.parts[i - 1].end)
            return p.name + " would overlap " + show.parts[i - 1].name + ", which ends at " +
                   ShowTimeText(show.parts[i - 1].end);
    }
    return "";
}

namespace {

// Callers make sure that bpm is above 0. 120 beats a minute give 500 ms.
double BeatPeriod(const ShowFile &show) { return 60000.0 / show.bpm; }

// The nearest beat to show time t (any real time), in ms.
double NearestBeat(const ShowFile &show, double t) {
    // The beats also run backwards from the first one, so the result can be negative. With 120 BPM
    // and the first beat at 200, t = 1000 is 1.6 beats on, which rounds to 2 and gives 1200.
    const double period = BeatPeriod(show);
    return show.beatMs + std::round((t - show.beatMs) / period) * period;
}

} // namespace

double ShowBeatTime(const ShowFile &show, int64_t n) {
    return show.bpm > 0 ? show.beatMs + static_cast<double>(n) * BeatPeriod(show) : 0;
}

// Rounds down, so times before the first beat give negative numbers. At 140 BPM from 0, beat 2
// falls at 857.14 ms; without the slack, 857 would still count as beat 1.
int64_t ShowBeatAt(const ShowFile &show, double t) {
    if (!(show.bpm > 0)) return 0;
    // Half a ms of slack: a beat's time rounded to whole ms still counts as that beat.
    return static_cast<int64_t>(std::floor((t - show.beatMs + 0.5) / BeatPeriod(show)));
}

uint32_t ShowSnapToBeat(const ShowFile &show, uint32_t t) {
    if (!(show.bpm > 0)) return t;
    const double period = BeatPeriod(show);
    double at = NearestBeat(show, t);
    // With 120 BPM and the first beat at 400, t = 0 is nearest to the beat at -100, so 400 is
    // taken instead. A beat less than half a ms before 0 is kept, as it rounds to 0 anyway.
    if (at < -0.5) at += period; // the first beat after 0 rather than one before the show
    if (at > kShowMaxLength + 0.5) at -= period;
    return static_cast<uint32_t>(std::clamp<double>(std::round(at), 0, kShowMaxLength));
}

// Goes from value to show time, to the nearest beat, and back to a whole value. For a part
// starting at 24000 with divisor 24, at 120 BPM from 0, value 100 is time 26400; the nearest beat
// is 26500, which gives 104. That value falls at 26496, since whole values can miss the beat by up
// to half a divisor.
int32_t ShowSnapValueToBeat(const ShowFile &show, const ShowPart &p, int32_t value) {
    if (!(show.bpm > 0) || p.divisor == 0) return value;
    const double t = p.start + static_cast<double>(value) * p.divisor;
    const double v = std::round((NearestBeat(show, t) - p.start) / p.divisor);
    return static_cast<int32_t>(std::clamp<double>(v, INT32_MIN, INT32_MAX));
}

std::string ShowBarBeatText(const ShowFile &show, uint32_t t) {
    if (!(show.bpm > 0)) return "";
    const int64_t beat = ShowBeatAt(show, t);
    // Integer division rounds towards zero, so negative beats need their own form. Bars have four
    // beats and both numbers count from 1: beat 5 gives "2.2", and beat -1, the last before the
    // first bar, gives "0.4".
    const int64_t bar = beat >= 0 ? beat / 4 : -((-beat + 3) / 4); // floor division
    return std::to_string(bar + 1) + "." + std::to_string(beat - bar * 4 + 1);
}
