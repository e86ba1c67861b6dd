// params.h -- what the editor knows of operator kinds: names, targets and parameters, taken
// from the effect layer's table of kinds (effects/fex_kinds.h).
//
// The panels only go through these functions. An operator turned off (its kind stored
// negated) is described as its kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/fex.h"
#include "effects/fex_kinds.h"

using EditorParamType = FexParamType;

struct EditorParam {
    std::string name;
    uint8_t offset = 0; // first byte in param[]
    EditorParamType type = EditorParamType::Byte;
    int32_t min = 0, max = 255; // of the value (of each component for a colour)
    std::string meaning;
    bool raw = false; // a byte no parameter of the kind names ("byte 12")
};

// The parameters of an operator kind in byte order: its named ones from the kinds table,
// then every byte they leave unnamed as a raw byte "byte N" (0 to 255), so that every byte
// stays reachable. An unknown kind has 32 raw bytes.
std::vector<EditorParam> EditorOperatorParams(int32_t kind);
// The parameter of that name (named or "byte N"); null when the kind has none.
const EditorParam *EditorFindParam(const std::vector<EditorParam> &params, const std::string &name);
// A parameter's value (a colour packed as 0xRRGGBB).
int32_t EditorGetParam(const uint8_t param[32], const EditorParam &p);
// Whether the value is one the parameter can hold (each component, for a colour).
bool EditorParamInRange(const EditorParam &p, int32_t value);
// Stores a value in the parameter's bytes, brought into its range first.
void EditorPutParam(uint8_t param[32], const EditorParam &p, int32_t value);

// What an operator's target index refers to.
enum class EditorTarget : uint8_t { None, Scene, Interface };
EditorTarget EditorKindTarget(int32_t kind);
// The file name ("box.grv") of the scene or interface op targets in its project, "" when its
// kind has no target or the index is not one of the project's.
std::string EditorTargetFile(const FexFileContents &c, const FEX_Operator &op);
// The kind's name from the table ("scene", "clear", ...), or its number when it has none.
std::string EditorKindName(int32_t kind);
// What the kind does and what its key value means ("" for an unknown kind).
std::string EditorKindMeaning(int32_t kind);
std::string EditorKindValue(int32_t kind);
