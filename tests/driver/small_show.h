// small_show.h -- effect projects of a small show for running the program in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/fex.h"

// Project files of the eight parts, in the part table's order.
inline const char *const kSmallShowProjects[8] = {"part1.fex",  "part2.fex", "part3.fex",
                                                  "part3b.fex", "part4.fex", "part5.fex",
                                                  "part6.fex",  "part7.fex"};

// A project whose one operator clears the screen to red 30 p + 15 for part p (0..7), so
// frames tell their part.
inline FexFileContents ClearingProject(int part) {
    FexFileContents contents;
    FEX_Operator clear;
    clear.kind = kFexClear;
    clear.param[0] = static_cast<uint8_t>(30 * part + 15);
    clear.param[3] = 1;
    clear.keys = {FEX_Key{0, 1000, 0, 1000, 1000, 1000}};
    contents.operators = {clear};
    return contents;
}
