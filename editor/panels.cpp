// panels.cpp -- the editor's timeline and operator panels, built each frame from the model.
#include "editor/panels.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/interface_edits.h"
#include "editor/panel_parts.h"
#include "editor/params.h"
#include "effects/show_player.h"

namespace {

// The text a panel shows for an operator's target. It is empty when the kind takes no target. When
// the index finds no file the bare number is shown with a question mark, so target 7 with nothing
// behind it reads "#7?" and stays visible to the person instead of vanishing.
std::string TargetName(const FexFileContents &c, const FEX_Operator &op) {
    if (EditorKindTarget(op.kind) == EditorTarget::None) return "";
    const std::string file = EditorTargetFile(c, op);
    return file.empty() ? "#" + std::to_string(op.target) + "?" : file;
}

// One key bar on the operator's row: the body moves the key, the ends move its start or
// end, in the part's value units.
// A key bar's drag of d value units moved so that the edge it moves (the start, for the
// body; the end's right side, as drawn, for the end) lands on the part's nearest beat.
int32_t SnappedKeyDrag(const ShowFile &show, const ShowPart &part, int handle, const EditorUi &ui,
                       int32_t d) {
    // A key's end is inclusive and its bar is drawn to end + 1, so that edge is what gets snapped
    // and the 1 is taken off again. With dragEnd 99 and d 3 the edge is at 103; if the nearest
    // beat is at 105 the result is 105 - 1 - 99 = 5, the end becomes 104 and the bar is drawn up
    // to 105.
    if (handle == 2) return ShowSnapValueToBeat(show, part, ui.dragEnd + 1 + d) - 1 - ui.dragEnd;
    // The body and the start handle both snap the key's start. For the body the caller adds the
    // same result to both ends, so the key keeps its length and its end may fall off the beat.
    return ShowSnapValueToBeat(show, part, ui.dragStart + d) - ui.dragStart;
}

// The bar is three invisible buttons side by side with the picture drawn over them afterwards. A
// drag is worked out from the start and end noted when the button was pressed plus the whole mouse
// distance since then, not from the key as the last frame left it, so rounding and snapping do not
// add up over the frames.
void KeyBar(EditorUi &ui, EditorModel &m, int p, int o, int k, ImVec2 r0, float width,
            double unitsPerPx) {
    const FEX_Key &key = m.projects[p].contents.operators[o].keys[k];
    ImGuiIO &io = ImGui::GetIO();
    float x0 = r0.x + static_cast<float>(key.start / unitsPerPx);
    // The end is inclusive, so the bar reaches one unit further: a key from 0 to 99 at 2 units per
    // pixel is 50 pixels wide. The cast comes before the + 1 because the largest int32_t end would
    // overflow in integer arithmetic.
    float x1 = r0.x + static_cast<float>((static_cast<double>(key.end) + 1) / unitsPerPx);
    bool bad = key.end < key.start;
    // A key whose end lies before its start still gets a bar, drawn between the two swapped edges
    // and filled red below, so it can be seen and picked.
    if (bad) std::swap(x0, x1);
    // Keeps the bar inside the row and at least 6 pixels wide, so even a key of one unit or one
    // outside the part can be grabbed. Holding x0 to 6 pixels before the right edge is also what
    // keeps the bounds of the next clamp in order, which std::clamp requires; the row must
    // therefore be at least 6 pixels wide, and Operators gives it 20 or more.
    x0 = std::clamp(x0, r0.x, r0.x + width - 6);
    x1 = std::clamp(x1, x0 + 6, r0.x + width);
    // The end handles are 5 pixels wide but take at most a third of the bar each, so a body to
    // drag remains: a 30 pixel bar splits into 5, 20 and 5, a 6 pixel bar into 2, 2 and 2.
    const float h = 14, edge = std::min(5.0f, (x1 - x0) / 3);
    // The three button names are the same for every key, so the key's index has to be in the ImGui
    // ID. The operator's index is already pushed by the row.
    ImGui::PushID(k);
    const char *ids[3] = {"##s", "##b", "##e"};
    const float xs[4] = {x0, x0 + edge, x1 - edge, x1};
    // Here part is the handle, not a part of the show: 0 is the start, 1 the body and 2 the end.
    for (int part = 0; part < 3; ++part) {
        ImGui::SetCursorScreenPos(ImVec2(xs[part], r0.y));
        ImGui::InvisibleButton(ids[part], ImVec2(std::max(xs[part + 1] - xs[part], 1.0f), h));
        if (ImGui::IsItemHovered() && part != 1) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (ImGui::IsItemActivated()) {
            ui.op = o;
            ui.key = k;
            // The values the drag is measured from, taken once at the press. They must not follow
            // the key during the drag, or each frame would add the full mouse distance again.
            ui.dragStart = key.start;
            ui.dragEnd = key.end;
        }
        // The mouse has to move a pixel before anything is edited, so a plain click selects the
        // key without recording an undo step.
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 1)) {
            // The distance since the press in whole value units: 12 pixels at 2.5 units per pixel
            // are 30 units.
            int32_t d = static_cast<int32_t>(
                std::lround(ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 1).x * unitsPerPx));
            // Project p plays part p of the show, and the beat is found through that part's times,
            // so there is nothing to snap to when the show has no such part.
            if (SnapToBeat(ui, m) && static_cast<size_t>(p) < m.show.parts.size())
                d = SnappedKeyDrag(m.show, m.show.parts[static_cast<size_t>(p)], part, ui, d);
            FEX_Key moved = key;
            // With a key noted as 100 to 199 and d 30, the body gives 130 to 229, the start handle
            // 130 to 199 and the end handle 100 to 229.
            if (part != 2) moved.start = ui.dragStart + d;
            if (part != 0) moved.end = ui.dragEnd + d;
            // The gesture name makes the edits of all frames of one drag a single undo step.
            // EditorDrawPanels closes the gesture once no widget is held.
            EditSetKey(m, p, o, k, moved, "drag key");
        }
    }
    (void)io;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    bool selected = ui.op == o && ui.key == k;
    // A reversed key stays red even when it is selected, so selecting it does not hide the
    // problem.
    ImU32 fill = bad        ? IM_COL32(200, 40, 40, 255)
                 : selected ? IM_COL32(250, 200, 80, 255)
                            : IM_COL32(120, 170, 230, 255);
    dl->AddRectFilled(ImVec2(x0, r0.y + 1), ImVec2(x1, r0.y + h - 1), fill, 2);
    dl->AddRect(ImVec2(x0, r0.y + 1), ImVec2(x1, r0.y + h - 1), IM_COL32(0, 0, 0, 255), 2);
    ImGui::PopID();
}

// The fields of the selected key. The widgets write into a copy, and the model changes through
// EditSetKey alone, so that each change is recorded for undo.
void KeyFields(EditorUi &ui, EditorModel &m, int p, int o) {
    const FEX_Operator &op = m.projects[p].contents.operators[o];
    // ui.key is just a remembered index: an undo or an edit can leave it beyond the operator's
    // keys, so it is checked before each use.
    if (ui.key < 0 || static_cast<size_t>(ui.key) >= op.keys.size()) {
        ImGui::TextDisabled("no key selected");
        return;
    }
    FEX_Key key = op.keys[ui.key];
    ImGui::Text("Key %d", ui.key);
    // Gathered with |= and not ||, since a short circuit would stop drawing the remaining fields
    // as soon as one reported a change.
    bool changed = false;
    ImGui::PushItemWidth(120);
    changed |= ImGui::DragInt("start", &key.start, 0.5f);
    ImGui::SameLine();
    changed |= ImGui::DragInt("end", &key.end, 0.5f);
    changed |= ImGui::DragInt("vs", &key.vs, 1.0f);
    ImGui::SameLine();
    changed |= ImGui::DragInt("vm", &key.vm, 1.0f);
    changed |= ImGui::DragInt("ve", &key.ve, 1.0f);
    ImGui::SameLine();
    // A stored curve above 2 has no name and is shown as the first entry. That is a matter of
    // display: key.curve keeps its byte, even when another field is edited, until a curve is
    // picked in the list.
    int curve = key.curve;
    if (curve > 2) curve = 0;
    if (ImGui::Combo("curve", &curve, kCurveNames, 3)) {
        key.curve = static_cast<uint8_t>(curve);
        changed = true;
    }
    ImGui::PopItemWidth();
    if (changed) EditSetKey(m, p, o, ui.key, key, "key fields");
}

// One named parameter as the widget its type calls for; true when it was changed.
bool ParamWidget(const EditorParam &e, int32_t &v) {
    bool c = false;
    switch (e.type) {
    case EditorParamType::Flag: {
        bool b = v != 0;
        c = ImGui::Checkbox(e.name.c_str(), &b);
        if (v > 1 && !c) { // a value the player reads as "on" but that is not 1
            ImGui::SameLine();
            ImGui::TextDisabled("(stored %d)", v);
        }
        // Turns the value into 0 or 1, but the caller stores it only when the box was clicked. A
        // stored 5 therefore shows as on with its note and stays 5 until the click, which unticks
        // the box and stores 0.
        v = b;
        break;
    }
    case EditorParamType::Colour: {
        // Unpacks 0xRRGGBB, as >> binds tighter than &: 0xFF8000 gives 255, 128 and 0, each
        // divided by 255 for ImGui.
        float rgb[3] = {(v >> 16 & 255) / 255.0f, (v >> 8 & 255) / 255.0f, (v & 255) / 255.0f};
        c = ImGui::ColorEdit3(e.name.c_str(), rgb, ImGuiColorEditFlags_Uint8);
        // Rounded, not cut off: 128 / 255 * 255 may come out a little under 128 in float, and
        // truncating would darken channels that nobody touched.
        v = static_cast<int>(std::lround(rgb[0] * 255)) << 16 |
            static_cast<int>(std::lround(rgb[1] * 255)) << 8 |
            static_cast<int>(std::lround(rgb[2] * 255));
        break;
    }
    // The clamp flag makes the range hold for typed values too, not just for dragging;
    // EditSetParam refuses what lies outside it.
    case EditorParamType::U16:
        c = ImGui::DragInt(e.name.c_str(), &v, 1.0f, e.min, e.max, "%d",
                           ImGuiSliderFlags_AlwaysClamp);
        break;
    default: // a byte or a render texture: a small range, a slider over it
        c = ImGui::SliderInt(e.name.c_str(), &v, e.min, e.max, "%d", ImGuiSliderFlags_AlwaysClamp);
        break;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s\nbyte %d, %s, %d to %d", e.meaning.c_str(), e.offset,
                          FexParamTypeName(e.type), e.min, e.max);
    return c;
}

// The operator's named parameters as typed widgets, then the bytes no parameter names as
// raw numbers (open at once for a kind the table does not know).
void Parameters(EditorModel &m, int p, int o) {
    const int32_t kind = m.projects[p].contents.operators[o].kind;
    const std::vector<EditorParam> params = EditorOperatorParams(kind);
    const std::string meaning = EditorKindMeaning(kind);
    if (!meaning.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s. Value: %s", meaning.c_str(), EditorKindValue(kind).c_str());
        ImGui::PopStyleColor();
    }
    bool named = false;
    ImGui::PushItemWidth(190);
    for (const EditorParam &e : params) {
        if (e.raw) continue;
        named = true;
        // Read from the record for each widget, so a change made by an earlier one in this loop is
        // already included. The widget alters just this copy.
        int32_t v = EditorGetParam(m.projects[p].contents.operators[o].param, e);
        if (ParamWidget(e, v)) EditSetParam(m, p, o, e.name, v, "parameters");
    }
    ImGui::PopItemWidth();
    if (!named) ImGui::TextDisabled("no named parameters");
    // Opened a single time, so a person who folds the bytes away keeps them folded.
    if (!named) ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    if (!ImGui::TreeNode("Other bytes")) return;
    ImGui::PushItemWidth(44);
    int column = 0;
    for (const EditorParam &e : params) {
        if (!e.raw) continue;
        // Four fields to a row: the counter's value before the increment is 0, 4, 8 and so on
        // where a new row starts, and the others continue the line.
        if (column++ % 4) ImGui::SameLine();
        int32_t v = EditorGetParam(m.projects[p].contents.operators[o].param, e);
        ImGui::PushID(e.offset);
        char label[8];
        std::snprintf(label, sizeof label, "%-2d", e.offset);
        if (ImGui::DragInt(label, &v, 0.25f, 0, 255, "%d", ImGuiSliderFlags_AlwaysClamp))
            EditSetParam(m, p, o, e.name, v, "parameters");
        ImGui::PopID();
    }
    ImGui::PopItemWidth();
    ImGui::TreePop();
}

// What a scene operator's scene holds, read-only: its camera, objects and lights (an
// interface operator's layers are edited below its parameters).
void TargetAtAGlance(const EditorUi &ui, const FEX_Project *live, const FEX_Operator &op) {
    EditorTarget t = EditorKindTarget(op.kind);
    // live is null while the player has not taken over this timeline. The target has to be tested
    // for being negative before the cast below, which would turn -1 into a huge index.
    if (!live || t == EditorTarget::None || op.target < 0) return;
    const size_t i = static_cast<size_t>(op.target);
    if (t == EditorTarget::Scene && i < live->scenes.size()) {
        const GRV_SCENE &s = live->scenes[i];
        // The picked object belongs to the operator it was picked for. With another operator
        // selected its number would mark an unrelated object, so it counts as nothing picked.
        const int picked = ui.pickedOp == ui.op ? ui.picked : -1;
        const ImVec4 yellow(1, 0.9f, 0.3f, 1);
        if (picked >= 0 && picked < std::min(s.objectcount, s.objects.length))
            ImGui::TextColored(yellow, "picked: object %d %s", picked,
                               s.objects[static_cast<size_t>(picked)].name.str().c_str());
        else if (OperatorEnabled(op))
            ImGui::TextDisabled("click in the picture to pick an object");
        if (!ImGui::CollapsingHeader("Scene")) return;
        // The field of view is held in radians and shown in degrees: 0.7854 reads as 45.0.
        ImGui::TextWrapped(
            "camera: fov %.1f deg, near %.2f, far %.1f, %d position / %d target keys",
            s.camerafov * 180.0 / 3.14159265358979323846, s.cameranear, s.camerafar,
            s.camposkeycount, s.camtargetkeycount);
        // The smaller of the scene's own count and the array's length, so the loop stays inside
        // the array when the two differ: a count of 5 with 3 objects stored lists 3.
        const int32_t n = std::min(s.objectcount, s.objects.length);
        for (int32_t k = 0; k < n; ++k) {
            const GRV_OBJECT &o = s.objects[static_cast<size_t>(k)];
            if (k == picked) ImGui::PushStyleColor(ImGuiCol_Text, yellow);
            ImGui::BulletText("object %d %s: %d vertices, %d faces%s", k, o.name.str().c_str(),
                              o.vertexcount, o.facecount, o.castshadow ? ", casts shadows" : "");
            if (k == picked) ImGui::PopStyleColor();
        }
        // Lights that are off are skipped but keep their place in the numbering, so the list may
        // show light 0 and light 2.
        for (size_t k = 0; k < s.lights.size(); ++k)
            if (s.lights[k].enabled)
                ImGui::BulletText("light %zu %s at (%.1f, %.1f, %.1f)", k,
                                  s.lights[k].name.str().c_str(), s.lights[k].pos.x,
                                  s.lights[k].pos.y, s.lights[k].pos.z);
    }
}

// "Add operator": every kind of the kinds table with what it does and what its value means;
// the one chosen goes in at index at, with one key over the whole part.
void KindChooser(EditorUi &ui, EditorModel &m, int p, int at) {
    // Draws nothing until OpenPopup was called with this name in the same ImGui window. The
    // operator list is a child window of its own, so its button and the one in the details open
    // separate popups although both use this name.
    if (!ImGui::BeginPopup("Add operator")) return;
    const ShowPart &part = m.show.parts[static_cast<size_t>(p)];
    // The part's length in value units, which is where the new key ends: a part from 10000 to
    // 20000 ms with divisor 10 gives 1000.
    const double valueEnd = (static_cast<double>(part.end) - part.start) / part.divisor;
    ImGui::TextDisabled("Add an operator of the kind:");
    for (const FexKindInfo &k : FexKinds()) {
        ImGui::PushID(k.kind);
        bool chosen = ImGui::Selectable(k.name, false, 0, ImVec2(90, 0));
        bool hovered = ImGui::IsItemHovered();
        ImGui::SameLine();
        ImGui::TextDisabled("%s", k.meaning);
        hovered = hovered || ImGui::IsItemHovered();
        // This tests the description, the last item drawn. A Selectable closes its popup by itself
        // when clicked, plain text does not, hence the explicit close.
        if (ImGui::IsItemClicked()) { // the description chooses its kind too
            chosen = true;
            ImGui::CloseCurrentPopup();
        }
        if (hovered) {
            const std::string target =
                *k.target ? std::string("\nTarget: a ") + k.target + " of the project." : "";
            ImGui::SetTooltip("%s: %s.\nValue: %s.%s", k.name, k.meaning, k.value, target.c_str());
        }
        // The selection moves to the new operator and its first key only when the model accepted
        // it; otherwise it stays where it was.
        if (chosen && EditInsertOperator(m, p, at, EditorNewOperator(k.kind, valueEnd))) {
            ui.op = at;
            ui.key = 0;
            ui.log.push_back(std::string("added operator ") + std::to_string(at) + " (" + k.name +
                             ") to " + m.projects[static_cast<size_t>(p)].label);
        }
        ImGui::PopID();
    }
    ImGui::EndPopup();
}

// The project's scenes and interfaces: added from the files in data, removed when nothing
// targets them, a new empty interface, a model imported as a new scene.
void ProjectFiles(EditorUi &ui, EditorModel &m, int p, EditorRequests &rq) {
    if (!ImGui::CollapsingHeader("Files")) return;
    std::string why;
    // Reports one file edit: a refusal's reason stays in red under the list, a success clears it,
    // and both go to the log. It reads why by reference, so it has to be called after the edit
    // that fills it.
    auto outcome = [&](bool ok, const std::string &done) {
        ui.filesWhy = ok ? "" : why;
        ui.log.push_back(ok ? done : "files: " + why);
    };
    const FexFileContents &c = m.projects[static_cast<size_t>(p)].contents;
    for (int scene = 1; scene >= 0; --scene) {
        const std::vector<std::string> &list = scene ? c.scenePaths : c.interfacePaths;
        ImGui::TextUnformatted(scene ? "Scenes" : "Interfaces");
        for (size_t i = 0; i < list.size(); ++i) {
            // Scenes and interfaces share one ID scope, so their rows are kept apart by an offset:
            // scene 3 has ID 10003, interface 3 has ID 3.
            ImGui::PushID(scene * 10000 + static_cast<int>(i));
            // A copy, because the list refers to the model itself: removing the entry below
            // changes it, and the log line still needs the name afterwards.
            const std::string name(FexBaseName(list[i]));
            ImGui::BulletText("%zu %s", i, name.c_str());
            ImGui::SameLine();
            if (ImGui::SmallButton("remove")) {
                const bool ok = EditRemoveFile(m, p, scene != 0, static_cast<int>(i), why);
                outcome(ok,
                        "removed " + name + " from " + m.projects[static_cast<size_t>(p)].label);
            }
            ImGui::PopID();
        }
        const std::vector<std::string> files = EditorDataFiles(m, scene ? ".grv" : ".ife");
        ImGui::SetNextItemWidth(200);
        if (ImGui::BeginCombo(scene ? "add scene" : "add interface", "from data...")) {
            for (const std::string &f : files)
                if (ImGui::Selectable(f.c_str())) {
                    const bool ok = EditAddFile(m, p, scene != 0, f, why);
                    outcome(ok, "added " + f + " to " + m.projects[static_cast<size_t>(p)].label);
                }
            ImGui::EndCombo();
        }
    }
    ImGui::SetNextItemWidth(200);
    // A click selects the proposed name, so what is typed replaces it.
    ImGui::InputText("##newife", ui.newInterfaceBuf, sizeof ui.newInterfaceBuf,
                     ImGuiInputTextFlags_AutoSelectAll);
    ImGui::SameLine();
    if (ImGui::Button("New interface")) {
        const bool ok = EditNewInterface(m, p, ui.newInterfaceBuf, why);
        outcome(ok, std::string("new interface ") + ui.newInterfaceBuf + " in " +
                        m.projects[static_cast<size_t>(p)].label);
    }
    ImGui::SetNextItemWidth(150);
    ImGui::InputText("##model", ui.importPathBuf, sizeof ui.importPathBuf,
                     ImGuiInputTextFlags_AutoSelectAll);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("The model file to import (a path)");
    ImGui::SameLine();
    if (ImGui::Button("Import model") && ui.importPathBuf[0]) {
        // The import is not done here. The path, the options as they stand now and the project's
        // index are left in the requests for the caller to act on.
        rq.importModel = ui.importPathBuf;
        rq.importOptions = ui.importOptionsBuf;
        rq.importProject = p;
    }

    ImGui::SetNextItemWidth(200);
    ImGui::InputText("options", ui.importOptionsBuf, sizeof ui.importOptionsBuf);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("grvtool import's options: --scale S, --up y|z, --max-memory MB, "
                          "--max-time S");
    if (!ui.filesWhy.empty()) RedText(ui.filesWhy);
}

// The details of operator ui.op, which the caller has checked against the list. o keeps the index
// from the start of the call while the buttons move ui.op along with the operator, so after a move
// the new position is drawn from the next frame on.
void SelectedOperator(EditorUi &ui, EditorModel &m, int p, float value, const FEX_Project *live) {
    std::vector<FEX_Operator> &ops = m.projects[p].contents.operators;
    int o = ui.op;
    const FexFileContents &c = m.projects[p].contents;
    ImGui::Separator();
    ImGui::Text("Operator %d: %s%s", o, EditorKindName(ops[o].kind).c_str(),
                OperatorEnabled(ops[o]) ? "" : " (off)");
    // The field is refilled from the record whenever it is not being typed in.
    if (ui.nameFor != o) {
        std::snprintf(ui.nameBuf, sizeof ui.nameBuf, "%s", ops[o].name.str().c_str());
        ui.nameFor = o;
    }
    ImGui::InputText("name", ui.nameBuf, sizeof ui.nameBuf);
    // The name is stored when the field is left and not at each letter, so a rename is one undo
    // step.
    if (ImGui::IsItemDeactivatedAfterEdit()) EditRename(m, p, o, ui.nameBuf);
    // Marks the buffer as stale while nobody types in it, so the next frame refills it. That is
    // how an undo, or a rename the model refused, shows the stored name again. While typing,
    // nameFor equals o and the text is left alone.
    if (!ImGui::IsItemActive()) ui.nameFor = -1;

    EditorTarget t = EditorKindTarget(ops[o].kind);
    if (t != EditorTarget::None) {
        const std::vector<std::string> &files =
            t == EditorTarget::Scene ? c.scenePaths : c.interfacePaths;
        std::string current = TargetName(c, ops[o]);
        if (ImGui::BeginCombo("target", current.c_str())) {
            for (size_t i = 0; i < files.size(); ++i) {
                std::string name(FexBaseName(files[i]));
                // The target is stored as a position in the project's file list, so the loop index
                // is the value to store.
                if (ImGui::Selectable(name.c_str(), static_cast<int32_t>(i) == ops[o].target))
                    EditSetTarget(m, p, o, static_cast<int32_t>(i));
            }
            ImGui::EndCombo();
        }
    }
    if (ImGui::Button("Up") && o > 0 && EditReorderOperator(m, p, o, o - 1)) ui.op = o - 1;
    ImGui::SameLine();
    // There is no check for the last operator here: an index out of range makes the edit return
    // false, and the selection then stays.
    if (ImGui::Button("Down") && EditReorderOperator(m, p, o, o + 1)) ui.op = o + 1;
    ImGui::SameLine();
    if (ImGui::Button("Duplicate") && EditDuplicateOperator(m, p, o)) ui.op = o + 1;
    ImGui::SameLine();
    if (ImGui::Button("Add...")) ImGui::OpenPopup("Add operator");
    KindChooser(ui, m, p, o + 1);
    ImGui::SameLine();
    if (ImGui::Button("Delete") && EditDeleteOperator(m, p, o)) {
        ui.op = -1;
        ui.key = -1;
        // Nothing below may run after a deletion: o now names the next operator or, if the last
        // one went, lies beyond the list.
        return;
    }

    // Keys: a new key starts at the playhead's value, a copy follows the one selected.
    if (ImGui::Button("Add key")) {
        FEX_Key k;
        bool haveKey = ui.key >= 0 && static_cast<size_t>(ui.key) < ops[o].keys.size();
        if (haveKey) {
            k = ops[o].keys[ui.key];
            // Start and end are both inclusive, hence the + 1. A copy of a key from 100 to 199
            // moves by 100 to 200 to 299, directly behind it without overlapping.
            int32_t span = k.end - k.start + 1;
            k.start += span;
            k.end += span;
        } else {
            // With no key to copy, the playhead's value is cut to a whole number: at 42.7 the new
            // key runs from 42 to 52.
            k.start = static_cast<int32_t>(value);
            k.end = k.start + 10;
            k.vs = k.vm = k.ve = 1000;
        }
        // The list position decides the order in which overlapping keys are performed, so a copy
        // goes right behind its original and a fresh key goes to the end.
        int at = haveKey ? ui.key + 1 : static_cast<int>(ops[o].keys.size());
        if (EditInsertKey(m, p, o, at, k)) ui.key = at;
    }
    ImGui::SameLine();
    // With no key selected ui.key is -1, which the edit refuses as out of range, so the button
    // then does nothing.
    if (ImGui::Button("Delete key") && EditDeleteKey(m, p, o, ui.key)) ui.key = -1;
    ImGui::SameLine();
    if (ImGui::Button("Copy key")) EditorCopyKeys(m, p, o, ui.key, 1);
    ImGui::SameLine();
    if (ImGui::Button("Paste")) EditPasteKeys(m, p, o);
    ImGui::SameLine();
    // Moves the key within the list, which changes when it is performed among overlapping keys;
    // its start and end stay as they are. The selection follows when the move was made.
    if (ImGui::Button("<") && ui.key > 0 && EditReorderKey(m, p, o, ui.key, ui.key - 1)) --ui.key;
    ImGui::SameLine();
    if (ImGui::Button(">") && EditReorderKey(m, p, o, ui.key, ui.key + 1)) ++ui.key;
    KeyFields(ui, m, p, o);
    TargetAtAGlance(ui, live, ops[o]);
    if (ImGui::CollapsingHeader("Parameters", ImGuiTreeNodeFlags_DefaultOpen)) Parameters(m, p, o);
    InterfaceLayers(ui, m, p, o, value);
}

// Finds the part at the playhead and draws its project's operators as rows, then the selected
// operator's details and the project's files. The edits made while drawing take effect at once, so
// the indexes are checked against the lists again before they are used.
void Operators(EditorUi &ui, EditorModel &m, const ShowPlayer &player, const EditorTransport &tr,
               EditorRequests &rq) {
    ImGuiIO &io = ImGui::GetIO();
    const float W = io.DisplaySize.x, H = io.DisplaySize.y;
    const PartValue at = ShowPartAt(m.show, tr.t);
    const int part = at.part;
    const float value = at.value;
    // The selection is made of indexes into one part's project and means nothing in another, so it
    // is dropped when the playhead enters another part or a gap. The name field is marked for
    // refilling for the same reason: the same operator number may carry another name there.
    if (part != ui.part) {
        ui.op = ui.key = -1;
        ui.picked = ui.pickedOp = -1;
        ui.nameFor = -1;
        ui.part = part;
    }
    ImGui::SetNextWindowPos(ImVec2(W - kEditorPanelWidth, 0));
    ImGui::SetNextWindowSize(ImVec2(kEditorPanelWidth, std::max(H - kEditorTimelineHeight, 50.0f)));
    std::string title = "Operators";
    // The model holds one project per part, in the show's order.
    const int p = part >= 0 && static_cast<size_t>(part) < m.projects.size() ? part : -1;
    if (p >= 0)
        title += ": " + m.show.parts[static_cast<size_t>(part)].name +
                 (EditorDirty(m.projects[p]) ? " *" : "");
    // ImGui takes the window's identity from what follows ###, so the part's name and the unsaved
    // star can change in the title without it becoming a new window.
    title += "###operators";
    ImGui::Begin(title.c_str(), nullptr, kPanelFlags);
    if (p < 0) {
        ImGui::TextDisabled("no part at this time");
        // ImGui wants an End for each Begin, on this early way out too.
        ImGui::End();
        return;
    }
    const ShowPart &ep = m.show.parts[static_cast<size_t>(part)];
    // What the part has loaded (scenes, interfaces), once the player has this timeline.
    const FEX_Project *live = player.show.parts.size() == m.show.parts.size() &&
                                      static_cast<size_t>(part) < player.projects.size()
                                  ? &player.projects[part]
                                  : nullptr;
    std::vector<FEX_Operator> &ops = m.projects[p].contents.operators;
    const FexFileContents &c = m.projects[p].contents;
    // Checked once before the rows are drawn, so a problem caused or solved by an edit in this
    // frame shows in the next one.
    std::vector<EditorProblem> problems = EditorValidate(m.projects[p]);
    // The part's length in value units: 0 to 30000 ms with divisor 30 gives 1000, or 4 units per
    // pixel on a row 250 wide. The lower limit of 1 keeps the divisions by it, and the pixel scale
    // handed to KeyBar, away from zero for a very short part.
    const double units = std::max(1.0, (static_cast<double>(ep.end) - ep.start) / ep.divisor);
    if (!m.projects[p].saveError.empty()) RedText("not saved: " + m.projects[p].saveError);
    // The list takes the upper part, the selected operator's details and the project's files
    // the rest (the files within reach with nothing selected, too).
    const float listHeight = std::max(120.0f, ImGui::GetContentRegionAvail().y * 0.45f);
    ImGui::BeginChild("##list", ImVec2(0, listHeight), false);
    for (size_t i = 0; i < ops.size(); ++i) {
        int o = static_cast<int>(i);
        ImGui::PushID(o);
        bool on = OperatorEnabled(ops[i]);
        if (ImGui::Checkbox("##on", &on)) EditSetEnabled(m, p, o, on);
        ImGui::SameLine();
        std::string target = TargetName(c, ops[i]);
        char label[400];
        std::snprintf(label, sizeof label, "%s  [%s%s%s]", ops[i].name.str().c_str(),
                      EditorKindName(ops[i].kind).c_str(), target.empty() ? "" : " ",
                      target.c_str());
        if (ImGui::Selectable(label, ui.op == o, 0, ImVec2(kEditorPanelWidth - 140, 0))) {
            ui.op = o;
            // A row selects the operator alone. Clicking one of its key bars selects both the
            // operator and the key.
            ui.key = -1;
        }
        ImGui::SameLine(kEditorPanelWidth - 90);
        // Overlapping keys each perform the operator, in key order: the last one's value is
        // what stays on screen.
        const std::vector<float> values =
            on ? FexActiveValues(ops[i], value) : std::vector<float>{};
        if (values.empty()) {
            ImGui::TextDisabled("-");
        } else {
            ImGui::Text(values.size() > 1 ? "%.1f *" : "%.1f", values.back());
            if (values.size() > 1 && ImGui::IsItemHovered()) {
                std::string all;
                for (float v : values)
                    all += (all.empty() ? "" : ", ") + std::to_string(v);
                ImGui::SetTooltip("%zu keys active, performed in this order: %s", values.size(),
                                  all.c_str());
            }
        }
        // The keys on the part's axis, with the playhead.
        const ImVec2 r0 = ImGui::GetCursorScreenPos();
        // The lower limit matters to KeyBar, whose clamps need a row of at least 6 pixels.
        const float width = std::max(ImGui::GetContentRegionAvail().x, 20.0f);
        ImDrawList *dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(r0, ImVec2(r0.x + width, r0.y + 14), IM_COL32(30, 30, 36, 255));
        for (size_t k = 0; k < ops[i].keys.size(); ++k)
            KeyBar(ui, m, p, o, static_cast<int>(k), r0, width, units / width);
        float px = r0.x + static_cast<float>(value / units * width);
        dl->AddLine(ImVec2(px, r0.y), ImVec2(px, r0.y + 14), IM_COL32(255, 60, 60, 255), 2);
        // KeyBar leaves the cursor at its last button, so it is set below the row by hand. The
        // empty item after it lets ImGui count the row's height in the scrolling area.
        ImGui::SetCursorScreenPos(ImVec2(r0.x, r0.y + 16));
        ImGui::Dummy(ImVec2(width, 0));
        for (const EditorProblem &pr : problems)
            if (pr.op == o) RedText(pr.text);
        ImGui::PopID();
    }
    // After the list: an operator of any kind at its end.
    if (ImGui::Button("Add operator...")) ImGui::OpenPopup("Add operator");
    KindChooser(ui, m, p, static_cast<int>(ops.size()));
    ImGui::EndChild();
    // Tested after the list, whose widgets may just have changed the selection or the number of
    // operators; an undo can also have left ui.op beyond the end.
    if (ui.op >= 0 && static_cast<size_t>(ui.op) < ops.size())
        SelectedOperator(ui, m, p, value, live);
    ProjectFiles(ui, m, p, rq);
    ImGui::End();
}

// The answer "keep mine", shared by the button and the K key. ui.askDisk must name a project; it
// is cleared last because it is the index the other lines use.
void KeepMine(EditorUi &ui, EditorModel &m) {
    EditorKeepMine(m, ui.askDisk);
    ui.log.push_back(m.projects[ui.askDisk].label + ": kept the edits over the file's version");
    ui.askDisk = -1;
}

void TakeTheirs(EditorUi &ui, EditorModel &m) {
    std::string error;
    const std::string &label = m.projects[ui.askDisk].label;
    if (EditorTakeDiskVersion(m, ui.askDisk, error))
        ui.log.push_back(label + ": took the file's version; the edits are gone");
    else
        ui.log.push_back(label + ": " + error);
    // The operators and keys on screen may have been replaced, so the old indexes are given up.
    // The question also closes when the file could not be read; the reason is then in the log.
    ui.op = ui.key = -1;
    ui.askDisk = -1;
}

void DiskQuestion(EditorUi &ui, EditorModel &m) {
    if (ui.askDisk < 0 || !BeginQuestion("Changed on disk", true)) return;
    ImGui::Text("%s was changed on disk while it has unsaved edits here.",
                m.projects[ui.askDisk].path.c_str());
    if (ImGui::Button("Keep mine (K)")) KeepMine(ui, m);
    ImGui::SameLine();
    // Asked again because "Keep mine" above may have just answered: askDisk is then -1 and must
    // not be used as a project index.
    if (ui.askDisk >= 0 && ImGui::Button("Take the file's (T)")) TakeTheirs(ui, m);
    if (ui.askDisk < 0) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void LeaveQuestion(EditorUi &ui, EditorModel &m) {
    if (!BeginQuestion("Unsaved changes", ui.askLeave)) return;
    ImGui::Text("These parts and files have unsaved changes:");
    for (const std::string &name : EditorUnsaved(m))
        ImGui::BulletText("%s", name.c_str());
    std::string message;
    if (ImGui::Button("Save (S)")) {
        // Leaving needs a complete save. After a failure the question closes but the editor stays,
        // with the edits kept and the reason in the status.
        if (EditorSaveAll(ui, m, message)) ui.leave = true;
        ui.askLeave = false;
    }
    ImGui::SameLine();
    if (ImGui::Button("Discard (D)")) {
        ui.leave = true;
        ui.askLeave = false;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel (Esc)")) ui.askLeave = false;
    // This also serves answers given by key. EditorShortcut clears askLeave outside the popup,
    // BeginQuestion still draws the open popup once more, and it is closed here.
    if (!ui.askLeave) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void RecoverQuestion(EditorUi &ui) {
    if (!ui.askRecover || !BeginQuestion("Unsaved edits found", true)) return;
    ImGui::TextUnformatted(ui.recoverText.c_str());
    ImGui::TextUnformatted("Restore them over the files as they are now, or discard them?");
    if (ImGui::Button("Restore (R)")) ui.recoverAnswer = 'r';
    ImGui::SameLine();
    if (ImGui::Button("Discard (D)")) ui.recoverAnswer = 'd';
    // The answer is the same letter the R and D keys store in EditorShortcut. It is left in
    // ui.recoverAnswer; the restoring itself does not happen here.
    if (ui.recoverAnswer) {
        ui.askRecover = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace

bool BeginQuestion(const char *title, bool asked) {
    // Called every frame while a question is wanted, so the popup is opened only when it is not
    // open yet. With asked false an open popup is still drawn, which gives the caller the chance
    // to close it.
    if (asked && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    // The pivot of one half puts the popup's middle at the window's middle, and setting it every
    // frame keeps it there when the window is resized.
    ImGui::SetNextWindowPos(ImVec2(ds.x * 0.5f, ds.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    return ImGui::BeginPopupModal(title, nullptr,
                                  ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove);
}

// Draws one frame of the editor. The panels edit the model directly; what they cannot do
// themselves, such as moving the playhead, they leave in rq for the caller.
void EditorDrawPanels(EditorUi &ui, EditorModel &m, const ShowPlayer &player,
                      const EditorTransport &tr, EditorRequests &rq) {
    if (ui.jump) JumpPart(m.show, tr, ui.jump, rq);
    // Cleared at once so that one request jumps one part and not one part per frame.
    ui.jump = 0;
    NoteEdits(ui, m);
    if (ui.visible) {
        TimelinePanel(ui, m, tr, rq);
        Operators(ui, m, player, tr, rq);
        InterfaceLayerHandles(ui, m, tr);
    }
    // Outside the test for visible panels: the dialog and the questions have to appear even while
    // the panels are hidden.
    ExportDialog(ui, m, tr, rq);
    RecoverQuestion(ui);
    LeaveQuestion(ui, m);
    DiskQuestion(ui, m);
    // A gesture lasts while a widget is held: every change it made is one undo step.
    if (!ImGui::IsAnyItemActive()) EditorEndGesture(m);
}

// Saves everything and words the outcome for the status, the log and the caller. EditorSave
// reports failures only, so what was written is found by comparing what was dirty before with what
// is dirty after; the state before must therefore be gathered first.
bool EditorSaveAll(EditorUi &ui, EditorModel &m, std::string &message) {
    std::vector<std::string> written;
    std::vector<bool> dirty;
    for (const EditorProject &p : m.projects)
        dirty.push_back(EditorDirty(p));
    const bool showDirty = EditorShowDirty(m);
    const std::vector<std::string> interfaces = EditorDirtyInterfaces(m);
    bool ok = EditorSave(m, message);
    for (size_t i = 0; i < m.projects.size(); ++i)
        if (dirty[i] && !EditorDirty(m.projects[i])) written.push_back(m.projects[i].label);
    const std::vector<std::string> unsaved = EditorDirtyInterfaces(m);
    // An interface file counts as written when it was in the dirty list before the save and is no
    // longer in it.
    for (const std::string &f : interfaces)
        if (std::find(unsaved.begin(), unsaved.end(), f) == unsaved.end()) written.push_back(f);
    if (showDirty && !EditorShowDirty(m)) written.push_back("the timeline");
    std::string saved;
    for (const std::string &w : written)
        saved += (saved.empty() ? "" : ", ") + w;
    if (ok) {
        message = written.empty() ? "nothing to save" : "saved " + saved;
        ui.status = message;
        ui.statusError = false;
    } else {
        // The status has room for one line, so it takes the first failure; the message and the log
        // hold them all.
        ui.status = message.substr(0, message.find('\n'));
        ui.statusError = true;
        // A save can succeed in part, so what was written is put in front of the failures.
        if (!saved.empty()) message = "saved " + saved + "\n" + message;
    }
    // One log line for each project's outcome.
    for (size_t at = 0; at <= message.size();) {
        size_t nl = message.find('\n', at);
        if (nl == std::string::npos) nl = message.size();
        // Skips empty pieces: "a\nb\n" gives the two lines a and b and nothing for the trailing
        // newline.
        if (nl > at) ui.log.push_back(message.substr(at, nl - at));
        // Steps over the newline. For the last piece nl is the message's size, so at passes it and
        // the loop ends.
        at = nl + 1;
    }
    return ok;
}

// Deals with at most one changed project per call. While its question is open nothing else is
// looked at, so ui.askDisk is not overwritten; further changes are found by later calls.
void EditorCheckDisk(EditorUi &ui, EditorModel &m) {
    if (ui.askDisk >= 0) return;
    int p = EditorChangedOnDisk(m);
    if (p < 0) return;
    if (!EditorDirty(m.projects[p])) { // nothing of ours to lose
        std::string error;
        if (EditorTakeDiskVersion(m, p, error))
            ui.log.push_back(m.projects[p].label + ": changed on disk, reloaded");
        else
            ui.log.push_back(m.projects[p].label + ": " + error);
        return;
    }
    ui.askDisk = p;
    ui.log.push_back(m.projects[p].label +
                     " changed on disk while edited: keep mine (K) or take the file's (T)?");
}

// Finds the scene the selected operator draws at show time t and the value it is drawn with. scene
// and time are set only when it returns true. The scene points into the player's project and lasts
// no longer than the player keeps it.
bool EditorSelectedScene(const EditorUi &ui, const EditorModel &m, const ShowPlayer &player,
                         uint32_t t, const GRV_SCENE *&scene, float &time) {
    const PartValue at = ShowPartAt(m.show, t);
    const int part = at.part;
    // ui.op counts within ui.part, so it is of no use when t lies in another part or in a gap.
    if (part < 0 || part != ui.part || ui.op < 0) return false;
    // The player may not have taken over the latest timeline yet. Its part numbers are trusted to
    // mean the same as the model's only while both have the same number of parts.
    if (static_cast<size_t>(part) >= m.projects.size() ||
        static_cast<size_t>(part) >= player.projects.size() ||
        player.show.parts.size() != m.show.parts.size())
        return false;
    const FEX_Project &live = player.projects[static_cast<size_t>(part)];
    const std::vector<FEX_Operator> &ops = m.projects[static_cast<size_t>(part)].contents.operators;
    if (static_cast<size_t>(ui.op) >= ops.size()) return false;
    const FEX_Operator &op = ops[static_cast<size_t>(ui.op)];
    // An operator that is switched off fails this too, since its kind is stored negated.
    if (op.kind != kFexScene || op.target < 0 ||
        static_cast<size_t>(op.target) >= live.scenes.size())
        return false;
    // Overlapping keys draw the scene once each; the last is drawn over the others.
    const std::vector<float> values = FexActiveValues(op, at.value);
    if (values.empty()) return false;
    time = values.back();
    scene = &live.scenes[static_cast<size_t>(op.target)];
    return true;
}

// Returns true when the key was used up here. The open questions come first, in the order
// recovery, disk, leaving, so that an editing shortcut cannot act behind one of them.
bool EditorShortcut(EditorUi &ui, EditorModel &m, char key, bool ctrl, bool shift) {
    std::string message;
    if (ui.askRecover) {
        if ((key == 'r' || key == 'd') && !ctrl) {
            ui.recoverAnswer = key;
            ui.askRecover = false;
        }
        // Swallows every other key as well, so the recovery has to be answered before anything is
        // undone or saved.
        return true;
    }
    if (ui.askDisk >= 0) {
        if (key == 'k' && !ctrl) KeepMine(ui, m);
        if (key == 't' && !ctrl) TakeTheirs(ui, m);
        return true;
    }
    if (ui.askLeave) {
        if (key == 's' && !ctrl) {
            if (EditorSaveAll(ui, m, message)) ui.leave = true;
            ui.askLeave = false;
            return true;
        }
        if (key == 'd' && !ctrl) {
            ui.leave = true;
            ui.askLeave = false;
            return true;
        }
        // Unlike the two questions above, this one hands unused keys back to the caller, while
        // undo, redo and save below stay out of reach until it is answered.
        return false;
    }
    if (ctrl && key == 's') {
        EditorSaveAll(ui, m, message);
        return true;
    }
    // Must come before the undo test, which does not look at Shift and would take Ctrl+Shift+Z as
    // an undo.
    if (ctrl && ((key == 'z' && shift) || key == 'y')) {
        EditorRedo(m);
        return true;
    }
    if (ctrl && key == 'z') {
        EditorUndo(m);
        return true;
    }
    if (!ctrl && key == 'e') {
        ui.visible = !ui.visible;
        return true;
    }
    return false;
}

// Returns true when the editor may close at once, with nothing unsaved. Otherwise it opens the
// question and returns false; a later "yes" arrives through ui.leave, set by the buttons or by
// EditorShortcut.
bool EditorRequestLeave(EditorUi &ui, const EditorModel &m) {
    if (ui.askLeave) { // asked again while the question is open: cancel
        ui.askLeave = false;
        return false;
    }
    if (!EditorAnyDirty(m)) return true;
    ui.askLeave = true;
    ui.log.push_back("unsaved changes in " + EditorUnsavedNames(m) +
                     ": save (S), discard (D) or cancel (Escape)?");
    return false;
}
