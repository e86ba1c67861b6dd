// import_child.h -- the asset library run in a child process under a memory and a time
// limit, its result handed back to the parent, which alone writes files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/grvtool/import.h"

struct ImportLimits {
    uint64_t maxMemory = uint64_t(4) << 30; // address space of the child; 0: no limit
    uint32_t maxSeconds = 120;              // wall-clock time; 0: no limit
};

// What the child made: the scene file's bytes, the textures to copy (names and bytes, in
// the same order) and the summary.
struct StagedImport {
    std::vector<uint8_t> scene;
    std::vector<std::string> textureNames;
    std::vector<std::vector<uint8_t>> textures;
    ImportResult result;
};

// Imports options.model in a child process under limits. False with one line in error:
// the model's refusal as the importer words it, or "FILE: the importer crashed (SIGSEGV)",
// "FILE: the importer needs more than 4 GB", "FILE: the importer took longer than 120 s".
bool ImportInChild(const ImportOptions &options, const ImportLimits &limits, StagedImport &out,
                   std::string &error);

// "4 GB", "300 MB": a memory limit as messages give it.
std::string ImportMemoryText(uint64_t bytes);
// "4G", "300M", "300MB": a memory limit as the option takes it. False for anything else.
bool ParseImportMemory(const std::string &text, uint64_t &bytes);
