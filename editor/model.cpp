// model.cpp -- editor commands over the projects' operator lists, with undo and saving.
#include "editor/model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "editor/params.h"
#include "engine/paths.h"
#include "modules/base/file_read.h"
#include "modules/base/file_write.h"

namespace {

bool ValidOp(const EditorModel &m, int p, int o) {
    return p >= 0 && static_cast<size_t>(p) < m.projects.size() && o >= 0 &&
           static_cast<size_t>(o) < m.projects[p].contents.operators.size();
}

std::vector<FEX_Operator> &Ops(EditorModel &m, int p) { return m.projects[p].contents.operators; }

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

void Apply(EditorModel &m, const EditorStep &s, bool forward) {
    std::vector<FEX_Operator> &ops = Ops(m, s.project);
    auto at = [&](int i) { return ops.begin() + i; };
    switch (s.kind) {
    case EditorStep::Replace:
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
        int from = forward ? s.index : s.to, to = forward ? s.to : s.index;
        FEX_Operator op = std::move(ops[from]);
        ops.erase(at(from));
        ops.insert(at(to), std::move(op));
        break;
    }
    }
    m.projects[s.project].revision++;
}

// Does a step and records it, merging into the last one while its gesture is open.
void Record(EditorModel &m, EditorStep s) {
    Apply(m, s, true);
    m.redo.clear();
    if (!s.gesture.empty() && s.gesture == m.openGesture && !m.undo.empty()) {
        EditorStep &last = m.undo.back();
        if (last.kind == EditorStep::Replace && s.kind == EditorStep::Replace &&
            last.project == s.project && last.index == s.index) {
            last.after = std::move(s.after);
            return;
        }
    }
    m.openGesture = s.gesture;
    m.undo.push_back(std::move(s));
    if (m.undo.size() > m.undoLimit)
        m.undo.erase(m.undo.begin(), m.undo.begin() + (m.undo.size() - m.undoLimit));
}

// Replaces operator o by the result of change, as one step; false when nothing changed.
template <typename F>
bool Change(EditorModel &m, int p, int o, const std::string &label, const std::string &gesture,
            F change) {
    if (!ValidOp(m, p, o)) return false;
    EditorStep s;
    s.kind = EditorStep::Replace;
    s.project = p;
    s.index = o;
    s.before = Ops(m, p)[o];
    s.after = s.before;
    if (!change(s.after)) return false;
    s.after.keycount = static_cast<int32_t>(s.after.keys.size());
    if (SameOperator(s.before, s.after)) return false;
    s.label = label;
    s.gesture = gesture;
    Record(m, std::move(s));
    return true;
}

// Modification time and size in one number; 0 when the file cannot be seen.
int64_t DiskStamp(const std::string &path) {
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
    for (FEX_Operator &op : contents.operators)
        op.keycount = static_cast<int32_t>(op.keys.size());
    return true;
}

bool KeyIndex(const FEX_Operator &op, int k) {
    return k >= 0 && static_cast<size_t>(k) < op.keys.size();
}

} // namespace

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

void EditorAddProject(EditorModel &m, const std::string &path, const std::string &label,
                      const FexFileContents &contents) {
    EditorProject p;
    p.label = label;
    p.path = path;
    p.contents = contents;
    for (FEX_Operator &op : p.contents.operators)
        op.keycount = static_cast<int32_t>(op.keys.size());
    p.baseline = FexEncode(p.contents);
    p.diskStamp = DiskStamp(path);
    m.projects.push_back(std::move(p));
}

std::vector<EditorProblem> EditorValidate(const EditorProject &p) {
    std::vector<EditorProblem> out;
    const FexFileContents &c = p.contents;
    for (size_t o = 0; o < c.operators.size(); ++o) {
        const FEX_Operator &op = c.operators[o];
        int io = static_cast<int>(o);
        EditorTarget t = EditorKindTarget(op.kind);
        size_t count = t == EditorTarget::Scene       ? c.scenePaths.size()
                       : t == EditorTarget::Interface ? c.interfacePaths.size()
                                                      : 0;
        if (t != EditorTarget::None && (op.target < 0 || static_cast<size_t>(op.target) >= count))
            out.push_back({io, -1,
                           "target " + std::to_string(op.target) + " is not one of the " +
                               std::to_string(count) +
                               (t == EditorTarget::Scene ? " scenes" : " interfaces")});
        for (size_t k = 0; k < op.keys.size(); ++k) {
            const FEX_Key &key = op.keys[k];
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

bool EditorDirty(const EditorProject &p) { return FexEncode(p.contents) != p.baseline; }

bool EditorAnyDirty(const EditorModel &m) {
    for (const EditorProject &p : m.projects)
        if (EditorDirty(p)) return true;
    return false;
}

bool EditorSave(EditorModel &m, std::string &error) {
    error.clear();
    for (EditorProject &p : m.projects) {
        std::vector<uint8_t> bytes = FexEncode(p.contents);
        if (bytes == p.baseline) continue;
        std::vector<EditorProblem> problems = EditorValidate(p);
        if (!problems.empty()) {
            const EditorProblem &first = problems.front();
            p.saveError = "operator " + std::to_string(first.op) + ": " + first.text;
            if (problems.size() > 1)
                p.saveError += " (and " + std::to_string(problems.size() - 1) + " more)";
        } else {
            if (WriteFileNamed(p.path, bytes.data(), bytes.size(), p.saveError)) {
                p.baseline = std::move(bytes);
                p.saveError.clear();
                p.diskStamp = DiskStamp(p.path);
                continue;
            }
        }
        error += (error.empty() ? "" : "\n") + p.label + " not saved: " + p.saveError;
    }
    return error.empty();
}

int EditorChangedOnDisk(EditorModel &m) {
    for (size_t i = 0; i < m.projects.size(); ++i) {
        EditorProject &p = m.projects[i];
        int64_t stamp = DiskStamp(p.path);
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

bool EditorTakeDiskVersion(EditorModel &m, int p, std::string &error) {
    if (p < 0 || static_cast<size_t>(p) >= m.projects.size()) return false;
    EditorProject &pj = m.projects[static_cast<size_t>(p)];
    FexFileContents disk;
    int64_t stamp = DiskStamp(pj.path);
    if (!ReadDisk(pj.path, disk, error)) return false;
    pj.contents = std::move(disk);
    pj.baseline = FexEncode(pj.contents);
    pj.diskStamp = stamp;
    pj.revision++;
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
        op.keys[k].start += startDelta;
        op.keys[k].end += endDelta;
        return true;
    });
}

bool EditInsertKey(EditorModel &m, int p, int o, int k, const FEX_Key &key) {
    return Change(m, p, o, "add key", "", [&](FEX_Operator &op) {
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
        if (!e || !EditorParamInRange(*e, value)) return false;
        EditorPutParam(op.param, *e, value);
        return true;
    });
}

bool EditSetTarget(EditorModel &m, int p, int o, int32_t target) {
    return Change(m, p, o, "change target", "", [&](FEX_Operator &op) {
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
        const int32_t turned = FexTurnOperator(op.kind, on);
        if (turned == op.kind) return false;
        op.kind = turned;
        return true;
    });
}

bool EditInsertOperator(EditorModel &m, int p, int o, const FEX_Operator &op) {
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
    FEX_Operator copy = Ops(m, p)[o];
    return EditInsertOperator(m, p, o + 1, copy);
}

bool EditDeleteOperator(EditorModel &m, int p, int o) {
    if (!ValidOp(m, p, o)) return false;
    EditorStep s;
    s.kind = EditorStep::Remove;
    s.project = p;
    s.index = o;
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

bool EditorCopyKeys(EditorModel &m, int p, int o, int first, int count) {
    if (!ValidOp(m, p, o) || count <= 0) return false;
    const FEX_Operator &op = Ops(m, p)[o];
    if (!KeyIndex(op, first) || !KeyIndex(op, first + count - 1)) return false;
    m.clipboard.assign(op.keys.begin() + first, op.keys.begin() + first + count);
    return true;
}

bool EditPasteKeys(EditorModel &m, int p, int o) {
    if (m.clipboard.empty()) return false;
    return Change(m, p, o, "paste keys", "", [&](FEX_Operator &op) {
        op.keys.insert(op.keys.end(), m.clipboard.begin(), m.clipboard.end());
        return true;
    });
}

void EditorEndGesture(EditorModel &m) { m.openGesture.clear(); }

bool EditorUndo(EditorModel &m) {
    if (m.undo.empty()) return false;
    EditorStep s = std::move(m.undo.back());
    m.undo.pop_back();
    Apply(m, s, false);
    m.redo.push_back(std::move(s));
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
