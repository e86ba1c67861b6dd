// panel_parts.h -- what the editor's panel files share (not for use outside editor/).
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>

#include "editor/panels.h"

// The panels stand where the layout puts them, opaque.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoSavedSettings;

// A refusal's or a problem's colour, and its text in it, wrapped.
inline const ImVec4 kRed(1, 0.35f, 0.3f, 1);
inline void RedText(const std::string &text) {
    ImGui::PushStyleColor(ImGuiCol_Text, kRed);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// The rulers' ticks: every 1, 5, 10 or 30 s as a view of span ms allows; labelled m:ss.
inline double RulerStep(double span) {
    return span < 15000 ? 1000 : span < 60000 ? 5000 : span < 120000 ? 10000 : 30000;
}
inline std::string RulerText(uint32_t ms) {
    const std::string t = ShowTimeText(ms);
    return t.substr(0, t.find('.'));
}

// A key's curve by name, by its number.
inline const char *const kCurveNames[] = {"linear", "fast ends", "slow ends"};

// A question or dialog in the middle of the window that opens when asked and stays open
// until closed; true while it is drawn (EndPopup after it).
bool BeginQuestion(const char *title, bool asked);
// The playhead to ms, this frame.
void SeekTo(EditorRequests &rq, uint32_t ms);
// The start of the next part (direction 1) or of the previous one (-1).
void JumpPart(const ShowFile &show, const EditorTransport &tr, int direction, EditorRequests &rq);
// The timeline along the bottom: transport, the parts as clips and what can be done to
// them, the waveform, the playhead; and the export dialog it opens.
void TimelinePanel(EditorUi &ui, EditorModel &m, const EditorTransport &tr, EditorRequests &rq);
void ExportDialog(EditorUi &ui, const EditorModel &m, const EditorTransport &tr,
                  EditorRequests &rq);
// Snapping to the beat is on: asked for, the show has a tempo, and Shift is not held.
bool SnapToBeat(const EditorUi &ui, const EditorModel &m);
// The last save's outcome (and any other status) goes when new edits come.
void NoteEdits(EditorUi &ui, const EditorModel &m);
// The curve graph's switch at the end of the part row (with the selected key's curve when
// it is shown), and the graph itself in place of the strip: the selected operator's value
// over its part with its keys' handles, on the timeline's view (curve_panel.cpp).
void CurveSwitch(EditorUi &ui, EditorModel &m, const EditorTransport &tr);
void CurveGraph(EditorUi &ui, EditorModel &m, const EditorTransport &tr, EditorRequests &rq);
// An interface operator's layers (in the selected operator's details, at part value value),
// and, after the panels, the handles on the picture for the layer selected there.
void InterfaceLayers(EditorUi &ui, EditorModel &m, int p, int o, float value);
void InterfaceLayerHandles(EditorUi &ui, EditorModel &m, const EditorTransport &tr);
