// new_show.cpp -- grvtool new: a small show that plays at once from a person's own model and
// music: a title card, the model under its own camera and light with shadows, a closing fade.
//
// Everything is written into a temporary folder beside the target and renamed into place at
// the end, so a refusal or a failure leaves nothing behind.
#include "tools/grvtool/new_show.h"

#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "effects/fex.h"
#include "effects/fex_kinds.h"
#include "effects/show_file.h"
#include "include/glyphs.h"
#include "include/text255.h"
#include "interface/ife_write.h"
#include "modules/base/file_write.h"
#include "modules/video/audio_decode.h"
#include "modules/vorbisenc/vorbisenc.h"
#include "scene/loader.h"
#include "scene/vecmath.h"
#include "scene/writer.h"
#include "tools/grvtool/fail.h"
#include "tools/grvtool/import.h"
#include "tools/grvtool/import_child.h"
#include "tools/grvtool/import_view.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTitleMs = 4000;   // the title card
constexpr double kSilentSeconds = 20; // a show without music
constexpr double kMinSeconds = 6;     // title card and at least two seconds of model
constexpr double kCycleSeconds = 20;  // one camera cycle (a turn of the orbit) lasts
constexpr int32_t kMaxCycles = 360;   // past two hours of model the orbit slows down

// The code points of UTF-8 text; a byte that does not begin or continue a well-formed
// sequence stands for U+FFFD, which the font lacks.
std::vector<uint32_t> CodePoints(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int more = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        uint32_t c = more == 0 ? b : more == 1 ? b & 31u : more == 2 ? b & 15u : b & 7u;
        bool ok = more >= 0 && i + static_cast<size_t>(more) < s.size();
        for (int k = 1; ok && k <= more; ++k) {
            const auto n = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = (n >> 6) == 2;
            c = c << 6 | (n & 63u);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        ok =
            ok && c >= kLeast[more < 0 ? 0 : more] && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
        out.push_back(ok ? c : 0xFFFD);
        i += ok ? static_cast<size_t>(more) + 1 : 1;
    }
    return out;
}

// A texture of text in the engine's bitmap font: white glyphs on black, each font pixel
// scale x scale texels, in a power-of-two texture. Written as an uncompressed 24-bit TGA.
// A character the font lacks is drawn as a hollow box.
std::string TextTga(const std::vector<uint32_t> &text, int scale, int &width, int &height) {
    const int textW = static_cast<int>(text.size()) * 4 * scale, textH = 6 * scale;
    width = 64;
    while (width < textW + 4 * scale)
        width *= 2;
    height = 16;
    while (height < textH + 2 * scale)
        height *= 2;
    std::string img(static_cast<size_t>(width) * height * 3, '\0');
    const int x0 = (width - textW) / 2, y0 = (height - textH) / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 4; ++x) {
                if (!FontCharPixel(text[i], x, y)) continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        int px = x0 + (static_cast<int>(i) * 4 + x) * scale + sx;
                        int py = y0 + y * scale + sy; // from the top
                        size_t at = (static_cast<size_t>(height - 1 - py) * width + px) * 3;
                        img[at] = img[at + 1] = img[at + 2] = '\xff';
                    }
            }
    }
    std::string tga(18, '\0');
    tga[2] = 2; // uncompressed true colour, rows bottom first
    tga[12] = static_cast<char>(width & 255), tga[13] = static_cast<char>(width >> 8);
    tga[14] = static_cast<char>(height & 255), tga[15] = static_cast<char>(height >> 8);
    tga[16] = 24;
    return tga + img;
}

// Texels per font pixel for a line of n characters: 4, less for a long line, so that the
// texture stays within 2048 texels.
int TextScale(size_t n) {
    return std::clamp(2048 / (static_cast<int>(std::min<size_t>(n, 4096)) * 4 + 4), 1, 4);
}

// Characters of the texts that the font lacks, as U+XXXX, each once.
std::string MissingChars(const std::vector<std::vector<uint32_t>> &texts) {
    std::vector<uint32_t> missing;
    for (const auto &text : texts)
        for (uint32_t c : text)
            if (!FontHasChar(c) && std::find(missing.begin(), missing.end(), c) == missing.end())
                missing.push_back(c);
    std::string list;
    for (size_t i = 0; i < missing.size() && i < 8; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%sU+%04X", i ? ", " : "",
                      static_cast<unsigned>(missing[i]));
        list += buf;
    }
    if (missing.size() > 8) list += ", ...";
    return list;
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

std::string WhiteTga() {
    int w = 0, h = 0;
    std::string t = TextTga({}, 1, w, h);
    for (size_t i = 18; i < t.size(); ++i)
        t[i] = '\xff';
    return t;
}

ife_keys Key(int32_t time, float x, float y, float w, float h, float grey, float alpha) {
    ife_keys k;
    k.time = time;
    k.x = x, k.y = y, k.width = w, k.height = h;
    k.red = k.green = k.blue = grey;
    k.alpha = alpha;
    return k;
}

void Layer(ife_interface &ife, const char *texture, uint8_t blend, std::vector<ife_keys> keys) {
    ife_layer l;
    l.texName.assign(texture);
    l.text2.assign("layer" + std::to_string(ife.layers.size()));
    l.text3.assign("made by grvtool new");
    l.blend = blend;
    l.keyCount = static_cast<int32_t>(keys.size());
    l.keys.assign(keys.begin(), keys.end());
    ife.layers.push_back(std::move(l));
    ife.layerCount = static_cast<int32_t>(ife.layers.size());
}

// A text layer that fades in and out over the card's 0 to 999: white text added to black.
void TextLayer(ife_interface &ife, const char *texture, int texW, int texH, float y, float width) {
    float h = width * static_cast<float>(texH) / static_cast<float>(texW);
    Layer(ife, texture, 1,
          {Key(0, 512, y, width, h, 0, 255), Key(200, 512, y, width, h, 255, 255),
           Key(800, 512, y, width * 1.05f, h * 1.05f, 255, 255),
           Key(999, 512, y, width * 1.1f, h * 1.1f, 0, 255)});
}

FEX_Operator Op(int32_t kind, int32_t target, const char *name, FEX_Key key) {
    FEX_Operator o;
    o.kind = kind;
    o.target = target;
    o.name.assign(name);
    o.keys = {key};
    o.keycount = 1;
    return o;
}
FEX_Key Ramp(int32_t a, int32_t b, int32_t v0, int32_t v1) {
    return FEX_Key{a, b, 0, v0, (v0 + v1) / 2, v1};
}
void Set(FEX_Operator &o, const char *name, int32_t v) {
    if (!FexSetParam(o, name, v)) throw std::logic_error(std::string("parameter ") + name);
}
FEX_Operator FullViewport() {
    FEX_Operator o = Op(kFexViewport, 0, "full screen", Ramp(0, 999, 1000, 1000));
    Set(o, "width", 1024), Set(o, "height", 768);
    return o;
}
FEX_Operator Clear(int32_t rgb) {
    FEX_Operator o = Op(kFexClear, 0, "clear", Ramp(0, 999, 1000, 1000));
    Set(o, "colour", rgb), Set(o, "clear_colour", 1), Set(o, "clear_depth", 1);
    Set(o, "clear_stencil", 1);
    return o;
}

// A floor under the model: a square grid at its lowest point, wide enough to catch the
// shadow that light 0 throws of the model's bounds, receiving shadows and casting none.
// The camera's far plane is pushed out to reach its corners. False when the scene has no
// room for another object or material.
bool AddFloor(GRV_SCENE &s, GRV_VECTOR lo, GRV_VECTOR hi) {
    if (s.objectcount >= kGrvMaxObjects || s.materialcount >= kGrvMaxMaterials) return false;
    const GRV_VECTOR c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, lo.z};
    const float r = std::max(VecDistance(lo, hi) / 2, 1e-3f);
    const GRV_VECTOR light = s.lights[0].pos;
    // Where the shadows of the bounds' corners fall on the floor; a light hardly above the
    // model throws them far away, so the floor stops at eight radii.
    float half = 2 * r;
    for (int i = 0; i < 8; ++i) {
        GRV_VECTOR p{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        float drop = light.z - p.z;
        float k = drop > 1e-6f ? (light.z - lo.z) / drop : 1e9f;
        float sx = light.x + (p.x - light.x) * k, sy = light.y + (p.y - light.y) * k;
        half = std::max({half, std::fabs(sx - c.x) * 1.1f, std::fabs(sy - c.y) * 1.1f});
    }
    half = std::min(half, 8 * r);

    // A grid, so that the light's fall-off shows across it (lighting is per vertex).
    constexpr int kCells = 24;
    std::vector<GRV_VECTOR> v, n;
    std::vector<GRV_FACE> f;
    for (int y = 0; y <= kCells; ++y)
        for (int x = 0; x <= kCells; ++x) {
            v.push_back({c.x - half + 2 * half * float(x) / kCells,
                         c.y - half + 2 * half * float(y) / kCells, c.z});
            n.push_back({0, 0, 1});
        }
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x) {
            int32_t a = y * (kCells + 1) + x, b = a + 1, d = a + kCells + 1, e = d + 1;
            f.push_back({a, b, e}); // counter-clockwise seen from above
            f.push_back({a, e, d});
        }
    GRV_MATERIAL m;
    m.name.assign("floor");
    m.diffuse = GRV_RGB{0.55f, 0.56f, 0.6f};
    m.ambient = GRV_RGB{0.3f, 0.3f, 0.33f};
    m.specular = GRV_RGB{0.05f, 0.05f, 0.05f};
    m.constantalpha = 1;
    m.utile = m.vtile = 1;
    m.magtype = 3;
    m.receivelight = true;
    m.bpp = 24;
    GRV_OBJECT o;
    o.name.assign("floor");
    o.vertexcount = int32_t(v.size());
    o.facecount = int32_t(f.size());
    o.material = s.materialcount;
    o.hasnormals = true;
    o.visible = true;
    o.castshadow = false;
    o.receiveshadow = true;
    for (int k = 0; k < 4; ++k)
        o.matrix.m[k][k] = 1;
    auto array = [](const auto &items) {
        auto a = GrvAlloc<std::decay_t<decltype(items[0])>>(int32_t(items.size()));
        std::copy(items.begin(), items.end(), a.begin());
        return a;
    };
    o.vertices = array(v);
    o.normals = array(n);
    o.faces = array(f);
    o.basefaces = array(f); // every vertex has its own place
    o.neighbours = FindNeighbours(o.basefaces, o.facecount);

    std::vector<GRV_MATERIAL> materials(s.materials.begin(), s.materials.end());
    materials.push_back(m);
    std::vector<GRV_OBJECT> objects(s.objects.begin(), s.objects.end());
    objects.push_back(std::move(o));
    s.materials = array(materials);
    s.objects = array(objects);
    s.materialcount = int32_t(materials.size());
    s.objectcount = int32_t(objects.size());

    // Every camera place must reach the floor's far corners.
    for (const GRV_KEYVECTOR &k : s.camposkeys)
        for (int i = 0; i < 4; ++i) {
            GRV_VECTOR corner{c.x + (i & 1 ? half : -half), c.y + (i & 2 ? half : -half), c.z};
            s.camerafar = std::max(s.camerafar, VecDistance({k.x, k.y, k.z}, corner) * 1.05f);
        }
    s.viewdistance = s.camerafar;
    return true;
}

// A soft fill light from the side the key light leaves dark (front left, low), so that
// the side of the model turned away from the key light is not lost on the dark
// background; it takes the first free light slot and adds no highlights. Light 0 still
// throws the shadows.
void AddFillLight(GRV_SCENE &s, GRV_VECTOR lo, GRV_VECTOR hi) {
    for (int i = 1; i < kGrvLightCount; ++i) {
        if (s.lights[i].enabled) continue;
        const GRV_VECTOR c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        const float r = std::max(VecDistance(lo, hi) / 2, 1e-3f);
        GRV_LIGHT &l = s.lights[i];
        l.name.assign("fill light");
        l.pos = {c.x - r * 2.5f, c.y - r * 2, c.z + r * 0.5f};
        l.enabled = true;
        l.ambient = GRV_RGB{0, 0, 0};
        l.diffuse = GRV_RGB{0.45f, 0.45f, 0.5f};
        l.specular = GRV_RGB{0, 0, 0};
        return;
    }
}

struct Writer {
    fs::path dir;
    std::string error;
    bool Bytes(const fs::path &rel, const void *data, size_t size) {
        return WriteFileNamed((dir / rel).string(), data, size, error);
    }
    bool Text(const fs::path &rel, const std::string &text) {
        return Bytes(rel, text.data(), text.size());
    }
    bool Project(const char *name, const FexFileContents &c) {
        std::vector<uint8_t> b = FexEncode(c);
        return Bytes(fs::path("data") / name, b.data(), b.size());
    }
};

// A folder beside target for the show while it is made: removed unless committed.
struct TempFolder {
    fs::path path;
    bool keep = false;
    ~TempFolder() {
        std::error_code ec;
        if (!keep && !path.empty()) fs::remove_all(path, ec);
    }
};

} // namespace

CLI::App *AddNewCommand(CLI::App &app, NewShowOptions &o) {
    CLI::App *cmd = app.add_subcommand(
        "new", "Write a small show that plays at once: a title card, your model, a closing fade");
    cmd->add_option("DIR", o.dir, "Folder to make (must not exist, or be empty)")->required();
    cmd->add_option("--model", o.model, "Model file (any format grvtool import reads)")->required();
    cmd->add_option("--music", o.music,
                    "Music file in any format FFmpeg decodes (MP3, FLAC, WAV, Ogg, Opus, ...)");
    cmd->add_option("--title", o.title, "Title on the title card and the window");
    cmd->add_option("--group", o.group, "Group name on the title card and the window");
    cmd->add_option("--length", o.seconds,
                    "Length of the show in seconds (default: the music's, or 20 without)");
    return cmd;
}

int RunNewShow(const NewShowOptions &o) {
    const fs::path target = fs::absolute(o.dir).lexically_normal();
    std::error_code ec;
    if (fs::exists(target, ec) && !(fs::is_directory(target, ec) && fs::is_empty(target, ec)))
        return Fail(o.dir + " already exists and is not empty: give a new folder");
    if (o.seconds && (*o.seconds < kMinSeconds || *o.seconds > kShowMaxLength / 1000.0))
        return Fail("--length: " + Seconds(*o.seconds) + " is outside " + Seconds(kMinSeconds) +
                    " to " + Seconds(kShowMaxLength / 1000.0) + " seconds");

    // Music first: it decides the length. Decoded and encoded a piece at a time, and only as
    // far as the show lasts (--length, or at most a day), so a long track costs no memory.
    std::vector<uint8_t> ogg;
    uint64_t musicFrames = 0;
    if (!o.music.empty()) {
        const double most = o.seconds ? std::floor(*o.seconds) : kShowMaxLength / 1000.0;
        VorbisEncodeParams params;
        params.tags = {{"TITLE", o.title.empty() ? fs::path(o.model).stem().string() : o.title}};
        std::string why;
        VorbisStreamPtr encoder = VorbisBegin(params, ogg, why);
        if (!encoder) return Fail("music: " + why);
        auto encode = [&](const float *s, size_t frames, std::string &) {
            VorbisWrite(*encoder, s, frames, ogg);
            return true;
        };
        if (!AudDecodeStream(o.music, 44100, static_cast<uint64_t>(most) * 44100, encode,
                             musicFrames, why))
            return Fail(o.music + ": cannot decode the music: " + why);
        VorbisEnd(*encoder, ogg);
    }
    double seconds = o.seconds         ? *o.seconds
                     : o.music.empty() ? kSilentSeconds
                                       : static_cast<double>(musicFrames) / 44100.0;
    // Whole seconds, so that every part's value runs to 1000.
    uint32_t length = static_cast<uint32_t>(std::floor(seconds)) * 1000;
    if (length < kMinSeconds * 1000)
        return Fail(o.music + ": the music lasts " + Seconds(seconds) +
                    " s; a show needs at least " + Seconds(kMinSeconds) + " (give --length)");

    TempFolder temp;
    {
        std::string pattern =
            (target.parent_path() / ("." + target.filename().string() + ".new-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            return Fail("cannot make a folder beside " + o.dir + ": " + std::strerror(errno));
        temp.path = pattern;
        // mkdtemp makes the folder private; the show gets the usual permissions.
        mode_t mask = umask(0);
        umask(mask);
        chmod(pattern.c_str(), 0777 & ~mask);
    }
    fs::create_directories(temp.path / "data", ec);
    fs::create_directories(temp.path / "textures", ec);
    Writer w{temp.path, ""};

    // The model, through the importer, textures beside the show's other textures.
    ImportOptions io;
    io.model = o.model;
    io.out = (temp.path / "data" / "model.grv").string();
    io.textures = (temp.path / "textures").string();
    // The camera keeps moving for the whole part: one cycle per 20 s of model.
    const uint32_t modelMs = length - kTitleMs;
    io.cameraCycles = std::clamp(
        static_cast<int32_t>(std::lround(modelMs / 1000.0 / kCycleSeconds)), 1, kMaxCycles);
    // The model's reader runs in a child process under the import's limits, as for grvtool
    // import: its crash, runaway allocation or hang ends the command with one line, and the
    // folder being made goes with it.
    StagedImport staged;
    std::string error;
    if (!ImportInChild(io, ImportLimits{}, staged, error)) return Fail(error);
    const ImportResult &imported = staged.result;
    for (size_t i = 0; i < staged.textureNames.size(); ++i)
        if (!w.Bytes(fs::path("textures") / staged.textureNames[i], staged.textures[i].data(),
                     staged.textures[i].size()))
            return Fail(w.error);
    GRV_SCENE scene;
    if (!ReadSceneBytes(scene, staged.scene.data(), staged.scene.size(), io.out, error))
        return Fail(error);
    for (const std::string &warning : imported.warnings)
        std::fprintf(stderr, "grvtool: warning: %s: %s\n", Printable(o.model).c_str(),
                     Printable(warning).c_str());
    AddFillLight(scene, imported.boundsMin, imported.boundsMax);
    if (!AddFloor(scene, imported.boundsMin, imported.boundsMax))
        std::fprintf(stderr, "grvtool: warning: %s: the model fills the scene; no floor added\n",
                     Printable(o.model).c_str());
    if (!SaveScene(scene, io.out, error)) return Fail(error);

    // Textures: the title and group in the bitmap font, and plain white for fades and bars.
    const std::string title = o.title.empty() ? fs::path(o.model).stem().string() : o.title;
    // The card draws up to 255 characters a line, as the engine's texts hold.
    std::vector<uint32_t> titleText = CodePoints(title), groupText = CodePoints(o.group);
    titleText.resize(std::min<size_t>(titleText.size(), 255));
    groupText.resize(std::min<size_t>(groupText.size(), 255));
    const std::string missing = MissingChars({titleText, groupText});
    if (!missing.empty())
        std::fprintf(stderr,
                     "grvtool: warning: the bitmap font has no %s (it draws ASCII and Latin-1); "
                     "boxes stand in for them on the title card\n",
                     missing.c_str());
    int titleW = 0, titleH = 0, groupW = 0, groupH = 0;
    const int titleScale = TextScale(titleText.size()), groupScale = TextScale(groupText.size());
    std::string titleTga = TextTga(titleText, titleScale, titleW, titleH);
    std::string groupTga = TextTga(groupText, groupScale, groupW, groupH);
    if (!w.Text("textures/title.tga", titleTga) || !w.Text("textures/group.tga", groupTga) ||
        !w.Text("textures/white.tga", WhiteTga()))
        return Fail(w.error);

    // Interfaces: the card, the model part's fades, the loading bar and the blur passes the
    // program loads whether a show blurs or not (these have no layers).
    ife_interface card, fade, bar, empty;
    // Character widths on the 1024-wide card: both lines fit (grown by a tenth at the
    // card's end), and the title is never smaller than the group under it.
    const float fit = 900;
    const float titleChar =
        std::min(48.0f, fit / static_cast<float>(std::max<size_t>(titleText.size(), 1)));
    const float groupChar = std::min(
        {28.0f, fit / static_cast<float>(std::max<size_t>(groupText.size(), 1)), titleChar});
    // The layer is the whole texture: the text is its middle textW texels.
    auto layerWidth = [](size_t n, float charWidth, int scale, int texW) {
        return static_cast<float>(n) * charWidth * static_cast<float>(texW) /
               static_cast<float>(std::max<size_t>(n, 1) * 4 * static_cast<size_t>(scale));
    };
    TextLayer(card, "title.tga", titleW, titleH, 420,
              layerWidth(titleText.size(), titleChar, titleScale, titleW));
    if (!groupText.empty())
        TextLayer(card, "group.tga", groupW, groupH, 300,
                  layerWidth(groupText.size(), groupChar, groupScale, groupW));
    // In from black over the first tenth, out to black over the last.
    Layer(fade, "white.tga", 2,
          {Key(0, 512, 384, 1024, 768, 0, 255), Key(100, 512, 384, 1024, 768, 0, 0),
           Key(900, 512, 384, 1024, 768, 0, 0), Key(999, 512, 384, 1024, 768, 0, 255)});
    Layer(bar, "white.tga", 0,
          {Key(0, 212, 150, 0, 12, 120, 255), Key(1000, 512, 150, 600, 12, 220, 255)});
    for (auto [name, ife] : {std::pair<const char *, const ife_interface *>{"card.ife", &card},
                             {"fade.ife", &fade},
                             {"bar.ife", &bar},
                             {"h_blur.ife", &empty},
                             {"h1_blur.ife", &empty},
                             {"v_blur.ife", &empty}})
        if (!w.Text(fs::path("data") / name, IfeText(*ife))) return Fail(w.error);

    // Projects: the card, then the model (its camera's orbit, shadows of its first light).
    FexFileContents cardProject;
    cardProject.name = "title";
    cardProject.interfacePaths = {"card.ife"};
    cardProject.operators = {FullViewport(), Clear(0),
                             Op(kFexInterface, 0, "card", Ramp(0, 999, 0, 999))};
    FexFileContents modelProject;
    modelProject.name = "model";
    modelProject.scenePaths = {"model.grv"};
    modelProject.interfacePaths = {"fade.ife"};
    // The scene time runs through every camera cycle the import made, over the part.
    FEX_Operator draw =
        Op(kFexScene, 0, "model", Ramp(0, 999, 0, kCameraCycleFrames * io.cameraCycles));
    Set(draw, "shadows", 1);
    modelProject.operators = {FullViewport(), Clear(0x141820), draw,
                              Op(kFexInterface, 0, "fades", Ramp(0, 999, 0, 999))};
    if (!w.Project("title.fex", cardProject) || !w.Project("model.fex", modelProject))
        return Fail(w.error);

    // The music as Ogg Vorbis, then the show file that ties it together.
    ShowFile show;
    show.title = title;
    show.group = o.group;
    show.length = length;
    if (!o.music.empty()) {
        if (!w.Bytes("data/music.ogg", ogg.data(), ogg.size())) return Fail(w.error);
        show.music = "music.ogg";
    }
    show.parts = {{"title", "title.fex", 0, kTitleMs, kTitleMs / 1000, true},
                  {"model", "model.fex", kTitleMs, length, modelMs / 1000, false}};
    if (!w.Text("data/show.json", ShowFileJson(show))) return Fail(w.error);

    // Into place: an empty target folder is replaced, a missing one made.
    if (std::rename(temp.path.c_str(), target.c_str()) != 0)
        return Fail("cannot move the show into " + o.dir + ": " + std::strerror(errno));
    temp.keep = true;
    std::printf("%s: a show of %u s (%s) with %s: title card, model (%lld triangles), fade; "
                "play it with: morrowen --data %s\n",
                o.dir.c_str(), length / 1000, o.music.empty() ? "silent" : "with music",
                fs::path(o.model).filename().c_str(), static_cast<long long>(imported.triangles),
                o.dir.c_str());
    return 0;
}
