// main.cpp -- showmaker: writes the show's data set into a folder.
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/showmaker/showmaker.h"

// Runs the generator from the command line: it takes one folder, hands it to MakeShow and reports
// the time taken or the error on stderr.
int main(int argc, char **argv) {
    if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::fprintf(stderr, "usage: showmaker DIR\n"
                             "writes the show's data set into DIR/data and DIR/textures\n");
        // Two arguments here mean a help flag, which counts as success; a wrong argument count
        // exits with 2.
        return argc == 2 ? 0 : 2;
    }
    auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!MakeShow(argv[1], error)) {
        std::fprintf(stderr, "showmaker: %s\n", error.c_str());
        return 1;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "showmaker: data set written to %s in %.1f s\n", argv[1], s);
    return 0;
}
