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
    std::vector<ShowPart> parts;
};

// Longest show a file may ask for: a day.
constexpr uint32_t kShowMaxLength = 86400000;

// The show played when there is no show file.
ShowFile BuiltinShow();
// Reads a show file's JSON text. Names are reduced to their last component. Checks the
// shape and values (length 1 ms to a day, divisors above 0, parts that end after they start
// and follow each other without overlapping); false with "json.path: problem" in error.
bool ParseShowFile(const std::string &text, ShowFile &show, std::string &error);
// The show as JSON text in the file's shape.
std::string ShowFileJson(const ShowFile &show);
// "part3b" for "part3b.fex": a part's default name.
std::string ShowPartDefaultName(const std::string &project);
