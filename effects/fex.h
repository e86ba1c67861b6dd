// fex.h -- effect projects: their records, loader, key interpolation and per-frame evaluation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "include/text255.h"
#include "interface/ife.h"
#include "scene/scene.h"

// File sizes of the records.
constexpr size_t kFexHeaderSize = 284;
constexpr size_t kFexNameSize = 256;
constexpr size_t kFexOperatorSize = 304;
constexpr size_t kFexKeySize = 24;
// The value that turns a key into a random source (0 to 999 every frame).
constexpr int32_t kFexRandomKey = -303;

struct FEX_Key {
    int32_t start = 0; // span, in the part's value units
    int32_t end = 0;
    uint8_t curve = 0;              // 0 linear, 1 fast ends, 2 slow ends
    int32_t vs = 0, vm = 0, ve = 0; // values at the start, middle and end of the span
};

struct FEX_Operator {
    int32_t kind = 0;
    int32_t target = 0; // scene or interface index, for kinds that use one
    uint8_t param[32] = {};
    int32_t keycount = 0;
    text255 name;
    std::vector<FEX_Key> keys;

    // A 16-bit parameter at param[n], low byte first.
    int32_t param16(int n) const { return param[n] + 256 * param[n + 1]; }
};

struct FEX_Project {
    text255 name;
    int32_t reserved[4] = {};
    int32_t scenecount = 0;
    int32_t interfacecount = 0;
    int32_t operatorcount = 0;
    std::vector<FEX_Operator> operators;
    std::vector<GRV_SCENE> scenes;
    std::vector<ife_interface> interfaces;
    // Base names of the files the scenes and interfaces came from ("data\" + name), in
    // the same order, so that a changed file can be reloaded in place.
    std::vector<std::string> scenefiles;
    std::vector<std::string> interfacefiles;
};

// Operator kinds.
enum FexKind : int32_t {
    kFexViewport = 1,
    kFexObjectRotation = 6,
    kFexFieldOfView = 7,
    kFexClear = 1000,
    kFexScene = 1001,
    kFexInterface = 1002,
    kFexNoise = 1004,
    kFexOverlay = 1005,
    kFexShaderA = 2001,
    kFexShaderB = 2002,
    kFexBlur = 2003,
    kFexCapture = 3000,
    kFexRing = 4002,
};

// The file name after the last separator ("\" as stored, or "/").
std::string_view FexBaseName(std::string_view path);

// Loads an effect project (a show path such as "data\part1.fex"): its scenes through the
// shared scene cache, its interfaces, operators and keys, one loading step per scene and
// interface. On a missing or malformed file, or a scene or interface that cannot load,
// returns false with one line in error naming the file and the problem.
bool FexLoad(FEX_Project &project, std::string_view path, const IfeRenderTextures &renderTextures,
             std::string &error);
// Loads the scene file "data\" + base again, with its textures and particle pool, and
// puts it in the scene cache and in every scene slot of the projects that holds that
// file, so slots that shared the old scene share the new one. The old scene's textures are
// released. On failure nothing changes and error names the file and the problem.
bool FexReloadScene(std::string_view base, FEX_Project *projects, size_t count,
                    const IfeRenderTextures &renderTextures, std::string &error);
// Forgets every cached scene (the render targets call this when they are made).
void FexClearSceneCache();
// Number of scene files in the cache.
size_t FexSceneCacheSize();

// A key's value at time t (kind k over [t0, t1] through vs, vm, ve).
float FexInterpolate(uint8_t k, float t0, float t1, float vs, float vm, float ve, float t);

// Whether key k is active at part value t: from its start up to end + 1 (exclusive), on the
// whole part of t.
bool FexKeyActive(const FEX_Key &k, float t);
// A random key (vs is kFexRandomKey) gives 0 to 999, drawn anew each time it is performed.
inline bool FexRandomKey(const FEX_Key &k) { return k.vs == kFexRandomKey; }

// The values of op's keys that are active at part value t, in key order (see FexKeyActive).
// The evaluator performs the operator once with each, so where keys overlap the last one is
// what stays on screen for operators that set state.
std::vector<float> FexActiveValues(const FEX_Operator &op, float t);
// An operator is turned off by storing its kind negated: the kind it has either way, and
// whether it is on.
int32_t FexBaseKind(int32_t kind);
bool FexOperatorOn(int32_t kind);
// The stored kind for the operator turned on or off. Kind 0 and the lowest int32 have no
// negated form and stay as they are.
int32_t FexTurnOperator(int32_t kind, bool on);

struct RenderTargetState;
// Draws one frame of a part: every active key of every operator, in file order, with the
// render textures, screen factors, shader slots and blur passes of targets.
void FexEvaluate(FEX_Project &project, float t, const RenderTargetState &targets);

// What an effect project file holds, for tools that write projects.
struct FexFileContents {
    std::string name;
    int32_t reserved[4] = {};
    std::vector<std::string> scenePaths; // stored as given (authoring-machine paths)
    std::vector<std::string> interfacePaths;
    std::vector<FEX_Operator> operators; // keycount is taken from keys.size()
};
// The bytes of an effect project file. Names longer than 255 characters are cut.
std::vector<uint8_t> FexEncode(const FexFileContents &contents);
// Loads a project from contents already read (an edited project not written yet), as
// FexLoad does after reading the file: its scenes and interfaces come from "data"; path
// names the project in messages.
// made: interface files made but not written yet (the editor's new interfaces), which load
// as interfaces without layers.
bool FexLoadContents(FEX_Project &project, FexFileContents contents, std::string_view path,
                     const IfeRenderTextures &renderTextures, std::string &error,
                     const std::vector<std::string> *made = nullptr);
// Reads the bytes of an effect project file (keycount set from each key list). The bytes
// the player ignores (after each name's length, the key-list references, the keys'
// alignment, anything after the last key) are not kept. On a file shorter than its counts
// require, or a negative count, returns false with the offset and the problem in error.
bool FexDecode(const std::vector<uint8_t> &bytes, FexFileContents &contents, std::string &error);
