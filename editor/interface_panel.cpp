// interface_panel.cpp -- an interface operator's file edited: its layers, each layer's
// texture, blend, text lines and keys, and handles on the picture that move and resize the
// selected layer at its current key.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/interface_edits.h"
#include "editor/panel_parts.h"
#include "editor/params.h"

namespace {

// Indexed by a key's interp, 0 to 2. LayerKeys tests that range before it indexes, and its combo
// loops over exactly three entries, so a fourth name needs both places changed.
const char *const kLayerCurves[] = {"linear", "fast start", "slow start"};

// A refusal: in the panel until the next change, and in the log once.
void Refused(EditorUi &ui, const std::string &why) {
    // The panel runs each frame, so a refusal that stands would be logged over and over; a reason
    // equal to the one on show is dropped. Once a successful edit clears it, the same reason is
    // logged again.
    if (why.empty() || why == ui.layers.why) return;
    ui.layers.why = why;
    ui.log.push_back(why);
}

// Runs an edit; a refusal is said, a success clears the last one.
template <typename F> bool Try(EditorUi &ui, F edit) {
    // The edit runs before Try returns, so callers can pass lambdas that capture their locals by
    // reference.
    std::string why;
    if (edit(why)) {
        ui.layers.why.clear();
        return true;
    }
    Refused(ui, why);
    return false;
}

// A text field committed when it is left after typing; refilled from the record otherwise.
// A click selects the whole line, so that typing replaces it.
bool LineField(const char *label, char (&buf)[256], bool &typing, const std::string &value) {
    // The flag holds the answer from the frame before, so the buffer is left alone while the field
    // is active. After a commit the caller reads the buffer at once; the next frame refills it, so
    // a refused text gives way to the stored one. Values over 255 bytes are cut.
    if (!typing) std::snprintf(buf, sizeof buf, "%s", value.c_str());
    ImGui::InputText(label, buf, sizeof buf, ImGuiInputTextFlags_AutoSelectAll);
    // Both item queries ask about the last widget, so nothing may come between them and the
    // InputText.
    const bool commit = ImGui::IsItemDeactivatedAfterEdit();
    typing = ImGui::IsItemActive();
    return commit;
}

// The interface's time now: the value of the operator's last active key (the one drawn on
// top), or none when no key is active.
bool InterfaceTime(const FEX_Operator &op, float value, float &time) {
    // On false, time keeps what the caller put in it.
    if (!OperatorEnabled(op)) return false;
    const std::vector<float> values = FexActiveValues(op, value);
    if (values.empty()) return false;
    time = values.back();
    return true;
}

// The ife given here is the caller's copy from before this frame's edits, so its layer count stays
// the old one after a successful button. The selection moves only when Try reports success, and
// may then point one past the copy until the next frame.
void LayerList(EditorUi &ui, EditorModel &m, const std::string &file, const ife_interface &ife,
               int32_t now) {
    EditorLayerUi &lu = ui.layers;
    // A long list scrolls in a box of its own, so that the layer's fields stay in reach.
    const float row = ImGui::GetTextLineHeightWithSpacing();
    // The box is 1 to 6 rows high: an empty list keeps one row for "no layers", and 20 layers show
    // six rows and scroll. EndChild is due whatever BeginChild returns.
    ImGui::BeginChild(
        "##layer list",
        ImVec2(0, row * static_cast<float>(std::clamp<size_t>(ife.layers.size(), 1, 6)) + 4),
        false);
    for (size_t i = 0; i < ife.layers.size(); ++i) {
        const ife_layer &l = ife.layers[i];
        char label[320];
        std::snprintf(label, sizeof label, "%zu  %s  %s, %zu key%s##layer%zu", i,
                      l.texName.str().c_str(), EditorBlendName(l.blend).c_str(), l.keys.size(),
                      l.keys.size() == 1 ? "" : "s", i);
        if (ImGui::Selectable(label, lu.layer == static_cast<int>(i))) {
            lu.layer = static_cast<int>(i);
            // -1 means no key is pinned and the playhead chooses. A key number picked in the old
            // layer says nothing about the new one.
            lu.key = -1;
        }
    }
    if (ife.layers.empty()) ImGui::TextDisabled("no layers");
    ImGui::EndChild();
    // Read after the list, so a click in this frame already counts for the buttons below.
    const int l = lu.layer;
    if (ImGui::Button("Add layer")) {
        // The new layer goes just after the selected one: with layer 2 selected it becomes layer
        // 3. With none selected it goes to the end.
        const int at = l >= 0 ? l + 1 : static_cast<int>(ife.layers.size());
        if (Try(ui, [&](std::string &why) {
                return EditAddLayer(m, file, at, EditorNewLayer(now), why);
            }))
            lu.layer = at, lu.key = -1;
    }
    ImGui::SameLine();
    if (ImGui::Button("Duplicate##layer") &&
        Try(ui, [&](std::string &why) { return EditDuplicateLayer(m, file, l, why); }))
        lu.layer = l + 1;
    ImGui::SameLine();
    // The copy still counts the deleted layer, so the new last index is size - 2. With 3 layers,
    // deleting layer 2 selects 1 and deleting layer 0 keeps 0; deleting the sole layer gives -1,
    // none selected.
    if (ImGui::Button("Delete##layer") &&
        Try(ui, [&](std::string &why) { return EditDeleteLayer(m, file, l, why); }))
        lu.layer = std::min(l, static_cast<int>(ife.layers.size()) - 2), lu.key = -1;
    ImGui::SameLine();
    // Up is up the list, towards index 0, which is drawn first: the layer goes beneath the one it
    // passes. The test on l keeps the top row from asking for place -1.
    if (ImGui::Button("Up##layer") && l > 0 &&
        Try(ui, [&](std::string &why) { return EditMoveLayer(m, file, l, l - 1, why); }))
        --lu.layer;
    ImGui::SameLine();
    if (ImGui::Button("Down##layer") &&
        Try(ui, [&](std::string &why) { return EditMoveLayer(m, file, l, l + 1, why); }))
        ++lu.layer;
}

// The selected layer's texture, blend mode and text lines.
void LayerLooks(EditorUi &ui, EditorModel &m, const std::string &file, const ife_layer &layer) {
    EditorLayerUi &lu = ui.layers;
    const int l = lu.layer;
    ImGui::PushItemWidth(190);
    if (ImGui::BeginCombo("texture", layer.texName.str().c_str())) {
        // The choices are gathered only while the combo is open, and EndCombo is due only when
        // BeginCombo returned true.
        for (const std::string &choice : EditorTextureChoices(m))
            if (ImGui::Selectable(choice.c_str(), false))
                Try(ui,
                    [&](std::string &why) { return EditSetLayerTexture(m, file, l, choice, why); });
        ImGui::EndCombo();
    }
    if (LineField("texture name", lu.texture, lu.typing[0], layer.texName.str()))
        Try(ui, [&](std::string &why) { return EditSetLayerTexture(m, file, l, lu.texture, why); });
    int blend = layer.blend;
    // A file can hold a number outside the five. With 7 the combo reads "blend 7", no entry is
    // marked, and the number stays until a mode is picked.
    const bool known = blend < kEditorBlendCount;
    const std::string blendName = EditorBlendName(layer.blend);
    if (ImGui::BeginCombo("blend", blendName.c_str())) {
        for (int b = 0; b < kEditorBlendCount; ++b)
            if (ImGui::Selectable(kEditorBlendNames[b], known && b == blend))
                Try(ui, [&](std::string &why) { return EditSetLayerBlend(m, file, l, b, why); });
        ImGui::EndCombo();
    }
    // Each text field has its own typing flag, so that one being edited does not stop the others
    // from following the record.
    if (LineField("text 2", lu.text2, lu.typing[1], layer.text2.str()))
        Try(ui, [&](std::string &why) { return EditSetLayerText(m, file, l, 2, lu.text2, why); });
    if (LineField("text 3", lu.text3, lu.typing[2], layer.text3.str()))
        Try(ui, [&](std::string &why) { return EditSetLayerText(m, file, l, 3, lu.text3, why); });
    ImGui::PopItemWidth();
}

// The key chooser and the current key's fields.
void LayerKeys(EditorUi &ui, EditorModel &m, const std::string &file, const ife_layer &layer,
               bool timed, float time) {
    EditorLayerUi &lu = ui.layers;
    const int l = lu.layer, n = static_cast<int>(layer.keys.size());
    // An undo or a deletion can leave the pinned key past the end; the pin is dropped and the
    // playhead chooses again.
    if (lu.key >= n) lu.key = -1;
    // InterfaceLayers works out current just before this call. Changes to lu.key below show from
    // the next frame, while k stays the same for the whole of this one.
    const int k = lu.current;
    if (k < 0) {
        ImGui::TextDisabled("no keys");
        return;
    }
    // An arrow also pins: when following the playhead at key 3, the right arrow sets key 4 and the
    // panel stays there until "follow" is pressed.
    if (ImGui::ArrowButton("##prevkey", ImGuiDir_Left) && k > 0) lu.key = k - 1;
    ImGui::SameLine();
    if (ImGui::ArrowButton("##nextkey", ImGuiDir_Right) && k + 1 < n) lu.key = k + 1;
    ImGui::SameLine();
    ImGui::Text("key %d of %d%s", k, n, lu.key < 0 ? " (at the playhead)" : "");
    if (lu.key >= 0) {
        ImGui::SameLine();
        if (ImGui::SmallButton("follow")) lu.key = -1;
    }
    if (ImGui::Button("Add key")) {
        // A copy of the current key at the interface's time now (or just after it).
        ife_keys fresh = layer.keys[static_cast<size_t>(k)];
        // With an active operator key the time is rounded to the nearest whole number, 12.5 to 13.
        // Without one there is no playhead time, so a copy of a key at 40 goes to 50.
        fresh.time = timed ? static_cast<int32_t>(std::lround(time)) : fresh.time + 10;
        int at = -1;
        if (Try(ui, [&](std::string &why) { return EditAddLayerKey(m, file, l, fresh, why, &at); }))
            lu.key = at;
    }
    ImGui::SameLine();
    // Deletes the key on show, pinned or not, then goes back to following the playhead.
    if (ImGui::Button("Delete key##layer") &&
        Try(ui, [&](std::string &why) { return EditDeleteLayerKey(m, file, l, k, why); }))
        lu.key = -1;

    // The widgets write into this copy; the file changes only through the EditSetLayerKey call at
    // the end. As the copy is made again each frame, a refused value falls back to the stored one.
    ife_keys key = layer.keys[static_cast<size_t>(k)];
    bool changed = false;
    ImGui::PushItemWidth(120);
    changed |= ImGui::DragInt("time", &key.time, 0.5f);
    ImGui::SameLine();
    int curve = key.interp;
    // The range test guards the array: a stored 3 is shown as "curve 3" and leaves all three
    // entries unmarked.
    const std::string curveName =
        curve >= 0 && curve <= 2 ? kLayerCurves[curve] : "curve " + std::to_string(curve);
    if (ImGui::BeginCombo("curve", curveName.c_str())) {
        for (int c = 0; c < 3; ++c)
            if (ImGui::Selectable(kLayerCurves[c], c == curve)) key.interp = c, changed = true;
        ImGui::EndCombo();
    }
    // Equal minimum and maximum mean no clamping in ImGui, so the limits are those EditSetLayerKey
    // checks. It checks just the fields that change, so an odd value already in the file does not
    // block edits to the others.
    changed |= ImGui::DragFloat("x", &key.x, 1.0f, 0, 0, "%.1f");
    ImGui::SameLine();
    changed |= ImGui::DragFloat("y", &key.y, 1.0f, 0, 0, "%.1f");
    changed |= ImGui::DragFloat("width", &key.width, 1.0f, 0, 0, "%.1f");
    ImGui::SameLine();
    changed |= ImGui::DragFloat("height", &key.height, 1.0f, 0, 0, "%.1f");
    changed |= ImGui::DragFloat("angle", &key.angle, 0.5f, 0, 0, "%.1f");
    ImGui::SameLine();
    changed |= ImGui::DragFloat("alpha", &key.alpha, 0.5f, 0, 0, "%.0f");
    changed |= ImGui::DragFloat("red", &key.red, 0.5f, 0, 0, "%.0f");
    ImGui::SameLine();
    changed |= ImGui::DragFloat("green", &key.green, 0.5f, 0, 0, "%.0f");
    changed |= ImGui::DragFloat("blue", &key.blue, 0.5f, 0, 0, "%.0f");
    ImGui::PopItemWidth();
    if (changed)
        Try(ui, [&](std::string &why) {
            return EditSetLayerKey(m, file, l, k, key, why, "layer key fields");
        });
}

} // namespace

// Runs once a frame with p and o naming an existing operator. Besides drawing the panel it leaves
// the file, layer, current key, time and the handles request in ui.layers, where
// InterfaceLayerHandles picks them up, so it must run first.
void InterfaceLayers(EditorUi &ui, EditorModel &m, int p, int o, float value) {
    EditorLayerUi &lu = ui.layers;
    const std::string file = EditorOperatorInterface(m, p, o);
    if (file.empty()) return;
    // Another operator, or another file on the same one, resets the whole state: pinned key,
    // half-typed text, last refusal and drag. Layer 0 is then selected, and the range check
    // further down turns that into -1 for a file without layers.
    if (lu.part != p || lu.op != o || lu.file != file) {
        lu = EditorLayerUi{};
        lu.part = p, lu.op = o, lu.file = file;
        lu.layer = 0;
    }
    if (!ImGui::CollapsingHeader("Interface layers", ImGuiTreeNodeFlags_DefaultOpen)) return;
    // Each return after this needs its own PopID, as the error path has.
    ImGui::PushID("interface layers");
    std::string error;
    const EditorInterfaceFile *f = EditorOpenInterface(m, file, error);
    if (!f) {
        RedText(error);
        Refused(ui, error);
        ImGui::PopID();
        return;
    }
    // The record is copied: an edit below replaces the file's contents.
    const ife_interface ife = f->contents;
    std::string users;
    for (const std::string &u : EditorInterfaceUsers(m, file))
        users += (users.empty() ? "" : ", ") + u;
    if (EditorIsBlurPass(file)) users += (users.empty() ? "" : ", ") + std::string("the blur");
    ImGui::TextWrapped("%s%s, used by %s", file.c_str(), EditorInterfaceDirty(*f) ? " *" : "",
                       users.c_str());
    if (!f->saveError.empty()) RedText("not saved: " + f->saveError);
    if (!lu.why.empty()) RedText(lu.why);
    float time = 0;
    const bool timed = InterfaceTime(m.projects[p].contents.operators[o], value, time);
    lu.timed = timed;
    lu.time = time;
    // Undo, or an edit made through another operator using the same file, can shorten the list:
    // with 2 layers left, a selected 4 becomes 1; with none left it becomes -1.
    if (lu.layer >= static_cast<int>(ife.layers.size()))
        lu.layer = static_cast<int>(ife.layers.size()) - 1;
    LayerList(ui, m, file, ife, timed ? static_cast<int32_t>(std::lround(time)) : 0);
    // Tested again because LayerList may have moved the selection. After a layer is added at the
    // end, the index equals the old copy's size, and the fields wait for the next frame.
    if (lu.layer >= 0 && static_cast<size_t>(lu.layer) < ife.layers.size()) {
        const ife_layer &layer = ife.layers[static_cast<size_t>(lu.layer)];
        ImGui::Separator();
        ImGui::Text("Layer %d", lu.layer);
        LayerLooks(ui, m, file, layer);
        // A pinned key wins while it is in range; otherwise it is the key the renderer starts from
        // at the interface's time, or at 0 when no time is known.
        lu.current = lu.key >= 0 && static_cast<size_t>(lu.key) < layer.keys.size()
                         ? lu.key
                         : EditorLayerKeyAt(layer, timed ? time : 0);
        LayerKeys(ui, m, file, layer, timed, time);
        lu.handles = lu.current >= 0;
    }
    ImGui::PopID();
}

// Draws and handles the drag on the picture for what InterfaceLayers selected this frame. It looks
// the file up afresh, since the panel may have edited it meanwhile, and so checks the layer and
// key indexes again.
void InterfaceLayerHandles(EditorUi &ui, EditorModel &m, const EditorTransport &tr) {
    EditorLayerUi &lu = ui.layers;
    const bool show = lu.handles;
    // The request lasts one frame: when the panel is collapsed or shows another kind of operator,
    // it is not renewed and the handles disappear.
    lu.handles = false;
    const EditorInterfaceFile *f = show ? EditorFindInterface(m, lu.file) : nullptr;
    if (!f || lu.layer < 0 || static_cast<size_t>(lu.layer) >= f->contents.layers.size()) return;
    const ife_layer &layer = f->contents.layers[static_cast<size_t>(lu.layer)];
    if (lu.current < 0 || static_cast<size_t>(lu.current) >= layer.keys.size()) return;
    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    const EditorRect area = EditorPictureArea(ui, ds.x, ds.y, tr.pictureWidth, tr.pictureHeight);
    // The drag below divides by the area's width and height, so an empty picture ends here.
    if (area.w < 1 || area.h < 1) return;
    // The layers are placed on a 1024 x 768 screen, y up, scaled to the picture.
    auto toWindow = [&](float x, float y) {
        // For a picture of 800 x 600 at (100, 50), the point (512, 192) lands at x = 100 + 400 =
        // 500 and y = 50 + 0.75 * 600 = 500.
        return ImVec2(area.x + x / 1024.0f * area.w, area.y + (1 - y / 768.0f) * area.h);
    };
    ImGui::SetNextWindowPos(ImVec2(area.x, area.y));
    ImGui::SetNextWindowSize(ImVec2(area.w, area.h));
    // A see-through window over the picture catches the mouse. NoMove keeps a drag from shifting
    // the window itself, and NoBringToFrontOnFocus keeps a click from raising it over the panels.
    ImGui::Begin("##layer handles", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoMove);
    // A copy, because a drag's edit replaces the contents that layer refers to; the drawing after
    // the edit uses this copy.
    const ife_keys key = layer.keys[static_cast<size_t>(lu.current)];
    ImDrawList *dl = ImGui::GetWindowDrawList();
    ImVec2 corner[4];
    // The corners go round the rectangle; in another order the closed outline would cross itself.
    const EditorLayerHandle corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        float x, y;
        EditorHandlePoint(key, corners[i], x, y);
        corner[i] = toWindow(x, y);
    }
    const ImU32 yellow = IM_COL32(255, 220, 60, 255), black = IM_COL32(0, 0, 0, 255);
    // Where the layer is drawn now, when that is not the key's own place: grey.
    ife_keys now;
    // The call must come first: it fills now, which the comparisons then read. Differences in
    // colour or alpha alone draw no grey outline.
    if (lu.timed && IfeLayerAt(layer, lu.time, now) &&
        (now.x != key.x || now.y != key.y || now.width != key.width || now.height != key.height ||
         now.angle != key.angle)) {
        ImVec2 drawn[4];
        for (int i = 0; i < 4; ++i) {
            float x, y;
            EditorHandlePoint(now, corners[i], x, y);
            drawn[i] = toWindow(x, y);
        }
        dl->AddPolyline(drawn, 4, IM_COL32(170, 170, 170, 200), ImDrawFlags_Closed, 1);
    }
    // A wide black line under a thin yellow one keeps the outline visible on light and dark
    // pictures.
    dl->AddPolyline(corner, 4, black, ImDrawFlags_Closed, 3);
    dl->AddPolyline(corner, 4, yellow, ImDrawFlags_Closed, 1);
    // The small handles first: where they overlap the body, they are the ones taken.
    const std::vector<EditorLayerHandle> &handles = EditorLayerHandles();
    for (size_t order = 1; order <= handles.size(); ++order) {
        // With nine handles, order 1 to 9 gives 1, 2 .. 8, 0. ImGui gives the mouse to the item
        // submitted first where two overlap.
        const size_t i = order % handles.size(); // the body (0) last
        const EditorLayerHandle h = handles[i];
        float x, y;
        EditorHandlePoint(key, h, x, y);
        const ImVec2 at = toWindow(x, y);
        ImVec2 size(10, 10), from(at.x - 5, at.y - 5);
        if (i == 0) { // the body: the rectangle's bounds, inside the picture
            // For a turned layer these are the upright bounds, so the body can also be caught a
            // little outside the outline.
            float x0 = corner[0].x, x1 = x0, y0 = corner[0].y, y1 = y0;
            for (const ImVec2 &c : corner)
                x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y),
                y1 = std::max(y1, c.y);
            from = ImVec2(std::max(x0, area.x), std::max(y0, area.y));
            size = ImVec2(std::min(x1, area.x + area.w) - from.x,
                          std::min(y1, area.y + area.h) - from.y);
            // A layer wholly outside the picture leaves no area, and InvisibleButton does not
            // accept a zero size. Skipping before PushID keeps the ID stack balanced.
            if (size.x < 1 || size.y < 1) continue;
        }
        ImGui::SetCursorScreenPos(from);
        // The handle's number is its identity, so the button stays the active one while it moves
        // under the mouse.
        ImGui::PushID(static_cast<int>(i));
        ImGui::InvisibleButton("##handle", size);
        // The layer, key and starting record are fixed at the press, so a playing show that moves
        // on to another key does not switch the drag to it.
        if (ImGui::IsItemActivated()) {
            lu.dragHandle = static_cast<int>(i);
            lu.dragLayer = lu.layer;
            lu.dragKey = lu.current;
            lu.dragFrom = key;
        }
        if (ImGui::IsItemActive() && lu.dragHandle == static_cast<int>(i)) {
            // This is the whole distance since the press, not since the last frame, which is why
            // it is applied to dragFrom; added to the current key it would pile up.
            const ImVec2 d = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f);
            // Pixels go back to virtual units: on a picture 512 wide, 10 pixels are 20 units. The
            // vertical sign flips because window y goes down.
            ife_keys moved =
                EditorDragLayer(lu.dragFrom, h, d.x * 1024.0f / area.w, -d.y * 768.0f / area.h);
            // Whole units on the virtual screen, as a person would type them.
            for (float *v : {&moved.x, &moved.y, &moved.width, &moved.height})
                *v = std::round(*v);
            Try(ui, [&](std::string &why) {
                return EditSetLayerKey(m, lu.file, lu.dragLayer, lu.dragKey, moved, why,
                                       "drag layer");
            });
        }
        // The small handles are drawn as squares of 8 pixels inside a 10 pixel button, easier to
        // hit; the body has no mark and changes the mouse cursor instead.
        if (i != 0) {
            const bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
            dl->AddRectFilled(ImVec2(at.x - 4, at.y - 4), ImVec2(at.x + 4, at.y + 4),
                              hot ? IM_COL32(255, 255, 255, 255) : yellow);
            dl->AddRect(ImVec2(at.x - 4, at.y - 4), ImVec2(at.x + 4, at.y + 4), black);
        } else if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        }
        ImGui::PopID();
    }
    // The cross marks the key's x and y and keeps its 12 pixel size however large the picture is.
    const ImVec2 c = toWindow(key.x, key.y);
    dl->AddLine(ImVec2(c.x - 6, c.y), ImVec2(c.x + 6, c.y), yellow);
    dl->AddLine(ImVec2(c.x, c.y - 6), ImVec2(c.x, c.y + 6), yellow);
    ImGui::End();
}
