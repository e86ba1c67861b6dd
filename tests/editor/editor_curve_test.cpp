// The curve graph's numbers: an operator's value over its part as the player applies it, the
// keys' handles and what dragging them does.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/curve.h"
#include "tests/effects/fex_fixture.h"

namespace {

// Keys of every shape over a part whose value runs from 0 to 1000, and two outside it.
FEX_Operator Keys() {
    return Op(kFexClear, {
                             Key(0, 100, 0, 500, 1000),          // 0: linear
                             Key(50, 150, 200, 200, 200),        // 1: over the end of 0
                             Key(200, 300, 0, 1000, 0, 1),       // 2: fast ends
                             Key(400, 500, 0, 1000, 0, 2),       // 3: slow ends
                             Key(600, 700, kFexRandomKey, 5, 5), // 4: random
                             Key(2000, 2100, 7, 7, 7),           // 5: after the part
                             Key(-50, -10, 9, 9, 9),             // 6: before it
                         });
}

TEST(EditorCurve, TheValueIsWhatThePlayerAppliesLastWithEveryActiveKey) {
    const FEX_Operator op = Keys();
    const double c = 1000 * (1 - std::cos(M_PI / 4)); // 292.9: a slow start's half-way value
    const struct {
        double t;
        int active, key;
        bool random;
        double value;
    } cases[] = {
        {25, 1, 0, false, 250},       // half way from vs to vm
        {75, 2, 1, false, 200},       // keys 0 and 1 overlap: 1 is performed last
        {100.5, 2, 1, false, 200},    // key 0 is active up to 101
        {120, 1, 1, false, 200},      // key 0 over, 1 goes on
        {150.9, 1, 1, false, 200},    // the last part of key 1's end value unit
        {151, 0, -1, false, 0},       // nothing active
        {225, 1, 2, false, 1000 - c}, // fast ends: quick away from vs
        {275, 1, 2, false, 1000 - c}, // and quick back at the end
        {425, 1, 3, false, c},        // slow ends: slow away from vs
        {475, 1, 3, false, c},        {650, 1, 4, true, 0}, // a random key: no one value
        {2050, 1, 5, false, 7},                             // keys are evaluated wherever they are
    };
    for (const auto &e : cases) {
        const EditorCurvePoint p = EditorCurveAt(op, e.t);
        EXPECT_EQ(p.active, e.active) << e.t;
        EXPECT_EQ(p.key, e.key) << e.t;
        EXPECT_EQ(p.random, e.random) << e.t;
        if (!e.random && e.active) {
            EXPECT_NEAR(p.value, e.value, 0.05) << e.t;
        }
        // The same as the player's own list of values.
        const std::vector<float> player = FexActiveValues(op, static_cast<float>(e.t));
        ASSERT_EQ(player.size(), static_cast<size_t>(e.active)) << e.t;
        if (e.random) {
            EXPECT_GE(player.back(), 0);
            EXPECT_LT(player.back(), 1000);
        } else if (e.active) {
            EXPECT_EQ(p.value, player.back()) << e.t;
        }
    }
}

TEST(EditorCurve, SamplesOverThePartStepUprightWhereKeysBeginAndStop) {
    const FEX_Operator op = Keys();
    const std::vector<EditorCurvePoint> points = EditorCurve(op, 0, 1000, 10);
    const float below = std::numeric_limits<float>::infinity();
    auto at = [&](double t) -> const EditorCurvePoint * {
        for (const EditorCurvePoint &p : points)
            if (p.t == t) return &p;
        return nullptr;
    };
    // Every tenth, and either side of each key's start and end + 1 inside the part; none of
    // the keys outside the part shows.
    for (int i = 0; i <= 10; ++i)
        EXPECT_NE(at(100.0 * i), nullptr) << i;
    for (double b : {50, 101, 151, 200, 301, 400, 501, 600, 701}) {
        const EditorCurvePoint *before = at(std::nextafter(static_cast<float>(b), -below));
        const EditorCurvePoint *on = at(b);
        ASSERT_NE(before, nullptr) << b;
        ASSERT_NE(on, nullptr) << b;
    }
    EXPECT_EQ(points.size(), 11u + 2 * 9 - 3); // 200, 400 and 600 are tenths too, once each
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_LT(points[i - 1].t, points[i].t) << i;
    for (const EditorCurvePoint &p : points) {
        EXPECT_NE(p.key, 5) << p.t;
        EXPECT_NE(p.key, 6) << p.t;
    }
    // Key 1 takes over from key 0 at 50 (a jump down), and stops at 151 (a drop to nothing).
    EXPECT_NEAR(at(std::nextafter(50.0f, -below))->value, 500, 0.01);
    EXPECT_EQ(at(50)->value, 200);
    EXPECT_EQ(at(std::nextafter(151.0f, -below))->key, 1);
    EXPECT_EQ(at(151)->active, 0);
    // The random key is random over its whole span, to just before 701.
    EXPECT_TRUE(at(600)->random);
    EXPECT_TRUE(at(std::nextafter(701.0f, -below))->random);
    EXPECT_FALSE(at(701)->random);
}

TEST(EditorCurve, HandlesStandOnTheKeysValuesAndDragsMoveOneOfThem) {
    const FEX_Key k = Key(10, 21, 1, 2, 3);
    const struct {
        int h;
        double t, v;
    } where[] = {{kCurveStart, 10, 1},
                 {kCurveEnd, 21, 3},
                 {kCurveVs, 10, 1},
                 {kCurveVm, 15.5, 2},
                 {kCurveVe, 21, 3}};
    for (const auto &w : where) {
        const EditorHandlePos p = EditorCurveHandlePos(k, w.h);
        EXPECT_EQ(p.t, w.t) << w.h;
        EXPECT_EQ(p.v, w.v) << w.h;
        EXPECT_TRUE(EditorCurveHandleShown(k, w.h));
        // vm's handle is where the interpolation reaches vm.
        if (w.h == kCurveVm) {
            EXPECT_EQ(FexInterpolate(0, 10, 21, 1, 2, 3, static_cast<float>(p.t)), 2.0f);
        }
    }
    const FEX_Key random = Key(10, 21, kFexRandomKey, 2, 3);
    EXPECT_TRUE(EditorCurveHandleShown(random, kCurveStart));
    EXPECT_TRUE(EditorCurveHandleShown(random, kCurveEnd));
    for (int h : {kCurveVs, kCurveVm, kCurveVe})
        EXPECT_FALSE(EditorCurveHandleShown(random, h)) << h;

    const int32_t big = std::numeric_limits<int32_t>::max();
    const struct {
        FEX_Key from;
        int h;
        double dt, dv;
        FEX_Key want;
    } drags[] = {
        {k, kCurveStart, 5.4, 99, Key(15, 21, 1, 2, 3)},  // rounded; dv is not for it
        {k, kCurveStart, 100, 0, Key(21, 21, 1, 2, 3)},   // not past the end
        {k, kCurveEnd, -100, 0, Key(10, 10, 1, 2, 3)},    // nor the end before the start
        {k, kCurveEnd, 2.5, 0, Key(10, 24, 1, 2, 3)},     // halves away from zero
        {k, kCurveVs, 99, -10.6, Key(10, 21, -10, 2, 3)}, // dt is not for it
        {k, kCurveVm, 0, 1e12, Key(10, 21, 1, big, 3)},   // held in range
        {k, kCurveVe, 0, 40, Key(10, 21, 1, 2, 43)},
        {Key(10, 21, -300, 2, 3), kCurveVs, 0, -3, Key(10, 21, -304, 2, 3)}, // not random
        {Key(10, 21, -306, 2, 3), kCurveVs, 0, 3, Key(10, 21, -302, 2, 3)},
    };
    for (const auto &d : drags) {
        const FEX_Key got = EditorDragHandle(d.from, d.h, d.dt, d.dv);
        EXPECT_EQ(got.start, d.want.start) << d.h << " " << d.dt << " " << d.dv;
        EXPECT_EQ(got.end, d.want.end) << d.h << " " << d.dt << " " << d.dv;
        EXPECT_EQ(got.vs, d.want.vs) << d.h << " " << d.dt << " " << d.dv;
        EXPECT_EQ(got.vm, d.want.vm) << d.h << " " << d.dt << " " << d.dv;
        EXPECT_EQ(got.ve, d.want.ve) << d.h << " " << d.dt << " " << d.dv;
    }
}

TEST(EditorCurve, TheValueAxisHoldsZeroAndEveryKeyValue) {
    const struct {
        FEX_Operator op;
        float low, high;
    } cases[] = {
        {Op(kFexClear, {Full(0, 10, 1000)}), -80, 1080},
        {Op(kFexClear, {Key(0, 10, -200, 50, 300), Full(20, 30, 100)}), -240, 340},
        {Op(kFexNoise, {Key(0, 10, kFexRandomKey, -5000, 5000)}), -79.92f, 1078.92f},
        {Op(kFexNoise, {}), -0.08f, 1.08f},
    };
    for (const auto &c : cases) {
        float low = 0, high = 0;
        EditorCurveRange(c.op, low, high);
        EXPECT_NEAR(low, c.low, 0.01) << c.op.keys.size();
        EXPECT_NEAR(high, c.high, 0.01) << c.op.keys.size();
    }
}

} // namespace
