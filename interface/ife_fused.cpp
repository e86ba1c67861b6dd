// ife_fused.cpp -- a run of added layers over one texture, drawn in one shader pass.
//
// A blur is a stack of full-screen copies of one texture, each added at a fraction of its
// brightness. Drawn layer by layer, every copy is a blended pass that filters four texels
// per pixel. Here one pass reads each copy's texels itself: where a copy's texture
// coordinate lands on a texel row or column for every pixel (a copy shifted along one
// axis at one texel per pixel), it reads two texels or one instead of four.
#include "interface/ife_fused.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/gl.h"
#include "engine/registry.h"

namespace {

// Programs by the shape of their run (one letter per tap, see TapShape); they belong to
// the context that built them.
struct FusedState {
    uint32_t generation = 0;
    bool broken = false; // a program failed to build: draw layer by layer from now on
    std::map<std::string, GLhandleARB> programs;
} fused;

// One texel per pixel along both axes (a copy at the texture's own size, shifted or
// mirrored). Only then does the pass stay within the bound: stretched, the filter's
// weights come out of the sampler's own fixed-point arithmetic, which differs by up to 4
// levels from what the pass can compute.
bool OneTexelPerPixel(double ss, double st) {
    return std::fabs(std::fabs(ss) - 1) < 1e-6 && std::fabs(std::fabs(st) - 1) < 1e-6;
}

// How a tap at one texel per pixel reads its texel: 'n' one texel (on a texel centre in
// both axes), 'x' two texels of a row, 'y' two texels of a column, 'b' four (bilinear).
char TapShape(double ss, double os, double st, double ot) {
    // The texel coordinate at pixel centre k + 0.5 is (k + 0.5) * scale + offset: its
    // fraction is the same for every pixel, and when it is whole the filter's weight on
    // the neighbour is 0.
    auto onCentres = [](double scale, double offset) {
        double at = 0.5 * scale + offset;
        return std::fabs(at - std::nearbyint(at)) < 1.0 / 1024;
    };
    bool sOn = onCentres(ss, os), tOn = onCentres(st, ot);
    return sOn && tOn ? 'n' : tOn ? 'x' : sOn ? 'y' : 'b';
}

std::string FragmentSource(const std::string &shapes) {
    std::string n = std::to_string(shapes.size());
    std::string src = "#version 130\n"
                      "uniform sampler2D tex;\n"
                      "uniform vec4 rect[" +
                      n +
                      "];\n"
                      "uniform vec4 map[" +
                      n +
                      "];\n"
                      "uniform vec4 colour[" +
                      n +
                      "];\n"
                      "uniform float lastS, lastT;\n"
                      // What the target keeps of a colour: 8 bits, rounded to nearest.
                      "vec4 q(vec4 v) { return floor(v * 255.0 + 0.5) / 255.0; }\n"
                      // The filter's weights have 8 bits; each filtered value is rounded.
                      "vec4 lerp(vec4 a, vec4 b, float f) {\n"
                      "    float w = floor(f * 256.0 + 0.5);\n"
                      "    return floor(a * 255.0 + (b - a) * 255.0 * w / 256.0 + 0.5) / 255.0;\n"
                      "}\n"
                      "vec4 at(float s, float t) {\n"
                      "    return texelFetch(tex, ivec2(clamp(s, 0.0, lastS), clamp(t, 0.0, "
                      "lastT)), 0);\n"
                      "}\n"
                      "void main() {\n"
                      "    vec2 p = gl_FragCoord.xy;\n"
                      "    vec4 sum = vec4(0.0);\n";
    for (size_t i = 0; i < shapes.size(); ++i) {
        std::string k = std::to_string(i);
        src += "    {\n"
               "        vec2 inside = step(rect[" +
               k + "].xy, p) * (1.0 - step(rect[" + k +
               "].zw, p));\n"
               "        float s = p.x * map[" +
               k + "].x + map[" + k +
               "].y;\n"
               "        float t = p.y * map[" +
               k + "].z + map[" + k +
               "].w;\n"
               "        float s0 = floor(s), t0 = floor(t);\n";
        switch (shapes[i]) {
        case 'n':
            src += "        vec4 c = at(floor(s + 0.5), floor(t + 0.5));\n";
            break;
        case 'x':
            src += "        float tr = floor(t + 0.5);\n"
                   "        vec4 c = lerp(at(s0, tr), at(s0 + 1.0, tr), s - s0);\n";
            break;
        case 'y':
            src += "        float sr = floor(s + 0.5);\n"
                   "        vec4 c = lerp(at(sr, t0), at(sr, t0 + 1.0), t - t0);\n";
            break;
        default:
            src += "        vec4 c = lerp(lerp(at(s0, t0), at(s0 + 1.0, t0), s - s0),\n"
                   "                       lerp(at(s0, t0 + 1.0), at(s0 + 1.0, t0 + 1.0), s - "
                   "s0), t - t0);\n";
            break;
        }
        src += "        sum += inside.x * inside.y * q(c * colour[" + k +
               "]);\n"
               "    }\n";
    }
    src += "    gl_FragColor = sum;\n"
           "}\n";
    return src;
}

GLhandleARB Build(const std::string &shapes) {
    std::string src = FragmentSource(shapes);
    const char *text = src.c_str();
    GLhandleARB shader = qglCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    qglShaderSourceARB(shader, 1, &text, nullptr);
    qglCompileShaderARB(shader);
    GLint ok = 0;
    qglGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    GLhandleARB program = 0;
    if (ok) {
        program = qglCreateProgramObjectARB();
        qglAttachObjectARB(program, shader);
        qglLinkProgramARB(program);
        qglGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &ok);
    }
    if (!ok) {
        char why[512] = {};
        qglGetInfoLogARB(program ? program : shader, sizeof why - 1, nullptr, why);
        LogLine(std::string("[ife] one-pass layers off, the program does not build: ") + why);
        return 0;
    }
    return program;
}

GLhandleARB Program(const std::string &shapes) {
    if (fused.generation != GLContextGeneration()) {
        fused = FusedState{}; // the old context's programs went with it
        fused.generation = GLContextGeneration();
    }
    if (fused.broken) return 0;
    auto it = fused.programs.find(shapes);
    if (it != fused.programs.end()) return it->second;
    GLhandleARB program = Build(shapes);
    if (!program)
        fused.broken = true;
    else
        fused.programs.emplace(shapes, program);
    return program;
}

bool ShadersAvailable() {
    return glExt.shader && qglCreateShaderObjectARB && qglShaderSourceARB && qglCompileShaderARB &&
           qglCreateProgramObjectARB && qglAttachObjectARB && qglLinkProgramARB &&
           qglUseProgramObjectARB && qglGetUniformLocationARB && qglGetObjectParameterivARB &&
           qglGetInfoLogARB && qglUniform1fARB && qglUniform1iARB && qglUniform4fvARB;
}

// A pixel centre lies on the edge (within the rasteriser's 1/256 pixel grid and a
// rounding error): which side it falls on is the rasteriser's rule.
bool OnPixelCentre(double edge) {
    double f = edge - std::floor(edge);
    return std::fabs(f - 0.5) < 2.0 / 256;
}

} // namespace

bool IfeDrawFusedTaps(uint32_t tex, const std::vector<IfeTap> &taps, const int viewport[4]) {
    if (taps.empty() || taps.size() > static_cast<size_t>(kIfeMaxFusedTaps)) return false;
    if (!ShadersAvailable() || viewport[2] <= 0 || viewport[3] <= 0) return false;
    qglBindTexture(GL_TEXTURE_2D, tex);
    GLint minF = 0, magF = 0, wrapS = 0, wrapT = 0, w = 0, h = 0;
    qglGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minF);
    qglGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magF);
    qglGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    qglGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (minF != GL_LINEAR || magF != GL_LINEAR || wrapS != GL_CLAMP_TO_EDGE ||
        wrapT != GL_CLAMP_TO_EDGE || w <= 0 || h <= 0)
        return false;

    std::string shapes;
    std::vector<float> rect, map, colour;
    double bx0 = taps[0].x0, by0 = taps[0].y0, bx1 = taps[0].x1, by1 = taps[0].y1;
    for (const IfeTap &t : taps) {
        for (double e : {t.x0, t.x1, t.y0, t.y1})
            if (OnPixelCentre(e)) return false;
        // Texel coordinates (u * size - 0.5: texel centres at whole numbers).
        double ss = t.su * w, os = t.ou * w - 0.5, st = t.sv * h, ot = t.ov * h - 0.5;
        if (!OneTexelPerPixel(ss, st)) return false;
        shapes += TapShape(ss, os, st, ot);
        for (double v : {t.x0, t.y0, t.x1, t.y1})
            rect.push_back(static_cast<float>(v));
        for (double v : {ss, os, st, ot})
            map.push_back(static_cast<float>(v));
        colour.insert(colour.end(), t.colour, t.colour + 4);
        bx0 = std::min(bx0, t.x0), by0 = std::min(by0, t.y0);
        bx1 = std::max(bx1, t.x1), by1 = std::max(by1, t.y1);
    }
    GLhandleARB program = Program(shapes);
    if (!program) return false;

    qglUseProgramObjectARB(program);
    qglUniform1iARB(qglGetUniformLocationARB(program, "tex"), 0);
    GLsizei n = static_cast<GLsizei>(taps.size());
    qglUniform4fvARB(qglGetUniformLocationARB(program, "rect"), n, rect.data());
    qglUniform4fvARB(qglGetUniformLocationARB(program, "map"), n, map.data());
    qglUniform4fvARB(qglGetUniformLocationARB(program, "colour"), n, colour.data());
    qglUniform1fARB(qglGetUniformLocationARB(program, "lastS"), static_cast<float>(w - 1));
    qglUniform1fARB(qglGetUniformLocationARB(program, "lastT"), static_cast<float>(h - 1));

    // One quad over every tap's rectangle (a pixel wider, the shader decides coverage),
    // in normalised device coordinates: the viewport clips it as it clips the layers.
    auto ndc = [](double v, int origin, int size) {
        return static_cast<float>(std::clamp((v - origin) / size * 2 - 1, -1.0, 1.0));
    };
    float l = ndc(bx0 - 1, viewport[0], viewport[2]), r = ndc(bx1 + 1, viewport[0], viewport[2]);
    float b = ndc(by0 - 1, viewport[1], viewport[3]), t = ndc(by1 + 1, viewport[1], viewport[3]);
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    qglBegin(GL_QUADS);
    qglVertex2f(l, b);
    qglVertex2f(r, b);
    qglVertex2f(r, t);
    qglVertex2f(l, t);
    qglEnd();
    qglUseProgramObjectARB(0);
    return true;
}
