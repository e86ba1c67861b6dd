// config.cpp -- writing and reading the scene config text file.
#include "scene/config.h"

#include "modules/base/file_write.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <functional>
#include <optional>

#include "engine/registry.h"
#include "scene/fields.h"

namespace {

// Turns a scene into lines of config text and applies such text to a scene again. Both directions
// go through the same field tables, so a key is written and read by the type of its field. Saving
// runs from SceneConfigText through RecordLines to ConfigValue. Loading reads the whole file, then
// ApplySceneConfig lets ApplyLines cut each line, find the named record and set one field through
// ApplyKey. Blend and pass numbers are written as suggestions worked out from the material, not as
// stored, so loading can be asked to put the stored ones back.
const char *const kLegend[] = {
    "# Material Info",
    "# ",
    "#                  Texture min/mag filters:",
    "# 0 - NEAREST, 1 - LINEAR, 2 - MIPMAP_NEAREST, 3 - MIPMAP_LINEAR (default)",
    "# ",
    "# Depthtest : 0 -R/W ; 1 -R ; 2 -W ; 3 -N/A",
    "# Alphatest : 0 -N/A ; 0..1 -alpha testing value",
    "# Blend     : 0 -NO  ; 1 -ONE/ONE ; 2 -ALPHA ; 3 -1-ALPHA",
    "# ",
};

// Four decimals lose part of a float, which is why ApplyKey has keepPrinted. The largest float
// needs 39 digits, a sign, a point, four decimals and the end mark, 46 characters in all, so 64
// are enough.
std::string Num(float v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.4f", double(v));
    return b;
}
std::string Flag(bool v) { return v ? "1" : "0"; }
std::string Triple(float a, float b, float c) { return Num(a) + "," + Num(b) + "," + Num(c); }
std::string Triple(const GRV_RGB &c) { return Triple(c.r, c.g, c.b); }
std::string Triple(const GRV_VECTOR &v) { return Triple(v.x, v.y, v.z); }

// A decimal number: sign, digits, optional point and fraction, optional exponent, and
// nothing else.
std::optional<float> ParseNumber(std::string_view s) {
    // from_chars takes no leading plus, so one is dropped first.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::string_view body = !s.empty() && s[0] == '-' ? s.substr(1) : s;
    // from_chars would also take "inf" and "nan", which are not numbers here.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.'))
        return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The end check refuses trailing text: "1e3" gives 1000, but "1x" gives nothing. A number too
    // large for a float fails through ec.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}
std::optional<int64_t> ParseInteger(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '+') return std::nullopt;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Text that is not a number leaves the field as it was.
void SetNumber(float &field, std::string_view s) {
    if (auto v = ParseNumber(s)) field = *v;
}
// Parses to 64 bits and then checks the range of T, so 300 for a uint8_t leaves the field alone
// instead of wrapping to 44.
template <typename T> void SetInteger(T &field, std::string_view s) {
    auto v = ParseInteger(s);
    if (v && *v >= std::numeric_limits<T>::min() && *v <= std::numeric_limits<T>::max())
        field = static_cast<T>(*v);
}
// Unlike the number setters this one changes the field on any text: everything but "1", even an
// empty value, clears it.
void SetFlag(bool &field, std::string_view s) { field = s == "1"; }
// Each part is set on its own, and a missing or unreadable part keeps its old value: "1,,3" sets a
// and c, "5" sets only a. In "1,2,3,4" the last piece is "3,4", which is no number, so c stays.
void SetTriple(float &a, float &b, float &c, std::string_view s) {
    size_t c1 = s.find(','), c2 = c1 == s.npos ? s.npos : s.find(',', c1 + 1);
    SetNumber(a, s.substr(0, c1));
    SetNumber(b, c1 == s.npos ? std::string_view() : s.substr(c1 + 1, c2 - c1 - 1));
    SetNumber(c, c2 == s.npos ? std::string_view() : s.substr(c2 + 1));
}
void SetTriple(GRV_RGB &v, std::string_view s) { SetTriple(v.r, v.g, v.b, s); }
void SetTriple(GRV_VECTOR &v, std::string_view s) { SetTriple(v.x, v.y, v.z, s); }

// The four pieces of a line, cut at the first "=", "(", ")" and ".".
struct Cut {
    // Views into the line given to CutLine, valid only as long as that text lives.
    std::string_view kind, name, key, value;
};
// "material(steel).blend=2" gives material, steel, blend and 2. A scene line such as "size=1.5"
// gives kind "size" and value "1.5"; its point comes after the "=", so between returns an empty
// key.
Cut CutLine(std::string_view line) {
    auto between = [&](size_t open, size_t close) {
        if (open == line.npos || close == line.npos || close < open) return std::string_view();
        return line.substr(open + 1, close - open - 1);
    };
    size_t eq = line.find('='), par = line.find('('), close = line.find(')'), dot = line.find('.');
    Cut c;
    // npos is the largest size_t, so a mark that is absent never wins the minimum; with none of
    // the three, kind is the whole line.
    c.kind = line.substr(0, std::min({eq, par, dot}));
    c.name = between(par, close);
    c.key = between(dot, eq);
    c.value = eq == line.npos ? std::string_view() : line.substr(eq + 1);
    return c;
}

// Index of the last element named name, else 0; -1 when there are no elements.
template <typename T> int32_t FindByName(const T *items, int32_t count, std::string_view name) {
    if (count <= 0) return -1;
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i)
        if (items[i].name.view() == name) found = i;
    return found;
}

// The config key of a record's table, or null.
const GrvField *ConfigField(const GrvFieldTable &table, std::string_view key) {
    for (const GrvField *f : table.configOrder)
        if (key == f->name) return f;
    return nullptr;
}

// Declared early because ApplyKey compares against the printed value before the definition comes.
std::string ConfigValue(const GrvField &f, const void *record);

// Sets the field named key from its config text. Text that is not a number leaves a number
// as it was; with strictIntegers an integer key refuses it instead (returns false). With
// keepPrinted, text that reads exactly as the field's value is written (numbers with four
// decimals) leaves the field's fuller value alone.
bool ApplyKey(const GrvFieldTable &table, void *record, std::string_view key, std::string_view v,
              bool strictIntegers, bool keepPrinted = false) {
    const GrvField *f = ConfigField(table, key);
    // An unknown key counts as success, so lines with keys outside the table are skipped without
    // stopping the load.
    if (!f) return true;
    // A stored 0.123456 is printed as "0.1235"; reading that text back must not round the field.
    // Any other text means the value was changed and is applied.
    if (keepPrinted && v == ConfigValue(*f, record)) return true;
    // The field's type picks the branch at compile time. A type with no branch is left as it is
    // and reported as success.
    return GrvVisit(*f, record, [&](auto &field) {
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, float>) {
            SetNumber(field, v);
        } else if constexpr (std::is_same_v<T, bool>) {
            SetFlag(field, v);
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, uint8_t>) {
            if (!strictIntegers) {
                SetInteger(field, v);
                return true;
            }
            auto n = ParseInteger(v);
            // Refuses both text that is no integer and a value outside the range of T, before the
            // field is touched.
            if (!n || *n < std::numeric_limits<T>::min() || *n > std::numeric_limits<T>::max())
                return false;
            field = static_cast<T>(*n);
        } else if constexpr (std::is_same_v<T, text255>) {
            field.assign(v);
        } else if constexpr (std::is_same_v<T, GRV_RGB> || std::is_same_v<T, GRV_VECTOR>) {
            SetTriple(field, v);
        }
        return true;
    });
}

// The config text of a field's value.
std::string ConfigValue(const GrvField &f, const void *record) {
    return GrvVisit(f, record, [](const auto &field) -> std::string {
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, float>)
            return Num(field);
        else if constexpr (std::is_same_v<T, bool>)
            return Flag(field);
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, uint8_t>)
            return std::to_string(field);
        else if constexpr (std::is_same_v<T, text255>)
            return field.str();
        else if constexpr (std::is_same_v<T, GRV_RGB> || std::is_same_v<T, GRV_VECTOR>)
            return Triple(field);
        else
            return std::string();
    });
}

// The config lines of one record, "kind(name).key=value"; suggest() writes the lines of
// the field whose value the config suggests.
template <typename Suggest>
void RecordLines(const GrvFieldTable &table, const void *record, const std::string &prefix,
                 const std::function<void(const std::string &)> &line, Suggest suggest) {
    // prefix holds the kind, the opening bracket and the name; the closing bracket is added here.
    // A field flagged as suggested never has its stored value written: the caller's suggest
    // decides on the line, or writes none.
    for (const GrvField *f : table.configOrder) {
        if (f->flags & kGrvSuggested)
            suggest();
        else
            line(prefix + ")." + f->name + "=" + ConfigValue(*f, record));
    }
}

// Returns false so that a caller can log, set the error and fail in one statement.
bool Refuse(std::string &error, const std::string &why) {
    LogLine(why);
    error = why;
    return false;
}

} // namespace

// Goes by colour depth first: 24 bits give 0 or 1 depending on transparency, 32 bits give 2
// whatever the transparency. Anything else gives -1, for which the writers leave the line out.
int SuggestedBlend(const GRV_MATERIAL &m) {
    if (m.bpp == 24 && m.transparency == 0) return 0;
    if (m.bpp == 24 && m.transparency > 0) return 1;
    if (m.bpp == 32) return 2;
    return -1;
}

int SuggestedPassNo(const GRV_SCENE &s, const GRV_OBJECT &o) {
    // The suggested pass follows the material; an object without one gets none.
    if (o.material < 0 || o.material >= s.materials.length) return -1;
    return SuggestedBlend(s.materials[o.material]);
}

std::string SceneConfigText(const GRV_SCENE &s) {
    std::string out;
    std::function<void(const std::string &)> line = [&](const std::string &l) {
        // Lines end in CR LF; ApplyLines splits at the LF and drops the CR.
        out += l + "\r\n";
    };
    line("# Gravont config file");
    line("#");
    // Scene keys carry no kind or name, so on reading the whole text before the "=" arrives as the
    // kind.
    for (const GrvField *f : GrvSceneFields().configOrder)
        line(f->name + ("=" + ConfigValue(*f, &s)));
    line("#");
    for (const char *l : kLegend)
        line(l);

    for (const GRV_MATERIAL &m : s.materials) {
        std::string n = "material(" + m.name.str();
        RecordLines(GrvMaterialFields(), &m, n, line, [&] {
            int blend = SuggestedBlend(m);
            if (blend >= 0) line(n + ").blend=" + std::to_string(blend));
        });
        line("#");
    }

    line("# Object Info");
    for (const GRV_OBJECT &o : s.objects) {
        std::string n = "object(" + o.name.str();
        RecordLines(GrvObjectFields(), &o, n, line, [&] {
            static const char *const kWhy[] = {
                "#standard texture :", "#transparent material :", "#alpha channel texture :"};
            int pass = SuggestedPassNo(s, o);
            // Leaving on -1 also guards the two lookups below: pass is then 0 to 2, the range of
            // kWhy, and the object's material index is known to be valid.
            if (pass < 0) return;
            line(n + ").passno=" + std::to_string(pass));
            // The text starts with "#", so reading skips this line as a comment.
            line(kWhy[pass] + s.materials[o.material].texturename.str());
        });
        line("#");
    }

    line("# Light Info");
    for (const GRV_LIGHT &l : s.lights) {
        RecordLines(GrvLightFields(), &l, "light(" + l.name.str(), line, [] {});
        line("#");
    }
    return out;
}

bool SaveSceneConfig(const GRV_SCENE &s, std::string_view path, std::string &error) {
    return WriteFileNamed(std::string(path), SceneConfigText(s), error);
}

namespace {
// Applies the lines in order and stops at the first refused one. Lines before it stay applied;
// nothing is rolled back.
bool ApplyLines(GRV_SCENE &s, std::string_view text, std::string_view path, bool keepPrinted,
                std::string &error) {
    size_t pos = 0;
    int lineNo = 0;
    bool ok = true;
    while (ok && pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // The last line may lack a newline; it then runs to the end of the text.
        std::string_view line = text.substr(pos, nl == text.npos ? text.npos : nl - pos);
        pos = nl == text.npos ? text.size() : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only the first 255 characters of a line count; the rest is dropped without an error.
        line = line.substr(0, 255);
        if (line.empty() || line[0] == '#') continue;
        Cut c = CutLine(line);
        if (c.kind == "material") {
            int32_t i = FindByName(s.materials.data(), s.materials.length, c.name);
            if (i >= 0)
                ApplyKey(GrvMaterialFields(), &s.materials[i], c.key, c.value, false, keepPrinted);
        } else if (c.kind == "object") {
            int32_t i = FindByName(s.objects.data(), s.objects.length, c.name);
            // Object lines are the only ones read with strict integers, so only they can stop the
            // load. When the scene has no objects the line is skipped.
            if (i >= 0 &&
                !ApplyKey(GrvObjectFields(), &s.objects[i], c.key, c.value, true, keepPrinted))
                ok = Refuse(error, "config file " + std::string(path) + " line " +
                                       std::to_string(lineNo) + ": bad integer \"" +
                                       std::string(c.value) + "\" for " + std::string(c.key));
        } else if (c.kind == "light") {
            int32_t i = FindByName(s.lights.data(), kGrvLightCount, c.name);
            ApplyKey(GrvLightFields(), &s.lights[i], c.key, c.value, false, keepPrinted);
        } else {
            // Any other kind is tried as a scene key, and one that is not in the scene table is
            // ignored.
            ApplyKey(GrvSceneFields(), &s, c.kind, c.value, false, keepPrinted);
        }
    }
    return ok;
}
} // namespace

// With KeepStored, a value equal to the suggestion is taken as unedited and the stored one
// returns. If a material holds blend 3 and its suggestion is 0, a file saying 0 ends with 3 again,
// while a file saying 1 ends with 1.
bool ApplySceneConfig(GRV_SCENE &s, std::string_view text, std::string_view path,
                      std::string &error, ConfigSuggestions suggestions) {
    // What the text written from this scene would suggest, and what the scene holds.
    struct Kept {
        int suggested;
        int32_t stored;
    };
    // Both stay empty unless stored values are to be kept, and then the restoring loops do
    // nothing.
    std::vector<Kept> blends, passes;
    if (suggestions == ConfigSuggestions::KeepStored) {
        // Must run before ApplyLines, which overwrites the stored values and may change what the
        // suggestions depend on.
        for (const GRV_MATERIAL &m : s.materials)
            blends.push_back({SuggestedBlend(m), m.blend});
        for (const GRV_OBJECT &o : s.objects)
            passes.push_back({SuggestedPassNo(s, o), o.passno});
    }
    // The result is held back so that the steps below also run after a refused line, when part of
    // the text is already in the scene.
    const bool ok = ApplyLines(s, text, path, suggestions == ConfigSuggestions::KeepStored, error);
    for (size_t i = 0; i < blends.size() && i < size_t(s.materials.length); ++i)
        if (s.materials[i].blend == blends[i].suggested)
            s.materials[i].blend = static_cast<uint8_t>(blends[i].stored);
    for (size_t i = 0; i < passes.size() && i < size_t(s.objects.length); ++i)
        if (s.objects[i].passno == passes[i].suggested) s.objects[i].passno = passes[i].stored;
    // Recomputed from the final pass numbers, so it has to follow the restoring loop. Starting at
    // 0 means negative pass numbers never lower it.
    s.maxpassno = 0;
    for (const GRV_OBJECT &o : s.objects)
        s.maxpassno = std::max(s.maxpassno, o.passno);
    return ok;
}

bool LoadSceneConfig(GRV_SCENE &s, std::string_view path, std::string &error) {
    return LoadSceneConfig(s, path, ConfigSuggestions::Apply, error);
}

bool LoadSceneConfig(GRV_SCENE &s, std::string_view path, ConfigSuggestions suggestions,
                     std::string &error) {
    // Binary mode hands over the bytes unchanged, CR included.
    std::ifstream f{std::string(path), std::ios::binary};
    if (!f) return Refuse(error, "Config file (" + std::string(path) + ") not found.");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The whole file is read before any line is applied, so a missing file or a read error leaves
    // the scene untouched.
    if (f.bad()) return Refuse(error, "config file " + std::string(path) + ": read error");
    return ApplySceneConfig(s, text, path, error, suggestions);
}
