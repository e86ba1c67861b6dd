// child_process.h -- another program run to its end, its output collected (the editor's
// model import through grvtool).
#pragma once

#include <string>
#include <vector>

// Runs args[0] (looked for on the PATH when it has no '/') with args, standard output and
// error into output, and waits for it. Its exit code; -1 when it could not start (output
// says why) or a signal ended it.
int RunAndWait(const std::vector<std::string> &args, std::string &output);
