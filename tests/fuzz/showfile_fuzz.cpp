// showfile_fuzz.cpp -- libFuzzer target: any bytes as a show file. A refusal must say why; a
// show that is taken must keep the rules the player relies on and write back as a file that
// reads as the same show.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "effects/show_file.h"

namespace {

[[noreturn]] void Broken(const char *what, const std::string &detail) {
    std::fprintf(stderr, "showfile_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

bool PlainName(const std::string &s) {
    return !s.empty() && s != "." && s != ".." && s.find_first_of("/\\") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    ShowFile show;
    std::string error;
    if (!ParseShowFile(text, show, error)) {
        if (error.empty()) Broken("refused without a reason", text);
        return 0;
    }
    if (show.length == 0 || show.length > kShowMaxLength)
        Broken("length", std::to_string(show.length));
    if (show.parts.empty()) Broken("no parts", text);
    if (!show.music.empty() && !PlainName(show.music)) Broken("music", show.music);
    uint32_t previousEnd = 0;
    for (const ShowPart &p : show.parts) {
        if (p.name.empty() || !PlainName(p.project)) Broken("part names", p.name + " " + p.project);
        if (p.end <= p.start || p.start < previousEnd) Broken("part times", p.name);
        if (p.divisor < 1) Broken("divisor", p.name);
        previousEnd = p.end;
    }
    const std::string written = ShowFileJson(show);
    ShowFile again;
    if (!ParseShowFile(written, again, error)) Broken("written show refused", error);
    if (ShowFileJson(again) != written) Broken("written show reads differently", written);
    return 0;
}
