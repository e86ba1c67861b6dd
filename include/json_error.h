// json_error.h -- a JSON library's error message as a user reads it.
#pragma once

#include <string>
#include <string_view>

// "[json.exception.parse_error.101] parse error at line 2, column 5: syntax error while
// parsing object - unexpected '}'; expected string literal" becomes "line 2, column 5:
// syntax error while parsing object - unexpected '}'; expected string literal": the
// library's internal prefix goes, the place and what was expected stay.
inline std::string JsonErrorText(std::string_view what) {
    if (what.substr(0, 16) == "[json.exception.") {
        size_t close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    for (std::string_view lead : {"parse error at ", "parse error: "})
        if (what.substr(0, lead.size()) == lead) what.remove_prefix(lead.size());
    return std::string(what);
}
