// text255.h -- the engine's bounded text: at most 255 eight-bit characters held in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Stored form in files and records: a length byte followed by up to 255 characters.
// Copies and concatenations are cut at 255 characters without error.
struct text255 {
    uint8_t len = 0;
    char chars[255] = {};

    text255() = default;
    text255(std::string_view s) { assign(s); }

    void assign(std::string_view s) {
        len = static_cast<uint8_t>(s.size() > 255 ? 255 : s.size());
        std::memcpy(chars, s.data(), len);
    }
    void append(std::string_view s) {
        size_t room = 255 - len;
        size_t n = s.size() < room ? s.size() : room;
        std::memcpy(chars + len, s.data(), n);
        len = static_cast<uint8_t>(len + n);
    }
    std::string_view view() const { return std::string_view(chars, len); }
    std::string str() const { return std::string(chars, len); }
    bool operator==(const text255 &o) const { return view() == o.view(); }
};
static_assert(sizeof(text255) == 256, "text255 is 256 bytes in files and records");

// Cuts a text to the engine's 255-character limit.
inline std::string_view Cut255(std::string_view s) { return s.substr(0, 255); }

// Text from a file made safe to print as part of one log or terminal line: every control
// byte (below 0x20, and 0x7f) becomes "\xNN", so that no escape sequence reaches the
// terminal and no NUL or line break cuts the line. Whole UTF-8 characters pass; a byte of
// 0x80 and above that is not part of one (a terminal in 8-bit mode takes 0x9b as its CSI)
// and the C1 controls U+0080 to U+009F are shown as "\xNN" too.
inline std::string Printable(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    auto escape = [&](std::string &out, unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    // Length of the well-formed UTF-8 character at i (not a C1 control), or 0.
    auto utf8 = [&](size_t i) -> size_t {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        if (n == 0 || i + n > s.size()) return 0;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 0;
        const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        if (n == 2 && c == 0xc2 && c1 < 0xa0) return 0; // C1 control
        if (n == 3 && ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0))) return 0;
        if (n == 4 && ((c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 >= 0x90))) return 0;
        return n;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += s[i++];
        } else if (size_t n = c >= 0x80 ? utf8(i) : 0) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            escape(out, c);
            ++i;
        }
    }
    return out;
}

// Printable, cut to about max bytes of the text so that a huge name (a 5 MB project
// name) still gives a short line; the cut says how long the whole was.
inline std::string ShortText(std::string_view s, size_t max = 400) {
    if (s.size() <= max) return Printable(s);
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80)
        --cut; // not inside a character
    return Printable(s.substr(0, cut)) + "... (" + std::to_string(s.size()) + " bytes)";
}
