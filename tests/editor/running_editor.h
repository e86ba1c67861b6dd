// running_editor.h -- the show editor (morrowen -edit) started in the background on a show
// folder, for program tests that wait for what it says (an export, a signal).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_command.h"

// Runs the editor from the folder start (where its screenshots go) on the show in home, at
// mode (the window is as large), on a 40 ms virtual clock, its log on its output; env is set
// for it alone. In the sanitizer build the leak check at the program's exit intermittently
// crashes in its own thread scan, so it is off; the address and undefined-behaviour checks
// stay on.
inline std::unique_ptr<RunningCommand>
StartEditor(const std::filesystem::path &home, const std::filesystem::path &start,
            const std::string &mode, const std::string &script,
            const std::vector<std::pair<const char *, const char *>> &env = {}) {
    namespace fs = std::filesystem;
    const fs::path here = fs::current_path();
    fs::current_path(start);
    const char *asan = std::getenv("ASAN_OPTIONS");
    const std::string saved = asan ? asan : "";
    setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
    for (auto [name, value] : env)
        setenv(name, value, 1);
    auto run = std::make_unique<RunningCommand>(
        std::vector<std::string>{MORROWEN_BIN, "-edit", "--mode", mode, "--frame-step", "40",
                                 "--log", "-", "--data", home.string(), "--script", script});
    for (auto [name, value] : env)
        unsetenv(name);
    if (asan)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    fs::current_path(here);
    return run;
}
