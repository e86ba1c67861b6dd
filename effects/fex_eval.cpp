// fex_eval.cpp -- key interpolation and the per-frame walk over a project's operators.
#include <cmath>
#include <limits>

#include "effects/fex.h"
#include "effects/fex_kinds.h"
#include "effects/render_targets.h"
#include "engine/gl.h"
#include "engine/random.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "render/shadows.h"

namespace {

// Parameters are read through FexParamByte, so a test can see which bytes each kind uses.
uint8_t P(const FEX_Operator &op, int n) { return FexParamByte(op, n); }
// Low byte first and never negative: bytes 44 and 1 give 44 + 256 = 300, and the range is 0 to
// 65535. Both bytes go through P, so both count as used.
int32_t P16(const FEX_Operator &op, int n) { return P(op, n) + 256 * P(op, n + 1); }

constexpr long double kHalfPi = 1.570796326794896619231321691639751442L;
// The overlay operator's blend numbers.
constexpr uint8_t kOverlayBlend[] = {kBlendOff, kBlendAdd, kBlendColour};

// Shape of a half span: the second half swaps the shapes of kinds 1 and 2.
long double Shape(uint8_t k, long double f, bool secondHalf) {
    // f runs from 0 to 1 within the half, and each shape goes from 0 to 1 with it, so the halves
    // meet at the middle value. At f = 0.5 kind 1 gives 0.707 in the first half and 0.293 in the
    // second; kind 2 gives the reverse.
    if (k == 1) return secondHalf ? 1 - std::cos(kHalfPi * f) : std::sin(kHalfPi * f);
    if (k == 2) return secondHalf ? std::sin(kHalfPi * f) : 1 - std::sin(kHalfPi + kHalfPi * f);
    return f; // kind 0, and unknown kinds: straight lines through the three values
}

// Goes from a to b by the shape's share, computed in long double and rounded to float once at the
// end.
float HalfSpan(uint8_t k, float a, float b, float f, bool secondHalf) {
    return static_cast<float>(a + (static_cast<long double>(b) - a) * Shape(k, f, secondHalf));
}

// Nearest whole number, halves to even.
int RoundEven(double v) {
    // 2.5 becomes 2 and 3.5 becomes 4 in the default rounding mode, which nearbyint follows.
    double r = std::nearbyint(v);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here.
    // Converting NaN or an out-of-range double to int is undefined, so both limits are handled
    // before the cast.
    if (!(r > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (!(r < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

// Copies the frame buffer rectangle (x, y, w, h) into the bound texture, which then has
// exactly that size. A texture that has it already keeps its storage: the GL copies into
// it instead of making it anew each frame, with the same texels.
void CopyFrameToBoundTexture(int x, int y, int w, int h) {
    GLint oldW = 0, oldH = 0, format = 0;
    qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &oldW);
    qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &oldH);
    qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    bool rgba = format == GL_RGBA || format == GL_RGBA8 || format == 4;
    // The sub-image copy needs storage of the right size and format to exist already; otherwise
    // the other call makes it anew.
    if (oldW == w && oldH == h && rgba)
        qglCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
    else
        qglCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x, y, w, h, 0);
}

// The rectangle of viewport and capture operators, scaled by the key value and the screen.
void ScaledRect(const RenderTargetState &rt, const FEX_Operator &op, double f, int &x, int &y,
                int &w, int &h) {
    // The position is used as stored; only the size is scaled. A stored width of 512 with f = 0.5
    // and sx = 1.25 gives 320.
    x = P16(op, 0);
    y = P16(op, 2);
    w = RoundEven(f * P16(op, 4) * rt.sx);
    h = RoundEven(f * P16(op, 6) * rt.sy);
}

// Gives null for an index outside the project's scenes, and the callers then skip the operator.
// The pointer goes into the scenes vector, so it holds only while that vector is not resized.
GRV_SCENE *TargetScene(FEX_Project &p, const FEX_Operator &op) {
    if (op.target < 0 || static_cast<size_t>(op.target) >= p.scenes.size()) return nullptr;
    return &p.scenes[static_cast<size_t>(op.target)];
}

// Draws the scene first and the particles over it. Byte 2 picks shadows, byte 0 two particle
// passes at random places, byte 1 one plain pass; the last two can both be on.
void SceneOperator(GRV_SCENE &s, const FEX_Operator &op, float v) {
    if (P(op, 2) != 1)
        RenderScene(s, v);
    else
        RenderSceneWithShadows(s, v); // pre-pass, volumes, then the lit pass outside them
    // The passes move object 2, so both the scene's count and the array's own length must reach 3.
    if (P(op, 0) == 1 && s.objectcount >= 3 && s.objects.length >= 3) {
        qglMatrixMode(GL_TEXTURE);
        qglLoadIdentity();
        qglDisable(GL_LIGHTING);
        for (int i = 0; i < 2; ++i) {
            // Each pass draws a new place: x from -40 to just under 40, y from -45 to just under
            // 45, z from 0 to just under 100. A draw of 15000 gives x = 20, y = 22.5 or z = 75.
            // This writes to the scene itself, so the last place stays after the call.
            GRV_VECTOR &pivot = s.objects[2].pivot;
            pivot.x = (static_cast<float>(RandomBelow(20000)) / 10000.0f - 1) * 40;
            pivot.y = (static_cast<float>(RandomBelow(20000)) / 10000.0f - 1) * 45;
            pivot.z = static_cast<float>(RandomBelow(20000)) / 10000.0f * 50;
            RenderParticles(s, v, CameraEye(), CameraTarget());
        }
    }
    if (P(op, 1) == 1) {
        qglMatrixMode(GL_TEXTURE);
        qglLoadIdentity();
        qglDisable(GL_LIGHTING);
        RenderParticles(s, v, CameraEye(), CameraTarget());
    }
}

// Draws render texture r over the whole screen through program, with f as its SIZE value.
void ShaderPass(const RenderTargetState &rt, uint32_t program, int r, float f) {
    // Without shader objects (or with an empty slot) the fixed pipeline draws the texture.
    bool shaders = program && qglUseProgramObjectARB && qglGetUniformLocationARB &&
                   qglUniform1fARB && qglUniform1iARB;
    if (shaders) {
        // Uniform calls act on the program in use, so this must come before SIZE and the sampler
        // are set.
        qglUseProgramObjectARB(program);
        qglUniform1fARB(qglGetUniformLocationARB(program, "SIZE"), f);
    }
    if (qglActiveTexture) {
        // Texturing left on in the higher units would mix into the quad when the fixed pipeline
        // draws it. Unit 0 is made active again afterwards because the enable and bind below act
        // on the active unit.
        for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3}) {
            qglActiveTexture(unit);
            qglDisable(GL_TEXTURE_2D);
        }
        qglActiveTexture(GL_TEXTURE0);
    }
    GLint sampler = shaders ? qglGetUniformLocationARB(program, "texture") : -1;
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, RenderTexture(rt, r));
    // A sampler takes the number of a texture unit, here 0, not the name of the texture.
    if (shaders) qglUniform1iARB(sampler, 0);
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    qglDisable(GL_LIGHTING);
    qglColor3f(1, 1, 1);
    FullScreenQuad();
    // Back to the fixed pipeline, or the operators that follow would draw through this program.
    if (shaders) qglUseProgramObjectARB(0);
}

// Draws a flat ring between radius 60 and 90 at z = -10 in pieces of 2 degrees; f slides the
// picture around it.
void Ring(const FEX_Project &p, float f) {
    qglColor3f(0, 0, 0);
    qglEnable(GL_TEXTURE_2D);
    // The ring shows the first layer of the project's second interface; without one it is
    // drawn untextured.
    GLuint tex = 0;
    if (p.interfaces.size() >= 2 && !p.interfaces[1].layers.empty())
        tex = static_cast<GLuint>(p.interfaces[1].layers[0].glTexture);
    qglBindTexture(GL_TEXTURE_2D, tex);
    qglDisable(GL_CULL_FACE);
    qglDisable(GL_LIGHTING);
    // The wrap mode belongs to the bound texture, so it is set after the bind. Repeat is needed
    // because the coordinates leave 0 to 1: with f = 0 they start at 1.15.
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    SetBlendMode(kBlendAlpha);
    // o is the shift of the picture and d the share of it that one piece covers. A key value of
    // 1000 makes f 1, which moves the picture by one whole repeat.
    const double o = -0.15 - f, d = 0.002;
    const double rad = 3.14159265358979323846 / 180.0;
    auto vertex = [&](double r, double deg) {
        qglVertex3f(static_cast<float>(r * std::sin(deg * rad)),
                    static_cast<float>(r * std::cos(deg * rad)), -10.0f);
    };
    qglBegin(GL_QUADS);
    for (int i = 0; i <= 180; ++i) {
        // The brightness follows half a sine wave around the ring: black at i = 0, full at i = 90
        // (180 degrees), black again at i = 180.
        float g = static_cast<float>(std::sin(i * rad));
        qglColor3f(g, g, g);
        qglTexCoord2f(static_cast<float>(1 - (i * d + o)), 1);
        vertex(90, 2 * i);
        // The far edge uses the coordinate with which the next piece starts, so the picture runs
        // on without a seam.
        qglTexCoord2f(static_cast<float>(1 - (d + o + i * d)), 1);
        vertex(90, 2 * i + 2);
        qglTexCoord2f(static_cast<float>(1 - (d + o + i * d)), 0);
        vertex(60, 2 * i + 2);
        qglTexCoord2f(static_cast<float>(1 - (i * d + o)), 0);
        vertex(60, 2 * i);
    }
    qglEnd();
}

// Carries out one operator for one key value. Kinds that scale something use f, where 1000 means
// 1; rotation, field of view, scenes, interfaces and the blur passes take v as it is.
void Perform(const RenderTargetState &rt, FEX_Project &p, const FEX_Operator &op, float v) {
    const double f = static_cast<double>(v) / 1000.0;
    switch (op.kind) {
    case kFexViewport: {
        int x, y, w, h;
        ScaledRect(rt, op, f, x, y, w, h);
        qglViewport(x, y, w, h);
        break;
    }
    case kFexObjectRotation: {
        GRV_SCENE *s = TargetScene(p, op);
        if (!s) break;
        // Writes the angle into the scene, where it stays after the key ends. It shows only in
        // scene operators performed later, so the order in the file matters.
        auto set = [&](GRV_OBJECT &o) {
            switch (P(op, 2)) {
            case 0:
                o.rotation.x = v;
                break;
            case 1:
                o.rotation.y = v;
                break;
            case 2:
                o.rotation.z = v;
                break;
            default:
                break;
            }
        };
        // Neither the scene's count nor the array's length alone bounds the loop and the index
        // below, so the smaller one does.
        int32_t count = std::min(s->objectcount, s->objects.length);
        if (P(op, 3) == 1) {
            for (int32_t i = 0; i < count; ++i)
                set(s->objects[i]);
        } else if (P16(op, 0) < count) {
            set(s->objects[P16(op, 0)]);
        }
        break;
    }
    case kFexFieldOfView:
        // The key value is in degrees and the camera wants radians: 90 becomes about 1.571. Like a
        // rotation, it stays in the scene.
        if (GRV_SCENE *s = TargetScene(p, op))
            s->camerafov = static_cast<float>(v * 3.14159265358979323846 / 180.0);
        break;
    case kFexClear:
        qglClearColor(static_cast<float>(P(op, 0) / 255.0 * f),
                      static_cast<float>(P(op, 1) / 255.0 * f),
                      static_cast<float>(P(op, 2) / 255.0 * f), static_cast<float>(f));
        // Bytes 3 to 6 are switches of 0 or 1 for the colour, depth, accumulation and stencil
        // bits; 1, 1, 0, 0 gives 0x4100, colour and depth.
        qglClear(P(op, 3) * 0x4000u + P(op, 4) * 0x100u + P(op, 5) * 0x200u + P(op, 6) * 0x400u);
        break;
    case kFexScene:
        if (GRV_SCENE *s = TargetScene(p, op)) SceneOperator(*s, op, v);
        break;
    case kFexInterface:
        if (op.target >= 0 && static_cast<size_t>(op.target) < p.interfaces.size())
            IfeDraw(p.interfaces[static_cast<size_t>(op.target)], v);
        break;
    case kFexNoise:
        DrawNoise(rt, static_cast<float>(f));
        break;
    case kFexOverlay:
        qglEnable(GL_TEXTURE_2D);
        qglColor3f(static_cast<float>(P(op, 0) / 255.0 * f),
                   static_cast<float>(P(op, 1) / 255.0 * f),
                   static_cast<float>(P(op, 2) / 255.0 * f));
        // The overlay's own blend numbers: off, added, colour; others keep the state.
        if (P(op, 4) < 3) SetBlendMode(kOverlayBlend[P(op, 4)]);
        qglBindTexture(GL_TEXTURE_2D, RenderTexture(rt, P(op, 3)));
        // Culling and the depth test would otherwise let earlier drawing hide the quad.
        qglDisable(GL_CULL_FACE);
        qglDisable(GL_DEPTH_TEST);
        qglMatrixMode(GL_MODELVIEW);
        qglLoadIdentity();
        qglMatrixMode(GL_PROJECTION);
        qglLoadIdentity();
        qglMatrixMode(GL_TEXTURE);
        qglLoadIdentity();
        qglDisable(GL_LIGHTING);
        FullScreenQuad();
        break;
    case kFexShaderA:
        ShaderPass(rt, rt.programA, P(op, 0), static_cast<float>(f));
        break;
    case kFexShaderB:
        ShaderPass(rt, rt.programB, P(op, 0), static_cast<float>(f));
        break;
    case kFexBlur:
        qglClearColor(0, 0, 0, 0);
        qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        IfeDraw(P(op, 0) == 0 ? rt.blurH : rt.blurH1, v);
        // The first pass must be copied into render texture 0 before the next clear wipes it from
        // the frame buffer. The copy covers the 1024 by 768 layout at screen scale, so factors of
        // 1.25 give 1280 by 960.
        qglBindTexture(GL_TEXTURE_2D, RenderTexture(rt, 0));
        CopyFrameToBoundTexture(0, 0, RoundEven(rt.sx * 1024.0), RoundEven(rt.sy * 768.0));
        qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        IfeDraw(rt.blurV, v);
        break;
    case kFexCapture: {
        int x, y, w, h;
        ScaledRect(rt, op, f, x, y, w, h);
        // Byte 8 follows the four 16-bit values of the rectangle in bytes 0 to 7.
        uint32_t tex = RenderTexture(rt, P(op, 8));
        if (!tex || w <= 0 || h <= 0) break; // nothing to copy into, or nothing to copy
        qglEnable(GL_TEXTURE_2D);
        qglBindTexture(GL_TEXTURE_2D, tex);
        CopyFrameToBoundTexture(x, y, w, h);
        break;
    }
    case kFexRing:
        Ring(p, static_cast<float>(f));
        break;
    default:
        // A turned-off operator also ends here, since its negated kind matches no case.
        break; // other kinds do nothing
    }
}

} // namespace

// Finds the half of the span that t lies in and interpolates within it; outside the span the
// nearer end value holds. For 0 to 100 with values 0, 500, 1000, t = 25 is halfway through the
// first half: kind 0 gives 250, kind 1 about 353.6.
float FexInterpolate(uint8_t k, float t0, float t1, float vs, float vm, float ve, float t) {
    const float mid = static_cast<float>((static_cast<long double>(t0) + t1) / 2);
    float result;
    // A span with equal ends never divides by zero: mid is then t0 and t1, so a t below it takes
    // vs and one above it takes ve.
    if (t < mid) {
        result = t < t0 ? vs
                        : HalfSpan(k, vs, vm,
                                   static_cast<float>((static_cast<long double>(t) - t0) /
                                                      (static_cast<long double>(mid) - t0)),
                                   false);
    } else if (t > mid) {
        // Reached in normal use too, because a key stays active for less than one unit past its
        // end and holds ve there.
        result = t > t1 ? ve
                        : HalfSpan(k, vm, ve,
                                   static_cast<float>((static_cast<long double>(t) - mid) /
                                                      (static_cast<long double>(t1) - mid)),
                                   true);
    } else {
        result = vm;
    }
    // Replaces whatever the curve gave, so a random key's other values have no effect.
    if (vs == static_cast<float>(kFexRandomKey)) result = static_cast<float>(RandomBelow(1000));
    return result;
}

namespace {

// Calls f(value) for each key of op active at part value t, in key order.
template <class F> void ForEachActiveKey(const FEX_Operator &op, float t, F &&f) {
    // Inactive keys are skipped before the interpolation, so they draw no random number. Each
    // value is handed to f before the next is worked out.
    for (const FEX_Key &k : op.keys) {
        if (!FexKeyActive(k, t)) continue;
        f(FexInterpolate(k.curve, static_cast<float>(k.start), static_cast<float>(k.end),
                         static_cast<float>(k.vs), static_cast<float>(k.vm),
                         static_cast<float>(k.ve), t));
    }
}

} // namespace

bool FexKeyActive(const FEX_Key &k, float t) {
    // Keys are active from start up to end + 1 (exclusive): compare the whole part of t.
    const double whole = std::trunc(static_cast<double>(t));
    return whole >= k.start && whole <= k.end;
}

// Random keys are drawn here as well, so a call moves the generator on and its values differ from
// those a frame was drawn with.
std::vector<float> FexActiveValues(const FEX_Operator &op, float t) {
    std::vector<float> values;
    ForEachActiveKey(op, t, [&](float v) { values.push_back(v); });
    return values;
}

int32_t FexBaseKind(int32_t kind) {
    // The lowest int32 is left out because negating it would overflow.
    return kind < 0 && kind != std::numeric_limits<int32_t>::min() ? -kind : kind;
}

bool FexOperatorOn(int32_t kind) { return kind >= 0; }

// Turning 1001 off gives -1001 and turning that on gives 1001 again; a kind already in the wanted
// state comes back unchanged.
int32_t FexTurnOperator(int32_t kind, bool on) {
    if (kind == 0 || kind == std::numeric_limits<int32_t>::min() || FexOperatorOn(kind) == on)
        return kind;
    return -kind;
}

// Operators share the GL state and the scenes, so each one works on what those before it left.
// Turned-off operators are walked too: they draw nothing, but their active random keys still take
// numbers from the generator.
void FexEvaluate(FEX_Project &project, float t, const RenderTargetState &targets) {
    for (const FEX_Operator &op : project.operators)
        ForEachActiveKey(op, t, [&](float v) { Perform(targets, project, op, v); });
}
