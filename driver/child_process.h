// child_process.h -- other programs run from this one with their output read back: the
// editor's export (this program again) and its model imports (grvtool).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts args[0] (looked for on the PATH when it has no '/') with args, standard input from
// /dev/null, standard output and error into one pipe whose reading end comes back in output.
// env: its environment, this process's own when null. False, with the reason in error.
bool StartChild(const std::vector<std::string> &args, const std::vector<std::string> *env,
                pid_t &pid, int &output, std::string &error);
// Runs it to its end, what it printed in output. Its exit code; -1 when it could not start
// (output says why) or a signal ended it.
int RunAndWait(const std::vector<std::string> &args, std::string &output);
