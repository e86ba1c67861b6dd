// config.cpp -- writing and reading the scene config text file.
#include "scene/config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include "engine/registry.h"

namespace {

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
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::string_view body = !s.empty() && s[0] == '-' ? s.substr(1) : s;
    // from_chars would also take "inf" and "nan", which are not numbers here.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.'))
        return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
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
template <typename T> void SetInteger(T &field, std::string_view s) {
    auto v = ParseInteger(s);
    if (v && *v >= std::numeric_limits<T>::min() && *v <= std::numeric_limits<T>::max())
        field = static_cast<T>(*v);
}
void SetFlag(bool &field, std::string_view s) { field = s == "1"; }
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
    std::string_view kind, name, key, value;
};
Cut CutLine(std::string_view line) {
    auto between = [&](size_t open, size_t close) {
        if (open == line.npos || close == line.npos || close < open) return std::string_view();
        return line.substr(open + 1, close - open - 1);
    };
    size_t eq = line.find('='), par = line.find('('), close = line.find(')'), dot = line.find('.');
    Cut c;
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

void ApplyMaterial(GRV_MATERIAL &m, std::string_view key, std::string_view v) {
    if (key == "texturename")
        m.texturename.assign(v);
    else if (key == "envmaptexture")
        m.envmaptexture.assign(v);
    else if (key == "envmap")
        SetFlag(m.envmap, v);
    else if (key == "transparency")
        SetNumber(m.transparency, v);
    else if (key == "utile")
        SetNumber(m.utile, v);
    else if (key == "vtile")
        SetNumber(m.vtile, v);
    else if (key == "textured")
        SetFlag(m.textured, v);
    else if (key == "receivelight")
        SetFlag(m.receivelight, v);
    else if (key == "shine")
        SetInteger(m.shine, v);
    else if (key == "alphatest")
        SetNumber(m.alphatest, v);
    else if (key == "flaresize")
        SetNumber(m.flaresize, v);
    else if (key == "magtype")
        SetInteger(m.magtype, v);
    else if (key == "blend")
        SetInteger(m.blend, v);
    else if (key == "texturewrap")
        SetInteger(m.texturewrap, v);
    else if (key == "constantalpha")
        SetNumber(m.constantalpha, v);
    else if (key == "depthtest")
        SetInteger(m.depthtest, v);
    else if (key == "ambient")
        SetTriple(m.ambient, v);
    else if (key == "diffuse")
        SetTriple(m.diffuse, v);
    else if (key == "specular")
        SetTriple(m.specular, v);
}

// Returns false when an integer key gets text that is not a decimal integer in range.
bool ApplyObject(GRV_OBJECT &o, std::string_view key, std::string_view v) {
    GRV_PARTICLEDATA &p = o.particle;
    auto integer = [&](auto &field) {
        using T = std::remove_reference_t<decltype(field)>;
        auto n = ParseInteger(v);
        if (!n || *n < std::numeric_limits<T>::min() || *n > std::numeric_limits<T>::max())
            return false;
        field = static_cast<T>(*n);
        return true;
    };
    if (key == "material") return integer(o.material);
    if (key == "rendermode") return integer(o.rendermode);
    if (key == "passno") return integer(o.passno);
    if (key == "colorattrib") return integer(p.colorattrib);
    if (key == "newparticle") return integer(p.newparticle);
    if (key == "visible")
        SetFlag(o.visible, v);
    else if (key == "backfacecull")
        SetFlag(o.backfacecull, v);
    else if (key == "particleenabled")
        SetFlag(p.particleenabled, v);
    else if (key == "particletexture")
        p.particletexture.assign(v);
    else if (key == "power")
        SetNumber(p.power, v);
    else if (key == "size")
        SetNumber(p.size, v);
    else if (key == "deltapower")
        SetNumber(p.deltapower, v);
    else if (key == "deltavector")
        SetTriple(p.deltavector, v);
    else if (key == "deltavectorspread")
        SetTriple(p.deltavectorspread, v);
    else if (key == "color")
        SetTriple(p.color, v);
    else if (key == "colorspread")
        SetTriple(p.colorspread, v);
    return true;
}

void ApplyLight(GRV_LIGHT &l, std::string_view key, std::string_view v) {
    if (key == "enabled")
        SetFlag(l.enabled, v);
    else if (key == "pos")
        SetTriple(l.pos, v);
    else if (key == "ambient")
        SetTriple(l.ambient, v);
    else if (key == "diffuse")
        SetTriple(l.diffuse, v);
    else if (key == "specular")
        SetTriple(l.specular, v);
}

bool Refuse(std::string *error, const std::string &why) {
    LogLine(why);
    if (error) *error = why;
    return false;
}

} // namespace

std::string SceneConfigText(const GRV_SCENE &s) {
    std::string out;
    auto line = [&](const std::string &l) { out += l + "\r\n"; };
    line("# Gravont config file");
    line("#");
    line("camerafov=" + Num(s.camerafov));
    line("cameranear=" + Num(s.cameranear));
    line("camerafar=" + Num(s.camerafar));
    line("#");
    for (const char *l : kLegend)
        line(l);

    for (const GRV_MATERIAL &m : s.materials) {
        std::string n = "material(" + m.name.str();
        line(n + ").texturename=" + m.texturename.str());
        line(n + ").transparency=" + Num(m.transparency));
        line(n + ").utile=" + Num(m.utile));
        line(n + ").vtile=" + Num(m.vtile));
        line(n + ").textured=" + Flag(m.textured));
        line(n + ").ambient=" + Triple(m.ambient));
        line(n + ").diffuse=" + Triple(m.diffuse));
        line(n + ").specular=" + Triple(m.specular));
        line(n + ").shine=" + std::to_string(m.shine));
        line(n + ").envmap=" + Flag(m.envmap));
        line(n + ").envmaptexture=" + m.envmaptexture.str());
        line(n + ").magtype=" + std::to_string(m.magtype));
        line(n + ").receivelight=" + Flag(m.receivelight));
        line(n + ").depthtest=" + std::to_string(m.depthtest));
        line(n + ").alphatest=" + Num(m.alphatest));
        line(n + ").texturewrap=" + std::to_string(m.texturewrap));
        line(n + ").constantalpha=" + Num(m.constantalpha));
        line(n + ").flaresize=" + Num(m.flaresize));
        if (m.bpp == 24 && m.transparency == 0)
            line(n + ").blend=0");
        else if (m.bpp == 24 && m.transparency > 0)
            line(n + ").blend=1");
        else if (m.bpp == 32)
            line(n + ").blend=2");
        line("#");
    }

    line("# Object Info");
    for (const GRV_OBJECT &o : s.objects) {
        const GRV_PARTICLEDATA &p = o.particle;
        std::string n = "object(" + o.name.str();
        line(n + ").material=" + std::to_string(o.material));
        line(n + ").rendermode=" + std::to_string(o.rendermode));
        line(n + ").visible=" + Flag(o.visible));
        line(n + ").particleenabled=" + Flag(p.particleenabled));
        line(n + ").deltavector=" + Triple(p.deltavector));
        line(n + ").deltavectorspread=" + Triple(p.deltavectorspread));
        line(n + ").color=" + Triple(p.color));
        line(n + ").colorspread=" + Triple(p.colorspread));
        line(n + ").colorattrib=" + std::to_string(p.colorattrib));
        line(n + ").power=" + Num(p.power));
        line(n + ").deltapower=" + Num(p.deltapower));
        line(n + ").newparticle=" + std::to_string(p.newparticle));
        line(n + ").particletexture=" + p.particletexture.str());
        line(n + ").size=" + Num(p.size));
        // The suggested pass follows the material; an object without one gets none.
        if (o.material >= 0 && o.material < s.materials.length) {
            const GRV_MATERIAL &m = s.materials[o.material];
            if (m.bpp == 24 && m.transparency == 0) {
                line(n + ").passno=0");
                line("#standard texture :" + m.texturename.str());
            } else if (m.bpp == 24 && m.transparency > 0) {
                line(n + ").passno=1");
                line("#transparent material :" + m.texturename.str());
            } else if (m.bpp == 32) {
                line(n + ").passno=2");
                line("#alpha channel texture :" + m.texturename.str());
            }
        }
        line(n + ").backfacecull=" + Flag(o.backfacecull));
        line("#");
    }

    line("# Light Info");
    for (const GRV_LIGHT &l : s.lights) {
        std::string n = "light(" + l.name.str();
        line(n + ").enabled=" + Flag(l.enabled));
        line(n + ").pos=" + Triple(l.pos));
        line(n + ").ambient=" + Triple(l.ambient));
        line(n + ").diffuse=" + Triple(l.diffuse));
        line(n + ").specular=" + Triple(l.specular));
        line("#");
    }
    return out;
}

bool SaveSceneConfig(const GRV_SCENE &s, std::string_view path, std::string *error) {
    std::string text = SceneConfigText(s);
    std::ofstream f{std::string(path), std::ios::binary | std::ios::trunc};
    if (!f) {
        if (error) *error = "cannot create " + std::string(path);
        return false;
    }
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    f.close();
    if (!f) {
        if (error) *error = "cannot write " + std::string(path);
        return false;
    }
    return true;
}

bool ApplySceneConfig(GRV_SCENE &s, std::string_view text, std::string_view path,
                      std::string *error) {
    size_t pos = 0;
    int lineNo = 0;
    bool ok = true;
    while (ok && pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == text.npos ? text.npos : nl - pos);
        pos = nl == text.npos ? text.size() : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = line.substr(0, 255);
        if (line.empty() || line[0] == '#') continue;
        Cut c = CutLine(line);
        if (c.kind == "camerafov")
            SetNumber(s.camerafov, c.value);
        else if (c.kind == "cameranear")
            SetNumber(s.cameranear, c.value);
        else if (c.kind == "camerafar")
            SetNumber(s.camerafar, c.value);
        else if (c.kind == "material") {
            int32_t i = FindByName(s.materials.data(), s.materials.length, c.name);
            if (i >= 0) ApplyMaterial(s.materials[i], c.key, c.value);
        } else if (c.kind == "object") {
            int32_t i = FindByName(s.objects.data(), s.objects.length, c.name);
            if (i >= 0 && !ApplyObject(s.objects[i], c.key, c.value))
                ok = Refuse(error, "config file " + std::string(path) + " line " +
                                       std::to_string(lineNo) + ": bad integer \"" +
                                       std::string(c.value) + "\" for " + std::string(c.key));
        } else if (c.kind == "light") {
            int32_t i = FindByName(s.lights.data(), kGrvLightCount, c.name);
            ApplyLight(s.lights[i], c.key, c.value);
        }
    }
    s.maxpassno = 0;
    for (const GRV_OBJECT &o : s.objects)
        s.maxpassno = std::max(s.maxpassno, o.passno);
    return ok;
}

bool LoadSceneConfig(GRV_SCENE &s, std::string_view path, std::string *error) {
    std::ifstream f{std::string(path), std::ios::binary};
    if (!f) return Refuse(error, "Config file (" + std::string(path) + ") not found.");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return Refuse(error, "config file " + std::string(path) + ": read error");
    return ApplySceneConfig(s, text, path, error);
}
