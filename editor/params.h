// params.h -- what the editor knows of operator kinds: names, targets and parameters.
//
// One seam: until the effects layer has a table of kinds and named parameters, every kind
// lists its 32 parameter bytes as raw bytes. The panels only go through these functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/fex.h"

enum class EditorParamType : uint8_t {
    Byte,          // one byte, a number
    U16,           // two bytes, low byte first
    Flag,          // one byte, 0 or 1
    Colour,        // three bytes: red, green, blue
    RenderTexture, // one byte, a render texture index
};

struct EditorParam {
    std::string name;
    uint8_t offset = 0; // first byte in param[]
    EditorParamType type = EditorParamType::Byte;
    int32_t min = 0, max = 255; // of the value (of each component for a colour)
};

// The parameters of an operator kind, in byte order.
std::vector<EditorParam> EditorOperatorParams(int32_t kind);
// A parameter's value (a colour packed as 0xRRGGBB) and the bytes that store a value.
int32_t EditorGetParam(const uint8_t param[32], const EditorParam &p);
void EditorPutParam(uint8_t param[32], const EditorParam &p, int32_t value);

// What an operator's target index refers to.
enum class EditorTarget : uint8_t { None, Scene, Interface };
EditorTarget EditorKindTarget(int32_t kind);
// A short name for a kind ("scene", "clear", ...), or its number when it has none. An
// operator turned off (kind stored negated) is named after its kind.
std::string EditorKindName(int32_t kind);
