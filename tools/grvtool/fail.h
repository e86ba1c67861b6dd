// fail.h -- how grvtool's commands end on a problem: one line, exit code 1.
#pragma once

#include <string>

#include "modules/base/base.h"

// Says message ("grvtool: message" on standard error) and gives the exit code 1.
inline int Fail(const std::string &message) {
    Report("", message);
    return 1;
}
