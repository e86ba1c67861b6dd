// curve.cpp -- an operator's value over its part for the curve graph, its keys' handles and
// their drags.
#include "editor/curve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Samples an operator's keys into points for the graph, places the handles of a key and works out
// the key a drag would give. EditorCurve picks the times and asks EditorCurveAt for the value at
// each one, which uses the same activity test and interpolation as the player. The functions keep
// no state: a drag returns a changed copy of the key. Values from a drag pass through ToInt32,
// which rounds and clamps them to the key's integer range.
int32_t ToInt32(double v) {
    const double r = std::round(v);
    // Written as a negated test so that NaN is caught too and becomes the minimum; casting it to
    // an integer would be undefined.
    if (!(r > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (!(r < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

} // namespace

EditorCurvePoint EditorCurveAt(const FEX_Operator &op, double t) {
    EditorCurvePoint p;
    p.t = t;
    // The player is given the part value as a float.
    const float ft = static_cast<float>(t);
    for (size_t i = 0; i < op.keys.size(); ++i) {
        const FEX_Key &k = op.keys[i];
        if (!FexKeyActive(k, ft)) continue;
        // Where keys overlap, the last active one in the list supplies the key and value, while
        // active counts them all.
        ++p.active;
        p.key = static_cast<int>(i);
        p.random = FexRandomKey(k);
        // A random key has no single value to plot, so it gets 0 and the random flag.
        p.value = p.random ? 0
                           : FexInterpolate(k.curve, static_cast<float>(k.start),
                                            static_cast<float>(k.end), static_cast<float>(k.vs),
                                            static_cast<float>(k.vm), static_cast<float>(k.ve), ft);
    }
    return p;
}

std::vector<EditorCurvePoint> EditorCurve(const FEX_Operator &op, double from, double to,
                                          int steps) {
    steps = std::max(steps, 1);
    std::vector<double> ts;
    // Room for the even steps plus four points a key: two edges, with a point just before each.
    ts.reserve(static_cast<size_t>(steps) + 1 + 4 * op.keys.size());
    // The last point is set to exactly `to`, so rounding cannot miss it. From 0 to 100 in 4 steps
    // gives 0, 25, 50, 75, 100.
    for (int i = 0; i <= steps; ++i)
        ts.push_back(i == steps ? to : from + (to - from) * i / steps);
    // A key is active from start up to end + 1: the value can jump there. The point before
    // the step is the last float the player could be given below it.
    for (const FEX_Key &k : op.keys)
        for (double b : {static_cast<double>(k.start), static_cast<double>(k.end) + 1}) {
            // An edge at `from` is skipped, as its point before would fall outside the range. A
            // key from 10 to 20 has its edges at 10 and 21.
            if (!(b > from && b <= to)) continue;
            ts.push_back(
                std::nextafter(static_cast<float>(b), -std::numeric_limits<float>::infinity()));
            ts.push_back(b);
        }
    // Edges were appended after the even steps, so they are sorted into place, and an edge that
    // falls on a step is kept once.
    std::sort(ts.begin(), ts.end());
    ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
    std::vector<EditorCurvePoint> points;
    points.reserve(ts.size());
    for (double t : ts)
        points.push_back(EditorCurveAt(op, t));
    return points;
}

EditorHandlePos EditorCurveHandlePos(const FEX_Key &k, int h) {
    const double start = k.start, end = k.end;
    switch (h) {
    case kCurveStart:
    case kCurveVs:
        return {start, static_cast<double>(k.vs)};
    case kCurveEnd:
    case kCurveVe:
        return {end, static_cast<double>(k.ve)};
    // The sum is made in long double because two large int32 times could overflow. Times 10 and 21
    // give 15.5.
    default:
        // Where FexInterpolate puts the middle value.
        return {static_cast<float>((static_cast<long double>(k.start) + k.end) / 2),
                static_cast<double>(k.vm)};
    }
}

bool EditorCurveHandleShown(const FEX_Key &k, int h) {
    // A random key offers only its two time handles, since its vs is a marker and not a height.
    return h == kCurveStart || h == kCurveEnd || (h >= 0 && h < kCurveHandles && !FexRandomKey(k));
}

FEX_Key EditorDragHandle(const FEX_Key &from, int h, double dt, double dv) {
    FEX_Key k = from;
    switch (h) {
    case kCurveStart:
        // Start stops at end so that the key cannot turn inside out: with 10 to 20, a drag of +15
        // gives 20, not 25.
        k.start = std::min(ToInt32(from.start + dt), from.end);
        break;
    case kCurveEnd:
        k.end = std::max(ToInt32(from.end + dt), from.start);
        break;
    case kCurveVs:
        k.vs = ToInt32(from.vs + dv);
        // A drag does not pass through the value that makes the key random.
        if (k.vs == kFexRandomKey) k.vs += dv < 0 ? -1 : 1;
        break;
    case kCurveVm:
        k.vm = ToInt32(from.vm + dv);
        break;
    case kCurveVe:
        k.ve = ToInt32(from.ve + dv);
        break;
    default:
        break;
    }
    return k;
}

void EditorCurveRange(const FEX_Operator &op, float &low, float &high) {
    // Both limits begin at 0, so the zero line stays in view: values from 50 to 100 give 0 to 100,
    // and with the margin -8 to 108.
    double lo = 0, hi = 0;
    for (const FEX_Key &k : op.keys) {
        if (FexRandomKey(k)) {
            hi = std::max(hi, 999.0);
            continue;
        }
        for (int32_t v : {k.vs, k.vm, k.ve}) {
            lo = std::min(lo, static_cast<double>(v));
            hi = std::max(hi, static_cast<double>(v));
        }
    }
    // No keys, or only zeros, would give a range of no height; this makes it 0 to 1 before the
    // margin.
    if (hi - lo < 1) hi = lo + 1;
    const double margin = (hi - lo) * 0.08;
    low = static_cast<float>(lo - margin);
    high = static_cast<float>(hi + margin);
}
