// ife_write.h -- writing interface records as interface file text (for tools).
#pragma once

#include <string>
#include <string_view>

#include "interface/ife.h"

// The text of an interface file that IfeLoad reads back into the same layers and keys.
// Numbers are written so that every finite float comes back exactly (a NaN or infinity is
// written as 0, which is what the reader makes of it anyway). Names are written as they are:
// see IfeTextFaithful for the ones a text line cannot carry.
std::string IfeText(const ife_interface &ife);
// False, with the reason in why, when IfeText of ife would not read back as ife: a name
// with a line break, blanks or control characters at either end, a leading "#" (read as a
// comment), or counts that disagree with the arrays (the text follows the arrays).
bool IfeTextFaithful(const ife_interface &ife, std::string &why);
// What keeps text from reading back as one line of an interface file (a line break,
// blanks or control characters at either end, a leading "#"), said as "holds a line break";
// "" when it reads back as it is. Length is not checked.
std::string IfeLineProblem(std::string_view text);
