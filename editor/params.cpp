// params.cpp -- operator kinds as the editor shows them (raw bytes until the kinds table).
#include "editor/params.h"

std::vector<EditorParam> EditorOperatorParams(int32_t) {
    std::vector<EditorParam> out;
    for (uint8_t i = 0; i < 32; ++i)
        out.push_back({"byte " + std::to_string(i), i, EditorParamType::Byte, 0, 255});
    return out;
}

int32_t EditorGetParam(const uint8_t param[32], const EditorParam &p) {
    switch (p.type) {
    case EditorParamType::U16:
        return param[p.offset] + 256 * param[p.offset + 1];
    case EditorParamType::Colour:
        return param[p.offset] << 16 | param[p.offset + 1] << 8 | param[p.offset + 2];
    default:
        return param[p.offset];
    }
}

void EditorPutParam(uint8_t param[32], const EditorParam &p, int32_t value) {
    if (value < p.min) value = p.min;
    if (value > p.max) value = p.max;
    switch (p.type) {
    case EditorParamType::U16:
        param[p.offset] = static_cast<uint8_t>(value & 0xFF);
        param[p.offset + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
        break;
    case EditorParamType::Colour:
        param[p.offset] = static_cast<uint8_t>(value >> 16 & 0xFF);
        param[p.offset + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
        param[p.offset + 2] = static_cast<uint8_t>(value & 0xFF);
        break;
    default:
        param[p.offset] = static_cast<uint8_t>(value);
        break;
    }
}

EditorTarget EditorKindTarget(int32_t kind) {
    switch (kind < 0 ? -kind : kind) {
    case kFexObjectRotation:
    case kFexFieldOfView:
    case kFexScene:
        return EditorTarget::Scene;
    case kFexInterface:
        return EditorTarget::Interface;
    default:
        return EditorTarget::None;
    }
}

std::string EditorKindName(int32_t kind) {
    switch (kind < 0 ? -kind : kind) {
    case kFexViewport:
        return "viewport";
    case kFexObjectRotation:
        return "rotate";
    case kFexFieldOfView:
        return "fov";
    case kFexClear:
        return "clear";
    case kFexScene:
        return "scene";
    case kFexInterface:
        return "interface";
    case kFexNoise:
        return "noise";
    case kFexOverlay:
        return "overlay";
    case kFexShaderA:
        return "shader_a";
    case kFexShaderB:
        return "shader_b";
    case kFexBlur:
        return "blur";
    case kFexCapture:
        return "capture";
    case kFexRing:
        return "ring";
    default:
        return std::to_string(kind < 0 ? -kind : kind);
    }
}
