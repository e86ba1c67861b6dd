// interface_edits.cpp -- interface files' layers edited as undoable steps, saved through the
// interface writer, and found in the player for its copies.
#include "editor/interface_edits.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "editor/params.h"
#include "effects/show_player.h"
#include "engine/paths.h"
#include "interface/ife_write.h"
#include "modules/base/file_write.h"

// Keeps each opened interface file in memory as contents, a baseline text and a revision, and
// sends every layer or key edit through one helper, Change. An edit works on a copy, is checked
// there, and becomes an EditorStep holding the contents before and after; EditorApplyInterfaceStep
// puts either side back into the open file. A file is dirty while its written text differs from
// its baseline, which saving moves forward. The remaining functions list texture choices, do the
// geometry of dragging a layer, and find the player's copies of a file by name.
const char *const kEditorBlendNames[kEditorBlendCount] = {"off", "add", "alpha", "inverse alpha",
                                                          "colour"};

namespace {

// Names a layer may use without a file of that name existing: EditSetLayerTexture skips its folder
// check for them, and EditorTextureChoices offers them ahead of the files. The match is exact, so
// "buf0.jpg" is treated as an ordinary file name.
constexpr const char *kRenderTextureNames[] = {"RT",       "GLOW",     "BUF0.JPG", "BUF1.JPG",
                                               "BUF2.JPG", "BUF3.JPG", "BUF4.JPG", "BUF5.JPG",
                                               "BUF6.JPG", "BUF7.JPG"};
// The layer's one name the renderer draws untextured: it need not be a file.
constexpr const char *kPlainTexture = "white.tga";
constexpr float kMaxPlace = 100000; // positions, sizes, angle: within this either way

bool IsBlurFile(const std::string &name) {
    for (const BlurPass &b : kBlurPasses)
        if (name == b.file) return true;
    return false;
}

bool IsRenderTexture(const std::string &name) {
    for (const char *r : kRenderTextureNames)
        if (name == r) return true;
    return false;
}

// stat follows symbolic links, so a link to a file counts; a missing path or a directory does not.
bool RegularFile(const std::string &path) {
    struct stat sb {};
    return stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

// layerCount and keyCount repeat the sizes of the vectors. They are set again after parsing and
// after every edit, before any text is compared, so that the edits themselves only need to touch
// the vectors.
void KeepCounts(ife_interface &ife) {
    ife.layerCount = static_cast<int32_t>(ife.layers.size());
    for (ife_layer &l : ife.layers)
        l.keyCount = static_cast<int32_t>(l.keys.size());
}

// %g gives six significant digits and no trailing zeros: 254.5 stays "254.5", and the limit of
// 100000 prints as "100000".
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string LayerName(const std::string &file, int l) {
    return file + " layer " + std::to_string(l);
}

// Must pass before l is used as an index. Layers count from 0, so a file with 3 layers takes 0 to
// 2. On failure why holds a whole sentence, ready to show.
bool ValidLayer(const ife_interface &ife, const std::string &file, int l, std::string &why) {
    if (l >= 0 && static_cast<size_t>(l) < ife.layers.size()) return true;
    why = file + " has no layer " + std::to_string(l);
    return false;
}

// Why a text line could not carry name (the reader trims blanks, takes "#" for a comment,
// keeps 255 characters); "" when it can.
std::string LineProblem(const std::string &text) {
    // The result is a phrase without a subject: callers put the layer and the field in front of
    // it.
    return text.size() > 255 ? "is longer than 255 characters" : IfeLineProblem(text);
}

// The problem with a key's changed fields, "" when there is none.
std::string KeyProblem(const ife_layer &layer, int k, const ife_keys &old, const ife_keys &key) {
    // Only a field that differs from the old key is checked, so a key that was read with an odd
    // time or curve can still have its other fields edited. Equal times are allowed: between
    // neighbours at 100 and 300, anything from 100 to 300 passes and 99 is refused.
    if (key.time != old.time) {
        const size_t i = static_cast<size_t>(k);
        if (i > 0 && key.time < layer.keys[i - 1].time)
            return "time " + std::to_string(key.time) + " is before the previous key's " +
                   std::to_string(layer.keys[i - 1].time) + " (keys go in time order)";
        if (i + 1 < layer.keys.size() && key.time > layer.keys[i + 1].time)
            return "time " + std::to_string(key.time) + " is after the next key's " +
                   std::to_string(layer.keys[i + 1].time) + " (keys go in time order)";
    }
    if (key.interp != old.interp && (key.interp < 0 || key.interp > 2))
        return "curve " + std::to_string(key.interp) + " is not 0, 1 or 2";
    // Each row ties a field's name in messages to a pointer to that member and its inclusive
    // limits, so one loop checks them all. A new float field of a key needs a row here, or its
    // changes go unchecked.
    const struct {
        const char *name;
        float ife_keys::*field;
        float lo, hi;
    } floats[] = {
        {"x", &ife_keys::x, -kMaxPlace, kMaxPlace},
        {"y", &ife_keys::y, -kMaxPlace, kMaxPlace},
        {"angle", &ife_keys::angle, -kMaxPlace, kMaxPlace},
        {"width", &ife_keys::width, -kMaxPlace, kMaxPlace},
        {"height", &ife_keys::height, -kMaxPlace, kMaxPlace},
        {"red", &ife_keys::red, 0, 255},
        {"green", &ife_keys::green, 0, 255},
        {"blue", &ife_keys::blue, 0, 255},
        {"alpha", &ife_keys::alpha, 0, 255},
    };
    for (const auto &f : floats) {
        const float v = key.*f.field;
        if (v == old.*f.field) continue;
        // Has to come before the range test: a NaN compares false with both limits and would pass
        // as being in range.
        if (!std::isfinite(v)) return std::string(f.name) + " is not a number";
        if (v < f.lo || v > f.hi)
            return std::string(f.name) + " " + Number(v) + " is outside " + Number(f.lo) + " to " +
                   Number(f.hi);
    }
    return "";
}

// Replaces the file's contents by the result of change, as one step. change says why it
// refuses; a change that changes nothing is refused with why empty.
template <typename F>
bool Change(EditorModel &m, const std::string &name, const std::string &label,
            const std::string &gesture, std::string &why, F change) {
    // Cleared first because an empty why on a false return has a meaning of its own: the edit was
    // valid but changed nothing. Callers can then stay silent instead of showing an older message.
    why.clear();
    EditorInterfaceFile *f = EditorOpenInterface(m, name, why);
    if (!f) return false;
    EditorStep s;
    s.kind = EditorStep::Interface;
    s.project = -1;
    s.file = name;
    s.ifeBefore = f->contents;
    // change works on this copy and the open file's contents are not written here, so an edit that
    // fails halfway leaves the file as it was.
    s.ifeAfter = f->contents;
    if (!change(s.ifeAfter)) return false;
    KeepCounts(s.ifeAfter);
    // Compared as written text, not field by field: an edit whose result would be saved
    // identically makes no undo step. Moving a layer onto its own place ends here. The counts must
    // already be right, which is why KeepCounts runs first.
    if (IfeText(s.ifeAfter) == IfeText(s.ifeBefore)) return false;
    s.label = label;
    s.gesture = gesture;
    EditorRecordStep(m, std::move(s));
    return true;
}

// Judged by the ending after the last dot, in any case: "a.b.PNG" passes, while "png" without a
// dot does not.
bool ImageFile(const std::string &name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    // The cast to unsigned char is needed: tolower is undefined for the negative values a plain
    // char can take in names outside ASCII.
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *e : {"jpg", "jpeg", "tga", "png", "bmp", "dds"})
        if (ext == e) return true;
    return false;
}

} // namespace

// A file may hold a blend number without a name; it is shown as such, 7 as "blend 7", instead of
// reading past the table.
std::string EditorBlendName(uint8_t blend) {
    return blend < kEditorBlendCount ? kEditorBlendNames[blend] : "blend " + std::to_string(blend);
}

// The interface file an operator acts on. An empty string answers every other case alike: a part
// or operator index out of range, or an operator of a kind that does not target an interface.
std::string EditorOperatorInterface(const EditorModel &m, int p, int o) {
    if (p < 0 || static_cast<size_t>(p) >= m.projects.size()) return "";
    const FexFileContents &c = m.projects[static_cast<size_t>(p)].contents;
    if (o < 0 || static_cast<size_t>(o) >= c.operators.size()) return "";
    const FEX_Operator &op = c.operators[static_cast<size_t>(o)];
    if (EditorKindTarget(op.kind) != EditorTarget::Interface) return "";
    return EditorTargetFile(c, op);
}

const EditorInterfaceFile *EditorFindInterface(const EditorModel &m, const std::string &name) {
    for (const EditorInterfaceFile &f : m.interfaces)
        if (f.name == name) return &f;
    return nullptr;
}

// Returns the copy already open, with its unsaved edits, before looking anywhere else, so a name
// is never loaded twice. On failure error is set, null is returned and nothing is added to the
// model.
EditorInterfaceFile *EditorOpenInterface(EditorModel &m, const std::string &name,
                                         std::string &error) {
    for (EditorInterfaceFile &f : m.interfaces)
        if (f.name == name) return &f;
    // Only a bare file name is taken. It is joined to the data folder below, so a name with a
    // folder in it would lead elsewhere.
    if (!NamesAFile(name) || BaseName(name) != name) {
        error = "\"" + name + "\" is not an interface file name";
        return nullptr;
    }
    EditorInterfaceFile f;
    f.name = name;
    f.path = m.dataDir + "/" + name;
    // A file made here is not on disk until a project that names it is saved.
    const std::string *made = nullptr;
    for (const auto &[file, text] : m.newFiles)
        if (file == name) made = &text;
    // A file made in this session is parsed from its text in newFiles; any other is read from
    // disk.
    if (made ? !IfeParse(f.contents, *made, name, error) : !IfeRead(f.contents, f.path, error))
        return nullptr;
    KeepCounts(f.contents);
    // The baseline is the writer's own text for what was read, not the bytes on disk, and is taken
    // after the counts are set. A file laid out differently from the writer's style is therefore
    // not dirty just from being opened.
    f.baseline = IfeText(f.contents);
    m.interfaces.push_back(std::move(f));
    return &m.interfaces.back();
}

// Compares text instead of keeping a flag, so undoing back to the saved state makes the file clean
// again. Each call writes the whole file out as text.
bool EditorInterfaceDirty(const EditorInterfaceFile &f) {
    return IfeText(f.contents) != f.baseline;
}

std::vector<std::string> EditorDirtyInterfaces(const EditorModel &m) {
    std::vector<std::string> out;
    for (const EditorInterfaceFile &f : m.interfaces)
        if (EditorInterfaceDirty(f)) out.push_back(f.name);
    return out;
}

// The labels of the projects that name this file, compared without folders. The break keeps a
// project that lists the file twice from appearing twice.
std::vector<std::string> EditorInterfaceUsers(const EditorModel &m, const std::string &name) {
    std::vector<std::string> out;
    for (const EditorProject &p : m.projects)
        for (const std::string &path : p.contents.interfacePaths)
            if (FexBaseName(path) == name) {
                out.push_back(p.label);
                break;
            }
    return out;
}

bool EditorIsBlurPass(const std::string &name) { return IsBlurFile(name); }

// The folders a texture must be found in, all of them and not just one. A blur pass file takes its
// textures from data; if a project names it as well, it is loaded both ways and gives both
// folders. A file that is no blur pass gives textures alone, whether or not a project names it.
std::vector<std::string> EditorInterfaceTextureDirs(const EditorModel &m, const std::string &name) {
    bool named = false;
    for (const EditorProject &p : m.projects)
        for (const std::string &path : p.contents.interfacePaths)
            named |= FexBaseName(path) == name;
    std::vector<std::string> dirs;
    if (named || !IsBlurFile(name)) dirs.push_back("textures");
    if (IsBlurFile(name)) dirs.push_back("data");
    return dirs;
}

// The plain texture comes first, then the render textures, then the image files as "folder/name".
// Sorting those puts everything in data before everything in textures. EditSetLayerTexture strips
// the folder again.
std::vector<std::string> EditorTextureChoices(const EditorModel &m) {
    std::vector<std::string> out(std::begin(kRenderTextureNames), std::end(kRenderTextureNames));
    out.insert(out.begin(), kPlainTexture);
    std::vector<std::string> files;
    for (const auto &[folder, dir] :
         {std::pair<std::string, std::string>{"textures", m.texturesDir}, {"data", m.dataDir}}) {
        std::error_code ec;
        // With an error code, a folder that cannot be opened gives an empty range instead of an
        // exception, so it only adds no choices. Subfolders are not searched.
        for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
            const std::string file = e.path().filename().string();
            if (ImageFile(file) && e.is_regular_file(ec)) files.push_back(folder + "/" + file);
        }
    }
    std::sort(files.begin(), files.end());
    out.insert(out.end(), files.begin(), files.end());
    return out;
}

bool EditAddLayer(EditorModel &m, const std::string &name, int at, const ife_layer &layer,
                  std::string &why) {
    return Change(m, name, "add layer", "", why, [&](ife_interface &ife) {
        // at is the index the new layer will have, and may equal the layer count, which appends
        // it.
        if (at < 0 || static_cast<size_t>(at) > ife.layers.size()) {
            why = name + " has no place " + std::to_string(at) + " for a layer";
            return false;
        }
        if (ife.layers.size() >= static_cast<size_t>(kIfeMaxLayers)) {
            why = name + " holds " + std::to_string(kIfeMaxLayers) +
                  " layers, as many as an interface file may";
            return false;
        }
        ife_layer l = layer;
        // The layer passed in may be a copy of a loaded one; its texture handle is not carried
        // over to the new layer.
        l.glTexture = 0;
        ife.layers.insert(ife.layers.begin() + at, std::move(l));
        return true;
    });
}

bool EditDeleteLayer(EditorModel &m, const std::string &name, int l, std::string &why) {
    return Change(m, name, "delete layer", "", why, [&](ife_interface &ife) {
        if (!ValidLayer(ife, name, l, why)) return false;
        ife.layers.erase(ife.layers.begin() + l);
        return true;
    });
}

bool EditDuplicateLayer(EditorModel &m, const std::string &name, int l, std::string &why) {
    const EditorInterfaceFile *f = EditorOpenInterface(m, name, why);
    if (!f || !ValidLayer(f->contents, name, l, why)) return false;
    // Copied by value before the edit starts, so the layer handed on does not depend on the open
    // file while that is being changed. The copy lands right after its original; a file that is
    // already full is refused by EditAddLayer.
    const ife_layer copy = f->contents.layers[static_cast<size_t>(l)];
    return EditAddLayer(m, name, l + 1, copy, why);
}

// to is the index the layer ends up with, counted after it has been taken out. With A B C D,
// moving 0 to 2 first leaves B C D and then gives B C A D. As the layer count is the same
// afterwards, checking to as an existing layer is enough.
bool EditMoveLayer(EditorModel &m, const std::string &name, int from, int to, std::string &why) {
    return Change(m, name, "reorder layers", "", why, [&](ife_interface &ife) {
        if (!ValidLayer(ife, name, from, why) || !ValidLayer(ife, name, to, why)) return false;
        ife_layer l = std::move(ife.layers[static_cast<size_t>(from)]);
        ife.layers.erase(ife.layers.begin() + from);
        ife.layers.insert(ife.layers.begin() + to, std::move(l));
        return true;
    });
}

bool EditSetLayerTexture(EditorModel &m, const std::string &name, int l, const std::string &texture,
                         std::string &why) {
    // A choice names its folder; the layer keeps the file name alone, as the loader takes it.
    std::string tex(BaseName(texture));
    return Change(m, name, "change texture", "", why, [&](ife_interface &ife) {
        if (!ValidLayer(ife, name, l, why)) return false;
        const std::string at = LayerName(name, l) + ": texture \"" + tex + "\" ";
        if (tex.empty()) {
            why = LayerName(name, l) + ": a layer needs a texture name";
            return false;
        }
        if (std::string line = LineProblem(tex); !line.empty()) {
            why = at + line;
            return false;
        }
        // Names starting with BUF are kept for the render textures: "BUF9.JPG" is refused here
        // even if a file of that name exists.
        if (!IsRenderTexture(tex) && tex.rfind("BUF", 0) == 0) {
            why = at + "is not one of the render textures (BUF0.JPG to BUF7.JPG)";
            return false;
        }
        // Each folder the file's layers load from must have the texture, and the first one lacking
        // it is named in the message. A texture only in textures is thus refused for a blur pass
        // file.
        if (!IsRenderTexture(tex) && tex != kPlainTexture)
            for (const std::string &dir : EditorInterfaceTextureDirs(m, name)) {
                const std::string folder = dir == "data" ? m.dataDir : m.texturesDir;
                if (RegularFile(folder + "/" + tex)) continue;
                why = at + "is not in " + dir + ", where " + name + "'s layers are loaded from" +
                      (dir == "data" ? " (it is a blur pass)" : "");
                return false;
            }
        ife.layers[static_cast<size_t>(l)].texName.assign(tex);
        return true;
    });
}

bool EditSetLayerBlend(EditorModel &m, const std::string &name, int l, int blend,
                       std::string &why) {
    return Change(m, name, "change blend", "", why, [&](ife_interface &ife) {
        if (!ValidLayer(ife, name, l, why)) return false;
        // Checked while still an int: narrowed to uint8_t first, 256 would become 0 and pass as
        // "off".
        if (blend < 0 || blend >= kEditorBlendCount) {
            why = LayerName(name, l) + ": blend " + std::to_string(blend) +
                  " is not one of off, add, alpha, inverse alpha, colour (0 to 4)";
            return false;
        }
        ife.layers[static_cast<size_t>(l)].blend = static_cast<uint8_t>(blend);
        return true;
    });
}

bool EditSetLayerText(EditorModel &m, const std::string &name, int l, int line,
                      const std::string &text, std::string &why) {
    return Change(m, name, "change layer text", "", why, [&](ife_interface &ife) {
        if (!ValidLayer(ife, name, l, why)) return false;
        if (line != 2 && line != 3) {
            why = "a layer's text lines are 2 and 3";
            return false;
        }
        if (std::string problem = LineProblem(text); !problem.empty()) {
            why = LayerName(name, l) + ": text line " + std::to_string(line) + " " + problem;
            return false;
        }
        ife_layer &layer = ife.layers[static_cast<size_t>(l)];
        (line == 2 ? layer.text2 : layer.text3).assign(text);
        return true;
    });
}

// Replaces the whole key, so the caller starts from the current one and changes the fields it
// means to. This is the one edit here that passes on a gesture; the others leave it empty.
bool EditSetLayerKey(EditorModel &m, const std::string &name, int l, int k, const ife_keys &key,
                     std::string &why, const std::string &gesture) {
    return Change(m, name, "change layer key", gesture, why, [&](ife_interface &ife) {
        if (!ValidLayer(ife, name, l, why)) return false;
        ife_layer &layer = ife.layers[static_cast<size_t>(l)];
        // Must precede KeyProblem, which reads the keys on either side of k.
        if (k < 0 || static_cast<size_t>(k) >= layer.keys.size()) {
            why = LayerName(name, l) + " has no key " + std::to_string(k);
            return false;
        }
        ife_keys &old = layer.keys[static_cast<size_t>(k)];
        if (std::string problem = KeyProblem(layer, k, old, key); !problem.empty()) {
            why = LayerName(name, l) + " key " + std::to_string(k) + ": " + problem;
            return false;
        }
        old = key;
        return true;
    });
}

// at, if given, receives the new key's index, and only on success, so a caller's selection stays
// put when the key is refused.
bool EditAddLayerKey(EditorModel &m, const std::string &name, int l, const ife_keys &key,
                     std::string &why, int *at) {
    int place = -1;
    const bool ok = Change(m, name, "add layer key", "", why, [&](ife_interface &ife) {
        if (!ValidLayer(ife, name, l, why)) return false;
        ife_layer &layer = ife.layers[static_cast<size_t>(l)];
        if (layer.keys.size() >= static_cast<size_t>(kIfeMaxKeys)) {
            why = LayerName(name, l) + " holds " + std::to_string(kIfeMaxKeys) +
                  " keys, as many as a layer may";
            return false;
        }
        // Checked as a change from a key that has none of its values.
        ife_keys none;
        none.time = key.time;
        none.x = none.y = none.angle = none.width = none.height = std::nanf("");
        none.red = none.green = none.blue = none.alpha = std::nanf("");
        none.interp = key.interp == 0 ? 1 : 0;
        if (std::string problem = KeyProblem(layer, 0, none, key); !problem.empty()) {
            why = LayerName(name, l) + " new key: " + problem;
            return false;
        }
        // upper_bound puts the new key behind those with the same time and keeps the list in time
        // order. With keys at 0, 100, 100 and 200, a new one at 100 gets index 3.
        auto after = std::upper_bound(layer.keys.begin(), layer.keys.end(), key.time,
                                      [](int32_t t, const ife_keys &x) { return t < x.time; });
        place = static_cast<int>(after - layer.keys.begin());
        layer.keys.insert(after, key);
        return true;
    });
    if (ok && at) *at = place;
    return ok;
}

bool EditDeleteLayerKey(EditorModel &m, const std::string &name, int l, int k, std::string &why) {
    return Change(m, name, "delete layer key", "", why, [&](ife_interface &ife) {
        if (!ValidLayer(ife, name, l, why)) return false;
        ife_layer &layer = ife.layers[static_cast<size_t>(l)];
        if (k < 0 || static_cast<size_t>(k) >= layer.keys.size()) {
            why = LayerName(name, l) + " has no key " + std::to_string(k);
            return false;
        }
        // The layer count has no such lower limit: to be rid of the last key, the layer itself is
        // deleted.
        if (layer.keys.size() == 1) {
            why = LayerName(name, l) + ": a layer keeps at least one key (delete the layer)";
            return false;
        }
        layer.keys.erase(layer.keys.begin() + k);
        return true;
    });
}

// A layer that shows without further work: plain texture, alpha blend, opaque white, and the
// single key every layer must keep. x and y are the centre, so it covers 384 to 640 across and 288
// to 480 up and down. The count is set by hand as nothing calls KeepCounts here.
ife_layer EditorNewLayer(int32_t time) {
    ife_layer l;
    l.texName.assign(kPlainTexture);
    l.text2.assign("new layer");
    l.blend = 2;
    ife_keys k;
    k.time = time;
    k.x = 512, k.y = 384;
    k.width = 256, k.height = 192;
    k.red = k.green = k.blue = k.alpha = 255;
    l.keys.push_back(k);
    l.keyCount = 1;
    return l;
}

// The last key whose time has been reached: with keys at 0, 100 and 200, time 150 gives 1. Before
// the first key the answer is still 0, and of keys sharing a time the later wins. Only a layer
// without keys gives -1.
int EditorLayerKeyAt(const ife_layer &layer, float time) {
    int g = 0;
    for (size_t j = 0; j < layer.keys.size(); ++j)
        if (time >= static_cast<float>(layer.keys[j].time)) g = static_cast<int>(j);
    return layer.keys.empty() ? -1 : g;
}

// Each pair is a position in half sizes from the centre: {0, 0} is the centre itself, which moves
// the layer; the four corners follow, which change both sizes, and then the four edge middles,
// which change one.
const std::vector<EditorLayerHandle> &EditorLayerHandles() {
    static const std::vector<EditorLayerHandle> handles = {
        {0, 0}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    return handles;
}

namespace {

// The layer's own axes on the virtual screen: the renderer turns by angle about z, y up.
void Axes(float angle, double &ux, double &uy, double &vx, double &vy) {
    // The angle is in degrees. u runs along the width and v is u turned a quarter: at 0 they are
    // (1, 0) and (0, 1), at 90 they are (0, 1) and (-1, 0).
    const double a = angle * 3.14159265358979323846 / 180.0;
    ux = std::cos(a), uy = std::sin(a);
    vx = -uy, vy = ux;
}

} // namespace

void EditorHandlePoint(const ife_keys &k, EditorLayerHandle h, float &x, float &y) {
    double ux, uy, vx, vy;
    Axes(k.angle, ux, uy, vx, vy);
    // Sizes can be negative. The absolute value keeps handle u = 1 on the same side either way: at
    // x 500 and angle 0, widths of 200 and -200 both put it at 600.
    const double hu = h.u * std::fabs(k.width) / 2, hv = h.v * std::fabs(k.height) / 2;
    x = static_cast<float>(k.x + hu * ux + hv * vx);
    y = static_cast<float>(k.y + hu * uy + hv * vy);
}

// Worked out from the key passed in and nothing else, so dx and dy are the whole distance from
// that key, not the movement since the last call. Dragging the centre ignores the angle and the
// sizes.
ife_keys EditorDragLayer(const ife_keys &from, EditorLayerHandle h, float dx, float dy) {
    ife_keys k = from;
    if (h.u == 0 && h.v == 0) {
        k.x = from.x + dx;
        k.y = from.y + dy;
        return k;
    }
    double ux, uy, vx, vy;
    Axes(from.angle, ux, uy, vx, vy);
    // The drag along the layer's axes; the side dragged moves by it, the opposite one stays.
    const double du = dx * ux + dy * uy, dv = dx * vx + dy * vy;
    const double w = std::fabs(from.width), ht = std::fabs(from.height);
    double nw = w, nh = ht, cu = 0, cv = 0;
    if (h.u) {
        // The size changes by the drag and the centre by half of it, which holds the opposite side
        // still. At angle 0 with x 500 and width 100, pulling the right side by 20 gives width 120
        // and x 510, so the left side stays at 450. Below 1 the size stops, and the centre with
        // it, so a side cannot be pulled through the other.
        nw = std::max(1.0, w + h.u * du);
        cu = h.u * (nw - w) / 2;
    }
    if (h.v) {
        nh = std::max(1.0, ht + h.v * dv);
        cv = h.v * (nh - ht) / 2;
    }
    k.x = static_cast<float>(from.x + cu * ux + cv * vx);
    k.y = static_cast<float>(from.y + cu * uy + cv * vy);
    // The sign of the old size is put back, so resizing a layer with a negative width or height
    // does not flip it. A size whose handle component is 0 is left untouched.
    if (h.u) k.width = static_cast<float>(std::copysign(nw, from.width));
    if (h.v) k.height = static_cast<float>(std::copysign(nh, from.height));
    return k;
}

// forward selects the contents after the edit, otherwise those before it. The file is found by
// name, and a step for one that is not open does nothing. The baseline is left alone, so the dirty
// state follows from the new contents.
void EditorApplyInterfaceStep(EditorModel &m, EditorStep &s, bool forward) {
    for (EditorInterfaceFile &f : m.interfaces)
        if (f.name == s.file) {
            f.contents = forward ? s.ifeAfter : s.ifeBefore;
            // Goes up for undo as well as redo, so a changed number means changed contents, never
            // a return to earlier ones.
            f.revision++;
            return;
        }
}

// One file's failure does not stop the rest: each failing file adds a line to error, and the
// result is false if there was at least one. A failed file keeps its baseline, so it stays dirty
// and is tried again next time.
bool EditorSaveInterfaces(EditorModel &m, std::string &error) {
    bool ok = true;
    for (EditorInterfaceFile &f : m.interfaces) {
        std::string text = IfeText(f.contents);
        if (text == f.baseline) continue;
        // A file made here goes as the model's other new files do, with its project.
        auto made = std::find_if(m.newFiles.begin(), m.newFiles.end(),
                                 [&](const auto &n) { return n.first == f.name; });
        // Here the text only goes into the model and nothing is written to disk. The baseline
        // still moves, so the file counts as saved from the interface side.
        if (made != m.newFiles.end() && IfeTextFaithful(f.contents, f.saveError)) {
            made->second = text;
            f.baseline = std::move(text);
            continue;
        }
        // The faithfulness check comes first, so contents the text form cannot carry never replace
        // the file on disk.
        if (IfeTextFaithful(f.contents, f.saveError) &&
            WriteFileNamed(f.path, text.data(), text.size(), f.saveError)) {
            f.baseline = std::move(text);
            f.saveError.clear();
            continue;
        }
        ok = false;
        error += (error.empty() ? "" : "\n") + f.name + " not saved: " + f.saveError;
    }
    return ok;
}

std::vector<std::pair<std::string, std::string>> EditorUnsavedInterfaces(const EditorModel &m) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const EditorInterfaceFile &f : m.interfaces)
        if (EditorInterfaceDirty(f)) out.emplace_back(f.name, IfeText(f.contents));
    return out;
}

// Builds a file from recovered text into out without adding it to the model; the caller does that.
// out is reset first, so after a failed parse it no longer holds what it had before.
bool EditorRecoveredInterface(const EditorModel &m, const std::string &name,
                              const std::string &text, EditorInterfaceFile &out,
                              std::string &error) {
    if (!NamesAFile(name) || BaseName(name) != name) {
        error = "\"" + name + "\" is not an interface file name";
        return false;
    }
    out = EditorInterfaceFile{};
    out.name = name;
    out.path = m.dataDir + "/" + name;
    if (!IfeParse(out.contents, text, name, error)) return false;
    KeepCounts(out.contents);
    // Unsaved compared with what the file holds now; a file that is gone is all unsaved.
    ife_interface disk;
    std::string diskError;
    if (IfeRead(disk, out.path, diskError)) out.baseline = IfeText(disk);
    out.revision = 1;
    return true;
}

// Pointers into the player's own copies, good only while its project and interface lists stay as
// they are. One file can have several: one for each time a project lists it, and another as a blur
// pass, each with the folder its textures come from. An edit meant to show everywhere has to reach
// them all.
std::vector<EditorInterfaceSlot> EditorInterfaceSlots(ShowPlayer &player, const std::string &name) {
    std::vector<EditorInterfaceSlot> out;
    for (FEX_Project &p : player.projects)
        for (size_t i = 0; i < p.interfacefiles.size() && i < p.interfaces.size(); ++i)
            if (p.interfacefiles[i] == name) out.push_back({&p.interfaces[i], "textures"});
    for (const BlurPass &b : kBlurPasses)
        if (name == b.file) out.push_back({&(player.targets.*b.ife), "data"});
    return out;
}
