// projects.cpp -- the show's interface files and its eight effect projects: which scenes
// and layers each part uses and the timed operators that compose its pictures.
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/fex.h"
#include "effects/fex_kinds.h"
#include "interface/ife_write.h"
#include "modules/base/file_write.h"
#include "tools/showmaker/showmaker.h"

namespace {

// ---- interfaces -------------------------------------------------------------------------

ife_keys K(int32_t time, float x, float y, float w, float h, float r, float g, float b, float a,
           int32_t interp = 0, float angle = 0) {
    // The position is the centre of the rectangle, not a corner: the full-screen keys use 512, 384
    // with a size of 1024 x 768. Colours and alpha run from 0 to 255 in the calls here. The
    // interpolation code and the angle default to 0, so a key that needs an angle must spell out
    // the code before it.
    ife_keys k;
    k.time = time;
    k.x = x, k.y = y;
    k.width = w, k.height = h;
    k.red = r, k.green = g, k.blue = b, k.alpha = a;
    k.interp = interp;
    k.angle = angle;
    return k;
}

// Builds one interface layer by layer. Both counts in the record are taken from the containers
// they describe, so add layers through layer() and not by pushing into rec directly, or layerCount
// falls behind.
struct Ife {
    ife_interface rec;
    void layer(const char *texture, uint8_t blend, std::initializer_list<ife_keys> keys) {
        // The explicit vector selects the other overload. Passing the initializer list on as it is
        // would pick this same function again and recurse without end.
        layer(texture, blend, std::vector<ife_keys>(keys));
    }
    void layer(const char *texture, uint8_t blend, const std::vector<ife_keys> &keys) {
        ife_layer l;
        l.texName.assign(texture);
        // The number is read before the push, so the first layer becomes "layer0" and the label
        // equals the layer's index.
        l.text2.assign("layer" + std::to_string(rec.layers.size()));
        l.text3.assign("made by showmaker");
        l.blend = blend;
        l.keyCount = int32_t(keys.size());
        l.keys.assign(keys.begin(), keys.end());
        rec.layers.push_back(std::move(l));
        // Counted after the push so that the new layer is included; l has been moved from by then
        // and must not be read any more.
        rec.layerCount = int32_t(rec.layers.size());
    }
};

// Full-screen layer helpers on the 1024 x 768 virtual screen.
ife_keys Screen(int32_t t, float grey, float a, int32_t interp = 0) {
    // One grey value feeds all three colour channels, so 0 gives a black sheet and 255 a white
    // one; most fades and flashes below are pairs of these keys.
    return K(t, 512, 384, 1024, 768, grey, grey, grey, a, interp);
}

// Blur taps: copies of a render texture shifted along one axis, summed additively. Their
// spread grows with the interface time (0 none, 1000 full).
Ife BlurPass(const char *buffer, bool vertical, int taps, float step) {
    Ife f;
    // Rounded down so that the additive sum cannot pass full brightness: 5 taps weigh 51 each and
    // add up to 255, 7 taps weigh 36 each and add up to 252.
    float weight = std::floor(255.0f / taps);
    for (int i = 0; i < taps; ++i) {
        // Centres the taps on the unshifted picture, so the blur does not move it. With 5 taps and
        // a step of 6 the offsets are -12, -6, 0, 6 and 12; with 7 taps and a step of 10 they run
        // from -30 to 30.
        float o = (i - (taps - 1) / 2.0f) * step;
        f.layer(buffer, 1,
                {K(0, 512, 384, 1024, 768, weight, weight, weight, 255),
                 K(1000, vertical ? 512 : 512 + o, vertical ? 384 + o : 384, 1024, 768, weight,
                   weight, weight, 255)});
    }
    return f;
}

Ife Bar(int steps) {
    Ife f;
    // The length follows the number of loading steps, so the bar adapts when a project gains a
    // scene or an interface. The 21 steps of the present projects give 296.77, which is rounded up
    // to a last key at 297.
    float end = float(steps) * 14.0845f + 1;
    int32_t te = int32_t(std::ceil(end));
    f.layer("white.tga", 0, {K(0, 512, 150, 624, 20, 30, 36, 60, 255)});
    // Centre and width grow together so that the left edge stays put: 212 - 0 / 2 at the start and
    // 512 - 600 / 2 at the end are both 212. Changing the full width means moving the end centre
    // by half as much. The frame is 624 x 20, which leaves a margin of 12 at the sides and 4 above
    // and below.
    f.layer(
        "white.tga", 2,
        {K(0, 212, 150, 0, 12, 110, 160, 255, 255), K(te, 512, 150, 600, 12, 180, 220, 255, 255)});
    f.layer("title.tga", 2,
            {K(0, 512, 400, 512, 128, 255, 255, 255, 0, 2),
             K(te, 512, 400, 560, 140, 255, 255, 255, 60)});
    return f;
}

// Part 1: clouds and flares, the group's name, then the title crashing in.
Ife Title() {
    // The title operator of part1.fex maps its times 0 to 999 onto the same interface times, so
    // the key times here can be read directly as times of the part.
    Ife f;
    // The square turns by 45 degrees, so it has to cover the screen at any angle. The screen's
    // corners lie 640 from its centre and the smallest size, 1300, still reaches 650; going below
    // 1280 could show bare corners.
    f.layer("clouds.jpg", 1,
            {K(0, 512, 384, 1500, 1500, 0, 0, 0, 255, 2, 0),
             K(300, 512, 384, 1450, 1450, 80, 80, 130, 255, 0, 15),
             K(999, 512, 384, 1300, 1300, 60, 55, 110, 255, 0, 45)});
    f.layer("flare.tga", 1,
            {K(0, 80, 620, 260, 260, 0, 0, 0, 255, 1),
             K(200, 300, 520, 380, 380, 255, 190, 140, 255, 0),
             K(999, 940, 260, 520, 520, 160, 120, 90, 255)});
    f.layer("flare.tga", 1,
            {K(0, 980, 120, 200, 200, 0, 0, 0, 255, 2),
             K(300, 700, 240, 300, 300, 120, 160, 255, 255, 1),
             K(999, 120, 560, 420, 420, 90, 120, 200, 255)});
    // The name is gone at 400, before the title starts at 430, so the two texts do not overlap
    // although they sit almost at the same place.
    f.layer("kelvar.tga", 2,
            {K(60, 512, 420, 480, 240, 255, 255, 255, 0, 1),
             K(130, 512, 420, 500, 250, 255, 255, 255, 255),
             K(330, 512, 420, 540, 270, 255, 255, 255, 255, 2),
             K(400, 512, 420, 560, 280, 255, 255, 255, 0)});
    // Shrinks from 4096 to 900 wide within 90 time units, which makes the title crash in. Each key
    // keeps the 4:1 shape; the glow layer below uses the same centre and shape and has to be moved
    // along with this one.
    f.layer("title.tga", 2,
            {K(430, 512, 400, 4096, 1024, 255, 255, 255, 0, 1),
             K(520, 512, 400, 900, 225, 255, 255, 255, 255),
             K(999, 512, 400, 1000, 250, 255, 255, 255, 255)});
    // The title's glow, pulsing on the beat (a beat is about 21 time units here).
    std::vector<ife_keys> pulse = {K(0, 512, 400, 1000, 250, 0, 0, 0, 255),
                                   K(520, 512, 400, 1000, 250, 0, 0, 0, 255)};
    // Each beat adds a bright key and, 10 units later, a larger dim one; the next bright key
    // follows after 11 more. The times therefore keep rising from the two black keys that end at
    // 520. The last beat starts at 983 and its dim key is at 993, still inside the part.
    for (int32_t t = 521; t < 999; t += 21) {
        pulse.push_back(K(t, 512, 400, 1000, 250, 200, 200, 255, 255, 1));
        pulse.push_back(K(t + 10, 512, 400, 1040, 260, 40, 40, 60, 255));
    }
    f.layer("title.tga", 1, pulse);
    // The flash peaks at 515, just before the title reaches its final size at 520, and hides the
    // last of the jump.
    f.layer("white.tga", 1, {Screen(500, 0, 255), Screen(515, 255, 255, 1), Screen(600, 0, 255)});
    // Fade in from black: inverse alpha keeps the picture as alpha grows.
    f.layer("white.tga", 3, {Screen(0, 0, 0), Screen(90, 0, 255)});
    f.layer("white.tga", 2, {Screen(950, 0, 0), Screen(999, 0, 255)});
    return f;
}

// A white flash at the start and a fade to black at the end of a 0..1000 part.
Ife Fade() {
    // Shared by several projects. The second layer needs its key at 945: without it the darkening
    // would stretch over the whole part instead of its last 54 units.
    Ife f;
    f.layer("white.tga", 1, {Screen(0, 255, 255, 1), Screen(45, 0, 255)});
    f.layer("white.tga", 2, {Screen(0, 0, 0), Screen(945, 0, 0), Screen(999, 0, 255)});
    return f;
}

Ife FountainFx() {
    // Keyed for a part that runs from 0 to 672, since part3.fex maps its own time one to one onto
    // this interface. If the length of that part changes, the closing fade, black at 671, has to
    // move too.
    Ife f;
    f.layer("white.tga", 2, {Screen(0, 0, 255, 2), Screen(40, 0, 0)});
    f.layer("title.tga", 1,
            {K(60, 860, 64, 256, 64, 0, 0, 0, 255), K(120, 860, 64, 256, 64, 110, 110, 150, 255),
             K(600, 860, 64, 256, 64, 110, 110, 150, 255), K(650, 860, 64, 256, 64, 0, 0, 0, 255)});
    // Covers the change at 336, where the project switches to the scene operator with the burst:
    // the flare is at its largest at 338 and has gone dark at 380.
    f.layer("flare.tga", 1,
            {K(330, 512, 500, 200, 200, 0, 0, 0, 255, 1),
             K(338, 512, 500, 1400, 1400, 255, 220, 180, 255, 2),
             K(380, 512, 500, 600, 600, 0, 0, 0, 255)});
    f.layer("white.tga", 2, {Screen(0, 0, 0), Screen(640, 0, 0), Screen(671, 0, 255)});
    return f;
}

// Last frame drawn back slightly larger and turned: additive trails that spiral out.
Ife Feedback() {
    // The copy is about 5 percent larger than the screen (1075 against 1024), so each pass pushes
    // the older picture outwards. The colour of about 90 out of 255 keeps roughly a third of the
    // brightness per pass, and after three passes about 4 percent is left. Raising it towards 255
    // would let the trails pile up to white.
    Ife f;
    f.layer("BUF2.JPG", 1,
            {K(0, 512, 384, 1075, -806, 90, 90, 105, 255, 2, 1.5f),
             K(999, 512, 384, 1075, -806, 90, 95, 115, 255, 0, -1.5f)});
    return f;
}

Ife RingBack() {
    // The ring project runs this interface only through times 0 to 499, so the movement stops
    // about half way to the keys at 999.
    Ife f;
    f.layer("clouds.jpg", 0,
            {K(0, 512, 384, 1400, 1400, 40, 50, 90, 255, 0, 0),
             K(999, 512, 384, 1500, 1500, 70, 60, 110, 255, 0, -60)});
    f.layer("flare.tga", 1,
            {K(0, 512, 470, 300, 300, 60, 80, 120, 255),
             K(999, 512, 470, 500, 500, 120, 140, 200, 255)});
    return f;
}

// Holds the ring's texture: the ring operator binds layer 0 of a project's second interface.
Ife RingTexture() {
    // The key has alpha 0 and no operator of the ring project draws interface 1; the layer is
    // there for its texture name. This file must therefore stay second in that project's interface
    // list.
    Ife f;
    f.layer("ring.dds", 2, {K(0, 512, 384, 256, 64, 255, 255, 255, 0)});
    return f;
}

Ife Dim() {
    // One key is enough because the project holds this interface at time 0. Alpha 70 out of 255
    // takes away about 27 percent of the picture below on each pass, which is what makes the old
    // frames of the ring part die out.
    Ife f;
    f.layer("white.tga", 2, {Screen(0, 0, 70)});
    return f;
}

Ife TunnelHud() {
    // The strips cover 0 to 60 and 708 to 768. The thin lines touch their inner edges, at 60 to 62
    // and 706 to 708, so strip height and line position have to change together.
    Ife f;
    f.layer("white.tga", 0, {K(0, 512, 30, 1024, 60, 0, 0, 0, 255)});
    f.layer("white.tga", 0, {K(0, 512, 738, 1024, 60, 0, 0, 0, 255)});
    f.layer(
        "white.tga", 1,
        {K(0, 512, 61, 1024, 2, 30, 60, 90, 255), K(1000, 512, 61, 1024, 2, 60, 120, 180, 255)});
    f.layer(
        "white.tga", 1,
        {K(0, 512, 707, 1024, 2, 30, 60, 90, 255), K(1000, 512, 707, 1024, 2, 60, 120, 180, 255)});
    f.layer("title.tga", 1,
            {K(0, 900, 30, 192, 48, 0, 0, 0, 255), K(80, 900, 30, 192, 48, 120, 140, 200, 255),
             K(900, 900, 30, 192, 48, 120, 140, 200, 255),
             K(1000, 900, 30, 192, 48, 0, 0, 0, 255)});
    return f;
}

Ife GardenFx() {
    Ife f;
    f.layer("white.tga", 2, {Screen(0, 0, 255, 1), Screen(35, 0, 0)});
    std::vector<ife_keys> pulse;
    // Uses the same period of 13 as the field-of-view beat of part6.fex, so flare and zoom pulse
    // together. The dim key comes 7 units after the bright one and before the next beat, which
    // keeps the times rising; the last pair is at 988 and 995.
    for (int32_t t = 0; t < 1000; t += 13) {
        pulse.push_back(K(t, 512, 470, 520, 520, 150, 120, 200, 255, 1));
        pulse.push_back(K(t + 7, 512, 470, 380, 380, 30, 20, 50, 255));
    }
    f.layer("flare.tga", 1, pulse);
    // Peaks at 602 to hide the cut of part6.fex, which shows the garden up to 600 and the fountain
    // from 601.
    f.layer("white.tga", 1, {Screen(595, 0, 255), Screen(602, 255, 255, 2), Screen(650, 0, 255)});
    f.layer("title.tga", 1,
            {K(880, 512, 600, 700, 175, 0, 0, 0, 255, 2),
             K(950, 512, 600, 760, 190, 200, 200, 255, 255),
             K(1000, 512, 600, 780, 195, 120, 120, 200, 255)});
    return f;
}

Ife Credits() {
    // Timed for the 909 units of part7.fex. The end picture starts to appear at 640, while the
    // text is still scrolling until 700, and the screen is black at 900, a little before the part
    // stops.
    Ife f;
    f.layer("white.tga", 2, {Screen(0, 0, 0), Screen(60, 0, 150)});
    f.layer("credits.tga", 2,
            {K(0, 512, -300, 480, 960, 255, 255, 255, 255),
             K(700, 512, 1160, 480, 960, 255, 255, 255, 255)});
    f.layer("end.tga", 1,
            {K(640, 512, 384, 560, 140, 0, 0, 0, 255, 2),
             K(720, 512, 384, 600, 150, 255, 255, 255, 255),
             K(909, 512, 384, 640, 160, 255, 255, 255, 255)});
    f.layer("white.tga", 2, {Screen(0, 0, 0), Screen(800, 0, 0, 2), Screen(900, 0, 255)});
    return f;
}

// ---- effect projects --------------------------------------------------------------------

FEX_Key Hold(int32_t a, int32_t b, int32_t v) { return FEX_Key{a, b, 0, v, v, v}; }
// The middle value is the plain average in whole numbers, so 70 to 48 passes 59 and 0 to 999
// passes 499. Where the middle should lie elsewhere, a key has to be written out, as the beat of
// part6.fex does.
FEX_Key Ramp(int32_t a, int32_t b, int32_t v0, int32_t v1, uint8_t curve = 0) {
    return FEX_Key{a, b, curve, v0, (v0 + v1) / 2, v1};
}
FEX_Key Random(int32_t a, int32_t b) { return FEX_Key{a, b, 0, kFexRandomKey, 0, 0}; }

FEX_Operator Op(int32_t kind, int32_t target, const char *name, std::vector<FEX_Key> keys) {
    FEX_Operator o;
    o.kind = kind;
    o.target = target;
    o.name.assign(name);
    o.keys = std::move(keys);
    // Counted from o.keys, because the parameter keys has just been moved from and no longer has a
    // reliable size.
    o.keycount = int32_t(o.keys.size());
    return o;
}
// Parameters are written by their names in the kinds table; a name or value the table
// refuses is a mistake in this file.
void Set(FEX_Operator &o, const char *name, int32_t v) {
    // The exception does not go through the error strings of this file: it leaves Projects() and
    // so reaches the callers of both WriteProjects and WriteInterfaces, the latter through
    // LoadingSteps.
    if (!FexSetParam(o, name, v))
        throw std::logic_error(std::string("showmaker: parameter ") + name);
}
// Red sits in the high byte and blue in the low one: Rgb(4, 4, 10) gives 0x04040A.
int32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return r << 16 | g << 8 | b; }
FEX_Operator Rect(int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h, const char *name,
                  std::vector<FEX_Key> keys) {
    FEX_Operator o = Op(kind, 0, name, std::move(keys));
    Set(o, "x", x), Set(o, "y", y), Set(o, "width", w), Set(o, "height", h);
    return o;
}
FEX_Operator Viewport(int32_t end) {
    return Rect(kFexViewport, 0, 0, 1024, 768, "full screen", {Hold(0, end, 1000)});
}
FEX_Operator Capture(int r, int32_t a, int32_t b) {
    FEX_Operator o = Rect(kFexCapture, 0, 0, 1024, 768, "capture", {Hold(a, b, 1000)});
    Set(o, "texture", r);
    return o;
}
FEX_Operator Clear(uint8_t r, uint8_t g, uint8_t b, bool colour, bool depth, bool stencil,
                   std::vector<FEX_Key> keys) {
    // The three flags are independent, so a picture can be kept while only its depth is reset. The
    // ring and tunnel projects depend on that.
    FEX_Operator o = Op(kFexClear, 0, "clear", std::move(keys));
    Set(o, "colour", Rgb(r, g, b));
    Set(o, "clear_colour", colour), Set(o, "clear_depth", depth);
    Set(o, "clear_stencil", stencil);
    return o;
}
FEX_Operator Scene(int32_t target, bool burst, bool particles, bool shadows,
                   std::vector<FEX_Key> keys) {
    // The target is the index of the scene in the project's own list, and the key values are scene
    // times: the scenes of this show have their camera tracks on 0 to 1000.
    FEX_Operator o = Op(kFexScene, target, "scene", std::move(keys));
    Set(o, "burst", burst), Set(o, "particles", particles), Set(o, "shadows", shadows);
    return o;
}
FEX_Operator Rotate(int32_t target, int object, int axis, bool all, std::vector<FEX_Key> keys) {
    // The object is given by its index in the scene, which is the order of the object() and
    // emitter() calls in scenes.cpp. Inserting an object there shifts the numbers used here.
    FEX_Operator o = Op(kFexObjectRotation, target, "rotate", std::move(keys));
    Set(o, "object", object), Set(o, "axis", axis), Set(o, "all", all);
    return o;
}
FEX_Operator Overlay(int r, uint8_t mode, uint8_t grey, std::vector<FEX_Key> keys) {
    FEX_Operator o = Op(kFexOverlay, 0, "overlay", std::move(keys));
    Set(o, "colour", Rgb(grey, grey, grey));
    Set(o, "texture", r), Set(o, "blend", mode);
    return o;
}
// The render texture of a shader pass, or the alternative pass of a blur.
FEX_Operator WithTexture(FEX_Operator o, int r) {
    // Takes the operator by value and returns the changed copy, so it can wrap an Op() call
    // directly inside an operator list.
    Set(o, "texture", r);
    return o;
}
FEX_Operator Alternative(FEX_Operator o) {
    Set(o, "alternative", 1);
    return o;
}

struct Project {
    FexFileContents contents;
    std::string file;
};

// Authoring-machine paths: the loader keeps only the name after the last backslash.
std::string Authored(const std::string &name) { return "D:\\kelvar\\morrowen\\data\\" + name; }

std::vector<Project> Projects() {
    // Built afresh on each call. WriteProjects stores this list and LoadingSteps counts it, so the
    // loading bar and the written files cannot disagree.
    std::vector<Project> all;
    auto add = [&](const char *file, const char *name, std::vector<std::string> scenes,
                   std::vector<std::string> ifes, std::vector<FEX_Operator> ops) {
        Project p;
        p.file = file;
        p.contents.name.assign(name);
        // Scenes are stored with an authoring path in front, interfaces below by their bare names.
        // The file names must match those that WriteScenes and WriteInterfaces produce.
        for (auto &s : scenes)
            p.contents.scenePaths.push_back(Authored(s));
        for (auto &i : ifes)
            p.contents.interfacePaths.push_back(i);
        p.contents.operators = std::move(ops);
        all.push_back(std::move(p));
    };

    // The grain has three stretches that meet without overlap: 0 to 430, random values from 431 to
    // 470 as the title starts to come in, then 471 to 999.
    add("part1.fex", "intro", {}, {"p1_title.ife"},
        {Viewport(999), Clear(4, 4, 10, true, true, false, {Hold(0, 999, 1000)}),
         Op(kFexInterface, 0, "title", {Ramp(0, 999, 0, 999)}),
         Op(kFexNoise, 0, "grain",
            {Ramp(0, 430, 60, 180, 2), Random(431, 470), Ramp(471, 999, 120, 40, 1)})});

    // Object 7 of the hall is the ring, turned about two axes at once. This scene draws shadows,
    // so the stencil is cleared along with colour and depth.
    add("part2.fex", "hall", {"hall.grv"}, {"fade.ife"},
        {Viewport(999), Clear(3, 4, 12, true, true, true, {Hold(0, 999, 1000)}),
         Rotate(0, 7, 0, false, {Ramp(0, 999, 0, 720)}),
         Rotate(0, 7, 1, false, {Ramp(0, 999, 0, 360, 2)}),
         Scene(0, false, false, true, {Ramp(0, 999, 0, 1000)}),
         Op(kFexInterface, 0, "fade", {Ramp(0, 999, 0, 999)}),
         Op(kFexNoise, 0, "grain", {Hold(0, 999, 45)})});

    // Two scene operators share the part: 0 to 335 plays scene times 0 to 500 and 336 to 672 plays
    // 500 to 1000 with the burst added. The camera runs on smoothly over the change, and the two
    // zoom keys meet at 48 for the same reason.
    add("part3.fex", "fountain", {"fountain.grv"}, {"p3_fx.ife"},
        {Viewport(672), Clear(2, 2, 8, true, true, false, {Hold(0, 672, 1000)}),
         Op(kFexFieldOfView, 0, "zoom", {Ramp(0, 335, 70, 48, 2), Ramp(336, 672, 48, 72, 1)}),
         Scene(0, false, true, false, {Ramp(0, 335, 0, 500)}),
         Scene(0, true, true, false, {Ramp(336, 672, 500, 1000)}),
         Op(kFexInterface, 0, "fx", {Ramp(0, 672, 0, 672)}),
         Op(kFexNoise, 0, "grain", {Hold(0, 672, 35)}), Capture(2, 660, 672)});

    // Order matters here. The feedback layer adds the previous contents of texture 2 to the new
    // scene, and the capture after it stores the sum for the next frame. The fade comes after both
    // captures, so its flash and its black do not enter the trails. The scene runs backwards from
    // 1000 to 0, and the ring goes on from the 720 degrees it reached in part2.fex.
    add("part3b.fex", "echoes", {"hall.grv"}, {"p3b_feedback.ife", "fade.ife"},
        {Viewport(999), Clear(0, 0, 0, true, true, true, {Hold(0, 999, 1000)}),
         Rotate(0, 7, 0, false, {Ramp(0, 999, 720, 1440)}),
         Scene(0, false, false, false, {FEX_Key{0, 999, 2, 1000, 500, 0}}),
         Op(kFexInterface, 0, "feedback", {Ramp(0, 999, 0, 999)}), Capture(2, 0, 999),
         Capture(1, 0, 999),
         Op(kFexBlur, 0, "blur", {Ramp(0, 499, 300, 1000, 2), Ramp(500, 999, 1000, 200, 1)}),
         Overlay(1, 2, 255, {Hold(0, 999, 1000)}),
         WithTexture(Op(kFexShaderB, 0, "cut",
                        {Hold(250, 262, 1000), Hold(500, 512, 1000), Hold(750, 762, 1000)}),
                     1),
         Op(kFexInterface, 1, "fade", {Ramp(0, 999, 0, 999)})});

    // From 500 on, the colour buffer is no longer cleared: texture 3 brings back the last frame,
    // the dim layer darkens it and only depth is reset, so moving things leave trails. The capture
    // runs from time 0, which means the texture is already filled when the change comes. Fade and
    // grain follow the capture and so do not accumulate.
    add("part4.fex", "ring", {"rings.grv"},
        {"p4_back.ife", "p4_ring.ife", "p4_dim.ife", "fade.ife"},
        {Viewport(999), WithTexture(Op(kFexShaderA, 0, "last frame", {Hold(500, 999, 1000)}), 3),
         Op(kFexInterface, 2, "dim", {Hold(500, 999, 0)}),
         Clear(0, 0, 0, true, true, false, {Hold(0, 499, 1000)}),
         Clear(0, 0, 0, false, true, false, {Hold(500, 999, 1000)}),
         Op(kFexInterface, 0, "background", {Ramp(0, 499, 0, 499)}),
         Rotate(0, 1, 2, false, {Ramp(0, 999, 0, 540, 2)}),
         Scene(0, false, false, false, {Ramp(0, 999, 0, 1000)}),
         Op(kFexRing, 0, "ring", {Ramp(0, 999, 0, 4000)}), Capture(3, 0, 999),
         Op(kFexInterface, 3, "fade", {Ramp(0, 999, 0, 999)}),
         Op(kFexNoise, 0, "grain", {Hold(0, 999, 40)})});

    // From 300 to 680 the scene is drawn a second time in a small viewport. Its depth is cleared
    // first, or the main view could hide it. The inset shows times 420 to 800 while the main view
    // shows 300 to 680, so it looks 120 units ahead. The second full viewport restores the screen
    // for the fade, whose time is mapped to 0 to 999 because its keys end there.
    add("part5.fex", "tunnel", {"tunnel.grv"}, {"p5_hud.ife", "fade.ife"},
        {Viewport(1000), Clear(0, 0, 0, true, true, false, {Hold(0, 1000, 1000)}),
         Op(kFexFieldOfView, 0, "lens", {Hold(0, 1000, 66)}),
         Scene(0, false, false, false, {Ramp(0, 1000, 0, 1000)}),
         Op(kFexInterface, 0, "hud", {Ramp(0, 1000, 0, 1000)}),
         Rect(kFexViewport, 32, 64, 320, 240, "picture in picture",
              {Ramp(300, 330, 0, 1000, 1), Hold(331, 650, 1000), Ramp(651, 680, 1000, 0, 2)}),
         Clear(0, 0, 0, false, true, false, {Hold(300, 680, 1000)}),
         Op(kFexFieldOfView, 0, "tele", {Hold(300, 680, 28)}),
         Scene(0, false, false, false, {Ramp(300, 680, 420, 800)}), Viewport(1000),
         Op(kFexInterface, 1, "fade", {Ramp(0, 1000, 0, 999)}),
         Op(kFexNoise, 0, "grain", {Hold(0, 1000, 50)})});

    std::vector<FEX_Key> beat;
    // Each key fills 12 units and the next starts one later, so they never overlap. The bound
    // keeps the beats inside the garden half: the last one runs from 585 to 597. The middle value
    // 56 lies above the average of 54, so the field of view opens quickly and then levels off.
    for (int32_t t = 0; t + 12 < 600; t += 13)
        beat.push_back(FEX_Key{t, t + 12, 1, 50, 56, 58});
    // Scenes, zoom and rotation change over between 600 and 601, and the grain turns random from
    // 588 to 600 just ahead of it. Capture, blur and additive overlay span both halves, so they
    // work on whichever scene was drawn before them.
    add("part6.fex", "garden", {"garden.grv", "fountain.grv"}, {"p6_fx.ife"},
        {Viewport(1000), Clear(4, 2, 10, true, true, false, {Hold(0, 1000, 1000)}),
         Rotate(0, 0, 2, true, {Ramp(0, 600, 0, 540)}), Op(kFexFieldOfView, 0, "beat", beat),
         Op(kFexFieldOfView, 1, "zoom", {Ramp(601, 1000, 78, 55, 2)}),
         Scene(0, false, true, false, {Ramp(0, 600, 0, 1000)}),
         Scene(1, true, true, false, {Ramp(601, 1000, 450, 1000)}), Capture(1, 0, 1000),
         Alternative(Op(kFexBlur, 0, "wide blur", {Ramp(0, 1000, 400, 800)})),
         Overlay(1, 1, 230, {Hold(0, 1000, 1000)}),
         Op(kFexInterface, 0, "fx", {Ramp(0, 1000, 0, 1000)}),
         Op(kFexNoise, 0, "grain", {Hold(0, 587, 40), Random(588, 600), Hold(601, 1000, 40)})});

    // Takes up the garden where part6.fex left its crystals, at 540 degrees, and turns them slowly
    // on to 700.
    add("part7.fex", "credits", {"garden.grv"}, {"p7_credits.ife"},
        {Viewport(909), Clear(0, 0, 0, true, true, false, {Hold(0, 909, 1000)}),
         Rotate(0, 0, 2, true, {Ramp(0, 909, 540, 700)}),
         Scene(0, false, true, false, {Ramp(0, 909, 600, 1000)}),
         Op(kFexInterface, 0, "credits", {Ramp(0, 909, 0, 909)}),
         Op(kFexNoise, 0, "grain", {Ramp(0, 909, 60, 0)})});
    return all;
}

bool WriteIfe(const std::string &dir, const char *name, const Ife &f, std::string &error) {
    std::string why;
    // Checked before the file is touched, so an interface whose text form would not reproduce it
    // leaves no file behind and an older one stays as it was.
    if (!IfeTextFaithful(f.rec, why)) {
        error = std::string("interface ") + name + " cannot be written: " + why;
        return false;
    }
    std::string text = IfeText(f.rec);
    return WriteFileNamed((std::filesystem::path(dir) / name).string(), text.data(), text.size(),
                          error);
}

// Loading steps of the whole show: one per scene and interface of every project.
int LoadingSteps() {
    // Repeated files count again for each project that lists them, so fade.ife adds four steps.
    // The eight projects give 1 + 2 + 2 + 3 + 5 + 3 + 3 + 2 = 21.
    int n = 0;
    for (const Project &p : Projects())
        n += int(p.contents.scenePaths.size() + p.contents.interfacePaths.size());
    return n;
}

} // namespace

bool WriteInterfaces(const std::string &dataDir, std::string &error) {
    // The wider variant of the horizontal blur, 7 taps with a step of 10, followed by one more
    // layer that lays the scan texture over the result.
    Ife scanned = BlurPass("BUF1.JPG", false, 7, 10);
    scanned.layer("scan.jpg", 4, {K(0, 512, 384, 1024, 768, 34, 34, 34, 255)});
    // The chain stops at the first failure, so error describes that one; files written before it
    // remain. Bar() goes through all projects, which means a mistake in an operator parameter can
    // throw after the first three files are stored.
    return WriteIfe(dataDir, "h_blur.ife", BlurPass("BUF1.JPG", false, 5, 6), error) &&
           WriteIfe(dataDir, "h1_blur.ife", scanned, error) &&
           WriteIfe(dataDir, "v_blur.ife", BlurPass("BUF0.JPG", true, 5, 6), error) &&
           WriteIfe(dataDir, "bar.ife", Bar(LoadingSteps()), error) &&
           WriteIfe(dataDir, "p1_title.ife", Title(), error) &&
           WriteIfe(dataDir, "fade.ife", Fade(), error) &&
           WriteIfe(dataDir, "p3_fx.ife", FountainFx(), error) &&
           WriteIfe(dataDir, "p3b_feedback.ife", Feedback(), error) &&
           WriteIfe(dataDir, "p4_back.ife", RingBack(), error) &&
           WriteIfe(dataDir, "p4_ring.ife", RingTexture(), error) &&
           WriteIfe(dataDir, "p4_dim.ife", Dim(), error) &&
           WriteIfe(dataDir, "p5_hud.ife", TunnelHud(), error) &&
           WriteIfe(dataDir, "p6_fx.ife", GardenFx(), error) &&
           WriteIfe(dataDir, "p7_credits.ife", Credits(), error);
}

bool WriteProjects(const std::string &dataDir, std::string &error) {
    for (const Project &p : Projects()) {
        // The whole project is encoded in memory before its file is written. A failed write ends
        // the loop and leaves the earlier projects in place.
        std::vector<uint8_t> bytes = FexEncode(p.contents);
        if (!WriteFileNamed((std::filesystem::path(dataDir) / p.file).string(), bytes.data(),
                            bytes.size(), error))
            return false;
    }
    return true;
}
