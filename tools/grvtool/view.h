// view.h -- grvtool view: a window on one scene file for checking it before it goes into
// a show.
#pragma once

#include <string>

namespace CLI {
class App;
}

struct ViewOptions {
    std::string file;     // scene file
    std::string textures; // texture folder; empty: "textures" beside the file's folder
    std::string size = "800x600";
    std::string script;     // scripted input, see the option's help
    std::string log;        // log file, "-" for standard error, empty for none
    std::string screenshot; // PNG or PPM of the last frame (with --frames)
    float time = 0;
    bool timeGiven = false;
    int frames = 0;  // > 0: quit after this many frames
    float rate = 25; // scene time units per second of playback
    float step = 1;  // time step of the arrow keys
};

// Adds the "view" subcommand with its options and key help to app.
CLI::App *AddViewCommand(CLI::App &app, ViewOptions &options);
// Opens the window and runs the viewer until it is closed or the frame count is reached.
// Returns the process exit code (0, or 1 with a message on standard error).
int RunView(const ViewOptions &options, int argc, char **argv);
