// view.cpp -- grvtool view: plays a scene's camera track or flies a free camera, picks
// objects with the mouse and shows their names, outlines and flares.
#include "tools/grvtool/view.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/font.h"
#include "driver/script_input.h"
#include "effects/startup.h"
#include "driver/window.h"
#include "engine/gl.h"
#include "engine/paths.h"
#include "engine/registry.h"
#include "include/text255.h"
#include "modules/base/base.h"
#include "modules/base/file_write.h"
#include "modules/png/png_write.h"
#include "render/animation.h"
#include "render/entrypoints.h"
#include "render/renderer.h"
#include "scene/loader.h"
#include "textures/scene_textures.h"
#include "textures/texture_manager.h"
#include "tools/grvtool/fail.h"

namespace {

// Runs one scene window from a single shared state, vs, which the functions here read and change
// directly. RunView checks the options, opens the window, loads the scene and textures, then
// loops: HandleInput turns keys into state, DrawFrame renders, and PumpMessages delivers the input
// for the next pass. DrawFrame takes one scene copy from DrawnScene and hands it to picking,
// rendering, flares and overlay, so they agree on the camera. Anything that touches GL has to come
// after CreateToolWindow has succeeded.
constexpr float kPi = 3.14159265f;

// tmin and tmax are set from the keys only when hasTrack is true and otherwise stay 0. RunView
// replaces speed and step before the first frame.
struct Viewer {
    GRV_SCENE scene;
    bool hasTrack = false;
    float t = 0, tmin = 0, tmax = 0;
    bool playing = true;
    bool freeCamera = false;
    GRV_VECTOR eye{0, -10, 0};
    // The default yaw looks along +Y, so from the default eye at (0, -10, 0) the view faces the
    // origin.
    float yaw = kPi / 2, pitch = 0; // free camera direction, Z up
    float speed = 1;                // free camera units per second
    float step = 1;                 // time step of Left/Right
    // The object's index in scene.objects is picked - 1.
    int32_t picked = 0;             // 1-based, 0 for none
    bool outline = true, flares = true, help = true;
    int width = 800, height = 600;
} vs;

bool Held(int vk) { return GetWindowInput().held[vk]; }

// Unit vector from the two angles: yaw turns about Z starting from +X, pitch lifts towards +Z. Yaw
// kPi / 2 with pitch 0 gives about (0, 1, 0).
GRV_VECTOR Forward() {
    return {std::cos(vs.pitch) * std::cos(vs.yaw), std::cos(vs.pitch) * std::sin(vs.yaw),
            std::sin(vs.pitch)};
}

// The camera set-up takes a point to look at rather than angles, so this gives one a unit ahead of
// the eye.
GRV_VECTOR FreeTarget() {
    GRV_VECTOR f = Forward();
    return {vs.eye.x + f.x, vs.eye.y + f.y, vs.eye.z + f.z};
}

// The scene as drawn this frame: in free-camera mode a copy (arrays shared) whose camera
// tracks are one key at the free eye and target, so that every entry point sees it.
GRV_SCENE DrawnScene() {
    // The one-key tracks below are set on this copy only. vs.scene keeps its real track, which
    // StartFreeCamera and the return to the track camera depend on.
    GRV_SCENE s = vs.scene;
    if (!vs.freeCamera) return s;
    GRV_VECTOR target = FreeTarget();
    s.camposkeycount = s.camtargetkeycount = 1;
    s.camposkeys = GrvAlloc<GRV_KEYVECTOR>(1);
    s.camtargetkeys = GrvAlloc<GRV_KEYVECTOR>(1);
    s.camposkeys[0] = {0, vs.eye.x, vs.eye.y, vs.eye.z};
    s.camtargetkeys[0] = {0, target.x, target.y, target.z};
    s.camposease = GrvAlloc<GRV_VECTOR>(1);
    s.camtargetease = GrvAlloc<GRV_VECTOR>(1);
    return s;
}

// Centre and radius of every vertex of the scene (objects at rest).
void SceneBounds(const GRV_SCENE &s, GRV_VECTOR &centre, float &radius) {
    // The box starts inside out, so the first vertex sets both corners. If lo is still above hi
    // after the loop, the scene has no vertices.
    GRV_VECTOR lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const GRV_OBJECT &o : s.objects)
        for (const GRV_VECTOR &v : o.vertices) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
    // An empty scene gets a unit sphere at the origin, so callers still have a usable distance and
    // speed.
    if (lo.x > hi.x) {
        centre = {0, 0, 0};
        radius = 1;
        return;
    }
    // The centre is that of the bounding box and the radius is half its diagonal, which can exceed
    // the tightest sphere. A box from (0, 0, 0) to (2, 4, 4) gives centre (1, 2, 2) and radius
    // sqrt(1 + 4 + 4) = 3.
    centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    GRV_VECTOR d{hi.x - centre.x, hi.y - centre.y, hi.z - centre.z};
    // The lower limit keeps a scene with a single point from giving a zero flying speed or a start
    // position right on the target.
    radius = std::max(0.1f, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
}

// The free camera starts where the track camera is (or looks at the whole scene).
void StartFreeCamera() {
    GRV_VECTOR target;
    if (vs.hasTrack) {
        // Writes the eye straight into vs.eye, so flying begins from the track's position at the
        // current time.
        EvalCamera(vs.scene, vs.t, vs.eye, target);
    } else {
        float radius = 1;
        SceneBounds(vs.scene, target, radius);
        // Stands back along -Y and above the centre. With the centre at the origin and radius 2
        // the eye is (0, -5, 2), which the code below turns into yaw kPi / 2 and a pitch of about
        // -0.38.
        vs.eye = {target.x, target.y - 2.5f * radius, target.z + radius};
    }
    GRV_VECTOR d{target.x - vs.eye.x, target.y - vs.eye.y, target.z - vs.eye.z};
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // With eye and target at one point there is no direction to derive, so the previous angles
    // stay.
    if (len > 0) {
        vs.yaw = std::atan2(d.y, d.x);
        // Rounding can push the ratio just past 1, where asin returns NaN; the clamp prevents
        // that.
        vs.pitch = std::asin(std::clamp(d.z / len, -1.0f, 1.0f));
    }
    vs.freeCamera = true;
}

// Takes the 1-based pick number; 0 and numbers past the object list both read as "nothing". The
// same text serves the overlay, the log and standard output.
std::string Describe(int32_t picked) {
    if (picked <= 0 || picked > vs.scene.objects.length) return "nothing";
    const GRV_OBJECT &o = vs.scene.objects[picked - 1];
    std::string text = std::to_string(picked) + " \"" + o.name.str() + "\" material ";
    if (o.material < 0 || o.material >= vs.scene.materials.length) return text + "none";
    const GRV_MATERIAL &m = vs.scene.materials[o.material];
    text += "\"" + m.name.str() + "\"";
    // A textureid of 0 is reported as a texture that did not load.
    if (m.textured)
        text +=
            " texture \"" + m.texturename.str() + "\"" + (m.textureid != 0 ? "" : " (not loaded)");
    if (m.flaresize > 0) text += " flare";
    return text;
}

// Works in two passes: presses act once each, whichever camera is active, while held keys move the
// free camera by an amount scaled with dt, so its speed does not depend on the frame rate.
void HandleInput(float dt) {
    for (int k : GetWindowInput().presses) {
        switch (k) {
        case VK_SPACE_CODE:
            vs.playing = !vs.playing;
            break;
        case 'C':
            // The free camera can be left only if there is a track to return to; without one, C
            // does nothing.
            if (vs.freeCamera && vs.hasTrack)
                vs.freeCamera = false;
            else if (!vs.freeCamera)
                StartFreeCamera();
            break;
        case 'O':
            vs.outline = !vs.outline;
            break;
        case 'F':
            vs.flares = !vs.flares;
            break;
        case 'H':
            vs.help = !vs.help;
            break;
        case VK_HOME_CODE:
            vs.t = vs.tmin;
            break;
        case VK_LEFT_CODE:
        case VK_RIGHT_CODE:
            // With the free camera these two keys turn the view through the held-key code below,
            // so they must not step the time as well. Stepping also pauses, or playback would move
            // on from the chosen time at once.
            if (!vs.freeCamera) {
                vs.playing = false;
                vs.t += k == VK_RIGHT_CODE ? vs.step : -vs.step;
            }
            break;
        default:
            break;
        }
    }
    if (!vs.freeCamera) return;
    // Held keys fly the free camera.
    const float turn = kPi / 2 * dt, move = vs.speed * dt;
    // The turn rate is a quarter circle per second: a dt of 0.1 turns by about 0.157 radians, or 9
    // degrees.
    if (Held(VK_LEFT_CODE)) vs.yaw += turn;
    if (Held(VK_RIGHT_CODE)) vs.yaw -= turn;
    // The limit of 1.5 radians, about 86 degrees, stops short of straight up or down, where the
    // view direction would be parallel to the Z axis.
    if (Held(VK_UP_CODE)) vs.pitch = std::min(vs.pitch + turn, 1.5f);
    if (Held(VK_DOWN_CODE)) vs.pitch = std::max(vs.pitch - turn, -1.5f);
    GRV_VECTOR f = Forward();
    // Horizontal and perpendicular to the heading: at yaw kPi / 2 it is about (1, 0, 0). It
    // ignores pitch, so moving sideways never changes height.
    GRV_VECTOR right{std::sin(vs.yaw), -std::cos(vs.yaw), 0};
    // Opposite keys held together cancel to 0.
    float ahead = (Held('W') ? 1.0f : 0.0f) - (Held('S') ? 1.0f : 0.0f);
    float side = (Held('D') ? 1.0f : 0.0f) - (Held('A') ? 1.0f : 0.0f);
    float rise = (Held('E') ? 1.0f : 0.0f) - (Held('Q') ? 1.0f : 0.0f);
    vs.eye.x += move * (ahead * f.x + side * right.x);
    vs.eye.y += move * (ahead * f.y + side * right.y);
    // Rise goes along world Z whatever the pitch, while flying ahead climbs or sinks with the
    // view.
    vs.eye.z += move * (ahead * f.z + rise);
}

// Window position of world point p under the camera-only set-up, false when behind.
bool ProjectLabel(const GRV_SCENE &s, GRV_VECTOR p, float &x, float &y) {
    // Sets the GL projection matrix as a side effect, so a caller must load its own afterwards.
    // The result is in device coordinates from -1 to 1, not pixels.
    if (vs.freeCamera)
        SetupCameraAt(s, vs.eye, FreeTarget());
    else
        SetupCamera(s, vs.t);
    GLfloat m[16];
    qglGetFloatv(GL_PROJECTION_MATRIX, m); // the model-view is identity
    // GL stores matrices by column, so the x row is elements 0, 4, 8 and 12. The depth row is not
    // needed for a label.
    float cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    float cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    float cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // Must come before the division: a zero cw has no position, and a negative one would mirror a
    // point behind the camera into view.
    if (cw <= 0) return false;
    x = cx / cw, y = cy / cw;
    // Points outside the window also give false, although x and y have been written by then. For
    // example cx 2 and cw 4 give x 0.5, three quarters of the way across.
    return std::fabs(x) <= 1 && std::fabs(y) <= 1;
}

// The text overlay: lines from the top, text cells twice the font's size or more.
void DrawOverlay(const GRV_SCENE &s, float t) {
    std::vector<std::string> lines;
    char head[160];
    // snprintf cuts the line at 159 characters, so a long scene name loses the end of the line but
    // cannot overrun head.
    std::snprintf(head, sizeof head, "%s  t %.2f  %s%s  outline %s  flares %s",
                  vs.scene.name.str().c_str(), double(t),
                  vs.freeCamera ? "free camera" : (vs.playing ? "playing" : "paused"),
                  vs.hasTrack ? "" : " (no camera track)", vs.outline ? "on" : "off",
                  vs.flares ? "on" : "off");
    lines.push_back(head);
    lines.push_back("picked: " + Describe(vs.picked));
    if (vs.help)
        lines.push_back(
            "space play  arrows step/turn  c camera  wasd qe fly  click pick  o outline  "
            "f flares  esc quit");

    bool label = false;
    float lx = 0, ly = 0;
    if (vs.picked > 0 && vs.picked <= s.objects.length) {
        const GRV_OBJECT &o = s.objects[vs.picked - 1];
        // The label sits at the pivot, moved by the animated position if the object has position
        // keys, so it follows a moving object.
        GRV_VECTOR p = o.pivot;
        if (o.poskeycount != 0) {
            GRV_VECTOR a = EvalObjectPosition(s, vs.picked - 1, t);
            p = {p.x + a.x, p.y + a.y, p.z + a.z};
        }
        // Done before the matrices are reset below, because ProjectLabel leaves the camera in the
        // projection matrix.
        label = ProjectLabel(s, p, lx, ly);
    }

    // Text grows with the window: 600 rows give a zoom of 2.5, and windows under 240 rows stay at
    // 1.
    const float zoom = std::max(1.0f, float(vs.height) / 240.0f);
    // The overlay is given in device coordinates, so all three matrices go to identity and the
    // scene's depth, light, fog and culling states are switched off.
    qglMatrixMode(GL_TEXTURE);
    qglLoadIdentity();
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    qglDisable(GL_DEPTH_TEST);
    qglDisable(GL_LIGHTING);
    qglDisable(GL_CULL_FACE);
    qglDisable(GL_FOG);
    qglDisable(GL_ALPHA_TEST);
    // A dark band keeps the text readable over any scene.
    const float band = 1 - float(lines.size()) * zoom * 2.0f / 100.0f - 0.01f;
    qglDisable(GL_TEXTURE_2D);
    qglEnable(GL_BLEND);
    qglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    qglColor4f(0, 0, 0, 0.6f);
    // Each text line takes 2 * zoom / 100 device units, so three lines at zoom 2.5 put the band's
    // lower edge at 1 - 0.15 - 0.01 = 0.84.
    qglBegin(GL_QUADS);
    qglVertex2f(-1, 1);
    qglVertex2f(1, 1);
    qglVertex2f(1, band);
    qglVertex2f(-1, band);
    qglEnd();

    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, FontTexture());
    qglBlendFunc(GL_ONE, GL_ONE); // the font is luminance: black adds nothing
    // Device coordinates scaled about the top-left corner.
    qglMatrixMode(GL_PROJECTION);
    // GL applies these to a point in reverse order: the corner (-1, 1) moves to the origin, the
    // scale runs, and the corner moves back. The text grows right and down from a fixed corner.
    qglTranslatef(-1, 1, 0);
    qglScalef(zoom, zoom, 1);
    qglTranslatef(1, -1, 0);
    qglColor4f(1, 1, 1, 1);
    for (size_t i = 0; i < lines.size(); ++i)
        DrawText(lines[i], false, 0.5f, float(i) + 0.25f);
    // DrawText works inside the scaled space, so the label position is put through the inverse. At
    // zoom 2.5 an lx of 0 becomes -0.6, which the matrix maps back to (-0.6 + 1) * 2.5 - 1 = 0.
    if (label && vs.picked > 0) {
        qglColor4f(1, 1, 0.3f, 1);
        std::string name = s.objects[vs.picked - 1].name.str();
        // Back from device coordinates into the zoomed text space.
        DrawText(name, true, (lx + 1) / zoom - 1, (ly - 1) / zoom + 1);
    }
    qglDisable(GL_BLEND);
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
}

void DrawFrame(float t) {
    // Made once, after input has been handled, so a click is tested against the same camera that
    // draws this frame.
    GRV_SCENE s = DrawnScene();
    qglViewport(0, 0, vs.width, vs.height);
    // Picks of the clicks since the last frame, with this frame's camera. The pick row is
    // flipped for 480 rows, so the window's own height is accounted for here.
    for (const WindowClick &c : GetWindowInput().clicks) {
        // In a 600-row window a click at y 100 is passed as -20; flipped, 480 + 20 = 500, which is
        // the row counted from the bottom, 600 - 100.
        SetPickPosition(c.x, c.y + 480 - vs.height);
        // Each click replaces the pick, so after several clicks in one frame the last one counts.
        vs.picked = PickObject(s, t);
        std::string text = "picked " + Describe(vs.picked);
        LogLine(text);
        std::printf("%s\n", Printable(text).c_str()); // names come from the file
        // Without the flush, a program reading the output through a pipe could wait for the pick
        // until the buffer fills.
        std::fflush(stdout);
    }

    ClearBuffers();
    if (vs.flares) {
        // This pass runs before the scene and is cleared away again, so nothing it draws shows in
        // the picture. DrawFlares comes later under the same switch.
        RenderFlareVisibility(s, t);
        ClearBuffers();
    }
    RenderScene(s, t);
    if (vs.outline && vs.picked > 0) {
        // Over everything, so that hidden edges show too.
        qglClear(GL_DEPTH_BUFFER_BIT);
        DrawObjectOutline(s, vs.picked - 1, t, 1.0f);
    }
    if (vs.flares) DrawFlares(s, t);
    DrawOverlay(s, t);
}

// The picture format a screenshot name asks for: "png", "ppm", or empty for another.
std::string ScreenshotFormat(const std::string &path) {
    // The extension includes its dot and is lower-cased, so "shot.PNG" gives "png", while a name
    // without an extension gives an empty string.
    std::string ext = std::filesystem::path(path).extension().string();
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png" || ext == ".ppm" ? ext.substr(1) : std::string();
}

// The frame just drawn as the file's extension says: PNG, or a binary PPM, top row first.
bool SaveScreenshot(const std::string &path, std::string &error) {
    std::vector<uint8_t> rgb(size_t(vs.width) * size_t(vs.height) * 3);
    qglFinish();
    // By default GL pads each row to a multiple of 4 bytes. At width 801 a row is 2403 bytes and
    // would be written as 2404, running past the end of rgb.
    qglPixelStorei(GL_PACK_ALIGNMENT, 1);
    qglReadPixels(0, 0, vs.width, vs.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // The PNG writer gets the rows in GL's order, bottom row first; only the PPM branch below
    // reverses them itself.
    if (ScreenshotFormat(path) == "png")
        return WritePngRgb(path, vs.width, vs.height, rgb.data(), error);
    std::string ppm =
        "P6\n" + std::to_string(vs.width) + " " + std::to_string(vs.height) + "\n255\n";
    const size_t row = size_t(vs.width) * 3;
    for (int y = vs.height - 1; y >= 0; --y)
        ppm.append(reinterpret_cast<const char *>(rgb.data() + size_t(y) * row), row);
    return WriteFileAtomic(path, ppm, error);
}

} // namespace

// The options are bound by reference, so o has to outlive the parsing of the command line.
CLI::App *AddViewCommand(CLI::App &app, ViewOptions &o) {
    CLI::App *view = app.add_subcommand(
        "view", "Open a window on the scene: play its camera track or fly, pick objects");
    view->add_option("FILE", o.file, "Scene file (a host path, or a show path like data\\x.grv)")
        ->required();
    // A time of 0 is both the default and a valid request, so a separate flag records that the
    // option was given.
    view->add_option("--time", o.time, "Start at this scene time, paused")
        ->each([&o](const std::string &) { o.timeGiven = true; });
    view->add_option("--textures", o.textures,
                     "Texture folder (default: \"textures\" beside the file's folder)");
    view->add_option("--size", o.size, "Window size WxH (default 800x600)");
    view->add_option("--rate", o.rate, "Scene time units per second of playback (default 25)")
        ->check(CLI::PositiveNumber);
    view->add_option("--step", o.step, "Time step of Left/Right while paused (default 1)")
        ->check(CLI::PositiveNumber);
    view->add_option("--frames", o.frames, "Quit after this many frames")
        ->check(CLI::Range(1, 1000000));
    view->add_option("--script", o.script,
                     "Input to play, \"FRAME:ACTION; ...\": click X Y (window pixels), key "
                     "NAME, down NAME, up NAME, stop (wait for a line on standard input). NAME: a "
                     "character, space, tab, return, escape, left, right, up, down, home, end, "
                     "pageup, pagedown, f1..f12. Events of frame N arrive after frame N is drawn");
    view->add_option("--screenshot", o.screenshot,
                     "With --frames: write the last frame to this image, PNG (.png) or PPM "
                     "(.ppm)");
    view->add_option("--log", o.log, "Log file, or - for standard error (default: none)");
    view->footer("Keys:\n"
                 "  Space       play / pause the camera track\n"
                 "  Left/Right  step the time (track camera); turn (free camera)\n"
                 "  Home        back to the track's first key\n"
                 "  C           switch between the track camera and the free camera\n"
                 "  W/S A/D     fly forward/back, left/right (free camera)\n"
                 "  Q/E         fly down/up; Up/Down look up/down (free camera)\n"
                 "  Mouse click pick the object under the pointer (name and material shown,\n"
                 "              and printed on standard output)\n"
                 "  O           outline of the picked object on/off\n"
                 "  F           flares on/off\n"
                 "  H           help line on/off\n"
                 "  Escape      quit");
    return view;
}

int RunView(const ViewOptions &o, int argc, char **argv) {
    int w = 0, h = 0;
    char x = 0;
    std::istringstream sizeText(o.size);
    // The upper limit also keeps both sizes within the uint16_t fields of DisplaySettings.
    if (!(sizeText >> w >> x >> h) || x != 'x' || w < 64 || h < 48 || w > 8192 || h > 8192)
        return Fail("--size: want WxH, e.g. 800x600 (got " + o.size + ")");
    std::vector<InputScriptStep> script;
    std::string error;
    // The script and the screenshot name are checked before any window opens, so a typing mistake
    // fails at once and not after the last frame.
    if (!ParseInputScript(o.script, script, error)) return Fail("--script: " + error);
    if (!o.screenshot.empty() && ScreenshotFormat(o.screenshot).empty())
        return Fail("--screenshot: " + o.screenshot + ": unknown extension (use .png or .ppm)");

    StartupUnits(argc, argv);
    if (!SYS_SetLogTarget(o.log.c_str())) return Fail("cannot open the log " + o.log);
    if (int code = RunInitProcs()) return code;
    vs.width = w, vs.height = h;
    DisplaySettings display;
    display.width = uint16_t(w);
    display.height = uint16_t(h);
    // A viewer is an ordinary window: frame, pointer, not kept on top.
    std::string why;
    // From here on, each early return closes the window first.
    if (!CreateToolWindow(display, why)) {
        DestroyGLWindow();
        return Fail("cannot open the window: " + why);
    }
    std::vector<std::string> missing = GLCoreMissing();
    if (!missing.empty()) {
        DestroyGLWindow();
        return Fail("the GL library lacks " + missing.front());
    }
    CheckGLExtensions();
    SetWindowTitle(("grvtool view - " + o.file).c_str());

    TexReset();
    if (!LoadScene(vs.scene, o.file, error)) {
        DestroyGLWindow();
        return Fail(error);
    }
    // Two steps up from the file: show/data/x.grv looks in show/textures.
    std::filesystem::path host(HostPath(o.file));
    std::string textures =
        !o.textures.empty() ? o.textures : (host.parent_path().parent_path() / "textures").string();
    LoadSceneTextures(vs.scene, textures, 0); // the viewer makes no frame captures
    BuildFontTexture();

    const GRV_SCENE &s = vs.scene;
    // Both the position and the target need keys; with only one of them the scene counts as having
    // no track.
    vs.hasTrack = s.camposkeycount > 0 && s.camtargetkeycount > 0;
    if (vs.hasTrack) {
        // The range covers both tracks: positions at 0 to 100 and targets at 10 to 120 play from 0
        // to 120. Taking the first and last keys as the ends relies on keys stored in time order.
        vs.tmin = float(std::min(s.camposkeys[0].frame, s.camtargetkeys[0].frame));
        vs.tmax = float(std::max(s.camposkeys[s.camposkeycount - 1].frame,
                                 s.camtargetkeys[s.camtargetkeycount - 1].frame));
    }
    GRV_VECTOR centre;
    float radius = 1;
    SceneBounds(s, centre, radius);
    // Flying scales with the scene: crossing its radius takes two seconds whatever its units.
    vs.speed = radius * 0.5f;
    vs.step = o.step;
    vs.t = o.timeGiven ? o.time : vs.tmin;
    vs.playing = !o.timeGiven;
    if (!vs.hasTrack) StartFreeCamera();

    auto previous = std::chrono::steady_clock::now();
    size_t next = 0;
    uint8_t quit = 0;
    for (int frame = 0; !quit; ++frame) {
        auto now = std::chrono::steady_clock::now();
        // The cap limits the jump after a stall such as a slow load. At the default rate of 25,
        // one frame advances the track by at most 2.5 units.
        float dt = std::clamp(std::chrono::duration<float>(now - previous).count(), 0.0f, 0.1f);
        previous = now;
        HandleInput(dt);
        // Scene time stands still while the free camera is active, so one moment can be viewed
        // from all sides.
        if (vs.hasTrack && vs.playing && !vs.freeCamera) {
            vs.t += dt * o.rate;
            if (vs.t > vs.tmax) vs.t = vs.tmin; // loop the track
        }
        DrawFrame(vs.t);
        // Read before the swap: the back buffer's contents are undefined after it.
        bool last = o.frames > 0 && frame + 1 >= o.frames;
        std::string shotError;
        // last is true only when a frame count was given, so without --frames no screenshot is
        // written.
        if (!o.screenshot.empty() && last && !SaveScreenshot(o.screenshot, shotError)) {
            DestroyGLWindow();
            return Fail("cannot write the screenshot " + o.screenshot + ": " + shotError);
        }
        // Runs after the drawing, so a click scripted for frame 0 is picked when frame 1 is drawn.
        PlayInputScript(script, next, frame);
        quit = PumpMessages();
        if (last) break;
    }
    DestroyGLWindow();
    return 0;
}
