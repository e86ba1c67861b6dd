// import.h -- grvtool import: models in the formats the asset library reads, turned into
// scene files with materials, textures, a camera track and lights.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/scene.h"

namespace CLI {
class App;
}

struct ImportOptions {
    std::string model; // file to read
    // The model's bytes, when it is in memory: model then only names it and, by its
    // extension, its format. Nothing is read from disk, not even files the model names.
    std::optional<std::string_view> modelBytes;
    std::string out;      // scene file to write
    std::string textures; // texture folder; empty: "textures" beside the output's folder
    float scale = 1;
    std::string up = "auto"; // "auto" (from the format), "y" or "z"
    // Per-object limit of vertices and faces; larger meshes are split (smaller in tests).
    int32_t maxElements = kGrvMaxElements;
    // Limits of the child process that runs the asset library (grvtool import).
    std::string maxMemory = "4G"; // "4G", "512M"
    uint32_t maxSeconds = 120;
    // Camera cycles the track holds (orbit turns or swings, 400 scene frames each), so that
    // a show part that plays the scene longer keeps its camera moving.
    int32_t cameraCycles = 1;
};

// What an import made, for the summary line and for tests.
struct ImportResult {
    int64_t triangles = 0;
    int32_t objects = 0, materials = 0, lights = 0;
    bool modelCamera = false; // the camera came from the model (else an orbit was made)
    std::string camera;       // which camera, and why, for the summary line
    bool turnedToZUp = false;
    std::string upReason;            // why that axis: the format, or the --up option
    GRV_VECTOR boundsMin, boundsMax; // of the written vertices
    std::vector<std::string> texturesWritten;
    std::vector<std::string> warnings;
    std::string writeError; // a texture that could not be written: the import fails
};

// Reads the model and builds the scene record (no file written, textures not copied when
// texturesDir is empty). Returns false with "FILE: reason" in error.
bool ImportScene(const ImportOptions &options, GRV_SCENE &scene, ImportResult &result,
                 std::string &error);
// The whole command: the model read in a child process under the memory and time limits,
// then the textures and the scene written (all or, on a failed write, none). Returns the
// exit code.
int RunImport(const ImportOptions &options);
// Adds the "import" subcommand with its options.
CLI::App *AddImportCommand(CLI::App &app, ImportOptions &options);
