// panels.h -- the show editor's panels (Dear ImGui): the timeline along the bottom and the
// operators of the part under the playhead, with the selected key and the parameters.
//
// The panels read the model and change it through its commands; what they ask of the show
// clock and the window (seek, pause, loop, save, leave) goes back as requests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/interface_panel.h"
#include "editor/model.h"

struct ShowPlayer;

// Where the panels are: the operator panel along the right, the timeline along the bottom.
constexpr float kEditorPanelWidth = 380;
constexpr float kEditorTimelineHeight = 178;

struct EditorRect {
    float x = 0, y = 0, w = 0, h = 0; // window pixels from the top left
    bool Holds(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// An export the driver runs as a child process, as the panels see it.
struct EditorExportStatus {
    bool running = false;
    int framesDone = 0, frames = 0;
    double secondsLeft = -1; // -1 while unknown
    std::string outcome;     // the last export's line: where the file went, or why it failed
    bool failed = false;
};

// What the show clock does this frame, from the driver.
struct EditorTransport {
    uint32_t t = 0;
    bool paused = false;
    bool looping = false;
    int loopPart = -1;
    // The music's loudness: the peak (0 to 1) of every waveStep ms from the start; empty
    // when there is no music.
    const std::vector<float> *wave = nullptr;
    uint32_t waveStep = 20;
    uint32_t loopFrom = 0, loopTo = 0;            // the looped range, when looping
    int pictureWidth = 1024, pictureHeight = 768; // the mode's size, which the show draws at
    const EditorExportStatus *exporting = nullptr;
    bool detectingBeat = false; // the music's beat is being looked for
};

// An export the person asked for: the options of --export.
struct EditorExportRequest {
    std::string file = "show.mp4";
    int width = 0, height = 0; // 0: the mode's size
    int fps = 30, ssaa = 1, motionBlur = 1;
    bool loopOnly = false; // the looped range instead of the whole show
    uint32_t from = 0, to = 0;
};

// What the panels ask of the driver after this frame.
struct EditorRequests {
    bool seek = false;
    uint32_t seekTo = 0;
    bool scrubbing = false; // the playhead is held: the music stays silent
    bool togglePause = false;
    bool toggleLoop = false;
    bool startExport = false; // run exportRequest (saved first)
    EditorExportRequest exportRequest;
    bool cancelExport = false;
    // Import a model into project importProject (grvtool import with these options).
    std::string importModel, importOptions;
    int importProject = -1;
    // A new part from a model, as grvtool new makes it, at the playhead.
    std::string newPartModel;
    bool detectBeat = false; // find the music's tempo and first beat, then set them as an edit
};

// The timeline's beat fields and snapping.
struct EditorBeatUi {
    bool snap = true;    // part edges, the playhead and key bars go to the nearest beat
    std::string refused; // why the field's last value was refused, said when it is let go
};

// The curve graph, shown in the timeline in place of the strip (curve_panel.cpp).
struct EditorCurveUi {
    bool shown = false;
    int handle = -1;         // the handle being dragged (EditorCurveHandle), -1 for none
    FEX_Key from;            // its key as the drag began
    float low = 0, high = 0; // the value axis, held while a handle is dragged
};

// Panel state that is not the show's: selection, view, dialogs.
struct EditorUi {
    bool visible = true;
    int jump = 0;  // -1 or 1: to the previous or next part's start (keys), this frame
    int part = -1; // the part under the playhead, last frame
    int op = -1, key = -1;
    double viewStart = 0, viewSpan = 0; // timeline view in ms (span 0: the whole show)
    double viewLength = 0;              // the show's length the view was last laid out for
    bool askLeave = false;              // the save / discard / cancel question is open
    int askDisk = -1;   // a project changed on disk while edited: keep mine or take it
    bool leave = false; // the person chose to leave (saved or discarded)
    std::string status; // the last save's outcome, shown in the timeline
    bool statusError = false;
    std::vector<std::string> log; // lines for the driver's log, taken each frame
    // A key bar being dragged: its span when the drag began.
    int32_t dragStart = 0, dragEnd = 0;
    // The object picked in the picture (index in the scene, -1 none) and the operator it was
    // picked for: shown while that operator stays selected.
    int picked = -1, pickedOp = -1;
    char nameBuf[256] = {};
    int nameFor = -1;            // operator the name field holds, -1 to refill it
    uint64_t statusRevision = 0; // the edits the status line was about
    // The timeline's clips: the part selected, a part being dragged (how: 1 body, 2 left
    // edge, 3 right edge; as it was when the drag began), and why the last change was refused.
    int selPart = -1;
    int partDrag = 0;
    ShowPart partDragFrom;
    bool stretch = true; // resizing a part stretches its operators (the divisor follows)
    std::string timelineWhy;
    char partNameBuf[256] = {};
    int partNameFor = -1;
    // A recovery of unsaved edits found at start-up: restore (R) or discard (D).
    bool askRecover = false;
    std::string recoverText; // what the question says about it
    int recoverAnswer = 0;   // 'r' or 'd' once answered, for the driver to act on
    // The export dialog.
    bool exportOpen = false;
    EditorExportRequest exportForm;
    char exportFileBuf[512] = "show.mp4";
    // The project's files: the new interface's name, the model to import and its options,
    // and why the last change was refused (or the import failed).
    char newInterfaceBuf[128] = "new.ife";
    char importPathBuf[1024] = {};
    char importOptionsBuf[256] = {};
    char modelPartBuf[1024] = {}; // the model of a new model part
    std::string filesWhy;
    EditorCurveUi curve;
    EditorLayerUi layers; // the selected interface operator's layers
    EditorBeatUi beat;
};

// Where the show's picture (picW x picH pixels) goes in a winW x winH window: the largest
// copy of its shape that the room the panels leave holds, centred in that room; with the
// panels hidden, the whole window is the room.
EditorRect EditorPictureArea(const EditorUi &ui, float winW, float winH, int picW, int picH);

// Builds the panels of one frame (between ImGui::NewFrame and ImGui::Render).
// The show's parts, their timing and what they have loaded come from the player; the model
// holds one project per part, in the show's order.
void EditorDrawPanels(EditorUi &ui, EditorModel &m, const ShowPlayer &player,
                      const EditorTransport &tr, EditorRequests &rq);

// The scene the selected operator draws and its time at show time t, for picking in the
// picture: false unless the selected operator is a scene operator that is on, its target is
// a scene the part has loaded, and one of its keys is active now.
bool EditorSelectedScene(const EditorUi &ui, const EditorModel &m, const ShowPlayer &player,
                         uint32_t t, const GRV_SCENE *&scene, float &time);

// Keys the editor takes before the show's own keys: ctrl+S save, ctrl+Z undo, ctrl+shift+Z
// and ctrl+Y redo, E panels on and off. key is a lower-case character. True when taken.
bool EditorShortcut(EditorUi &ui, EditorModel &m, char key, bool ctrl, bool shift);
// Saves every changed project; the outcome goes to ui.status (and is returned for the log).
bool EditorSaveAll(EditorUi &ui, EditorModel &m, std::string &message);
// Looks for project files changed on disk by someone else: one without unsaved edits is
// taken at once, one with edits opens the keep mine / take the file's question.
void EditorCheckDisk(EditorUi &ui, EditorModel &m);
// Escape or closing the window: true when the program may end now; with unsaved changes it
// opens the save / discard / cancel question instead.
bool EditorRequestLeave(EditorUi &ui, const EditorModel &m);
