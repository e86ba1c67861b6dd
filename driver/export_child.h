// export_child.h -- an export run for the editor as a child process of this same program on
// the saved show: started, its progress read from what it prints, cancelled, finished.
//
// The child writes beside the chosen file under a name of its own; the video is renamed
// into place only when the child finished well, so a cancelled or failed export leaves an
// older file of that name as it was.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ExportChild {
    pid_t pid = -1;
    int output = -1;      // the child's standard error, read without waiting
    std::string file;     // where the video goes
    std::string partial;  // where the child writes it
    std::string pending;  // what the child printed that is not a whole line yet
    std::string lastLine; // the last line it printed that is not progress
    std::string summary;  // "export: N frames (S s) written to ..." once it said so
    int percent = 0;
    double secondsLeft = -1;
    double startedAt = 0; // seconds on the steady clock
    bool cancelled = false;
};

// The child's arguments for an export of the show in home: the --export options.
struct ExportChildOptions {
    std::string program; // this program's file
    std::string home;    // the show's folder (what --data takes)
    std::string file;    // the video, relative to home or absolute
    int modeWidth = 1024, modeHeight = 768;
    int width = 0, height = 0; // 0: the mode's size
    int fps = 30, ssaa = 1, motionBlur = 1;
    bool range = false;
    uint32_t from = 0, to = 0;
};

// The child's command line (without the program), for the log and tests.
std::vector<std::string> ExportChildArguments(const ExportChildOptions &o, const std::string &out);
// Starts the child. False, with one line in error, when it cannot start.
bool ExportChildStart(ExportChild &c, const ExportChildOptions &o, std::string &error);
// Reads what the child printed. True while it runs; once it has ended, false, with the
// outcome (where the video went, or why there is none) and whether it failed.
bool ExportChildPoll(ExportChild &c, std::string &outcome, bool &failed);
// Asks the child to stop; the next polls see it end and nothing is kept.
void ExportChildCancel(ExportChild &c);
