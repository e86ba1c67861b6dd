// params.cpp -- operator kinds as the editor shows them, from the effect layer's table.
#include "editor/params.h"

#include <climits>

// Turns entries of the kinds table into descriptors (name, offset, type, range), then reads,
// checks and writes an operator's 32 bytes by them. A caller builds the list for a kind, finds a
// parameter in it by name and passes that with the bytes. Each lookup reduces the kind with
// FexBaseKind first and takes a null entry as an unknown kind. Nothing is kept between calls.
std::vector<EditorParam> EditorOperatorParams(int32_t kind) {
    std::vector<EditorParam> out;
    const FexKindInfo *k = FexKindByCode(FexBaseKind(kind));
    const uint32_t named = k ? FexKindParamBytes(k->kind) : 0;
    if (k)
        for (const FexParamInfo &p : k->params)
            out.push_back({p.name, p.offset, p.type, p.min, p.max, p.meaning, false});
    // Bit i of the mask stands for byte i: with a mask of 0x7, the raw entries begin at "byte 3".
    for (uint8_t i = 0; i < 32; ++i)
        if (!(named >> i & 1))
            out.push_back({"byte " + std::to_string(i), i, EditorParamType::Byte, 0, 255,
                           "a byte the operator does not read", true});
    return out;
}

const EditorParam *EditorFindParam(const std::vector<EditorParam> &params,
                                   const std::string &name) {
    // The result points into params, so it lasts only while that vector lives unchanged.
    for (const EditorParam &p : params)
        if (p.name == name) return &p;
    return nullptr;
}

int32_t EditorGetParam(const uint8_t param[32], const EditorParam &p) {
    switch (p.type) {
    case EditorParamType::U16:
        // Low byte first: bytes 44 and 1 give 44 + 256 = 300.
        return param[p.offset] + 256 * param[p.offset + 1];
    case EditorParamType::Colour:
        // High byte first, unlike U16: bytes 0x12, 0x34, 0x56 give 0x123456.
        return param[p.offset] << 16 | param[p.offset + 1] << 8 | param[p.offset + 2];
    default:
        return param[p.offset];
    }
}

bool EditorParamInRange(const EditorParam &p, int32_t value) {
    if (p.type != EditorParamType::Colour) return value >= p.min && value <= p.max;
    // Tested before the components, whose masks would drop any higher bits.
    if (value < 0 || value > 0xFFFFFF) return false;
    for (int shift : {16, 8, 0})
        if ((value >> shift & 255) < p.min || (value >> shift & 255) > p.max) return false;
    return true;
}

void EditorPutParam(uint8_t param[32], const EditorParam &p, int32_t value) {
    auto clamp = [&](int32_t v) {
        return static_cast<uint8_t>(v < p.min ? p.min : v > p.max ? p.max : v);
    };
    switch (p.type) {
    case EditorParamType::U16:
        // Limited whole, before the split, since the range is that of the value and not of its two
        // bytes.
        value = value < p.min ? p.min : value > p.max ? p.max : value;
        param[p.offset] = static_cast<uint8_t>(value & 0xFF);
        param[p.offset + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
        break;
    case EditorParamType::Colour:
        // Each component is limited alone: with a max of 100, 0xFF2000 is stored as 100, 32, 0.
        param[p.offset] = clamp(value >> 16 & 0xFF);
        param[p.offset + 1] = clamp(value >> 8 & 0xFF);
        param[p.offset + 2] = clamp(value & 0xFF);
        break;
    default:
        param[p.offset] = clamp(value);
        break;
    }
}

EditorTarget EditorKindTarget(int32_t kind) {
    const FexKindInfo *k = FexKindByCode(FexBaseKind(kind));
    if (!k) return EditorTarget::None;
    const std::string target = k->target;
    return target == "scene"       ? EditorTarget::Scene
           : target == "interface" ? EditorTarget::Interface
                                   : EditorTarget::None;
}

std::string EditorTargetFile(const FexFileContents &c, const FEX_Operator &op) {
    const EditorTarget t = EditorKindTarget(op.kind);
    const std::vector<std::string> &list =
        t == EditorTarget::Scene ? c.scenePaths : c.interfacePaths;
    // The None test has to stand here, as list falls back to the interfaces for None too. A
    // negative index is turned away before the cast to size_t.
    if (t == EditorTarget::None || op.target < 0 || static_cast<size_t>(op.target) >= list.size())
        return "";
    return std::string(FexBaseName(list[static_cast<size_t>(op.target)]));
}

std::string EditorKindName(int32_t kind) {
    const FexKindInfo *k = FexKindByCode(FexBaseKind(kind));
    return k ? k->name : std::to_string(FexBaseKind(kind));
}

std::string EditorKindMeaning(int32_t kind) {
    const FexKindInfo *k = FexKindByCode(FexBaseKind(kind));
    return k ? k->meaning : "";
}

std::string EditorKindValue(int32_t kind) {
    const FexKindInfo *k = FexKindByCode(FexBaseKind(kind));
    return k ? k->value : "";
}
