// model.h -- what the show editor edits: the effect projects' records, every change a
// command that can be undone, validation, dirty tracking and saving.
//
// Panels read the model and change it only through the Edit* functions; each records one
// undo step (or merges into the last one while a gesture such as a drag lasts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/fex.h"

struct EditorProject {
    std::string label; // "part1"
    std::string path;  // the file on disk
    FexFileContents contents;
    std::vector<uint8_t> baseline; // FexEncode of the contents as last read or saved
    uint64_t revision = 0;         // counts changes (edits, undo, redo): live copies follow it
    std::string saveError;         // the last failed save's reason, "" after a good one
    int64_t diskStamp = 0;         // the file's modification time (ns) and size when read or saved
};

// One undo step: the operator list of one project changed at one place.
struct EditorStep {
    enum Kind : uint8_t { Replace, Insert, Remove, Move } kind = Replace;
    int project = 0;
    int index = 0, to = 0;      // operator index (Move: from index to to)
    FEX_Operator before, after; // Replace: both; Insert: after; Remove: before
    std::string label;          // "move key", for the panels' Edit menu
    std::string gesture;        // steps of one open gesture merge into one
};

struct EditorModel {
    std::vector<EditorProject> projects;
    std::vector<EditorStep> undo, redo;
    size_t undoLimit = 1000; // oldest steps are dropped beyond this
    std::string openGesture; // the gesture the last step may still take in, "" for none
    std::vector<FEX_Key> clipboard;
};

// Reads a project file into a new project of the model. False with the reason in error.
bool EditorOpenProject(EditorModel &m, const std::string &path, const std::string &label,
                       std::string &error);
// Adds contents already read (the baseline is their encoding).
void EditorAddProject(EditorModel &m, const std::string &path, const std::string &label,
                      const FexFileContents &contents);

// A problem that keeps a project from being saved, on operator op (key -1: the operator).
struct EditorProblem {
    int op = -1;
    int key = -1;
    std::string text;
};
std::vector<EditorProblem> EditorValidate(const EditorProject &p);

// Unsaved changes: the contents differ from what was last read or saved.
bool EditorDirty(const EditorProject &p);
bool EditorAnyDirty(const EditorModel &m);

// Writes every changed project (atomically, through the project writer); unchanged ones
// are not touched. A project with problems, or whose write fails, keeps its edits and
// gets the reason in saveError; error gets one line per failure. True when all went well.
bool EditorSave(EditorModel &m, std::string &error);

// Files changed on disk by someone else. The project whose file no longer is what was read
// or saved (time or size changed and the contents differ), -1 for none. A file only
// touched, with the same contents, is taken as it is without asking.
int EditorChangedOnDisk(EditorModel &m);
// The person's choice: take the file's version (the project's undo steps go, since they
// were made on the other version), or keep the edits (saving will write them over it).
bool EditorTakeDiskVersion(EditorModel &m, int p, std::string &error);
void EditorKeepMine(EditorModel &m, int p);

// Edits. Each returns false and changes nothing when an index is out of range or the edit
// would change nothing. gesture: a name for a continuous gesture (a drag); steps with the
// same gesture merge until EditorEndGesture.
bool EditSetKey(EditorModel &m, int p, int o, int k, const FEX_Key &key,
                const std::string &gesture = "");
bool EditMoveKey(EditorModel &m, int p, int o, int k, int32_t startDelta, int32_t endDelta,
                 const std::string &gesture = "");
bool EditInsertKey(EditorModel &m, int p, int o, int k, const FEX_Key &key);
bool EditDeleteKey(EditorModel &m, int p, int o, int k);
bool EditReorderKey(EditorModel &m, int p, int o, int from, int to);
bool EditSetParams(EditorModel &m, int p, int o, const uint8_t param[32],
                   const std::string &gesture = "");
// One parameter by its name in the kinds table (or "byte N" for a byte no parameter
// names): a number, 0 or 1 for a flag, a colour packed as 0xRRGGBB. False, nothing changed,
// when the operator's kind has no such parameter or the value is outside its range.
bool EditSetParam(EditorModel &m, int p, int o, const std::string &name, int32_t value,
                  const std::string &gesture = "");
bool EditSetTarget(EditorModel &m, int p, int o, int32_t target);
bool EditRename(EditorModel &m, int p, int o, const std::string &name);
// Off: the kind is stored negated, which the player does not act on; on again restores it.
bool EditSetEnabled(EditorModel &m, int p, int o, bool on);
bool OperatorEnabled(const FEX_Operator &op);
bool EditInsertOperator(EditorModel &m, int p, int o, const FEX_Operator &op);
bool EditDuplicateOperator(EditorModel &m, int p, int o);
bool EditDeleteOperator(EditorModel &m, int p, int o);
bool EditReorderOperator(EditorModel &m, int p, int from, int to);
// Copies keys [first, first + count) of an operator to the model's clipboard.
bool EditorCopyKeys(EditorModel &m, int p, int o, int first, int count);
// Appends the clipboard's keys to an operator, as one step.
bool EditPasteKeys(EditorModel &m, int p, int o);

void EditorEndGesture(EditorModel &m);
// Undoes or redoes one step; false when there is none.
bool EditorUndo(EditorModel &m);
bool EditorRedo(EditorModel &m);
