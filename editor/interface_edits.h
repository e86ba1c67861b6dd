// interface_edits.h -- interface files edited in the show editor: their layers (added,
// deleted, duplicated, reordered), each layer's texture, blend mode, text lines and keys,
// with undo, saving through the interface writer, and the player's copies that follow.
//
// The model keeps one edited copy per file name, however many projects name the file (and
// whether a blur pass uses it too): an edit is made once and every user sees it. Each edit
// returns false, changing nothing, with the reason in why, when it is refused.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/model.h"

struct ShowPlayer;

// The blend modes by name, in blend number order (0 off .. 4 colour).
constexpr int kEditorBlendCount = 5;
extern const char *const kEditorBlendNames[kEditorBlendCount];
// The blend mode's name, "blend N" for a number outside the five.
std::string EditorBlendName(uint8_t blend);

// The interface file an interface operator draws (its target's file name, "fade.ife"), ""
// for another kind or a target that is not one of the project's interfaces.
std::string EditorOperatorInterface(const EditorModel &m, int p, int o);
// The edited copy of an interface file by name, read from the data folder the first time
// (one made here and not written yet: from its text). Null, with the reason in error, when
// the file cannot be read.
EditorInterfaceFile *EditorOpenInterface(EditorModel &m, const std::string &name,
                                         std::string &error);
const EditorInterfaceFile *EditorFindInterface(const EditorModel &m, const std::string &name);
bool EditorInterfaceDirty(const EditorInterfaceFile &f);
// The names of the interface files with unsaved changes.
std::vector<std::string> EditorDirtyInterfaces(const EditorModel &m);

// The parts whose projects name the file (their labels, each once), and whether the file is
// one of the blur operator's passes.
std::vector<std::string> EditorInterfaceUsers(const EditorModel &m, const std::string &name);
bool EditorIsBlurPass(const std::string &name);

// The folders an interface file's layer textures are loaded from: "textures" for the
// projects' interfaces, "data" for the blur passes (a file may be both).
std::vector<std::string> EditorInterfaceTextureDirs(const EditorModel &m, const std::string &name);
// What a layer can name: the render textures, then the image files in the textures and the
// data folder ("textures/flare.tga", "data/scan.jpg"), sorted.
std::vector<std::string> EditorTextureChoices(const EditorModel &m);

// Layer edits on file name.
bool EditAddLayer(EditorModel &m, const std::string &name, int at, const ife_layer &layer,
                  std::string &why);
bool EditDeleteLayer(EditorModel &m, const std::string &name, int l, std::string &why);
bool EditDuplicateLayer(EditorModel &m, const std::string &name, int l, std::string &why);
// Layer from goes to place to (drawn in that order, first lowest).
bool EditMoveLayer(EditorModel &m, const std::string &name, int from, int to, std::string &why);
// The texture by name (a choice's folder prefix is dropped); refused when it is neither a
// render texture's name nor a file in every folder the file's layers are loaded from.
bool EditSetLayerTexture(EditorModel &m, const std::string &name, int l, const std::string &texture,
                         std::string &why);
bool EditSetLayerBlend(EditorModel &m, const std::string &name, int l, int blend, std::string &why);
// Text line 2 or 3 of the layer (stored, not drawn); refused when the file could not carry it.
bool EditSetLayerText(EditorModel &m, const std::string &name, int l, int line,
                      const std::string &text, std::string &why);
// Key k of layer l. Only the fields that change are checked against their ranges: time
// between its neighbours' (keys go in time order), positions, sizes and angle finite and
// within 100000, colours and alpha 0 to 255, curve 0 to 2.
bool EditSetLayerKey(EditorModel &m, const std::string &name, int l, int k, const ife_keys &key,
                     std::string &why, const std::string &gesture = "");
// A key goes in where its time puts it (after keys of the same time); its index in at.
bool EditAddLayerKey(EditorModel &m, const std::string &name, int l, const ife_keys &key,
                     std::string &why, int *at = nullptr);
bool EditDeleteLayerKey(EditorModel &m, const std::string &name, int l, int k, std::string &why);

// A new layer: an opaque white rectangle, alpha blended, at the screen's centre, one key at
// time.
ife_layer EditorNewLayer(int32_t time);
// The key the renderer starts from at time: the last at or before it (the first before all).
int EditorLayerKeyAt(const ife_layer &layer, float time);

// Handles on a layer's rectangle in the picture: its body and the corners and edges, by
// their side along the layer's own width (-1 left, 0 none, 1 right) and height (-1 bottom,
// 0 none, 1 top; the virtual screen's y goes up).
struct EditorLayerHandle {
    int u = 0, v = 0; // 0, 0: the body
};
// The handles the picture offers: the body, four corners, four edges.
const std::vector<EditorLayerHandle> &EditorLayerHandles();
// Where a handle is on the 1024 x 768 virtual screen for key k.
void EditorHandlePoint(const ife_keys &k, EditorLayerHandle h, float &x, float &y);
// The key after dragging handle h by (dx, dy) virtual-screen units from where it was in
// from: the body moves the rectangle, a corner or edge moves that side while the opposite
// one stays put (sizes keep their sign, at least 1 unit).
ife_keys EditorDragLayer(const ife_keys &from, EditorLayerHandle h, float dx, float dy);

// Model hooks: the undo step of an interface edit done or undone; saving every changed file
// (atomically, through the interface writer; one made here and not written yet goes with
// the model's new files), with "name not saved: reason" lines in error.
void EditorApplyInterfaceStep(EditorModel &m, EditorStep &s, bool forward);
bool EditorSaveInterfaces(EditorModel &m, std::string &error);
// For the recovery of unsaved edits: the files that differ from disk, as their text; a file
// put back from such a text (its baseline what the file on disk holds). False with the
// reason when the text does not read.
std::vector<std::pair<std::string, std::string>> EditorUnsavedInterfaces(const EditorModel &m);
bool EditorRecoveredInterface(const EditorModel &m, const std::string &name,
                              const std::string &text, EditorInterfaceFile &out,
                              std::string &error);

// The player's copies of an interface file: every project slot that loaded that file, and
// the blur pass that is that file, with the folder their textures come from.
struct EditorInterfaceSlot {
    ife_interface *ife = nullptr;
    const char *dir = "textures";
};
std::vector<EditorInterfaceSlot> EditorInterfaceSlots(ShowPlayer &player, const std::string &name);
