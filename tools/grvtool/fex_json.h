// fex_json.h -- grvtool fex: effect projects as JSON text and back, byte for byte.
#pragma once

#include <nlohmann/json.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "effects/fex.h"

// A project as JSON: name, reserved values, counts, paths with their base names, and every
// operator with its kind's name, named parameters and key fields. The raw parameter bytes
// ("param") appear for bytes no parameter shows, or all of them (and no names) when raw.
nlohmann::ordered_json FexToJson(const FexFileContents &contents, bool raw = false);
// The inverse: checks every field (presence, type, range, sizes, counts against the lists)
// and returns false with "json.path: problem" in error on the first wrong one.
bool FexFromJson(const nlohmann::json &j, FexFileContents &contents, std::string &error);
// FexToJson as "fex dump" prints it: one field per line, plain lists and keys on one line.
std::string FexJsonText(const FexFileContents &contents, bool raw = false);
// "fex build"'s step from JSON text to the project file's bytes; false with the reason
// ("not JSON: ..." or "json.path: problem") in error.
bool FexBuildBytes(const std::string &text, std::vector<uint8_t> &bytes, std::string &error);

// "grvtool fex dump FILE [--raw]": the JSON on standard output. Returns the exit code.
int RunFexDump(const std::string &file, bool raw);
// "grvtool fex build JSON OUT": writes the project file. Returns the exit code.
int RunFexBuild(const std::string &jsonFile, const std::string &out);
