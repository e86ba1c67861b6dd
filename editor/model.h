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
#include "effects/show_file.h"

struct EditorProject {
    std::string label; // "part1"
    std::string path;  // the file on disk
    FexFileContents contents;
    std::vector<uint8_t> baseline; // FexEncode of the contents as last read or saved
    uint64_t revision = 0;         // counts changes (edits, undo, redo): live copies follow it
    std::string saveError;         // the last failed save's reason, "" after a good one
    int64_t diskStamp = 0;         // the file's modification time (ns) and size when read or saved
};

// An interface file as edited: one copy per file name, whichever projects (and blur passes)
// use it. Read from the data folder when first needed; see editor/interface_edits.h.
struct EditorInterfaceFile {
    std::string name;       // "fade.ife"
    std::string path;       // the file on disk
    ife_interface contents; // layer textures unresolved (0): the player resolves its own
    std::string baseline;   // IfeText of the contents as last read or saved
    uint64_t revision = 0;  // counts changes: live copies follow it
    std::string saveError;  // the last failed save's reason, "" after a good one
};

// One undo step: the operator list of one project changed at one place, the timeline, or
// an interface file.
struct EditorStep {
    enum Kind : uint8_t {
        Replace,
        Insert,
        Remove,
        Move,
        Timeline,
        Contents,
        Interface
    } kind = Replace;
    int project = 0;
    int index = 0, to = 0;      // operator index (Move: from index to to)
    FEX_Operator before, after; // Replace: both; Insert: after; Remove: before
    std::string label;          // "move key", for the panels' Edit menu
    std::string gesture;        // steps of one open gesture merge into one
    // Timeline: the show before and after, and the part (with its project) that the step
    // adds or removes at index, if any.
    ShowFile showBefore, showAfter;
    int added = -1, removed = -1;
    std::vector<EditorProject> part; // the project added or removed, one or none
    // Contents: the whole project before and after (its file lists changed).
    FexFileContents contentsBefore, contentsAfter;
    // Interface: the file (project is -1) and its layers before and after.
    std::string file;
    ife_interface ifeBefore, ifeAfter;
};

struct EditorModel {
    std::vector<EditorProject> projects;
    std::vector<EditorStep> undo, redo;
    size_t undoLimit = 1000; // oldest steps are dropped beyond this
    std::string openGesture; // the gesture the last step may still take in, "" for none
    std::vector<FEX_Key> clipboard;
    // The timeline: show.parts[i] plays projects[i].
    ShowFile show;
    std::string showPath;         // the show file, written on saving when the timeline changed
    std::string showBaseline;     // ShowFileJson of the timeline as last read or saved
    uint64_t showRevision = 0;    // counts timeline changes
    std::string dataDir = "data"; // where new projects are written
    // Files made in the editor (new interfaces), written on saving while a project names
    // them: their name in dataDir and their bytes.
    std::vector<std::pair<std::string, std::string>> newFiles;
    std::vector<EditorInterfaceFile> interfaces; // those opened for editing
    std::string texturesDir = "textures";        // where interface layers' textures are
};

// Reads a project file into a new project of the model. False with the reason in error.
bool EditorOpenProject(EditorModel &m, const std::string &path, const std::string &label,
                       std::string &error);
// Adds contents already read (the baseline is their encoding).
void EditorAddProject(EditorModel &m, const std::string &path, const std::string &label,
                      const FexFileContents &contents);

// The timeline the model's projects belong to (one project per part, in order), read from
// path or built in. The show file is written on saving only once the timeline changed.
void EditorSetShow(EditorModel &m, const ShowFile &show, const std::string &path);
bool EditorShowDirty(const EditorModel &m);

// A problem that keeps a project from being saved, on operator op (key -1: the operator).
struct EditorProblem {
    int op = -1;
    int key = -1;
    std::string text;
};
std::vector<EditorProblem> EditorValidate(const EditorProject &p);

// The reason a timeline edit gives when it would change nothing: not a refusal to show.
extern const char *const kEditorNothingChanges;

// Unsaved changes: the contents differ from what was last read or saved.
bool EditorDirty(const EditorProject &p);
bool EditorAnyDirty(const EditorModel &m);
// What is unsaved, for the window title and the question on leaving: the projects by their
// parts' names, the interface files, then "the timeline" (the show file); empty when nothing.
std::vector<std::string> EditorUnsaved(const EditorModel &m);
// The same, comma separated.
std::string EditorUnsavedNames(const EditorModel &m);
// Changes with every edit, undo and redo of the timeline, a project or an interface file.
uint64_t EditorRevision(const EditorModel &m);

// Writes every changed project (atomically, through the project writer), new ones included,
// then the show file when the timeline changed; what is unchanged is not touched. A project
// with problems, or whose write fails, keeps its edits and gets the reason in saveError;
// the show file then waits too, so that it never names a project not written. error gets
// one line per failure. True when all went well.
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

// Timeline edits. Each changes nothing and returns false, with the reason in why, when the
// timeline would not be a valid show (parts overlapping, out of order, empty; no part left)
// or nothing would change.
// Part i takes the times, divisor, name and truncation of part (its project stays).
bool EditSetPart(EditorModel &m, int i, const ShowPart &part, std::string &why,
                 const std::string &gesture = "");
bool EditSetShowLength(EditorModel &m, uint32_t length, std::string &why,
                       const std::string &gesture = "");
// The music's tempo (kShowMinBpm to kShowMaxBpm beats a minute) and its first beat, before
// the show's end; a tempo of 0 is refused with the reason (clearing is EditClearBeat).
bool EditSetBeat(EditorModel &m, double bpm, uint32_t beatMs, std::string &why,
                 const std::string &gesture = "");
// Takes the tempo away: no beats are shown and nothing snaps.
bool EditClearBeat(EditorModel &m, std::string &why);
// Splits part i near show time t (see ShowPartSplitPoint): the first half keeps the part's
// project, the second plays a new project, a copy whose keys move back by the first
// half's value, so that every frame stays as it was.
bool EditSplitPart(EditorModel &m, int i, uint32_t t, std::string &why);
// A new part of up to 10 s (whole seconds, value 0 to 1000) in the free stretch at or after
// show time t, before the show's end, playing contents as a new project file named after
// stem ("part" gives part.fex, else part_2.fex, ...). Its index comes back in added.
bool EditAddPart(EditorModel &m, uint32_t t, const FexFileContents &contents,
                 const std::string &stem, std::string &why, int *added = nullptr,
                 uint32_t maxLength = 10000);
// Where EditAddPart would put a part of up to maxLength ms at t: its start and length (whole
// seconds, 0 when there is no room).
void EditorFreeStretch(const EditorModel &m, uint32_t t, uint32_t maxLength, uint32_t &start,
                       uint32_t &length);
// A copy of part i and its project right after it.
bool EditDuplicatePart(EditorModel &m, int i, std::string &why);
// Removes part i from the timeline (its project file stays on disk).
bool EditDeletePart(EditorModel &m, int i, std::string &why);
// A project file name in the data folder that neither a part nor a file there has yet:
// stem + ".fex", else stem + "_2.fex", "_3", ...
std::string EditorFreeProjectName(const EditorModel &m, const std::string &stem);
// A file name in dataDir that neither a file there nor a file the model made and has not
// written yet (a new interface) takes: name, else stem_2.ext, stem_3.ext, ...
std::string EditorFreeDataName(const EditorModel &m, const std::string &name);
// A project that draws black: a full-screen viewport and a clear over value 0 to 1000.
FexFileContents EditorEmptyProject(const std::string &name);

// A recovery of the unsaved edits: the timeline and every project that differs from its
// file. Restoring puts them back as unsaved edits (without their undo steps); the projects
// it does not hold are read from their files. False with the reason when the bytes are no
// recovery or a project cannot be read.
std::vector<uint8_t> EditorRecoveryBytes(const EditorModel &m);
bool EditorRestore(EditorModel &m, const std::vector<uint8_t> &bytes, std::string &error);

// A new operator of a kind, as "Add operator" makes it: one key over the whole part (value 0
// to valueEnd; kinds whose value is a time run through it, the others hold the full 1000),
// colours full white, flags off, sizes of the full screen (1024 x 768) at 0, 0, and the
// project's first scene or interface as the target when the kind has one (a project without
// one shows the problem).
FEX_Operator EditorNewOperator(int32_t kind, double valueEnd);
// A project's files: a scene (a .grv in the data folder) or an interface (.ife) added to its
// list, or one removed when no operator targets it (the targets after it follow). False,
// with the reason, when the file is already there, is not a file of that kind in the data
// folder (or made here), or is still targeted.
bool EditAddFile(EditorModel &m, int p, bool scene, const std::string &file, std::string &why);
bool EditRemoveFile(EditorModel &m, int p, bool scene, int index, std::string &why);
// A new interface with no layers, named file in the data folder (written on saving), added
// to project p's interfaces.
bool EditNewInterface(EditorModel &m, int p, const std::string &file, std::string &why);
// The files of kind ".grv" or ".ife" in the data folder and those made here, by name.
std::vector<std::string> EditorDataFiles(const EditorModel &m, const std::string &extension);
// Does a step and records it (merged into the last one while its gesture is open): for
// commands kept in their own files.
void EditorRecordStep(EditorModel &m, EditorStep s);

void EditorEndGesture(EditorModel &m);
// Undoes or redoes one step; false when there is none.
bool EditorUndo(EditorModel &m);
bool EditorRedo(EditorModel &m);
