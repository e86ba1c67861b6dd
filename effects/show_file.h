// show_file.h -- the show's timeline as data: title, group, length, music and the parts in
// order, each an effect project over a stretch of show time. Read from "data/show.json"
// when it is there; the built-in show is the timeline without that file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShowPart {
    std::string name;    // shown in the overlay, the log and profiles
    std::string project; // effect project file name in "data"
    uint32_t start = 0;  // ms, inclusive
    uint32_t end = 0;    // ms, exclusive
    uint32_t divisor = 1;
    bool truncate = false; // value truncated to a whole number before it is handed on
};

struct ShowFile {
    std::string title;
    std::string group;
    uint32_t length = 0; // ms
    std::string music;   // file name in "data", "" for a silent show
    double bpm = 0;      // the music's tempo in beats a minute, 0 when the show has none
    uint32_t beatMs = 0; // with a tempo: the first beat (ms), before the show's end
    std::vector<ShowPart> parts;
};

// Longest show a file may ask for: a day.
constexpr uint32_t kShowMaxLength = 86400000;
// The tempi a show file may give.
constexpr double kShowMinBpm = 20, kShowMaxBpm = 400;

// The show played when there is no show file.
ShowFile BuiltinShow();
// Reads a show file's JSON text. Names are reduced to their last component. Checks the
// shape and values (length 1 ms to a day, divisors above 0, parts that end after they start
// and follow each other without overlapping, a tempo of 20 to 400 and a first beat before
// the end); false with "json.path: problem" in error.
bool ParseShowFile(const std::string &text, ShowFile &show, std::string &error);
// The show as JSON text in the file's shape ("bpm" and "beat_ms" only with a tempo).
std::string ShowFileJson(const ShowFile &show);
// "m:ss.mmm" for a show time in milliseconds.
std::string ShowTimeText(uint32_t ms);
// "part3b" for "part3b.fex": a part's default name.
std::string ShowPartDefaultName(const std::string &project);

// Timeline edits that keep the file valid (the editor's clips).

// A part of its own over [start, end): its length rounded so that the value still ends
// where it ended, with a whole divisor (a clip stretched or squeezed: its operators play
// faster or slower). keepEnd: the end stays put and the start gives way (the left edge
// was dragged), else the start stays. The value's steps are ms long: for the usual value
// of 0 to 1000, the length comes out in whole seconds.
ShowPart ShowPartStretched(const ShowPart &p, uint32_t start, uint32_t end, bool keepEnd);
// The point where part p splits near show time t: the nearest whole value step inside the
// part, so that the second half's keys move by a whole number of units and play the same
// frames. False when no such point lies strictly inside the part.
bool ShowPartSplitPoint(const ShowPart &p, uint32_t t, uint32_t &at, int32_t &units);
// What keeps a timeline from being a valid show file ("" when nothing): parts that do not
// follow each other or overlap, empty ones, empty names, divisors of 0, a length of 0 or
// over a day, no parts or too many, a tempo out of range or a first beat after the end.
// Parts are named by name.
std::string ShowTimelineProblem(const ShowFile &show);

// The music's beat (a show with a tempo; beats go on before the first one as well, so that
// whatever lies before it still has beats to snap to).

// Beat n's show time in ms (n < 0 before the first beat).
double ShowBeatTime(const ShowFile &show, int64_t n);
// The beat at or before show time t (negative before the first beat).
int64_t ShowBeatAt(const ShowFile &show, double t);
// Show time t moved to the nearest beat, in whole ms from 0 to a day; t as it is without a
// tempo.
uint32_t ShowSnapToBeat(const ShowFile &show, uint32_t t);
// A key's value in part p moved to the value at the nearest beat (rounded to a whole
// value); the value as it is without a tempo.
int32_t ShowSnapValueToBeat(const ShowFile &show, const ShowPart &p, int32_t value);
// "bar.beat" of show time t, four beats a bar, the first beat being "1.1" (the beat before
// it "0.4"); "" without a tempo.
std::string ShowBarBeatText(const ShowFile &show, uint32_t t);
