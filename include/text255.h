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
// terminal and no NUL or line break cuts the line.
inline std::string Printable(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
