// curve.h -- the numbers behind the editor's curve graph, without a window: what the player
// applies of one operator over a stretch of its part's values, where each key's handles
// stand, and what dragging one does to the key.
#pragma once

#include <vector>

#include "effects/fex.h"

// What the player does with an operator at one part value.
struct EditorCurvePoint {
    double t = 0;        // the part value
    int active = 0;      // keys active there: the operator is performed once with each
    int key = -1;        // the last of them, whose value stays on screen; -1 for none
    bool random = false; // that key is a random one: any of 0 to 999, new every frame
    float value = 0;     // its value, when it is not random
};

// The operator at part value t, by the player's own rule and interpolation (FexKeyActive,
// FexInterpolate). A random key's number is not drawn, so the show's random sequence is left
// as it is.
EditorCurvePoint EditorCurveAt(const FEX_Operator &op, double t);

// The operator over [from, to]: steps + 1 points evenly spaced, and on either side of every
// place inside the range where a key begins (its start) or stops (end + 1) a point, so that a
// jump is drawn upright. In order of t.
std::vector<EditorCurvePoint> EditorCurve(const FEX_Operator &op, double from, double to,
                                          int steps);

// A key's handles: where it begins and ends (dragged along the part's value), and its three
// values at its start, middle and end (dragged up and down).
enum EditorCurveHandle : int {
    kCurveStart,
    kCurveEnd,
    kCurveVs,
    kCurveVm,
    kCurveVe,
    kCurveHandles
};
struct EditorHandlePos {
    double t = 0; // part value
    double v = 0; // key value (for start and end: vs and ve)
};
// Where handle h of key k stands: vs at its start, vm halfway (where the interpolation takes
// it), ve at its end. A random key has only its start and end: its values are not used.
EditorHandlePos EditorCurveHandlePos(const FEX_Key &k, int h);
bool EditorCurveHandleShown(const FEX_Key &k, int h);

// The key as it was when handle h began to be dragged, moved by dt part value units (start,
// end) or dv (vs, vm, ve), rounded to whole units. Start never passes end, nor end start, and
// vs steps over kFexRandomKey.
FEX_Key EditorDragHandle(const FEX_Key &from, int h, double dt, double dv);

// The value axis for an operator: from 0 through every value its keys hold, 0 to 999 for a
// random key, with a margin above and below.
void EditorCurveRange(const FEX_Operator &op, float &low, float &high);
