// timeline_panel.cpp -- the editor's timeline: transport, the parts as clips (select, move,
// resize, split, add, duplicate, delete, rename), the show's length, the waveform, the
// playhead, and the export dialog.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "editor/panel_parts.h"
#include "effects/show_player.h"

namespace {

// Draws the timeline window anew each frame and turns the input on it into changes. Edits to the
// show go straight to the model through the Edit functions, which give a reason when they refuse;
// playback, seeking, beat detection and export are only asked for, through fields of
// EditorRequests. What must outlast a frame, such as the selection, the visible stretch, the clip
// as it was when a drag began and the last refusal, is kept in EditorUi. TimelinePanel lays out
// the rows from top to bottom and ends with the curve graph or the clip strip.
constexpr float kRulerHeight = 18;      // the seconds along the top: dragging there scrubs
constexpr float kEdgeGrab = 5;          // pixels either side of a clip's edge that resize it
constexpr float kBeatFieldsWidth = 340; // the beat fields in the transport row

std::string BeatText(const ShowFile &show) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "beat %.2f BPM from %s", show.bpm,
                  ShowTimeText(show.beatMs).c_str());
    return buf;
}

// The result is a time inside the show: with a length of 5000, anything from 5000 up gives 4999,
// and an empty show gives 0. The tests are made on the double, because casting a negative or too
// large one to unsigned is undefined.
uint32_t Clamp(double ms, uint32_t length) {
    if (ms < 0) return 0;
    if (ms >= length) return length ? length - 1 : 0;
    return static_cast<uint32_t>(ms);
}

// A selection that no longer fits the list counts as none, and the part under the playhead stands
// in for it. The result is negative when there is no part there either.
int Selected(const EditorUi &ui, const EditorModel &m, uint32_t t) {
    if (ui.selPart >= 0 && static_cast<size_t>(ui.selPart) < m.show.parts.size()) return ui.selPart;
    return ShowPartAt(m.show, t).part;
}

// The outcome of a timeline command: done ones are said in the log, refused ones under the
// buttons too.
void Outcome(EditorUi &ui, bool ok, const std::string &why, const std::string &done = "") {
    // why comes by reference, so a caller may fill it in the same call's ok argument. A success
    // clears the previous refusal even when it has nothing to log.
    ui.timelineWhy = ok ? std::string() : why;
    if (!ok) ui.log.push_back("timeline: " + why);
    if (ok && !done.empty()) ui.log.push_back("timeline: " + done);
}

// "Model part...": a part with a model, as grvtool new makes it, at the playhead.
void ModelPartButton(EditorUi &ui, EditorRequests &rq) {
    if (ImGui::Button("Model part...")) ImGui::OpenPopup("Model part");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("A part of up to 20 s with a model, as grvtool new makes it: a camera "
                          "orbit over the whole part, lights, a floor, a closing fade");
    if (ImGui::BeginPopup("Model part")) {
        ImGui::SetNextItemWidth(300);
        ImGui::InputText("model file", ui.modelPartBuf, sizeof ui.modelPartBuf);
        // With an empty name the click does nothing and the popup stays open. Otherwise the name
        // is only handed over in the request; no part is made here.
        if (ImGui::Button("Make the part") && ui.modelPartBuf[0]) {
            rq.newPartModel = ui.modelPartBuf;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// The music's tempo and first beat (typed, dragged or found by Detect), clearing it, and
// snapping; they stand left of Export... so that nothing else in the row moves.
void BeatFields(EditorUi &ui, EditorModel &m, const EditorTransport &tr, EditorRequests &rq) {
    // Keeps 96 pixels at the right for Export...: in a window 1200 wide the fields start at 1200 -
    // 96 - 340 = 764. The max with the cursor keeps them from sliding back over the buttons when
    // the window is narrow.
    ImGui::SetCursorPosX(
        std::max(ImGui::GetCursorPosX(), ImGui::GetWindowWidth() - 96 - kBeatFieldsWidth));
    const bool has = m.show.bpm > 0;
    // The widgets work on these copies; the model changes only through set, so a refused value is
    // gone again in the next frame.
    double bpm = m.show.bpm, first = m.show.beatMs / 1000.0;
    std::string why;
    auto set = [&](double b, double s, const char *gesture) {
        // Seconds become whole milliseconds, held between 0 and a day before the unsigned cast:
        // 1.5 gives 1500, -0.2 gives 0.
        const uint32_t ms = static_cast<uint32_t>(std::clamp(std::lround(s * 1000), 0L, 86400000L));
        // An edit that changes nothing counts as accepted, or a drag held still would show up as
        // refused.
        if (EditSetBeat(m, b, ms, why, gesture) || why == kEditorNothingChanges) {
            ui.beat.refused.clear();
            // The prefix tells the beat's own refusal from that of another command, which stays on
            // show.
            if (ui.timelineWhy.rfind("beat: ", 0) == 0) ui.timelineWhy.clear();
        } else {
            ui.beat.refused = ui.timelineWhy = "beat: " + why; // said in the log when let go
        }
    };
    // Call this directly after the widget, before the next item, because ImGui's item queries are
    // about the last one submitted. A drag calls set many times but is logged once here, on
    // release, with its refusal or with the new beat.
    auto letGo = [&] {
        if (!ImGui::IsItemDeactivated()) return;
        if (!ui.beat.refused.empty())
            ui.log.push_back("timeline: " + ui.beat.refused);
        else if (ImGui::IsItemDeactivatedAfterEdit() && m.show.bpm > 0)
            ui.log.push_back("timeline: " + BeatText(m.show));
        ui.beat.refused.clear();
    };
    // Dragged from no tempo it starts at the lowest; typed, 0 or anything out of range is
    // refused with the reason.
    ImGui::SetNextItemWidth(56);
    if (ImGui::DragScalar("bpm", ImGuiDataType_Double, &bpm, 0.05f, &kShowMinBpm, &kShowMaxBpm,
                          has ? "%.2f" : "none"))
        set(bpm, first, "bpm");
    letGo();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("The music's tempo, %g to %g beats a minute (drag, or double-click "
                          "and type)",
                          kShowMinBpm, kShowMaxBpm);
    ImGui::SameLine();
    // has was read before any edit, so this and the EndDisabled below agree even when the x button
    // clears the tempo in between. ImGui needs the two calls paired.
    if (!has) ImGui::BeginDisabled();
    if (ImGui::SmallButton("x")) Outcome(ui, EditClearBeat(m, why), why, "the beat cleared");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("No tempo: no beat lines, nothing snaps");
    ImGui::SameLine();
    // The drag stops at the show's last millisecond: a length of 5000 gives 4.999. An empty show
    // gives 0 rather than wrapping below zero.
    const double last = m.show.length ? (m.show.length - 1) / 1000.0 : 0, zero = 0;
    ImGui::SetNextItemWidth(64);
    if (ImGui::DragScalar("1st s", ImGuiDataType_Double, &first, 0.002f, &zero, &last, "%.3f"))
        set(bpm, first, "first beat");
    letGo();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("The first beat, in seconds of show time");
    if (!has) ImGui::EndDisabled();
    ImGui::SameLine();
    if (tr.detectingBeat) ImGui::BeginDisabled();
    if (ImGui::Button("Detect")) rq.detectBeat = true;
    if (tr.detectingBeat) ImGui::EndDisabled();
    // A disabled item normally does not count as hovered; the flag keeps the tooltip while a
    // detection runs.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Find the tempo and the first beat from the music");
    ImGui::SameLine();
    ImGui::Checkbox("snap", &ui.beat.snap);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Part edges, the playhead and key bars go to the nearest beat while "
                          "dragged (hold Shift for free)");
}

void TransportRow(EditorUi &ui, EditorModel &m, const EditorTransport &tr, EditorRequests &rq) {
    if (ImGui::Button("|<")) JumpPart(m.show, tr, -1, rq);
    ImGui::SameLine();
    if (ImGui::Button(tr.paused ? "Play " : "Pause")) rq.togglePause = true;
    ImGui::SameLine();
    if (ImGui::Button(">|")) JumpPart(m.show, tr, 1, rq);
    ImGui::SameLine();
    // The click only sets a request and leaves tr.looping as it is, so the push and the pop always
    // match.
    if (tr.looping) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.7f, 0.5f, 0.1f, 1));
    if (ImGui::Button("Loop part")) rq.toggleLoop = true;
    if (tr.looping) ImGui::PopStyleColor();
    ImGui::SameLine();
    const PartValue at = ShowPartAt(m.show, tr.t);
    const std::string bar = ShowBarBeatText(m.show, tr.t);
    const std::string time = ShowTimeText(tr.t) + (bar.empty() ? "" : " (" + bar + ")");
    if (at.part >= 0)
        ImGui::Text("%s   %s  value %.2f", time.c_str(),
                    m.show.parts[static_cast<size_t>(at.part)].name.c_str(), at.value);
    else
        ImGui::Text("%s   (no part)", time.c_str());
    if (!bar.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("bar.beat: four beats a bar, 1.1 on the first beat");
    ImGui::SameLine();
    // Takes another 104 pixels left of the beat fields for the button: in a window 1200 wide it
    // starts at 660, and the fields at 764.
    ImGui::SetCursorPosX(
        std::max(ImGui::GetCursorPosX(), ImGui::GetWindowWidth() - 96 - kBeatFieldsWidth - 104));
    ModelPartButton(ui, rq);
    ImGui::SameLine();
    BeatFields(ui, m, tr, rq);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowWidth() - 96));
    // exporting may be null, which counts as no export running.
    const bool running = tr.exporting && tr.exporting->running;
    if (running) ImGui::BeginDisabled();
    // Only raises the flag; ExportDialog opens the popup from it.
    if (ImGui::Button("Export...")) ui.exportOpen = true;
    if (running) ImGui::EndDisabled();
}

// The selected part (or the one under the playhead): its name, times and value, and what
// can be done to the timeline.
void PartRow(EditorUi &ui, EditorModel &m, const EditorTransport &tr) {
    std::string why;
    const int sel = Selected(ui, m, tr.t);
    if (sel >= 0) {
        const ShowPart &p = m.show.parts[static_cast<size_t>(sel)];
        // The buffer is filled from the part when the field is for another part or was idle in the
        // last frame. While someone types it is left alone, or each frame would overwrite the
        // typing.
        if (ui.partNameFor != sel) {
            std::snprintf(ui.partNameBuf, sizeof ui.partNameBuf, "%s", p.name.c_str());
            ui.partNameFor = sel;
        }
        ImGui::SetNextItemWidth(90);
        ImGui::InputText("##partname", ui.partNameBuf, sizeof ui.partNameBuf);
        // True once, when the field is left with its text changed, so a rename is one edit and not
        // one for each key.
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            ShowPart renamed = p;
            renamed.name = ui.partNameBuf;
            Outcome(ui, EditSetPart(m, sel, renamed, why), why,
                    "renamed " + p.name + " to " + renamed.name);
        }
        // Forgetting the part while the field is idle reloads the buffer next frame, which brings
        // back the old name after a refusal and picks up a name changed elsewhere.
        if (!ImGui::IsItemActive()) ui.partNameFor = -1;
        ImGui::SameLine();
        // The value at the part's end: 2000 to 12000 ms with a divisor of 100 runs to 100. The
        // cast to double keeps the fraction.
        const double ends = double(p.end - p.start) / p.divisor;
        ImGui::Text("%s-%s  0-%.0f", ShowTimeText(p.start).c_str(), ShowTimeText(p.end).c_str(),
                    ends);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s plays %s; its value runs from 0 to %.3f ((t - start) / %u)",
                              p.name.c_str(), p.project.c_str(), ends, p.divisor);
    } else {
        ImGui::TextDisabled("no part selected");
    }
    // The buttons keep their places whatever the part's text takes.
    ImGui::SameLine(std::max(290.0f, ImGui::GetCursorPosX()));
    // Split cuts at the playhead, so it takes the part there, which need not be the selected one
    // that Add copy, Duplicate and Delete work on.
    const int under = ShowPartAt(m.show, tr.t).part;
    if (ImGui::Button("Split") && under >= 0) {
        const std::string name = m.show.parts[static_cast<size_t>(under)].name;
        // The edit has to run before the message is built, as the message reads the start of part
        // under + 1, the new second half. That half then becomes the selection.
        const bool ok = EditSplitPart(m, under, tr.t, why);
        Outcome(ui, ok, why,
                ok ? "split " + name + " at " +
                         ShowTimeText(m.show.parts[static_cast<size_t>(under) + 1].start)
                   : "");
        if (ok) ui.selPart = under + 1;
    }
    ImGui::SameLine();
    int added = -1;
    // Reads parts[added], so it may run only after a successful edit; the callers ask for it under
    // ok alone.
    auto addedText = [&] {
        const ShowPart &n = m.show.parts[static_cast<size_t>(added)];
        return "added " + n.name + " (" + n.project + ") at " + ShowTimeText(n.start);
    };
    if (ImGui::Button("Add part")) {
        const bool ok = EditAddPart(m, tr.t, EditorEmptyProject("part"), "part", why, &added);
        Outcome(ui, ok, why, ok ? addedText() : "");
        if (added >= 0) ui.selPart = added;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("A part that clears to black, in the free stretch at the playhead");
    ImGui::SameLine();
    if (ImGui::Button("Add copy") && sel >= 0) {
        const std::string stem =
            ShowPartDefaultName(m.show.parts[static_cast<size_t>(sel)].project);
        const bool ok =
            EditAddPart(m, tr.t, m.projects[static_cast<size_t>(sel)].contents, stem, why, &added);
        Outcome(ui, ok, why, ok ? addedText() : "");
        if (added >= 0) ui.selPart = added;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("A part playing a copy of the selected part's project, in the free "
                          "stretch at the playhead");

    ImGui::SameLine();
    if (ImGui::Button("Duplicate") && sel >= 0) {
        const bool ok = EditDuplicatePart(m, sel, why);
        // The copy sits right after its original, so its index is known without asking the edit
        // for it.
        added = sel + 1;
        Outcome(ui, ok, why, ok ? addedText() : "");
        if (ok) ui.selPart = sel + 1;
    }
    ImGui::SameLine();
    if (ImGui::Button("Delete") && sel >= 0) {
        // Copied now, since the part is gone from the list by the time the log line is written.
        const std::string name = m.show.parts[static_cast<size_t>(sel)].name;
        const bool ok = EditDeletePart(m, sel, why);
        Outcome(ui, ok, why, "deleted " + name);
        // With no selection, the row goes back to the part under the playhead.
        if (ok) ui.selPart = -1;
    }
    ImGui::SameLine();
    ImGui::Checkbox("stretch", &ui.stretch);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("On: resizing a part stretches or squeezes its operators (its divisor "
                          "follows, so the value still ends where it did).\nOff: the divisor "
                          "stays and the value ends elsewhere.");
    ImGui::SameLine();
    float seconds = static_cast<float>(m.show.length) / 1000.0f;
    ImGui::SetNextItemWidth(80);
    // AlwaysClamp holds typed numbers to the limits as well as dragged ones, so the smallest
    // length that can be asked for is 0.001 s, 1 ms. A drag that yields the same length again is
    // taken as accepted.
    if (ImGui::DragFloat("length s", &seconds, 0.1f, 0.001f, 86400.0f, "%.3f",
                         ImGuiSliderFlags_AlwaysClamp))
        Outcome(ui,
                EditSetShowLength(m, static_cast<uint32_t>(std::lround(seconds * 1000.0)), why,
                                  "show length") ||
                    why == kEditorNothingChanges,
                why);
}

// Refused changes, the export's progress or outcome, and the last save's outcome.
void StatusRow(EditorUi &ui, const EditorTransport &tr, EditorRequests &rq) {
    const EditorExportStatus *e = tr.exporting;
    if (e && e->running) {
        char label[96];
        // A negative secondsLeft means there is no estimate, and the label leaves it out.
        if (e->secondsLeft >= 0)
            std::snprintf(label, sizeof label, "export: %d of %d frames, %.0f s left",
                          e->framesDone, e->frames, e->secondsLeft);
        else
            std::snprintf(label, sizeof label, "export: %d of %d frames", e->framesDone, e->frames);
        // The test on frames avoids a division by zero while the total is 0.
        ImGui::ProgressBar(e->frames > 0 ? float(e->framesDone) / float(e->frames) : 0.0f,
                           ImVec2(320, 0), label);
        ImGui::SameLine();
        if (ImGui::Button("Cancel export")) rq.cancelExport = true;
        ImGui::SameLine();
    } else if (e && !e->outcome.empty()) {
        ImGui::TextColored(e->failed ? kRed : ImVec4(0.5f, 1, 0.5f, 1), "%s", e->outcome.c_str());
        ImGui::SameLine();
    }
    if (tr.detectingBeat) {
        ImGui::TextDisabled("finding the music's beat...");
        ImGui::SameLine();
    }
    if (!ui.timelineWhy.empty()) {
        ImGui::TextColored(kRed, "%s", ui.timelineWhy.c_str());
        ImGui::SameLine();
    }
    if (!ui.status.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ui.statusError ? kRed : ImVec4(0.5f, 1, 0.5f, 1));
        ImGui::TextWrapped("%s", ui.status.c_str());
        ImGui::PopStyleColor();
    } else {
        // The messages before this end with SameLine, so something has to close the row. The empty
        // text does that and keeps the row's height, so that what lies below does not jump when a
        // status comes or goes.
        ImGui::TextUnformatted("");
    }
}

// The part under window x in the clip band, and which of it: 1 its body, 2 its left edge,
// 3 its right edge; -1 for none.
int ClipAt(const ShowFile &show, float x, const std::function<float(double)> &xOf, int &how) {
    // The first clip that fits wins. Where two clips meet at x = 100, everything from 95 to 105
    // belongs to the first: 103 is its right edge, while 106 is already the second one's body. The
    // right edge is tested before the left, so on a clip narrower than the two grab zones together
    // it takes the overlap. how is left unset when the result is -1.
    for (size_t i = 0; i < show.parts.size(); ++i) {
        const float x0 = xOf(show.parts[i].start), x1 = xOf(show.parts[i].end);
        if (x < x0 - kEdgeGrab || x > x1 + kEdgeGrab) continue;
        if (x > x1 - kEdgeGrab)
            how = 3;
        else if (x < x0 + kEdgeGrab)
            how = 2;
        else
            how = 1;
        return static_cast<int>(i);
    }
    return -1;
}

// The clip dragged by dx ms from where it was when the drag began.
ShowPart Dragged(const EditorUi &ui, int64_t dx) {
    // Worked out from the clip as it was when the drag began, with the whole distance since then,
    // so rounding and refused steps do not add up and dragging back restores the clip.
    const ShowPart &from = ui.partDragFrom;
    auto at = [](int64_t ms) {
        return static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, kShowMaxLength));
    };
    ShowPart p = from;
    const uint32_t length = from.end - from.start;
    if (ui.partDrag == 1) {
        // Only the start is limited; the end follows by the old length, so moving a clip never
        // resizes it.
        p.start = at(from.start + dx);
        p.end = p.start + length;
    } else if (ui.partDrag == 2) {
        // The start stops 1 ms short of the end, so a clip cannot turn empty or inside out: 1000
        // to 3000 dragged by 5000 gives a start of 2999.
        const uint32_t start = std::min(at(from.start + dx), from.end - 1);
        if (ui.stretch)
            p = ShowPartStretched(from, start, from.end, true);
        else
            p.start = start;
    } else {
        // The same at the other edge: 1000 to 3000 dragged by -5000 ends at 1001.
        const uint32_t end = std::max(at(from.end + dx), from.start + 1);
        if (ui.stretch)
            p = ShowPartStretched(from, from.start, end, false);
        else
            p.end = end;
    }
    return p;
}

// A clip's drag of dx ms moved so that the edge it moves (the start, for the body) lands on
// the nearest beat.
int64_t SnappedDrag(const EditorUi &ui, const ShowFile &show, int64_t dx) {
    // At 120 BPM with the first beat at 0, a start of 1000 dragged by 430 would land on 1430; the
    // nearest beat is 1500, so 500 comes back. For a body drag only the start is on a beat, and
    // the end falls where the length puts it.
    const int64_t edge = ui.partDrag == 3 ? ui.partDragFrom.end : ui.partDragFrom.start;
    const int64_t to = std::clamp<int64_t>(edge + dx, 0, kShowMaxLength);
    return static_cast<int64_t>(ShowSnapToBeat(show, static_cast<uint32_t>(to))) - edge;
}

// A line on every beat and a brighter one on every bar's first, as far apart as the zoom
// lets them be seen; the bars also tick the ruler.
void BeatLines(const ShowFile &show, ImDrawList *dl, ImVec2 c0, ImVec2 c1, float band,
               double viewStart, double viewSpan, const std::function<float(double)> &xOf) {
    if (!(show.bpm > 0)) return;
    // At 120 BPM a beat lasts 500 ms. On a strip 1000 pixels wide, a minute in view puts beats 8.3
    // pixels apart and all are drawn; five minutes make it 1.7, so only the bars show, 6.7 apart;
    // at ten minutes the bars too are under 4 and nothing is drawn.
    const double pxPerBeat = (c1.x - c0.x) * (60000.0 / show.bpm) / viewSpan;
    if (pxPerBeat * 4 < 4) return;
    const bool beats = pxPerBeat >= 4;
    for (int64_t n = ShowBeatAt(show, viewStart); ShowBeatTime(show, n) <= viewStart + viewSpan;
         ++n) {
        // % keeps the sign in C++, so the remainder is folded into 0 to 3, which lets a beat with
        // a negative number find its place in the bar: -3 becomes 1, -4 becomes 0.
        const bool bar = ((n % 4) + 4) % 4 == 0;
        if (!bar && !beats) continue;
        const float x = xOf(ShowBeatTime(show, n));
        dl->AddLine(ImVec2(x, bar ? c0.y + 10 : band), ImVec2(x, c1.y),
                    bar ? IM_COL32(255, 255, 255, 80) : IM_COL32(255, 255, 255, 32));
    }
}

void Strip(EditorUi &ui, EditorModel &m, const EditorTransport &tr, EditorRequests &rq) {
    const std::vector<ShowPart> &parts = m.show.parts;
    ImGuiIO &io = ImGui::GetIO();
    const uint32_t showLength = m.show.length;
    // Never 0, because an empty show would otherwise leave a span of 0 for xOf to divide by.
    const double length = showLength ? showLength : 1;
    // A view of the whole show stays whole when the show's length changes.
    if (ui.viewSpan <= 0 || ui.viewSpan > length ||
        (ui.viewLength > 0 && ui.viewSpan == ui.viewLength))
        ui.viewSpan = length;
    // Remembered for the next frame's test: a span of 60000 in a 60000 ms show is known as the
    // whole view, and becomes 90000 when the show grows to that.
    ui.viewLength = length;
    const ImVec2 c0 = ImGui::GetCursorScreenPos();
    // The minimum sizes keep the button and the divisions by cw valid when the window leaves
    // hardly any room.
    const float cw = std::max(ImGui::GetContentRegionAvail().x, 10.0f);
    const float ch = std::max(ImGui::GetContentRegionAvail().y, kRulerHeight + 20);
    // One invisible item takes the mouse for the whole strip, and the rest is painted through the
    // draw list. The item queries further down all mean this button, so no other widget may be
    // submitted before them.
    ImGui::InvisibleButton("##strip", ImVec2(cw, ch),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    // msAt and xOf are each other's inverse. They read the view when called, so after the zoom and
    // pan below they give the new positions.
    auto msAt = [&](float x) { return ui.viewStart + (x - c0.x) / cw * ui.viewSpan; };
    std::function<float(double)> xOf = [&](double ms) {
        return static_cast<float>(c0.x + (ms - ui.viewStart) / ui.viewSpan * cw);
    };
    if (ImGui::IsItemHovered() && io.MouseWheel != 0) {
        // The time under the pointer is taken before the span changes and is then put back under
        // it. With 0 to 10000 in view and the pointer in the middle, one notch up gives a span of
        // 8000 and a start of 5000 - 4000 = 1000.
        double under = msAt(io.MousePos.x);
        double span = std::clamp(ui.viewSpan * std::pow(0.8, io.MouseWheel), 1000.0, length);
        ui.viewStart = under - (io.MousePos.x - c0.x) / cw * span;
        ui.viewSpan = span;
    }
    // Moving the mouse right lowers the start, so the picture follows the pointer.
    if (ImGui::IsItemActive() &&
        (ImGui::IsMouseDown(ImGuiMouseButton_Right) || ImGui::IsMouseDown(ImGuiMouseButton_Middle)))
        ui.viewStart -= io.MouseDelta.x / cw * ui.viewSpan;
    // Comes after zoom and pan, and also catches a show that got shorter: with 10 s of a 60 s show
    // in view, the start stays between 0 and 50000.
    ui.viewStart = std::clamp(ui.viewStart, 0.0, length - ui.viewSpan);

    // The left button: on the ruler or beside the clips it scrubs; on a clip it selects it,
    // and a drag moves the clip or, from an edge, resizes it.
    const bool left = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    // What was hit is settled once, on the press, and kept in partDrag until release, so a drag
    // keeps its meaning when the pointer leaves the clip or the ruler. 0 stands for scrubbing.
    if (ImGui::IsItemActivated() && left) {
        int how = 0;
        const int hit = io.MouseClickedPos[0].y >= c0.y + kRulerHeight
                            ? ClipAt(m.show, io.MouseClickedPos[0].x, xOf, how)
                            : -1;
        ui.partDrag = hit >= 0 ? how : 0;
        if (hit >= 0) {
            ui.selPart = hit;
            ui.partDragFrom = parts[static_cast<size_t>(hit)];
            ui.timelineWhy.clear();
        }
    }
    const bool dragging = ImGui::IsItemActive() && left;
    if (dragging && ui.partDrag == 0) {
        const uint32_t at = Clamp(msAt(io.MousePos.x), showLength);
        // Clamped again after snapping, as the nearest beat may lie at or past the show's end.
        SeekTo(rq, SnapToBeat(ui, m) ? Clamp(ShowSnapToBeat(m.show, at), showLength) : at);
        rq.scrubbing = true;
    }
    // The 3 pixels of slack let a click select a clip without shifting it.
    if (dragging && ui.partDrag > 0 && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 3)) {
        // The distance is counted from the press, to match partDragFrom: 20 pixels on a strip 800
        // wide that shows 40000 ms make 1000 ms.
        const float dx = io.MousePos.x - io.MouseClickedPos[0].x;
        int64_t ms = std::llround(static_cast<double>(dx) / cw * ui.viewSpan);
        if (SnapToBeat(ui, m)) ms = SnappedDrag(ui, m.show, ms);
        std::string why;
        const ShowPart p = Dragged(ui, ms);
        if (EditSetPart(m, ui.selPart, p, why, "drag part") || why == kEditorNothingChanges)
            ui.timelineWhy.clear();
        else
            ui.timelineWhy = why; // refused in place: the last good one stays
    }
    if (ImGui::IsItemDeactivated() && ui.partDrag > 0) {
        // A click on a clip, without a drag, also moves the playhead there.
        const ImVec2 d = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0);
        if (std::abs(d.x) < 3 && std::abs(d.y) < 3)
            SeekTo(rq, Clamp(msAt(io.MouseClickedPos[0].x), showLength));
        // If the selection no longer names a part, the clip is compared with itself below and
        // nothing is logged.
        const bool valid = ui.selPart >= 0 && static_cast<size_t>(ui.selPart) < parts.size();
        const ShowPart &now = valid ? parts[static_cast<size_t>(ui.selPart)] : ui.partDragFrom;
        // One log line for the whole drag, and none when the clip ended where it began.
        if (now.start != ui.partDragFrom.start || now.end != ui.partDragFrom.end)
            ui.log.push_back("timeline: " + now.name + " now " + ShowTimeText(now.start) + " to " +
                             ShowTimeText(now.end) + ", divisor " + std::to_string(now.divisor));
        ui.partDrag = 0;
    }
    if (ImGui::IsItemHovered() && !dragging) {
        int how = 0;
        // how above 1 means an edge, so the resize cursor shows just where a press would start a
        // resize.
        if (io.MousePos.y >= c0.y + kRulerHeight && ClipAt(m.show, io.MousePos.x, xOf, how) >= 0 &&
            how > 1)
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    }

    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 c1(c0.x + cw, c0.y + ch);
    const float band = c0.y + kRulerHeight;
    // From here on, what is drawn later lies on top: clips, beat lines, waveform, ruler marks, the
    // loop range and last the playhead. The clip rectangle cuts off what reaches outside the strip
    // and must be popped at the end.
    dl->PushClipRect(c0, c1, true);
    dl->AddRectFilled(c0, c1, IM_COL32(20, 20, 24, 255));
    dl->AddRectFilled(c0, ImVec2(c1.x, band), IM_COL32(34, 34, 40, 255));
    for (size_t i = 0; i < parts.size(); ++i) {
        const ShowPart &p = parts[i];
        // A part may end after the show does; its clip is cut at the show's length.
        float x0 = xOf(p.start), x1 = xOf(std::min<double>(p.end, length));
        ImU32 fill = i % 2 ? IM_COL32(60, 80, 120, 255) : IM_COL32(70, 100, 150, 255);
        dl->AddRectFilled(ImVec2(x0, band), ImVec2(x1, c1.y), fill);
        const bool selected = static_cast<int>(i) == ui.selPart;
        dl->AddRect(ImVec2(x0, band), ImVec2(x1, c1.y),
                    selected ? IM_COL32(255, 220, 80, 255) : IM_COL32(0, 0, 0, 255), 0, 0,
                    selected ? 2.0f : 1.0f);
        bool dirty = i < m.projects.size() && EditorDirty(m.projects[i]);
        std::string label = p.name + (dirty ? " *" : "");
        dl->AddText(ImVec2(x0 + 4, band + 4),
                    dirty ? IM_COL32(255, 220, 120, 255) : IM_COL32(230, 230, 230, 255),
                    label.c_str());
    }
    BeatLines(m.show, dl, c0, c1, band, ui.viewStart, ui.viewSpan, xOf);
    // The music's waveform over the clips: the loudest peak under each column of pixels.
    if (tr.wave && !tr.wave->empty()) {
        const float mid = (band + c1.y) / 2, half = (c1.y - band) / 2;
        const size_t n = tr.wave->size();
        for (float x = c0.x; x < c1.x; x += 1) {
            // a and b are the column's two sides counted in wave entries. With 100 ms to a pixel
            // and a waveStep of 10, column 3 of a view from 0 takes entries 30 to 40. Zoomed in,
            // i0 and i1 can be equal, and the inclusive loop still reads that one entry.
            double a = msAt(x) / tr.waveStep, b = msAt(x + 1) / tr.waveStep;
            size_t i0 = static_cast<size_t>(std::max(0.0, a)),
                   i1 = static_cast<size_t>(std::max(0.0, b));
            float peak = 0;
            // The test against n ends the waveform where the music does, even if the show goes on.
            for (size_t i = i0; i <= i1 && i < n; ++i)
                peak = std::max(peak, (*tr.wave)[i]);
            if (peak > 0)
                dl->AddLine(ImVec2(x, mid - peak * half), ImVec2(x, mid + peak * half),
                            IM_COL32(200, 230, 255, 90));
        }
    }
    // Seconds along the ruler, every 1, 5, 10 or 30 s as the zoom allows.
    const double step = RulerStep(ui.viewSpan);
    // Starts at the mark at or before the left border, so a label that is partly scrolled out is
    // still drawn: a view from 12300 with a step of 5000 begins at 10000.
    for (double s = std::floor(ui.viewStart / step) * step; s < ui.viewStart + ui.viewSpan;
         s += step) {
        float x = xOf(s);
        dl->AddLine(ImVec2(x, c0.y), ImVec2(x, band), IM_COL32(150, 150, 150, 255));
        dl->AddText(ImVec2(x + 2, c0.y + 1), IM_COL32(170, 170, 170, 255),
                    RulerText(static_cast<uint32_t>(s)).c_str());
    }
    if (tr.looping && tr.loopTo > tr.loopFrom) {
        dl->AddRectFilled(ImVec2(xOf(tr.loopFrom), band), ImVec2(xOf(tr.loopTo), c1.y),
                          IM_COL32(255, 200, 40, 60));
        dl->AddRect(ImVec2(xOf(tr.loopFrom), band), ImVec2(xOf(tr.loopTo), c1.y),
                    IM_COL32(255, 200, 40, 255), 0, 0, 2);
    }
    float px = xOf(tr.t);
    dl->AddLine(ImVec2(px, c0.y), ImVec2(px, c1.y), IM_COL32(255, 60, 60, 255), 2);
    dl->PopClipRect();
}

} // namespace

// There is one seek for each set of requests; a later call replaces an earlier one.
void SeekTo(EditorRequests &rq, uint32_t ms) {
    rq.seek = true;
    rq.seekTo = ms;
}

// From more than a second into a part, back goes to that part's own start first, as
// players do.
void JumpPart(const ShowFile &show, const EditorTransport &tr, int direction, EditorRequests &rq) {
    const std::vector<ShowPart> &parts = show.parts;
    int part = ShowPartAt(show, tr.t).part;
    if (direction > 0) {
        // Takes the first later start in list order, so it relies on the parts being sorted by
        // start. After the last start nothing is asked for and the playhead stays.
        for (const ShowPart &p : parts)
            if (p.start > tr.t) return SeekTo(rq, p.start);
        return;
    }
    // In a part that starts at 10000, going back from 11500 leads to 10000, while from 10500 it
    // goes on to the search below.
    if (part >= 0 && tr.t >= parts[part].start + 1000) return SeekTo(rq, parts[part].start);
    uint32_t to = 0;
    // Looks for the latest start that is at least a second back and before the current part. In a
    // gap there is no current part, and the last part begun a second or more ago is taken. If none
    // fits, to stays 0 and the jump goes to the show's beginning.
    for (const ShowPart &p : parts)
        if (p.start + 1000 <= tr.t && p.start > to && (part < 0 || p.start < parts[part].start))
            to = p.start;
    SeekTo(rq, to);
}

// The order of the rows matters: an edit made in one is already in the model when the next is
// drawn, and Strip comes last because it fills the height that is left.
void TimelinePanel(EditorUi &ui, EditorModel &m, const EditorTransport &tr, EditorRequests &rq) {
    ImGuiIO &io = ImGui::GetIO();
    const float W = io.DisplaySize.x, H = io.DisplaySize.y;
    ImGui::SetNextWindowPos(ImVec2(0, H - kEditorTimelineHeight));
    ImGui::SetNextWindowSize(ImVec2(W, kEditorTimelineHeight));
    ImGui::Begin("Timeline", nullptr, kPanelFlags | ImGuiWindowFlags_NoTitleBar);
    TransportRow(ui, m, tr, rq);
    PartRow(ui, m, tr);
    CurveSwitch(ui, m, tr);
    StatusRow(ui, tr, rq);
    if (ui.curve.shown)
        CurveGraph(ui, m, tr, rq);
    else
        Strip(ui, m, tr, rq);
    ImGui::End();
}

void ExportDialog(EditorUi &ui, const EditorModel &m, const EditorTransport &tr,
                  EditorRequests &rq) {
    EditorExportRequest &f = ui.exportForm;
    // A width of 0 means that no size has been chosen yet. Later openings find the form as it was
    // left, since it is kept in EditorUi.
    if (ui.exportOpen && !ImGui::IsPopupOpen("Export") && f.width == 0)
        f.width = tr.pictureWidth, f.height = tr.pictureHeight; // the mode's, at first
    // False means that the popup is not up, and then EndPopup must not be called. The flag is
    // lowered so that it agrees with what is on screen.
    if (!BeginQuestion("Export", ui.exportOpen)) {
        ui.exportOpen = false;
        return;
    }
    ImGui::SetNextItemWidth(300);
    ImGui::InputText("file (.mp4, .mkv, .webm)", ui.exportFileBuf, sizeof ui.exportFileBuf);
    int size[2] = {f.width, f.height};
    ImGui::SetNextItemWidth(160);
    if (ImGui::InputInt2("size", size)) f.width = size[0], f.height = size[1];
    ImGui::SetNextItemWidth(160);
    ImGui::SliderInt("frames per second", &f.fps, 1, 240, "%d", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SetNextItemWidth(160);
    ImGui::SliderInt("supersampling", &f.ssaa, 1, 4, "%d", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SetNextItemWidth(160);
    ImGui::SliderInt("motion blur", &f.motionBlur, 1, 16, "%d", ImGuiSliderFlags_AlwaysClamp);
    // The range's times come from the running loop, so the choice falls back to the whole show as
    // soon as looping is off.
    if (!tr.looping) f.loopOnly = false;
    if (ImGui::RadioButton("the whole show", !f.loopOnly)) f.loopOnly = false;
    ImGui::SameLine();
    if (!tr.looping) ImGui::BeginDisabled();
    if (ImGui::RadioButton("the loop range", f.loopOnly)) f.loopOnly = true;
    if (!tr.looping) ImGui::EndDisabled();
    if (f.loopOnly)
        ImGui::Text("%s to %s", ShowTimeText(tr.loopFrom).c_str(), ShowTimeText(tr.loopTo).c_str());
    const bool unsaved = EditorAnyDirty(m);
    if (unsaved)
        ImGui::TextDisabled("The export plays the saved files: the edits are saved first.");
    // Both labels send the same request, and nothing is saved here. The loop's times go along even
    // for the whole show; loopOnly tells whether they count.
    if (ImGui::Button(unsaved ? "Save and export" : "Export")) {
        f.file = ui.exportFileBuf;
        f.from = tr.loopFrom;
        f.to = tr.loopTo;
        rq.startExport = true;
        rq.exportRequest = f;
        ui.exportOpen = false;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape)) ui.exportOpen = false;
    // Export, Cancel and Escape only lower the flag; the closing is done here, as it has to happen
    // before EndPopup.
    if (!ui.exportOpen) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Asked afresh in each frame of a drag, so pressing or letting go of Shift midway takes effect at
// once. Without a tempo there are no beats to snap to.
bool SnapToBeat(const EditorUi &ui, const EditorModel &m) {
    return ui.beat.snap && m.show.bpm > 0 && !ImGui::GetIO().KeyShift;
}

void NoteEdits(EditorUi &ui, const EditorModel &m) {
    const uint64_t revision = EditorRevision(m);
    // With no new revision the status stays as it is. When there is one, an error is kept and only
    // a success message is cleared.
    if (revision == ui.statusRevision) return;
    // A save's green line is about edits that are now saved: new edits make it stale.
    if (!ui.statusError) ui.status.clear();
    ui.statusRevision = revision;
}
