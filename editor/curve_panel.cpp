// curve_panel.cpp -- the curve graph: the selected operator's value over its part as the
// player applies it, drawn in the timeline in place of the strip on the same view, with
// handles that drag each key's start, end and three values.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/curve.h"
#include "editor/panel_parts.h"
#include "editor/params.h"
#include "effects/show_player.h"

namespace {

constexpr float kRuler = 18; // the seconds along the top, as on the strip: dragging scrubs
constexpr float kLane = 14;  // the keys' start and end handles along the bottom
constexpr float kGrab = 5;   // half a handle's size

const ImU32 kKeyColour = IM_COL32(120, 170, 230, 255);
const ImU32 kSelectedColour = IM_COL32(250, 200, 80, 255);
const ImU32 kHotColour = IM_COL32(255, 255, 255, 255);

// The selected operator and key, of the part under the playhead.
struct Selection {
    int p = -1, o = -1, k = -1;
    const ShowPart *part = nullptr;
};

Selection Selected(const EditorUi &ui, const EditorModel &m, uint32_t t) {
    Selection s;
    const int part = ShowPartAt(m.show, t).part;
    if (part < 0 || part != ui.part || static_cast<size_t>(part) >= m.projects.size()) return s;
    const std::vector<FEX_Operator> &ops = m.projects[static_cast<size_t>(part)].contents.operators;
    if (ui.op < 0 || static_cast<size_t>(ui.op) >= ops.size()) return s;
    s.p = part;
    s.o = ui.op;
    s.part = &m.show.parts[static_cast<size_t>(part)];
    const std::vector<FEX_Key> &keys = ops[static_cast<size_t>(ui.op)].keys;
    if (ui.key >= 0 && static_cast<size_t>(ui.key) < keys.size()) s.k = ui.key;
    return s;
}

// A step of 1, 2 or 5 times a power of ten, near span / 3: the value axis' lines.
double GridStep(double span) {
    const double rough = std::max(span / 3, 1e-6);
    const double ten = std::pow(10.0, std::floor(std::log10(rough)));
    for (double f : {1.0, 2.0, 5.0})
        if (rough <= f * ten) return f * ten;
    return 10 * ten;
}

// Where the graph stands and how it maps show ms and key values to window pixels.
struct GraphFrame {
    ImVec2 c0, c1;
    float top = 0, bottom = 0; // the plot's value range, between the ruler and the lane
    double viewStart = 0, viewSpan = 1;
    double start = 0, divisor = 1; // the part: show ms = start + value * divisor
    float low = 0, high = 1;
    float X(double value) const {
        return static_cast<float>(c0.x +
                                  (start + value * divisor - viewStart) / viewSpan * (c1.x - c0.x));
    }
    float Y(double v) const {
        return static_cast<float>(bottom - (v - low) / (high - low) * (bottom - top));
    }
    float LaneY() const { return c1.y - kLane / 2; }
};

struct HandleMark {
    ImVec2 at;
    int key, handle;
    bool hot;
};

// The handles of every key as buttons, the selected key's first (where handles meet, the
// first under the pointer takes it). Dragging one edits its key, one undo step a drag.
std::vector<HandleMark> Handles(EditorUi &ui, EditorModel &m, const Selection &s,
                                const GraphFrame &g) {
    std::vector<HandleMark> marks;
    const FEX_Operator op = m.projects[static_cast<size_t>(s.p)].contents.operators[s.o];
    std::vector<int> order;
    if (s.k >= 0) order.push_back(s.k);
    for (int k = 0; k < static_cast<int>(op.keys.size()); ++k)
        if (k != s.k) order.push_back(k);
    ImGui::PushID("handles");
    for (int k : order) {
        const FEX_Key &key = op.keys[static_cast<size_t>(k)];
        for (int h = 0; h < kCurveHandles; ++h) {
            if (!EditorCurveHandleShown(key, h)) continue;
            const EditorHandlePos pos = EditorCurveHandlePos(key, h);
            const bool lane = h == kCurveStart || h == kCurveEnd;
            const bool dragged = ui.curve.handle == h && ui.key == k;
            float x = g.X(pos.t);
            if (!dragged && (x < g.c0.x - kGrab || x > g.c1.x + kGrab)) continue;
            // A handle dragged past the graph's edge stays at the edge.
            x = std::clamp(x, g.c0.x, g.c1.x);
            const float y = lane ? g.LaneY() : std::clamp(g.Y(pos.v), g.top, g.bottom);
            ImGui::SetCursorScreenPos(ImVec2(x - kGrab, y - kGrab));
            ImGui::PushID(k * kCurveHandles + h);
            ImGui::InvisibleButton("##h", ImVec2(2 * kGrab, 2 * kGrab));
            ImGui::PopID();
            static const char *const names[] = {"start", "end", "vs", "vm", "ve"};
            if (ImGui::IsItemHovered()) {
                ImGui::SetMouseCursor(lane ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
                const int32_t v = h == kCurveStart ? key.start
                                  : h == kCurveEnd ? key.end
                                  : h == kCurveVs  ? key.vs
                                  : h == kCurveVm  ? key.vm
                                                   : key.ve;
                ImGui::SetTooltip("key %d %s %d", k, names[h], v);
            }
            if (ImGui::IsItemActivated()) {
                ui.key = k;
                ui.curve.handle = h;
                ui.curve.from = key;
            }
            if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 1)) {
                const ImVec2 d = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 1);
                const double dt = d.x / (g.c1.x - g.c0.x) * g.viewSpan / g.divisor;
                const double dv = -d.y / (g.bottom - g.top) * (g.high - g.low);
                EditSetKey(m, s.p, s.o, k, EditorDragHandle(ui.curve.from, h, dt, dv),
                           "curve handle");
            }
            if (ImGui::IsItemDeactivated()) ui.curve.handle = -1;
            marks.push_back({ImVec2(x, y), k, h, ImGui::IsItemHovered() || ImGui::IsItemActive()});
        }
    }
    ImGui::PopID();
    return marks;
}

// The whole graph as one button under the handles: the wheel zooms about the pointer, the
// right or middle button pans, the left button scrubs, as on the strip.
void ViewAndScrub(EditorUi &ui, const GraphFrame &g, double length, uint32_t showLength,
                  EditorRequests &rq) {
    ImGuiIO &io = ImGui::GetIO();
    const float cw = g.c1.x - g.c0.x;
    ImGui::SetCursorScreenPos(g.c0);
    ImGui::InvisibleButton("##curve", ImVec2(cw, g.c1.y - g.c0.y),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    auto msAt = [&](float x) { return ui.viewStart + (x - g.c0.x) / cw * ui.viewSpan; };
    if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(g.c0, g.c1) && io.MouseWheel != 0) {
        const double under = msAt(io.MousePos.x);
        const double span = std::clamp(ui.viewSpan * std::pow(0.8, io.MouseWheel), 1000.0, length);
        ui.viewStart = under - (io.MousePos.x - g.c0.x) / cw * span;
        ui.viewSpan = span;
    }
    if (ImGui::IsItemActive() &&
        (ImGui::IsMouseDown(ImGuiMouseButton_Right) || ImGui::IsMouseDown(ImGuiMouseButton_Middle)))
        ui.viewStart -= io.MouseDelta.x / cw * ui.viewSpan;
    ui.viewStart = std::clamp(ui.viewStart, 0.0, length - ui.viewSpan);
    if (ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        const double ms = std::clamp(msAt(io.MousePos.x), 0.0, showLength ? showLength - 1.0 : 0.0);
        SeekTo(rq, static_cast<uint32_t>(ms));
        rq.scrubbing = true;
    }
}

// What the player applies over the visible part of the part: the last active key's value
// as a line (orange where keys overlap), a random key's stretch as a band over 0 to 999.
void AppliedCurve(ImDrawList *dl, const FEX_Operator &op, const GraphFrame &g, double units) {
    const double from = std::max(0.0, (g.viewStart - g.start) / g.divisor);
    const double to = std::min(units, (g.viewStart + g.viewSpan - g.start) / g.divisor);
    if (!(to > from)) return;
    const int steps = std::clamp(static_cast<int>(g.X(to) - g.X(from)), 1, 4000);
    const std::vector<EditorCurvePoint> pts = EditorCurve(op, from, to, steps);
    for (size_t i = 1; i < pts.size(); ++i) {
        const EditorCurvePoint &a = pts[i - 1], &b = pts[i];
        if (!a.active || !b.active) continue;
        if (a.random && b.random) {
            dl->AddRectFilled(ImVec2(g.X(a.t), g.Y(999)), ImVec2(g.X(b.t) + 0.5f, g.Y(0)),
                              IM_COL32(230, 120, 230, 110));
        } else if (!a.random && !b.random) {
            dl->AddLine(ImVec2(g.X(a.t), g.Y(a.value)), ImVec2(g.X(b.t), g.Y(b.value)),
                        a.active > 1 ? IM_COL32(255, 150, 60, 255) : IM_COL32(120, 255, 140, 255),
                        2);
        }
    }
}

// Each key's own shape, thin and dim wherever it is (also where another key is applied, or
// outside the part, where it never plays); a random key as the outline of its band.
void KeyShapes(ImDrawList *dl, const FEX_Operator &op, const GraphFrame &g, int selected) {
    for (size_t k = 0; k < op.keys.size(); ++k) {
        const FEX_Key &key = op.keys[k];
        if (key.end < key.start) continue;
        const ImU32 colour = static_cast<int>(k) == selected ? IM_COL32(250, 200, 80, 120)
                                                             : IM_COL32(150, 170, 200, 90);
        const double a = key.start, b = static_cast<double>(key.end) + 1;
        const float xa = g.X(a), xb = g.X(b);
        if (xb < g.c0.x || xa > g.c1.x) continue;
        if (FexRandomKey(key)) {
            dl->AddRect(ImVec2(xa, g.Y(999)), ImVec2(xb, g.Y(0)), colour);
            dl->AddText(ImVec2(xa + 3, g.Y(999) + 1), colour, "random");
            continue;
        }
        FEX_Operator one;
        one.keys = {key};
        const float x0 = std::max(xa, g.c0.x), x1 = std::min(xb, g.c1.x);
        const double from = a + (x0 - xa) / (xb - xa) * (b - a);
        const double to = a + (x1 - xa) / (xb - xa) * (b - a);
        const std::vector<EditorCurvePoint> pts =
            EditorCurve(one, from, to, std::clamp(static_cast<int>(x1 - x0) / 2, 1, 2000));
        for (size_t i = 1; i < pts.size(); ++i)
            if (pts[i - 1].active && pts[i].active)
                dl->AddLine(ImVec2(g.X(pts[i - 1].t), g.Y(pts[i - 1].value)),
                            ImVec2(g.X(pts[i].t), g.Y(pts[i].value)), colour);
    }
}

void ValueGrid(ImDrawList *dl, const GraphFrame &g) {
    const double step = GridStep(static_cast<double>(g.high) - g.low);
    for (double v = std::ceil(g.low / step) * step; v <= g.high; v += step) {
        const float y = g.Y(v);
        dl->AddLine(ImVec2(g.c0.x, y), ImVec2(g.c1.x, y),
                    std::abs(v) < step / 2 ? IM_COL32(110, 110, 120, 255)
                                           : IM_COL32(50, 50, 58, 255));
        char text[32];
        std::snprintf(text, sizeof text, "%g", std::abs(v) < step / 2 ? 0.0 : v);
        // Above its line, or below it where the ruler is.
        const float above = y - ImGui::GetTextLineHeight();
        dl->AddText(ImVec2(g.c0.x + 2, above < g.c0.y + kRuler ? y + 1 : above),
                    IM_COL32(130, 130, 140, 255), text);
    }
}

void Ruler(ImDrawList *dl, const GraphFrame &g) {
    const float band = g.c0.y + kRuler;
    dl->AddRectFilled(g.c0, ImVec2(g.c1.x, band), IM_COL32(34, 34, 40, 255));
    const double step = RulerStep(g.viewSpan);
    const float cw = g.c1.x - g.c0.x;
    for (double s = std::floor(g.viewStart / step) * step; s < g.viewStart + g.viewSpan;
         s += step) {
        const float x = static_cast<float>(g.c0.x + (s - g.viewStart) / g.viewSpan * cw);
        dl->AddLine(ImVec2(x, g.c0.y), ImVec2(x, band), IM_COL32(150, 150, 150, 255));
        dl->AddText(ImVec2(x + 2, g.c0.y + 1), IM_COL32(170, 170, 170, 255),
                    RulerText(static_cast<uint32_t>(s)).c_str());
    }
}

void HandleMarks(ImDrawList *dl, const std::vector<HandleMark> &marks, const FEX_Operator &op,
                 const GraphFrame &g, int selected) {
    // The selected key's span from the lane to the top.
    if (selected >= 0) {
        const FEX_Key &k = op.keys[static_cast<size_t>(selected)];
        for (double t : {static_cast<double>(k.start), static_cast<double>(k.end)})
            dl->AddLine(ImVec2(g.X(t), g.top), ImVec2(g.X(t), g.c1.y), IM_COL32(250, 200, 80, 90));
    }
    dl->AddLine(ImVec2(g.c0.x, g.LaneY()), ImVec2(g.c1.x, g.LaneY()), IM_COL32(60, 60, 70, 255));
    // Drawn in reverse, so the selected key's handles (first) come out on top.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        const HandleMark &h = *it;
        const ImU32 c = h.hot ? kHotColour : h.key == selected ? kSelectedColour : kKeyColour;
        if (h.handle == kCurveStart || h.handle == kCurveEnd) {
            // A tab pointing into the key's span.
            const float dir = h.handle == kCurveStart ? 1.0f : -1.0f;
            dl->AddTriangleFilled(ImVec2(h.at.x, h.at.y - kGrab), ImVec2(h.at.x, h.at.y + kGrab),
                                  ImVec2(h.at.x + dir * kGrab * 1.6f, h.at.y), c);
        } else {
            dl->AddCircleFilled(h.at, 4, c);
            dl->AddCircle(h.at, 4, IM_COL32(0, 0, 0, 255));
        }
    }
}

} // namespace

void CurveSwitch(EditorUi &ui, EditorModel &m, const EditorTransport &tr) {
    ImGui::SameLine();
    if (ImGui::Checkbox("curve", &ui.curve.shown) && ui.curve.shown) {
        // The graph opens on the part under the playhead, the view zoomed to it.
        const int part = ShowPartAt(m.show, tr.t).part;
        const double length = m.show.length ? m.show.length : 1;
        if (part >= 0) {
            const ShowPart &p = m.show.parts[static_cast<size_t>(part)];
            const double span = std::clamp((p.end - p.start) * 1.1, 1000.0, length);
            ui.viewSpan = span;
            ui.viewStart = std::clamp(p.start - (span - (p.end - p.start)) / 2, 0.0, length - span);
        }
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("The selected operator's value over its part, in place of the clips");
    if (!ui.curve.shown) return;
    const Selection s = Selected(ui, m, tr.t);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    if (s.k < 0) {
        ImGui::BeginDisabled();
        int none = 0;
        const char *const dash[] = {"-"};
        ImGui::Combo("##curvekind", &none, dash, 1);
        ImGui::EndDisabled();
        return;
    }
    FEX_Key key = m.projects[static_cast<size_t>(s.p)].contents.operators[s.o].keys[s.k];
    int curve = key.curve > 2 ? 0 : key.curve;
    if (ImGui::Combo("##curvekind", &curve, kCurveNames, 3)) {
        key.curve = static_cast<uint8_t>(curve);
        EditSetKey(m, s.p, s.o, s.k, key);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("The selected key's curve");
}

void CurveGraph(EditorUi &ui, EditorModel &m, const EditorTransport &tr, EditorRequests &rq) {
    const uint32_t showLength = m.show.length;
    const double length = showLength ? showLength : 1;
    if (ui.viewSpan <= 0 || ui.viewSpan > length) ui.viewSpan = length;
    GraphFrame g;
    g.c0 = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    g.c1 = ImVec2(g.c0.x + std::max(room.x, 10.0f), g.c0.y + std::max(room.y, kRuler + kLane + 30));
    g.top = g.c0.y + kRuler + 6;
    g.bottom = g.c1.y - kLane - 4;
    g.viewStart = ui.viewStart;
    g.viewSpan = ui.viewSpan;

    const Selection s = Selected(ui, m, tr.t);
    std::vector<HandleMark> marks;
    if (s.part) {
        g.start = s.part->start;
        g.divisor = s.part->divisor ? s.part->divisor : 1;
        // The value axis follows the keys, but stands still while a handle is dragged.
        const FEX_Operator &op = m.projects[static_cast<size_t>(s.p)].contents.operators[s.o];
        if (ui.curve.handle < 0 || !ImGui::IsAnyItemActive()) {
            ui.curve.handle = -1;
            EditorCurveRange(op, ui.curve.low, ui.curve.high);
        }
        g.low = ui.curve.low;
        g.high = ui.curve.high;
        marks = Handles(ui, m, s, g);
    } else {
        ui.curve.handle = -1;
    }
    ViewAndScrub(ui, g, length, showLength, rq);
    g.viewStart = ui.viewStart;
    g.viewSpan = ui.viewSpan;

    ImDrawList *dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(g.c0, g.c1, true);
    dl->AddRectFilled(g.c0, g.c1, IM_COL32(20, 20, 24, 255));
    Ruler(dl, g);
    auto xOfMs = [&](double ms) {
        return static_cast<float>(g.c0.x + (ms - g.viewStart) / g.viewSpan * (g.c1.x - g.c0.x));
    };
    if (s.part) {
        // The part's own stretch; outside it another part plays.
        dl->AddRectFilled(ImVec2(xOfMs(s.part->start), g.c0.y + kRuler),
                          ImVec2(xOfMs(s.part->end), g.c1.y), IM_COL32(32, 36, 48, 255));
        // The edits above may have changed the operator: draw it as it is now.
        const FEX_Operator op = m.projects[static_cast<size_t>(s.p)].contents.operators[s.o];
        ValueGrid(dl, g);
        KeyShapes(dl, op, g, s.k);
        AppliedCurve(dl, op, g, (static_cast<double>(s.part->end) - s.part->start) / g.divisor);
        HandleMarks(dl, marks, op, g, s.k);
        char title[400];
        std::snprintf(title, sizeof title, "%s  [%s]%s", op.name.str().c_str(),
                      EditorKindName(op.kind).c_str(), OperatorEnabled(op) ? "" : " (off)");
        const float w = ImGui::CalcTextSize(title).x;
        dl->AddText(ImVec2(g.c1.x - w - 6, g.c0.y + kRuler + 2), IM_COL32(220, 220, 220, 255),
                    title);
    } else {
        dl->AddText(ImVec2(g.c0.x + 6, g.c0.y + kRuler + 6), IM_COL32(150, 150, 150, 255),
                    "Select an operator to see its value over its part.");
    }
    const float px = xOfMs(tr.t);
    dl->AddLine(ImVec2(px, g.c0.y), ImVec2(px, g.c1.y), IM_COL32(255, 60, 60, 255), 2);
    dl->PopClipRect();
}
