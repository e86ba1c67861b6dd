// animation.cpp -- key-frame tracks: the camera's cubic curve and linear position tracks.
#include "render/animation.h"

#include <algorithm>
#include <cstdint>

namespace {

// Segment of each camera track found by the previous evaluation; used only when no
// segment holds the time (frames out of order).
struct AnimationState {
    int32_t lastSegment[2] = {0, 0};
} anim;

GRV_VECTOR KeyPos(const GRV_KEYVECTOR &k) { return {k.x, k.y, k.z}; }

// Where t falls on a track of n keys (n > 0): clamped to an end key (segment -1 with
// the key in *clamped), or inside segment i with fraction u. Every segment is looked at;
// with keys in order at most one holds t. Returns false when none does.
struct Where {
    int32_t segment = -1;
    float u = 0;
    GRV_VECTOR clamped;
};
bool Locate(const GRV_KEYVECTOR *k, int32_t n, float t, Where &w) {
    if (t <= float(k[0].frame)) {
        w.clamped = KeyPos(k[0]);
        return true;
    }
    if (t >= float(k[n - 1].frame)) {
        w.clamped = KeyPos(k[n - 1]);
        return true;
    }
    bool found = false;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (float(k[i].frame) <= t && t < float(k[i + 1].frame)) {
            w.segment = i;
            found = true;
        }
    return found;
}

float SegmentFraction(const GRV_KEYVECTOR *k, int32_t i, float t) {
    int64_t span = int64_t(k[i + 1].frame) - k[i].frame;
    return (t - float(k[i].frame)) / float(span);
}

GRV_VECTOR EvalCurve(const GrvArray<GRV_KEYVECTOR> &keys, int32_t n,
                     const GrvArray<GRV_VECTOR> &ease, float t, int32_t &last) {
    n = keys.present() ? std::min(n, keys.length) : 0;
    if (n <= 0) return {};
    Where w;
    if (!Locate(keys.data(), n, t, w)) {
        // Frames out of order: keep to the segment of the previous call, within this track.
        w.segment = last >= 0 && last + 1 < n ? last : 0;
    }
    if (w.segment < 0) return w.clamped;
    if (n < 2) return KeyPos(keys[0]);
    int32_t i = w.segment;
    last = i;
    float u = SegmentFraction(keys.data(), i, t);
    bool haveEase = ease.present() && ease.length >= n;
    GRV_VECTOR e0 = haveEase ? ease[i] : GRV_VECTOR{};
    GRV_VECTOR e1 = haveEase ? ease[i + 1] : GRV_VECTOR{};
    GRV_VECTOR p0 = KeyPos(keys[i]), p1 = KeyPos(keys[i + 1]);
    float v = 1 - u;
    float b0 = v * v * v, b1 = 3 * u * v * v, b2 = 3 * u * u * v, b3 = u * u * u;
    auto mix = [&](float a, float ea, float b, float eb) {
        return b0 * a + b1 * (a + ea) + b2 * (b - eb) + b3 * b;
    };
    return {mix(p0.x, e0.x, p1.x, e1.x), mix(p0.y, e0.y, p1.y, e1.y), mix(p0.z, e0.z, p1.z, e1.z)};
}

GRV_VECTOR EvalLinear(const GrvArray<GRV_KEYVECTOR> &keys, int32_t n, float t) {
    n = keys.present() ? std::min(n, keys.length) : 0;
    if (n <= 0) return {};
    Where w;
    if (!Locate(keys.data(), n, t, w)) return KeyPos(keys[0]); // frames out of order
    if (w.segment < 0) return w.clamped;
    int32_t i = w.segment;
    float f = SegmentFraction(keys.data(), i, t);
    const GRV_KEYVECTOR &a = keys[i], &b = keys[i + 1];
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

} // namespace

void EvalCamera(const GRV_SCENE &s, float t, GRV_VECTOR &eye, GRV_VECTOR &target) {
    eye = EvalCurve(s.camposkeys, s.camposkeycount, s.camposease, t, anim.lastSegment[0]);
    target =
        EvalCurve(s.camtargetkeys, s.camtargetkeycount, s.camtargetease, t, anim.lastSegment[1]);
}

GRV_VECTOR EvalObjectPosition(const GRV_SCENE &s, int32_t index, float t) {
    if (index < 0 || index >= s.objects.length) return {};
    const GRV_OBJECT &o = s.objects[index];
    return EvalLinear(o.poskeys, o.poskeycount, t);
}

GRV_VECTOR EvalLightPosition(const GRV_SCENE &s, int32_t index, float t) {
    if (index < 0 || index >= kGrvLightCount) return {};
    const GRV_LIGHT &l = s.lights[index];
    if (l.poskeycount <= 0) return l.pos;
    return EvalLinear(l.poskeys, l.poskeycount, t);
}
