// fex_kinds.h -- the operator kinds of effect projects: their names, what their key value
// means, and the name, place, type and range of every parameter byte the evaluator reads.
//
// The evaluator, the project tools (fex dump / build / kinds) and the show makers all take
// their knowledge of parameters from this one table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a parameter's bytes hold its value.
enum class FexParamType : uint8_t {
    Byte,          // one byte, a number
    U16,           // two bytes, low byte first
    Flag,          // one byte, 0 (false) or 1 (true)
    Colour,        // three bytes: red, green, blue, 0 to 255 each
    RenderTexture, // one byte: 0 to 3 screen-size render textures, 4 to 7 the 256 x 256 ones
};

struct FexParamInfo {
    const char *name;
    uint8_t offset; // first byte in param[]
    FexParamType type;
    int32_t min, max; // range of the value (of each component for a colour)
    const char *meaning;
};

struct FexKindInfo {
    int32_t kind;
    const char *name;
    const char *target; // "scene", "interface" or "" when the target index is not used
    const char *value;  // what the key value does
    const char *meaning;
    std::vector<FexParamInfo> params;
};

// Every kind the evaluator acts on, in kind order.
const std::vector<FexKindInfo> &FexKinds();
// The kind with this number or name; nullptr when there is none.
const FexKindInfo *FexKindByCode(int32_t kind);
const FexKindInfo *FexKindByName(std::string_view name);
// Bytes a parameter of this type takes (1, 2 or 3).
int FexParamSize(FexParamType type);
// "byte", "u16", "flag", "colour", "rtex".
const char *FexParamTypeName(FexParamType type);
// Bit n set for each parameter byte n the kind names (0 for an unknown kind).
uint32_t FexKindParamBytes(int32_t kind);
// The table as text for a person: one block per kind, one line per parameter.
std::string FexKindsText();

struct FEX_Operator;
// Parameter byte n of an operator, as the evaluator reads it (recorded by the hook below).
uint8_t FexParamByte(const FEX_Operator &op, int n);
// Writes the named parameter of op's kind: a number, 0 or 1 for a flag, or for a colour
// the three components packed as 0xRRGGBB. False (op unchanged) when the kind has no such
// parameter or the value is outside its range.
bool FexSetParam(FEX_Operator &op, std::string_view name, int32_t value);
// Test hook: while set, every parameter byte the evaluator reads sets bit n of *reads.
void FexRecordParamReads(uint32_t *reads);

struct FexFileContents;
// The first operator whose target lies past the project's scene or interface list (it
// would draw nothing): its index, with "scene 3 is not among the project's 2 scenes (0 to 1)" in
// why; -1 when every target is in range. Operators turned off are checked too.
long FexFirstBadTarget(const FexFileContents &contents, std::string &why);
