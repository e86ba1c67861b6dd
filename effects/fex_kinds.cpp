// fex_kinds.cpp -- the table of operator kinds and their parameters.
#include "effects/fex_kinds.h"

#include <cstdio>

#include "effects/fex.h"

namespace {

using T = FexParamType;

// Holds the table of operator kinds and answers questions from it: finding a kind by code or name,
// printing the table, writing a named parameter and checking targets. Each parameter's offset,
// type and range drive both FexSetParam, which writes the bytes, and FexKindParamBytes, which says
// which bytes belong to the kind. Two parameters of one kind must therefore not share a byte, or
// setting one would change the other. Reading goes through FexParamByte, which can also record the
// bytes read in the same bit layout as FexKindParamBytes, so the two masks can be compared.
const std::vector<FexKindInfo> kKinds = {
    {kFexViewport,
     "viewport",
     "",
     "1000 = the full width and height; less shrinks the viewport from its corner",
     "sets the GL viewport (stays set into later operators and frames)",
     {{"x", 0, T::U16, 0, 65535, "left edge in screen pixels, not scaled"},
      {"y", 2, T::U16, 0, 65535, "bottom edge in screen pixels, not scaled"},
      {"width", 4, T::U16, 0, 65535, "width on a 1024 x 768 screen"},
      {"height", 6, T::U16, 0, 65535, "height on a 1024 x 768 screen"}}},
    {kFexObjectRotation,
     "rotate",
     "scene",
     "the angle in degrees",
     "sets one rotation angle of an object of the target scene",
     {{"object", 0, T::U16, 0, 65535, "object index in the scene (unused when all is true)"},
      {"axis", 2, T::Byte, 0, 2, "0 X, 1 Y, 2 Z"},
      {"all", 3, T::Flag, 0, 1, "every object of the scene"}}},
    {kFexFieldOfView,
     "fov",
     "scene",
     "the field of view in degrees",
     "sets the camera's field of view of the target scene",
     {}},
    {kFexClear,
     "clear",
     "",
     "1000 = the full colour; the value / 1000 is also the alpha",
     "clears the chosen buffers",
     {{"colour", 0, T::Colour, 0, 255, "clear colour at full value"},
      {"clear_colour", 3, T::Flag, 0, 1, "clear the colour buffer"},
      {"clear_depth", 4, T::Flag, 0, 1, "clear the depth buffer"},
      {"clear_accum", 5, T::Flag, 0, 1, "clear the accumulation buffer"},
      {"clear_stencil", 6, T::Flag, 0, 1, "clear the stencil buffer"}}},
    {kFexScene,
     "scene",
     "scene",
     "the scene's time (frame of its camera, objects and lights)",
     "draws the target scene",
     {{"burst", 0, T::Flag, 0, 1, "two particle passes from random emitter places (object 2)"},
      {"particles", 1, T::Flag, 0, 1, "a particle pass"},
      {"shadows", 2, T::Flag, 0, 1, "stencil shadows of light 0"}}},
    {kFexInterface,
     "interface",
     "interface",
     "the interface's time",
     "draws the target interface's layers",
     {}},
    {kFexNoise, "noise", "", "brightness, 1000 = full", "draws the noise overlay", {}},
    {kFexOverlay,
     "overlay",
     "",
     "1000 = the full colour",
     "draws a render texture over the whole screen",
     {{"colour", 0, T::Colour, 0, 255, "colour the texture is multiplied by at full value"},
      {"texture", 3, T::RenderTexture, 0, 7, "render texture drawn"},
      {"blend", 4, T::Byte, 0, 2, "0 no blending, 1 additive, 2 by source colour"}}},
    {kFexShaderA,
     "shader_a",
     "",
     "the program's SIZE, 1000 = 1.0",
     "draws a render texture full screen through shader program A",
     {{"texture", 0, T::RenderTexture, 0, 7, "render texture drawn"}}},
    {kFexShaderB,
     "shader_b",
     "",
     "the program's SIZE, 1000 = 1.0",
     "draws a render texture full screen through shader program B",
     {{"texture", 0, T::RenderTexture, 0, 7, "render texture drawn"}}},
    {kFexBlur,
     "blur",
     "",
     "the time of the blur interfaces (their layers' keys)",
     "blurs the screen: a horizontal pass, then a vertical one over it",
     {{"alternative", 0, T::Flag, 0, 1, "horizontal pass from h1_blur.ife, not h_blur.ife"}}},
    {kFexCapture,
     "capture",
     "",
     "1000 = the full width and height",
     "copies a rectangle of the screen into a render texture",
     {{"x", 0, T::U16, 0, 65535, "left edge in screen pixels, not scaled"},
      {"y", 2, T::U16, 0, 65535, "bottom edge in screen pixels, not scaled"},
      {"width", 4, T::U16, 0, 65535, "width on a 1024 x 768 screen"},
      {"height", 6, T::U16, 0, 65535, "height on a 1024 x 768 screen"},
      {"texture", 8, T::RenderTexture, 0, 7, "render texture written"}}},
    {kFexRing,
     "ring",
     "",
     "texture scroll along the ring, 1000 = one texture width",
     "draws a textured ring with the first layer of the project's second interface",
     {}},
};

// Null while recording is off. It points at the caller's mask and owns nothing, and one pointer
// serves the whole program.
uint32_t *paramReads = nullptr;

} // namespace

const std::vector<FexKindInfo> &FexKinds() { return kKinds; }

// Matches the code exactly, sign included, so a negated kind must have its sign removed first, as
// FexFirstBadTarget does. The pointer leads into the constant table and stays good for the whole
// run.
const FexKindInfo *FexKindByCode(int32_t kind) {
    for (const FexKindInfo &k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

const FexKindInfo *FexKindByName(std::string_view name) {
    for (const FexKindInfo &k : kKinds)
        if (name == k.name) return &k;
    return nullptr;
}

// Byte, Flag and RenderTexture share the default of one byte. A new type that is wider needs its
// own case here, or FexKindParamBytes would leave out its further bytes.
int FexParamSize(FexParamType type) {
    switch (type) {
    case T::U16:
        return 2;
    case T::Colour:
        return 3;
    default:
        return 1;
    }
}

const char *FexParamTypeName(FexParamType type) {
    switch (type) {
    case T::Byte:
        return "byte";
    case T::U16:
        return "u16";
    case T::Flag:
        return "flag";
    case T::Colour:
        return "colour";
    case T::RenderTexture:
        return "rtex";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// Works from offsets and sizes: overlay has a colour at 0 to 2, a texture at 3 and a blend at 4,
// which gives 0x1F. Every offset plus size has to stay within 32 for the shift to be defined; the
// highest byte in the table is 8, the texture of capture.
uint32_t FexKindParamBytes(int32_t kind) {
    const FexKindInfo *k = FexKindByCode(kind);
    uint32_t bits = 0;
    if (k)
        for (const FexParamInfo &p : k->params)
            for (int i = 0; i < FexParamSize(p.type); ++i)
                bits |= 1u << (p.offset + i);
    return bits;
}

std::string FexKindsText() {
    std::string out;
    char line[256];
    for (const FexKindInfo &k : kKinds) {
        // An empty target has the terminating zero as its first character, so neither the label
        // nor a name is printed. snprintf cuts a line longer than the buffer, and the newline
        // would go with it, so long meanings in the table need a larger buffer.
        std::snprintf(line, sizeof line, "%-10s %4d  %s%s%s\n", k.name, k.kind, k.meaning,
                      *k.target ? "; target: " : "", k.target);
        out += line;
        out += "           value: " + std::string(k.value) + "\n";
        for (const FexParamInfo &p : k.params) {
            std::snprintf(line, sizeof line, "  %-14s byte %-2d %-7s %d to %-6d %s\n", p.name,
                          p.offset, FexParamTypeName(p.type), p.min, p.max, p.meaning);
            out += line;
        }
    }
    return out;
}

// Looks the parameter up under op.kind, so the kind must be set before its parameters. Range
// checks come before the first byte is written, which is what keeps op unchanged on failure.
bool FexSetParam(FEX_Operator &op, std::string_view name, int32_t value) {
    const FexKindInfo *k = FexKindByCode(op.kind);
    if (!k) return false;
    for (const FexParamInfo &p : k->params) {
        if (name != p.name) continue;
        switch (p.type) {
        case T::Colour:
            // The limits in the table are for one component, so the packed value has its own check
            // here. 0x102030 is stored as 0x10, 0x20, 0x30, red first.
            if (value < 0 || value > 0xFFFFFF) return false;
            op.param[p.offset] = static_cast<uint8_t>(value >> 16);
            op.param[p.offset + 1] = static_cast<uint8_t>(value >> 8);
            op.param[p.offset + 2] = static_cast<uint8_t>(value);
            return true;
        case T::U16:
            if (value < p.min || value > p.max) return false;
            // Low byte first, whatever the machine's own byte order: 1000 (0x03E8) is stored as
            // 0xE8, then 0x03.
            op.param[p.offset] = static_cast<uint8_t>(value & 255);
            op.param[p.offset + 1] = static_cast<uint8_t>(value >> 8);
            return true;
        default:
            if (value < p.min || value > p.max) return false;
            op.param[p.offset] = static_cast<uint8_t>(value);
            return true;
        }
    }
    return false;
}

// The mask must outlive the recording; passing nullptr ends it. Nothing here clears the mask, so
// the caller zeroes it before a new run.
void FexRecordParamReads(uint32_t *reads) { paramReads = reads; }

// The evaluator reads parameter bytes only through this.
uint8_t FexParamByte(const FEX_Operator &op, int n) {
    // Bits are only added, so reads of several operators gather in one mask. n must be below 32
    // for the shift and within param[] for the read.
    if (paramReads) *paramReads |= 1u << n;
    return op.param[n];
}

long FexFirstBadTarget(const FexFileContents &contents, std::string &why) {
    for (size_t i = 0; i < contents.operators.size(); ++i) {
        const FEX_Operator &op = contents.operators[i];
        // An operator that is turned off carries its kind negated, so the sign is removed before
        // the lookup. INT32_MIN has no positive counterpart in 32 bits and negating it would
        // overflow, so it is looked up as it is.
        const int32_t base = op.kind < 0 && op.kind != INT32_MIN ? -op.kind : op.kind;
        const FexKindInfo *k = FexKindByCode(base);
        // An unknown kind has no target rule to check and is passed over, as are kinds with an
        // empty target further down.
        if (!k) continue;
        const std::string target = k->target;
        size_t count;
        if (target == "scene")
            count = contents.scenePaths.size();
        else if (target == "interface")
            count = contents.interfacePaths.size();
        else
            continue;
        // The sign is tested before the cast, because -1 as a size_t would be a huge index. With
        // two scenes, targets 0 and 1 pass and 2 is reported.
        if (op.target >= 0 && static_cast<size_t>(op.target) < count) continue;
        why = target + " " + std::to_string(op.target) + " is not among the project's " +
              std::to_string(count) + " " + target + (count == 1 ? "" : "s");
        // With an empty list there is no valid range to give, and count - 1 would wrap round.
        if (count) why += " (0 to " + std::to_string(count - 1) + ")";
        return static_cast<long>(i);
    }
    return -1;
}
