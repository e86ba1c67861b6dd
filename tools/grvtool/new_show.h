// new_show.h -- grvtool new: a starter show from a person's own model and music.
#pragma once

#include <optional>
#include <string>

namespace CLI {
class App;
}

struct NewShowOptions {
    std::string dir;   // folder to make
    std::string model; // model file for the importer
    std::string music; // any audio FFmpeg decodes; "" for a silent show
    std::string title, group;
    std::optional<double> seconds; // --length
};

// Adds the "new" subcommand with its options.
CLI::App *AddNewCommand(CLI::App &app, NewShowOptions &options);
// Writes the show (all of it or nothing). Returns the exit code.
int RunNewShow(const NewShowOptions &options);
