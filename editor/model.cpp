// model.cpp -- editor commands over the projects' operator lists, with undo and saving.
#include "editor/model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "editor/interface_edits.h"
#include "editor/params.h"
#include "effects/fex_kinds.h"
#include "interface/ife_write.h"
#include "engine/paths.h"
#include "modules/base/file_read.h"
#include "modules/base/file_write.h"

namespace {

// Edits operator lists and the show's timeline as steps that can be undone, and loads, saves and
// recovers the files behind them. An edit checks its arguments, builds an EditorStep and hands it
// to Record, which applies it and keeps it for EditorUndo and EditorRedo. A part and its project
// share one index in m.show.parts and m.projects, so the two lists have to change together.
// Unsaved work is found by encoding the contents and comparing them with a baseline, not by a
// flag. Operator and timeline steps also raise revision counts, which EditorRevision folds into
// one number.
bool ValidOp(const EditorModel &m, int p, int o) {
    return p >= 0 && static_cast<size_t>(p) < m.projects.size() && o >= 0 &&
           static_cast<size_t>(o) < m.projects[p].contents.operators.size();
}

// Does no range check: callers test the index first, with ValidOp or by hand, or take it from a
// recorded step.
std::vector<FEX_Operator> &Ops(EditorModel &m, int p) { return m.projects[p].contents.operators; }

// Compares the fields an edit can change, with the parameter block taken as raw bytes. keycount is
// left out because Change derives it from the keys just before asking.
bool SameOperator(const FEX_Operator &a, const FEX_Operator &b) {
    if (a.kind != b.kind || a.target != b.target || !(a.name == b.name) ||
        std::memcmp(a.param, b.param, sizeof a.param) != 0 || a.keys.size() != b.keys.size())
        return false;
    for (size_t i = 0; i < a.keys.size(); ++i) {
        const FEX_Key &x = a.keys[i], &y = b.keys[i];
        if (x.start != y.start || x.end != y.end || x.curve != y.curve || x.vs != y.vs ||
            x.vm != y.vm || x.ve != y.ve)
            return false;
    }
    return true;
}

// The timeline step's show goes in place, and its part's project comes or goes. The project
// taken out is kept in the step as it is then (saved or not), for the way back.
void ApplyTimeline(EditorModel &m, EditorStep &s, bool forward) {
    m.show = forward ? s.showAfter : s.showBefore;
    // One step adds or removes a project, and undoing it swaps the two roles. A step with added 2
    // puts a project in at 2 going forward and takes the one at 2 out going back; -1 means neither
    // happens.
    const int in = forward ? s.added : s.removed, out = forward ? s.removed : s.added;
    if (out >= 0) {
        // The project is moved into the step, unsaved edits included, before its emptied slot is
        // erased. This changes the step itself, so it has to be stored in the undo or redo list
        // after it was applied, not before.
        s.part.assign(1, std::move(m.projects[static_cast<size_t>(out)]));
        m.projects.erase(m.projects.begin() + out);
    }
    // s.part holds a project only while that project is outside the model. It is emptied once the
    // project is back, and the next run the other way fills it again.
    if (in >= 0 && !s.part.empty()) {
        m.projects.insert(m.projects.begin() + in, s.part.front());
        s.part.clear();
    }
    // Labels follow the part names by index, so this has to run after the project list has its new
    // order. The bound on both lists covers a model with more projects than parts or the reverse.
    for (size_t i = 0; i < m.projects.size() && i < m.show.parts.size(); ++i) {
        m.projects[i].label = m.show.parts[i].name;
        m.projects[i].revision++; // the player takes every part again
    }
    m.showRevision++;
}

// Runs one step in either direction without checking its indices. They hold because steps are
// undone and redone strictly in turn, so the lists are in the same state as when the step was
// made.
void Apply(EditorModel &m, EditorStep &s, bool forward) {
    // These two kinds leave early because s.project need not name a project for them: a timeline
    // step carries -1, which would be a bad index in the line that fetches the operators.
    if (s.kind == EditorStep::Timeline) return ApplyTimeline(m, s, forward);
    if (s.kind == EditorStep::Interface) return EditorApplyInterfaceStep(m, s, forward);
    std::vector<FEX_Operator> &ops = Ops(m, s.project);
    auto at = [&](int i) { return ops.begin() + i; };
    switch (s.kind) {
    case EditorStep::Replace:
        // The whole operator is swapped, so one kind of step serves key, parameter, name, target
        // and on/off edits alike.
        ops[s.index] = forward ? s.after : s.before;
        break;
    case EditorStep::Insert:
        if (forward)
            ops.insert(at(s.index), s.after);
        else
            ops.erase(at(s.index));
        break;
    case EditorStep::Remove:
        if (forward)
            ops.erase(at(s.index));
        else
            ops.insert(at(s.index), s.before);
        break;
    case EditorStep::Move: {
        // The destination is the index after the removal, which makes the way back the same move
        // with the ends exchanged. In A B C, moving 0 to 2 erases A and inserts it at 2, giving B
        // C A; undoing moves 2 to 0.
        int from = forward ? s.index : s.to, to = forward ? s.to : s.index;
        FEX_Operator op = std::move(ops[from]);
        // Erasing comes before inserting so that the destination counts the shortened list. Both
        // iterators are made afresh by at, since either call can invalidate older ones.
        ops.erase(at(from));
        ops.insert(at(to), std::move(op));
        break;
    }
    case EditorStep::Timeline: // done above
    case EditorStep::Interface:
        break;
    case EditorStep::Contents:
        m.projects[s.project].contents = forward ? s.contentsAfter : s.contentsBefore;
        break;
    }
    // Tells whoever watches the project that its contents are different. It rises on undo as well,
    // so a revision is a count of changes and not a version to return to.
    m.projects[s.project].revision++;
}

// Does a step and records it, merging into the last one while its gesture is open.
void Record(EditorModel &m, EditorStep s) {
    // The step is applied even when it is merged below, so the model shows each movement of a
    // gesture while the undo list gets one entry.
    Apply(m, s, true);
    // A fresh edit makes the undone steps unusable, because their indices and stored contents
    // belong to a state that is no longer reached.
    m.redo.clear();
    // An empty gesture name never merges, so plain commands each get their own entry.
    if (!s.gesture.empty() && s.gesture == m.openGesture && !m.undo.empty()) {
        EditorStep &last = m.undo.back();
        if (last.kind == EditorStep::Replace && s.kind == EditorStep::Replace &&
            last.project == s.project && last.index == s.index) {
            // Only the newer end state is taken; the older start stays. A drag that takes a value
            // from 0 to 5 and then to 9 ends as one step from 0 to 9, and one undo returns to 0.
            last.after = std::move(s.after);
            return;
        }
        // Steps that add or remove a part are kept apart, as each carries a project of its own
        // that a merge would lose.
        if (last.kind == EditorStep::Timeline && s.kind == EditorStep::Timeline && last.added < 0 &&
            last.removed < 0 && s.added < 0 && s.removed < 0) {
            last.showAfter = std::move(s.showAfter);
            return;
        }
        if (last.kind == EditorStep::Interface && s.kind == EditorStep::Interface &&
            last.file == s.file) {
            last.ifeAfter = std::move(s.ifeAfter);
            return;
        }
    }
    // Set from every step that is not merged, so one without a gesture closes whatever was open.
    m.openGesture = s.gesture;
    m.undo.push_back(std::move(s));
    // The oldest steps fall off first. That is harmless to the rest, since undo works from the
    // newest end and never needs a step before the first one kept.
    if (m.undo.size() > m.undoLimit)
        m.undo.erase(m.undo.begin(), m.undo.begin() + (m.undo.size() - m.undoLimit));
}

// Replaces operator o by the result of change, as one step; false when nothing changed.
template <typename F>
bool Change(EditorModel &m, int p, int o, const std::string &label, const std::string &gesture,
            F change) {
    // The edit is made on a copy and checked before anything is recorded, so a refusal by change,
    // or an edit that ends where it began, leaves the model, the undo list and the redo list
    // alone.
    if (!ValidOp(m, p, o)) return false;
    EditorStep s;
    s.kind = EditorStep::Replace;
    s.project = p;
    s.index = o;
    s.before = Ops(m, p)[o];
    s.after = s.before;
    if (!change(s.after)) return false;
    // Insertions, deletions and pastes alter only the key vector; the count stored beside it is
    // brought into line here once for all of them.
    s.after.keycount = static_cast<int32_t>(s.after.keys.size());
    if (SameOperator(s.before, s.after)) return false;
    s.label = label;
    s.gesture = gesture;
    Record(m, std::move(s));
    return true;
}

// Modification time and size in one number; 0 when the file cannot be seen.
int64_t DiskStamp(const std::string &path) {
    // The two values are combined with exclusive or, the size shifted up by 40 bits, so a change
    // of either normally gives another stamp. It is only a cheap hint: EditorChangedOnDisk reads
    // the file before it believes a difference.
    struct stat sb {};
    if (stat(path.c_str(), &sb) != 0) return 0;
    return (static_cast<int64_t>(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec) ^
           (static_cast<int64_t>(sb.st_size) << 40);
}

// The file's contents as the writer would give them back; false when it cannot be read.
bool ReadDisk(const std::string &path, FexFileContents &contents, std::string &error) {
    std::vector<uint8_t> bytes;
    std::string readError;
    if (!ReadWholeFile(path, bytes, readError)) {
        error = "cannot read " + path;
        return false;
    }
    std::string why;
    if (!FexDecode(bytes, contents, why)) {
        error = path + ": " + why;
        return false;
    }
    // The key counts are made to match the keys, as EditorAddProject does on loading, so that
    // encoding this version can be compared byte for byte with a baseline.
    for (FEX_Operator &op : contents.operators)
        op.keycount = static_cast<int32_t>(op.keys.size());
    return true;
}

// Accepts existing keys only. EditInsertKey has its own test because there the position just past
// the last key is valid too.
bool KeyIndex(const FEX_Operator &op, int k) {
    return k >= 0 && static_cast<size_t>(k) < op.keys.size();
}

} // namespace

// Nothing is added to the model unless the file was both read and decoded; on failure error holds
// the path, with the decoder's reason where there is one.
bool EditorOpenProject(EditorModel &m, const std::string &path, const std::string &label,
                       std::string &error) {
    std::vector<uint8_t> bytes;
    std::string readError;
    if (!ReadWholeFile(path, bytes, readError)) {
        error = "cannot read " + path;
        return false;
    }
    FexFileContents contents;
    std::string decodeError;
    if (!FexDecode(bytes, contents, decodeError)) {
        error = path + ": " + decodeError;
        return false;
    }
    EditorAddProject(m, path, label, contents);
    return true;
}

// Appends the project without an undo step. Its index is its place in the list, so projects should
// be added in the order of the show's parts.
void EditorAddProject(EditorModel &m, const std::string &path, const std::string &label,
                      const FexFileContents &contents) {
    EditorProject p;
    p.label = label;
    p.path = path;
    p.contents = contents;
    for (FEX_Operator &op : p.contents.operators)
        op.keycount = static_cast<int32_t>(op.keys.size());
    // The baseline is the encoding of the decoded contents, not the bytes of the file. A file that
    // would be written back differently therefore does not count as edited just for being opened.
    p.baseline = FexEncode(p.contents);
    p.diskStamp = DiskStamp(path);
    m.projects.push_back(std::move(p));
}

// Lists what would stop a save; an empty result means the project may be written. The edit
// functions let such states through, so a key can pass through a bad range while being dragged.
std::vector<EditorProblem> EditorValidate(const EditorProject &p) {
    std::vector<EditorProblem> out;
    const FexFileContents &c = p.contents;
    for (size_t o = 0; o < c.operators.size(); ++o) {
        const FEX_Operator &op = c.operators[o];
        int io = static_cast<int>(o);
        EditorTarget t = EditorKindTarget(op.kind);
        // Only operators aimed at a scene or an interface have a target to check. For the others
        // the count is 0 and both target tests are skipped.
        size_t count = t == EditorTarget::Scene       ? c.scenePaths.size()
                       : t == EditorTarget::Interface ? c.interfacePaths.size()
                                                      : 0;
        // An empty list gets its own message, since no target number could be right then.
        // Otherwise targets run from 0 to count - 1: with 2 scenes, target 2 is reported.
        if (t != EditorTarget::None && count == 0)
            out.push_back({io, -1,
                           std::string("the project has no ") +
                               (t == EditorTarget::Scene ? "scene" : "interface") +
                               " for it: add one under Files"});
        else if (t != EditorTarget::None &&
                 (op.target < 0 || static_cast<size_t>(op.target) >= count))
            out.push_back({io, -1,
                           "target " + std::to_string(op.target) + " is not one of the " +
                               std::to_string(count) +
                               (t == EditorTarget::Scene ? " scenes" : " interfaces")});
        for (size_t k = 0; k < op.keys.size(); ++k) {
            const FEX_Key &key = op.keys[k];
            // A key whose end equals its start passes; only an end before the start is a problem.
            if (key.end < key.start)
                out.push_back({io, static_cast<int>(k),
                               "key " + std::to_string(k) + ": end " + std::to_string(key.end) +
                                   " is before start " + std::to_string(key.start)});
            if (key.curve > 2)
                out.push_back({io, static_cast<int>(k),
                               "key " + std::to_string(k) + ": curve " + std::to_string(key.curve) +
                                   " is not 0, 1 or 2"});
        }
    }
    return out;
}

// Encodes the whole project on each call. In return, undoing back to the saved state makes the
// project clean again, which a flag set by edits would miss.
bool EditorDirty(const EditorProject &p) { return FexEncode(p.contents) != p.baseline; }

const char *const kEditorNothingChanges = "nothing changes";

bool EditorAnyDirty(const EditorModel &m) {
    for (const EditorProject &p : m.projects)
        if (EditorDirty(p)) return true;
    return EditorShowDirty(m) || !EditorDirtyInterfaces(m).empty();
}

// Names projects by label, interface files by name and then the show, in that order. It uses the
// same three tests as EditorAnyDirty, so the list is empty exactly when that returns false.
std::vector<std::string> EditorUnsaved(const EditorModel &m) {
    std::vector<std::string> names;
    for (const EditorProject &p : m.projects)
        if (EditorDirty(p)) names.push_back(p.label);
    for (const std::string &f : EditorDirtyInterfaces(m))
        names.push_back(f);
    if (EditorShowDirty(m)) names.push_back("the timeline");
    return names;
}

std::string EditorUnsavedNames(const EditorModel &m) {
    std::string names;
    for (const std::string &name : EditorUnsaved(m))
        names += (names.empty() ? "" : ", ") + name;
    return names;
}

uint64_t EditorRevision(const EditorModel &m) {
    // Each count is multiplied in, so its position matters and not only the sum. With the show at
    // 0, projects at 1 and 0 give 31 while 0 and 1 give 1. Only a difference between two results
    // means something, not which is larger.
    uint64_t revision = m.showRevision * 1000003u;
    for (const EditorProject &p : m.projects)
        revision = revision * 31 + p.revision;
    for (const EditorInterfaceFile &f : m.interfaces)
        revision = revision * 37 + f.revision;
    return revision;
}

// Takes a show as the saved state, with no undo step. Labels are set for the projects already in
// the model, so those should be loaded before this call.
void EditorSetShow(EditorModel &m, const ShowFile &show, const std::string &path) {
    m.show = show;
    m.showPath = path;
    m.showBaseline = ShowFileJson(show);
    for (size_t i = 0; i < m.projects.size() && i < show.parts.size(); ++i)
        m.projects[i].label = show.parts[i].name;
    m.showRevision++;
}

bool EditorShowDirty(const EditorModel &m) {
    // A show without a path has nowhere to be written and is never dirty. The comparison uses the
    // text that would be saved, so a timeline undone to its saved form is clean again.
    return !m.showPath.empty() && ShowFileJson(m.show) != m.showBaseline;
}

namespace {

// Writes in order of dependence: projects, then new interface files, then the show that names the
// projects. One project's failure does not stop the others; each adds a line to error, and success
// means error stayed empty.
bool SaveProjectsAndShow(EditorModel &m, std::string &error) {
    error.clear();
    for (EditorProject &p : m.projects) {
        std::vector<uint8_t> bytes = FexEncode(p.contents);
        // Unchanged projects are neither written nor validated, so a problem that was already in a
        // loaded file does not block saving the rest.
        if (bytes == p.baseline) continue;
        std::vector<EditorProblem> problems = EditorValidate(p);
        if (!problems.empty()) {
            const EditorProblem &first = problems.front();
            p.saveError = "operator " + std::to_string(first.op) + ": " + first.text;
            if (problems.size() > 1)
                p.saveError += " (and " + std::to_string(problems.size() - 1) + " more)";
        } else {
            if (WriteFileNamed(p.path, bytes.data(), bytes.size(), p.saveError)) {
                // The baseline moves on only after a successful write, so a failed project stays
                // dirty and is tried again next time. The stamp is renewed as well, otherwise
                // EditorChangedOnDisk would have to reread the editor's own write.
                p.baseline = std::move(bytes);
                p.saveError.clear();
                p.diskStamp = DiskStamp(p.path);
                continue;
            }
        }
        error += (error.empty() ? "" : "\n") + p.label + " not saved: " + p.saveError;
    }
    // Files made here, once a project that names them is written.
    for (auto it = m.newFiles.begin(); it != m.newFiles.end();) {
        bool named = false;
        // Looks for a project that lists the file and is clean, meaning it was just written or had
        // no changes. If the naming project failed to save, or the naming was undone, the file
        // waits in m.newFiles for a later save.
        for (const EditorProject &p : m.projects)
            for (const std::string &f : p.contents.interfacePaths)
                named = named || (FexBaseName(f) == it->first && !EditorDirty(p));
        std::string why;
        if (!named) {
            ++it;
        } else if (WriteFileNamed(m.dataDir + "/" + it->first, it->second, why)) {
            // erase returns the next entry, so the iterator is advanced by hand only in the
            // branches that keep the entry.
            it = m.newFiles.erase(it);
        } else {
            error += (error.empty() ? "" : "\n") + it->first + " not saved: " + why;
            ++it;
        }
    }
    if (!EditorShowDirty(m)) return error.empty();
    std::string why;
    const std::string text = ShowFileJson(m.show);
    // Any earlier failure holds the show back, so the file on disk does not come to name a project
    // that is not there.
    if (!error.empty())
        error += "\n" + m.showPath + " not saved: it names a project that was not saved";
    else if (WriteFileNamed(m.showPath, text.data(), text.size(), why))
        m.showBaseline = text;
    else
        error = m.showPath + " not saved: " + why;
    return error.empty();
}

} // namespace

bool EditorSave(EditorModel &m, std::string &error) {
    // Interface files are written apart from the projects: neither failure holds back the other.
    std::string interfaceError;
    const bool interfacesSaved = EditorSaveInterfaces(m, interfaceError);
    const bool saved = SaveProjectsAndShow(m, error);
    // The interface messages come first, on their own lines. Both savers have already run by now,
    // so one failure cannot hide the other's message.
    if (!interfacesSaved) error = interfaceError + (error.empty() ? "" : "\n" + error);
    return saved && interfacesSaved;
}

// Returns the first project whose file holds something other than its baseline, or -1. Others are
// found on later calls, once EditorTakeDiskVersion or EditorKeepMine has settled this one and
// renewed its stamp.
int EditorChangedOnDisk(EditorModel &m) {
    for (size_t i = 0; i < m.projects.size(); ++i) {
        EditorProject &p = m.projects[i];
        int64_t stamp = DiskStamp(p.path);
        // A stamp of 0 means the file cannot be seen, as with a new project not yet written or a
        // file being replaced; that is not reported as a change.
        if (stamp == 0 || stamp == p.diskStamp) continue;
        FexFileContents disk;
        std::string error;
        if (!ReadDisk(p.path, disk, error)) continue; // half written or broken: look again later
        if (FexEncode(disk) == p.baseline) {
            p.diskStamp = stamp; // touched, not changed
            continue;
        }
        return static_cast<int>(i);
    }
    return -1;
}

// Replaces the project by its file, dropping unsaved edits. This is not a step and cannot be
// undone; if the file cannot be read, the project stays as it was.
bool EditorTakeDiskVersion(EditorModel &m, int p, std::string &error) {
    if (p < 0 || static_cast<size_t>(p) >= m.projects.size()) return false;
    EditorProject &pj = m.projects[static_cast<size_t>(p)];
    FexFileContents disk;
    // The stamp is taken before reading. If the file is written again in between, the stored stamp
    // is the older one and EditorChangedOnDisk notices the difference next time.
    int64_t stamp = DiskStamp(pj.path);
    if (!ReadDisk(pj.path, disk, error)) return false;
    pj.contents = std::move(disk);
    pj.baseline = FexEncode(pj.contents);
    pj.diskStamp = stamp;
    pj.revision++;
    // Steps on this project hold indices and operators of the contents just replaced, so they
    // leave both lists. Timeline steps carry project -1 and stay.
    auto other = [p](const EditorStep &s) { return s.project == p; };
    m.undo.erase(std::remove_if(m.undo.begin(), m.undo.end(), other), m.undo.end());
    m.redo.erase(std::remove_if(m.redo.begin(), m.redo.end(), other), m.redo.end());
    m.openGesture.clear();
    return true;
}

void EditorKeepMine(EditorModel &m, int p) {
    if (p < 0 || static_cast<size_t>(p) >= m.projects.size()) return;
    EditorProject &pj = m.projects[static_cast<size_t>(p)];
    FexFileContents disk;
    std::string error;
    pj.diskStamp = DiskStamp(pj.path);
    // Unsaved from now on compared with what the file holds.
    if (ReadDisk(pj.path, disk, error)) pj.baseline = FexEncode(disk);
    pj.revision++; // the show may have reloaded the file's version: it gets the edits again
}

bool EditSetKey(EditorModel &m, int p, int o, int k, const FEX_Key &key,
                const std::string &gesture) {
    return Change(m, p, o, "change key", gesture, [&](FEX_Operator &op) {
        if (!KeyIndex(op, k)) return false;
        op.keys[k] = key;
        return true;
    });
}

bool EditMoveKey(EditorModel &m, int p, int o, int k, int32_t startDelta, int32_t endDelta,
                 const std::string &gesture) {
    return Change(m, p, o, "move key", gesture, [&](FEX_Operator &op) {
        if (!KeyIndex(op, k)) return false;
        // The two ends move separately: equal deltas shift the key, and a delta of 0 on one side
        // stretches it. An end pushed before its start is accepted here and reported by
        // EditorValidate.
        op.keys[k].start += startDelta;
        op.keys[k].end += endDelta;
        return true;
    });
}

bool EditInsertKey(EditorModel &m, int p, int o, int k, const FEX_Key &key) {
    return Change(m, p, o, "add key", "", [&](FEX_Operator &op) {
        // k may equal the number of keys, which appends. With 3 keys, 0 to 3 are valid and 4 is
        // refused.
        if (k < 0 || static_cast<size_t>(k) > op.keys.size()) return false;
        op.keys.insert(op.keys.begin() + k, key);
        return true;
    });
}

bool EditDeleteKey(EditorModel &m, int p, int o, int k) {
    return Change(m, p, o, "delete key", "", [&](FEX_Operator &op) {
        if (!KeyIndex(op, k)) return false;
        op.keys.erase(op.keys.begin() + k);
        return true;
    });
}

bool EditReorderKey(EditorModel &m, int p, int o, int from, int to) {
    return Change(m, p, o, "reorder keys", "", [&](FEX_Operator &op) {
        if (!KeyIndex(op, from) || !KeyIndex(op, to)) return false;
        FEX_Key key = op.keys[from];
        op.keys.erase(op.keys.begin() + from);
        // to is the key's final index, counted after the removal. In A B C, from 0 to 2 gives B C
        // A. With from equal to to, the list is unchanged and Change records nothing.
        op.keys.insert(op.keys.begin() + to, key);
        return true;
    });
}

bool EditSetParams(EditorModel &m, int p, int o, const uint8_t param[32],
                   const std::string &gesture) {
    return Change(m, p, o, "change parameters", gesture, [&](FEX_Operator &op) {
        std::memcpy(op.param, param, sizeof op.param);
        return true;
    });
}

bool EditSetParam(EditorModel &m, int p, int o, const std::string &name, int32_t value,
                  const std::string &gesture) {
    return Change(m, p, o, "change " + name, gesture, [&](FEX_Operator &op) {
        const std::vector<EditorParam> params = EditorOperatorParams(op.kind);
        const EditorParam *e = EditorFindParam(params, name);
        // A name the operator's kind does not have, or a value outside the parameter's range, is
        // refused before the bytes are touched. EditSetParams copies the raw block without such a
        // test.
        if (!e || !EditorParamInRange(*e, value)) return false;
        EditorPutParam(op.param, *e, value);
        return true;
    });
}

bool EditSetTarget(EditorModel &m, int p, int o, int32_t target) {
    return Change(m, p, o, "change target", "", [&](FEX_Operator &op) {
        // Any number is taken; a target the project does not have is reported by EditorValidate
        // and keeps the project from being saved.
        op.target = target;
        return true;
    });
}

bool EditRename(EditorModel &m, int p, int o, const std::string &name) {
    return Change(m, p, o, "rename", "", [&](FEX_Operator &op) {
        op.name = text255(name);
        return true;
    });
}

bool OperatorEnabled(const FEX_Operator &op) { return FexOperatorOn(op.kind); }

bool EditSetEnabled(EditorModel &m, int p, int o, bool on) {
    return Change(m, p, o, on ? "turn on" : "turn off", "", [&](FEX_Operator &op) {
        // On and off are part of the kind number itself, so turning an operator means changing its
        // kind. When the number comes back the same there is nothing to do and no step is made.
        const int32_t turned = FexTurnOperator(op.kind, on);
        if (turned == op.kind) return false;
        op.kind = turned;
        return true;
    });
}

bool EditInsertOperator(EditorModel &m, int p, int o, const FEX_Operator &op) {
    // o may equal the number of operators, which appends; ValidOp would refuse that position, so
    // the test is written out here.
    if (p < 0 || static_cast<size_t>(p) >= m.projects.size() || o < 0 ||
        static_cast<size_t>(o) > Ops(m, p).size())
        return false;
    EditorStep s;
    s.kind = EditorStep::Insert;
    s.project = p;
    s.index = o;
    s.after = op;
    s.after.keycount = static_cast<int32_t>(op.keys.size());
    s.label = "add operator";
    Record(m, std::move(s));
    return true;
}

bool EditDuplicateOperator(EditorModel &m, int p, int o) {
    if (!ValidOp(m, p, o)) return false;
    // A copy is taken and placed directly after the original. A reference into the list would be
    // risky, because inserting there can move its elements.
    FEX_Operator copy = Ops(m, p)[o];
    return EditInsertOperator(m, p, o + 1, copy);
}

bool EditDeleteOperator(EditorModel &m, int p, int o) {
    if (!ValidOp(m, p, o)) return false;
    EditorStep s;
    s.kind = EditorStep::Remove;
    s.project = p;
    s.index = o;
    // The removed operator is kept whole in the step, as undoing has no other source for its keys
    // and parameters.
    s.before = Ops(m, p)[o];
    s.label = "delete operator";
    Record(m, std::move(s));
    return true;
}

bool EditReorderOperator(EditorModel &m, int p, int from, int to) {
    if (!ValidOp(m, p, from) || !ValidOp(m, p, to) || from == to) return false;
    EditorStep s;
    s.kind = EditorStep::Move;
    s.project = p;
    s.index = from;
    s.to = to;
    s.label = "reorder operators";
    Record(m, std::move(s));
    return true;
}

// Fills the model's clipboard without recording a step. The keys are copied by value, so they
// outlive the operator and can be pasted into any project of the model.
bool EditorCopyKeys(EditorModel &m, int p, int o, int first, int count) {
    if (!ValidOp(m, p, o) || count <= 0) return false;
    const FEX_Operator &op = Ops(m, p)[o];
    // Checking the first and last key covers the whole run, since count is at least 1. With 5
    // keys, first 3 and count 2 end at key 4 and pass; count 3 would reach 5 and is refused.
    if (!KeyIndex(op, first) || !KeyIndex(op, first + count - 1)) return false;
    m.clipboard.assign(op.keys.begin() + first, op.keys.begin() + first + count);
    return true;
}

bool EditPasteKeys(EditorModel &m, int p, int o) {
    if (m.clipboard.empty()) return false;
    return Change(m, p, o, "paste keys", "", [&](FEX_Operator &op) {
        // The keys go to the end of the list with their times unchanged; they are not sorted in
        // among the existing ones.
        op.keys.insert(op.keys.end(), m.clipboard.begin(), m.clipboard.end());
        return true;
    });
}

void EditorRecordStep(EditorModel &m, EditorStep s) { Record(m, std::move(s)); }

// Closes the open gesture, so a later drag under the same name starts an undo entry of its own.
void EditorEndGesture(EditorModel &m) { m.openGesture.clear(); }

bool EditorUndo(EditorModel &m) {
    if (m.undo.empty()) return false;
    EditorStep s = std::move(m.undo.back());
    m.undo.pop_back();
    // Applied before it is stored in the redo list, since a timeline step takes a project out of
    // the model into itself and redo needs it there.
    Apply(m, s, false);
    m.redo.push_back(std::move(s));
    // Without this, a gesture still going on could merge its next change into an older step that
    // happens to be last now.
    m.openGesture.clear();
    return true;
}

bool EditorRedo(EditorModel &m) {
    if (m.redo.empty()) return false;
    EditorStep s = std::move(m.redo.back());
    m.redo.pop_back();
    Apply(m, s, true);
    m.undo.push_back(std::move(s));
    m.openGesture.clear();
    return true;
}

namespace {

// Records a timeline change, after checking that it leaves a valid show.
bool ChangeTimeline(EditorModel &m, ShowFile after, const std::string &label, std::string &why,
                    const std::string &gesture = "", int added = -1, int removed = -1,
                    EditorProject *project = nullptr) {
    // The check runs on the proposed show, before the model is touched. An empty why means it
    // passed, so on success the caller's text is left empty.
    why = ShowTimelineProblem(after);
    if (!why.empty()) return false;
    // Compared as the text that would be written. Steps that add or remove a part skip the test,
    // because they also change the project list.
    if (added < 0 && removed < 0 && ShowFileJson(after) == ShowFileJson(m.show)) {
        why = kEditorNothingChanges;
        return false;
    }
    EditorStep s;
    s.kind = EditorStep::Timeline;
    s.project = -1; // no one project's: taking a project's file version keeps it
    s.label = label;
    s.gesture = gesture;
    s.showBefore = m.show;
    s.showAfter = std::move(after);
    s.added = added;
    s.removed = removed;
    // A part being added waits in the step until ApplyTimeline moves it into the model. The
    // caller's project is moved from and must not be used afterwards.
    if (project) s.part.push_back(std::move(*project));
    Record(m, std::move(s));
    return true;
}

// Asks for the index in both lists, since the part's project is reached by the same number.
bool ValidPart(const EditorModel &m, int i, std::string &why) {
    if (i >= 0 && static_cast<size_t>(i) < m.show.parts.size() &&
        static_cast<size_t>(i) < m.projects.size())
        return true;
    why = "no such part";
    return false;
}

bool FileExists(const std::string &path) {
    struct stat sb {};
    return stat(path.c_str(), &sb) == 0;
}

// A new project of the model: not on disk yet, so unsaved until written.
EditorProject NewProject(const EditorModel &m, const std::string &file, const std::string &label,
                         const FexFileContents &contents) {
    // The baseline is left unset, which is what makes EditorDirty report the project until a save
    // has written it.
    EditorProject p;
    p.label = label;
    p.path = m.dataDir + "/" + file;
    p.contents = contents;
    for (FEX_Operator &op : p.contents.operators)
        op.keycount = static_cast<int32_t>(op.keys.size());
    p.revision = 1;
    return p;
}

// Inserts a part playing a new project where the timeline order puts it.
bool InsertPart(EditorModel &m, const ShowPart &part, const FexFileContents &contents,
                const std::string &label, std::string &why, int *added) {
    ShowFile after = m.show;
    size_t at = 0;
    // Stops at the first part that does not start earlier. With parts at 0, 5000 and 9000, a new
    // one at 7000 gets index 2. The same index is then used for the project list.
    while (at < after.parts.size() && after.parts[at].start < part.start)
        ++at;
    after.parts.insert(after.parts.begin() + static_cast<long>(at), part);
    EditorProject project = NewProject(m, part.project, part.name, contents);
    if (!ChangeTimeline(m, std::move(after), label, why, "", static_cast<int>(at), -1, &project))
        return false;
    // The index is given out only once the step was recorded; after a refusal the caller's
    // variable is untouched.
    if (added) *added = static_cast<int>(at);
    return true;
}

} // namespace

bool EditSetPart(EditorModel &m, int i, const ShowPart &part, std::string &why,
                 const std::string &gesture) {
    if (!ValidPart(m, i, why)) return false;
    ShowFile after = m.show;
    ShowPart &p = after.parts[static_cast<size_t>(i)];
    // The project file stays whatever the caller passes in, because m.projects[i] remains in place
    // and would no longer belong to a part that names another file.
    const std::string project = p.project;
    p = part;
    p.project = project;
    return ChangeTimeline(m, std::move(after), "change part", why, gesture);
}

bool EditSetShowLength(EditorModel &m, uint32_t length, std::string &why,
                       const std::string &gesture) {
    ShowFile after = m.show;
    after.length = length;
    return ChangeTimeline(m, std::move(after), "show length", why, gesture);
}

bool EditSetBeat(EditorModel &m, double bpm, uint32_t beatMs, std::string &why,
                 const std::string &gesture) {
    // A bpm of 0 is how a show without a beat is stored, as EditClearBeat does, so it cannot also
    // be set as a tempo.
    if (bpm == 0) {
        char buf[96];
        std::snprintf(buf, sizeof buf,
                      "a BPM of 0 is no tempo: give %g to %g beats a minute, or clear the beat",
                      kShowMinBpm, kShowMaxBpm);
        why = buf;
        return false;
    }
    ShowFile after = m.show;
    after.bpm = bpm;
    after.beatMs = beatMs;
    return ChangeTimeline(m, std::move(after), "beat", why, gesture);
}

bool EditClearBeat(EditorModel &m, std::string &why) {
    ShowFile after = m.show;
    after.bpm = 0;
    after.beatMs = 0;
    return ChangeTimeline(m, std::move(after), "clear beat", why);
}

bool EditSplitPart(EditorModel &m, int i, uint32_t t, std::string &why) {
    if (!ValidPart(m, i, why)) return false;
    const ShowPart &p = m.show.parts[static_cast<size_t>(i)];
    uint32_t at = 0;
    int32_t units = 0;
    // Gives the show time to cut at and, in units, the value the first half reaches there. It is
    // false when t does not fall inside the part.
    if (!ShowPartSplitPoint(p, t, at, units)) {
        why = "the playhead is not inside " + p.name;
        return false;
    }
    // The second half plays the same frames: its keys move back by the first half's value.
    FexFileContents second = m.projects[static_cast<size_t>(i)].contents;
    for (FEX_Operator &op : second.operators) {
        std::vector<FEX_Key> kept;
        for (FEX_Key k : op.keys) {
            // With units 400, a key from 0 to 399 is dropped, and one from 300 to 900 becomes -100
            // to 500: the negative start keeps its shape as if it had begun earlier. The wider
            // type keeps the test from overflowing.
            if (static_cast<int64_t>(k.end) - units < 0) continue; // over before the second half
            k.start -= units;
            k.end -= units;
            kept.push_back(k);
        }
        op.keys = std::move(kept);
    }
    ShowFile after = m.show;
    // Both halves are copied from p, which refers into m.show, before the step is recorded and the
    // show replaced. The first half keeps its project and all its keys; only its end moves.
    ShowPart first = p, rest = p;
    first.end = at;
    rest.start = at;
    // The second half needs a file of its own, as its keys now differ. Its name is picked while
    // the model still has the old timeline.
    rest.project = EditorFreeProjectName(m, ShowPartDefaultName(p.project));
    rest.name = ShowPartDefaultName(rest.project);
    after.parts[static_cast<size_t>(i)] = first;
    after.parts.insert(after.parts.begin() + i + 1, rest);
    EditorProject project = NewProject(m, rest.project, rest.name, second);
    return ChangeTimeline(m, std::move(after), "split part", why, "", i + 1, -1, &project);
}

void EditorFreeStretch(const EditorModel &m, uint32_t t, uint32_t maxLength, uint32_t &start,
                       uint32_t &length) {
    // The free stretch at t, or after the part that holds t.
    start = t;
    uint32_t limit = kShowMaxLength;
    for (const ShowPart &p : m.show.parts)
        if (start >= p.start && start < p.end) start = p.end;
    limit = std::min(limit, m.show.length); // past the end nothing plays
    for (const ShowPart &p : m.show.parts)
        if (p.start >= start) limit = std::min(limit, p.start);
    // Whole seconds only. With parts at 0-5000 and 12500-20000 in a show of 30000, asking at 3000
    // with a maximum of 10000 gives start 5000, limit 12500 and length 7000. A gap under a second
    // gives 0, which EditAddPart refuses.
    length = start < limit ? std::min<uint32_t>(maxLength, (limit - start) / 1000 * 1000) : 0;
}

bool EditAddPart(EditorModel &m, uint32_t t, const FexFileContents &contents,
                 const std::string &stem, std::string &why, int *added, uint32_t maxLength) {
    uint32_t start = 0, length = 0;
    EditorFreeStretch(m, t, maxLength, start, length);
    if (length == 0) {
        why = "no room for a part of a second at " + ShowTimeText(start);
        return false;
    }
    ShowPart part;
    part.project = EditorFreeProjectName(m, stem);
    part.name = ShowPartDefaultName(part.project);
    part.start = start;
    part.end = start + length;
    // One for each second of the part, so a part of 7000 gets 7.
    part.divisor = length / 1000;
    return InsertPart(m, part, contents, "add part", why, added);
}

bool EditDuplicatePart(EditorModel &m, int i, std::string &why) {
    if (!ValidPart(m, i, why)) return false;
    ShowPart part = m.show.parts[static_cast<size_t>(i)];
    const uint32_t length = part.end - part.start;
    // The copy begins where the original ends and has the same length. Later parts are not moved
    // to make room; ChangeTimeline decides whether the result is a valid show.
    part.start = part.end;
    part.end = part.start + length;
    part.project = EditorFreeProjectName(m, ShowPartDefaultName(part.project));
    part.name = ShowPartDefaultName(part.project);
    return InsertPart(m, part, m.projects[static_cast<size_t>(i)].contents, "duplicate part", why,
                      nullptr);
}

bool EditDeletePart(EditorModel &m, int i, std::string &why) {
    if (!ValidPart(m, i, why)) return false;
    if (m.show.parts.size() == 1) {
        why = "a show needs at least one part";
        return false;
    }
    ShowFile after = m.show;
    after.parts.erase(after.parts.begin() + i);
    // The project goes into the step with its unsaved edits and comes back on undo. Its file in
    // the data folder is not deleted.
    return ChangeTimeline(m, std::move(after), "delete part", why, "", -1, i);
}

// Checks the show, the loaded projects and the folder, since a new project exists in the model
// before it exists on disk.
std::string EditorFreeProjectName(const EditorModel &m, const std::string &stem) {
    auto taken = [&](const std::string &file) {
        for (const ShowPart &p : m.show.parts)
            if (p.project == file) return true;
        for (const EditorProject &p : m.projects)
            if (FexBaseName(p.path) == file) return true;
        return FileExists(m.dataDir + "/" + file);
    };
    // "part_2" gives "part_3", not "part_2_2".
    std::string base = stem.empty() ? "part" : stem;
    const size_t cut = base.find_last_not_of("0123456789");
    // Cuts only digits after an underscore that has something before it: "part_2" becomes "part",
    // while "scene12", "part_" and "_2" stay. The bare name is then tried first, so "part_2" gives
    // "part_3" only when "part.fex" and "part_2.fex" are both taken.
    if (cut != std::string::npos && cut > 0 && cut + 1 < base.size() && base[cut] == '_')
        base.erase(cut);
    if (!taken(base + ".fex")) return base + ".fex";
    for (int n = 2;; ++n) {
        std::string file = base + "_" + std::to_string(n) + ".fex";
        if (!taken(file)) return file;
    }
}

std::string EditorFreeDataName(const EditorModel &m, const std::string &name) {
    auto taken = [&](const std::string &file) {
        for (const auto &made : m.newFiles)
            if (made.first == file) return true;
        return FileExists(m.dataDir + "/" + file);
    };
    const size_t dot = name.rfind('.');
    // Without a dot, substr takes the whole name and the extension is empty. A taken "menu.ife"
    // becomes "menu_2.ife", then "menu_3.ife".
    const std::string stem = name.substr(0, dot),
                      ext = dot == std::string::npos ? "" : name.substr(dot);
    std::string out = name;
    for (int n = 2; taken(out); ++n)
        out = stem + "_" + std::to_string(n) + ext;
    return out;
}

// Starts a project with two operators that need no scene or interface file, so EditorValidate
// finds no missing target. The viewport comes first in the list, then the clear.
FexFileContents EditorEmptyProject(const std::string &name) {
    FexFileContents c;
    c.name = name;
    const FEX_Key whole{0, 999, 0, 1000, 1000, 1000};
    FEX_Operator viewport;
    viewport.kind = kFexViewport;
    viewport.name = text255("full screen");
    viewport.keys = {whole};
    FexSetParam(viewport, "width", 1024);
    FexSetParam(viewport, "height", 768);
    FEX_Operator clear;
    clear.kind = kFexClear;
    clear.name = text255("clear");
    clear.keys = {whole};
    for (const char *flag : {"clear_colour", "clear_depth", "clear_stencil"})
        FexSetParam(clear, flag, 1);
    for (FEX_Operator *op : {&viewport, &clear}) {
        op->keycount = 1;
        c.operators.push_back(*op);
    }
    return c;
}

namespace {
// Written into each recovery and compared on reading; with another text here, EditorRestore would
// refuse recoveries made before the change.
constexpr const char *kRecoveryKind = "morrowen editor recovery";
}

// Holds the whole show but only the dirty projects and unsaved interface files; EditorRestore
// takes the rest from the model or the disk. Baselines are not stored, so saving stays a separate
// act after a restore.
std::vector<uint8_t> EditorRecoveryBytes(const EditorModel &m) {
    nlohmann::json j;
    j["kind"] = kRecoveryKind;
    j["version"] = 1;
    j["show"] = ShowFileJson(m.show);
    j["projects"] = nlohmann::json::array();
    for (const EditorProject &p : m.projects)
        if (EditorDirty(p))
            j["projects"].push_back(
                {{"path", p.path}, {"bytes", nlohmann::json::binary(FexEncode(p.contents))}});
    j["interfaces"] = nlohmann::json::array();
    for (const auto &[name, text] : EditorUnsavedInterfaces(m))
        j["interfaces"].push_back({{"name", name}, {"text", text}});
    // CBOR can carry the encoded projects as plain bytes, which JSON text has no type for.
    return nlohmann::json::to_cbor(j);
}

// Reads and checks everything into local variables first and assigns to the model's lists only at
// the end, so damaged data or a missing project does not leave half of a recovery in them.
bool EditorRestore(EditorModel &m, const std::vector<uint8_t> &bytes, std::string &error) {
    // The last argument turns parse exceptions off: bytes that are not CBOR give a discarded
    // value, which the test below catches.
    nlohmann::json j = nlohmann::json::from_cbor(bytes, true, false);
    if (j.is_discarded() || !j.is_object() || j.value("kind", "") != kRecoveryKind ||
        !j.contains("show") || !j["show"].is_string() || !j.contains("projects") ||
        !j["projects"].is_array()) {
        error = "not an editor recovery";
        return false;
    }
    ShowFile show;
    std::string why;
    if (!ParseShowFile(j["show"].get<std::string>(), show, why)) {
        error = "its timeline: " + why;
        return false;
    }
    std::vector<std::pair<std::string, FexFileContents>> saved;
    for (const nlohmann::json &e : j["projects"]) {
        if (!e.is_object() || !e.contains("path") || !e["path"].is_string() ||
            !e.contains("bytes") || !e["bytes"].is_binary()) {
            error = "a project in it is damaged";
            return false;
        }
        FexFileContents c;
        const std::string path = e["path"].get<std::string>();
        if (!FexDecode(e["bytes"].get_binary(), c, why)) {
            error = path + ": " + why;
            return false;
        }
        saved.emplace_back(path, std::move(c));
    }
    // Every part's project: as recovered, else as the model has it, else from its file.
    std::vector<EditorProject> projects;
    for (const ShowPart &part : show.parts) {
        const std::string path = m.dataDir + "/" + part.project;
        EditorProject p;
        bool known = false;
        for (const EditorProject &q : m.projects)
            if (q.path == path) {
                // The copy brings the baseline and disk stamp along. Recovered contents put over
                // it are then compared with the last saved state and show as unsaved.
                p = q;
                known = true;
                break;
            }
        bool found = known;
        if (!known) {
            // A throwaway model lets EditorOpenProject do the loading without adding to m. A file
            // that exists but cannot be read ends the restore; one that is absent may still be
            // supplied by the recovery.
            EditorModel one;
            if (FileExists(path) && !EditorOpenProject(one, path, part.name, error)) return false;
            found = !one.projects.empty();
            if (found) p = std::move(one.projects.front());
            p.path = path;
        }
        for (const auto &[from, contents] : saved)
            if (from == path) {
                // Recovered contents win over the model and the file, since they are the newer,
                // unsaved work.
                p.contents = contents;
                for (FEX_Operator &op : p.contents.operators)
                    op.keycount = static_cast<int32_t>(op.keys.size());
                found = true;
            }
        if (!found) {
            error = path + " is neither in the recovery nor on disk";
            return false;
        }
        p.label = part.name;
        projects.push_back(std::move(p));
    }
    // Interface files as recovered (a recovery from before they were edited has none).
    std::vector<EditorInterfaceFile> interfaces;
    if (j.contains("interfaces") && j["interfaces"].is_array())
        for (const nlohmann::json &e : j["interfaces"]) {
            if (!e.is_object() || !e.contains("name") || !e["name"].is_string() ||
                !e.contains("text") || !e["text"].is_string()) {
                error = "an interface file in it is damaged";
                return false;
            }
            interfaces.emplace_back();
            if (!EditorRecoveredInterface(m, e["name"].get<std::string>(),
                                          e["text"].get<std::string>(), interfaces.back(), error))
                return false;
        }
    for (EditorInterfaceFile &f : interfaces) {
        auto same = [&](const EditorInterfaceFile &g) { return g.name == f.name; };
        // A recovered file replaces the one of the same name; interface files the recovery does
        // not mention stay as they are.
        m.interfaces.erase(std::remove_if(m.interfaces.begin(), m.interfaces.end(), same),
                           m.interfaces.end());
        m.interfaces.push_back(std::move(f));
    }
    // The new list was built by walking the show's parts, so project i again belongs to part i.
    m.projects = std::move(projects);
    for (EditorProject &p : m.projects)
        p.revision++;
    m.show = show;
    m.showRevision++;
    // The old steps point into lists that were just replaced, so none of them can be undone or
    // redone any more.
    m.undo.clear();
    m.redo.clear();
    m.openGesture.clear();
    return true;
}

FEX_Operator EditorNewOperator(int32_t kind, double valueEnd) {
    FEX_Operator op;
    op.kind = kind;
    const FexKindInfo *info = FexKindByCode(kind);
    op.name = text255(info ? info->name : "operator");
    // A time runs through the part; a strength or size holds full.
    const bool time = kind == kFexScene || kind == kFexInterface || kind == kFexBlur ||
                      kind == kFexRing || kind == kFexObjectRotation;
    // The last value a key covers is one less than the length. A valueEnd of 12.3 rounds up to 13,
    // so end is 12, and a timed kind gets ve 13 and vm 6. Zero or less still gives a key from 0 to
    // 0.
    const int32_t end = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(valueEnd))) - 1;
    FEX_Key key;
    key.start = 0;
    key.end = end;
    key.vs = time ? 0 : 1000;
    key.ve = time ? end + 1 : 1000;
    key.vm = (key.vs + key.ve) / 2;
    // An angle replaces the 1000 set above, held the same throughout the key.
    if (kind == kFexFieldOfView) key.vs = key.vm = key.ve = 45;
    op.keys = {key};
    op.keycount = 1;
    // A kind without an entry gets no parameter defaults and the name "operator", but is still a
    // usable operator with one key.
    if (info)
        for (const FexParamInfo &pi : info->params) {
            const std::string name = pi.name;
            if (pi.type == FexParamType::Colour) FexSetParam(op, pi.name, 0xFFFFFF);
            if (name == "width") FexSetParam(op, pi.name, 1024);
            if (name == "height") FexSetParam(op, pi.name, 768);
        }
    op.target = 0; // the project's first of its kind; a project with none shows the problem
    return op;
}

namespace {

bool EndsWith(const std::string &s, const std::string &tail) {
    // The length test comes first, because compare with a start that wrapped below zero would
    // throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Stores the whole contents before and after, since adding or removing a file can touch both a
// path list and the targets of many operators. It does no check; callers have validated p.
bool ChangeContents(EditorModel &m, int p, FexFileContents after, const std::string &label) {
    EditorStep s;
    s.kind = EditorStep::Contents;
    s.project = p;
    s.label = label;
    s.contentsBefore = m.projects[static_cast<size_t>(p)].contents;
    s.contentsAfter = std::move(after);
    Record(m, std::move(s));
    return true;
}

bool ValidProject(const EditorModel &m, int p, std::string &why) {
    if (p >= 0 && static_cast<size_t>(p) < m.projects.size()) return true;
    why = "no such part";
    return false;
}

} // namespace

std::vector<std::string> EditorDataFiles(const EditorModel &m, const std::string &extension) {
    std::vector<std::string> out;
    std::error_code ec;
    // Errors go to ec instead of being thrown: a missing or unreadable folder ends the loop, and
    // the files still waiting in m.newFiles are listed all the same.
    for (auto it = std::filesystem::directory_iterator(m.dataDir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (EndsWith(name, extension) && it->is_regular_file(ec)) out.push_back(name);
    }
    for (const auto &[name, bytes] : m.newFiles)
        if (EndsWith(name, extension)) out.push_back(name);
    std::sort(out.begin(), out.end());
    // unique drops only equal neighbours, so the sort has to come first. A name can be both on
    // disk and in m.newFiles.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool EditAddFile(EditorModel &m, int p, bool scene, const std::string &file, std::string &why) {
    if (!ValidProject(m, p, why)) return false;
    const std::string extension = scene ? ".grv" : ".ife";
    const std::vector<std::string> there = EditorDataFiles(m, extension);
    if (std::find(there.begin(), there.end(), file) == there.end()) {
        why = file + " is not a" + (scene ? " scene" : "n interface") + " file in " + m.dataDir;
        return false;
    }
    FexFileContents after = m.projects[static_cast<size_t>(p)].contents;
    std::vector<std::string> &list = scene ? after.scenePaths : after.interfacePaths;
    for (const std::string &f : list)
        if (FexBaseName(f) == file) {
            why = file + " is already one of the project's files";
            return false;
        }
    list.push_back(file);
    return ChangeContents(m, p, std::move(after), scene ? "add scene" : "add interface");
}

bool EditRemoveFile(EditorModel &m, int p, bool scene, int index, std::string &why) {
    if (!ValidProject(m, p, why)) return false;
    FexFileContents after = m.projects[static_cast<size_t>(p)].contents;
    std::vector<std::string> &list = scene ? after.scenePaths : after.interfacePaths;
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        why = "no such file";
        return false;
    }
    const EditorTarget kind = scene ? EditorTarget::Scene : EditorTarget::Interface;
    for (size_t o = 0; o < after.operators.size(); ++o) {
        const FEX_Operator &op = after.operators[o];
        // A file in use is not removed, because the operator's target would then silently mean the
        // next file in the list.
        if (EditorKindTarget(op.kind) == kind && op.target == index) {
            why = std::string(FexBaseName(list[static_cast<size_t>(index)])) +
                  " is the target of operator " + std::to_string(o) + " (" + op.name.str() + ")";
            return false;
        }
    }
    list.erase(list.begin() + index);
    for (FEX_Operator &op : after.operators)
        if (EditorKindTarget(op.kind) == kind && op.target > index) --op.target;
    return ChangeContents(m, p, std::move(after), scene ? "remove scene" : "remove interface");
}

bool EditNewInterface(EditorModel &m, int p, const std::string &file, std::string &why) {
    if (!ValidProject(m, p, why)) return false;
    const std::string base(FexBaseName(file));
    // Comparing with the base name refuses anything with a folder in it, and a length of 4 means
    // the extension stands alone.
    if (base.empty() || base != file || !EndsWith(base, ".ife") || base.size() == 4) {
        why = "\"" + file + "\" is not a file name ending in .ife";
        return false;
    }
    const std::vector<std::string> there = EditorDataFiles(m, ".ife");
    if (std::find(there.begin(), there.end(), base) != there.end()) {
        why = base + " is there already";
        return false;
    }
    // Has to come before EditAddFile, which accepts only files that EditorDataFiles lists. Undoing
    // the step leaves this entry, but a save writes it only when a clean project names it.
    m.newFiles.emplace_back(base, IfeText(ife_interface{}));
    return EditAddFile(m, p, false, base, why);
}
