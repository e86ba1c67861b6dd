// entrypoints.cpp -- scene variants, picking, camera-only set-up, reflection, flares,
// outline and silhouette, name lookups.
#include "render/entrypoints.h"

#include <algorithm>
#include <cmath>

#include "engine/gl.h"
#include "engine/registry.h"
#include "render/animation.h"
#include "render/renderer.h"

namespace {

// Draws and queries a scene in special ways on fixed-function GL. The scene variants share one
// path: check the camera tracks, load projection and view, then run DrawScenePasses between
// BeginPasses and EndPasses. Flares need two calls in order: RenderFlareVisibility measures a
// colour and stores it in the object, and DrawFlares draws sprites with it. The pick position and
// flare point size wait in es until the next call that uses them.
EntryPointSettings es;

constexpr double kAspect = 1.3333333333333333;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kNoObject = 65535;
// A hit record takes four words here, so 512 words hold 128 records.
constexpr GLsizei kSelectWords = 512;

enum class PassMode { Material, KeepDepthFunc, Pick };

bool HasCameraKeys(const GRV_SCENE &s) {
    return s.camposkeycount > 0 && s.camtargetkeycount > 0 && s.camposkeys.length > 0 &&
           s.camtargetkeys.length > 0;
}

// The camera-only entry points have their own spelling of the renderer's message.
bool CheckCameraTracksQuiet(const GRV_SCENE &s) {
    if (HasCameraKeys(s)) return true;
    // With a null unrenderablesaid nothing remembers the message, and it is logged on every call.
    if (!s.unrenderablesaid || !*s.unrenderablesaid) {
        LogLine("Gravont: Scene not renderable without camera animation target and position "
                "track");
        if (s.unrenderablesaid) *s.unrenderablesaid = true;
    }
    return false;
}

bool IsFlare(const GRV_SCENE &s, const GRV_OBJECT &o) {
    // The index is tested before the material is read; an object without a valid material is no
    // flare.
    return o.material >= 0 && o.material < s.materials.length &&
           s.materials[o.material].flaresize > 0;
}

bool ValidObject(const GRV_SCENE &s, int32_t i) {
    // Both limits count, because objectcount and the array length are separate values.
    return i >= 0 && i < s.objectcount && i < s.objects.length;
}

// Flare centre: pivot plus the animated position (none without position keys).
GRV_VECTOR FlareCentre(const GRV_SCENE &s, int32_t i, float t) {
    const GRV_OBJECT &o = s.objects[i];
    GRV_VECTOR c = o.pivot;
    // A pivot of (1, 2, 0) with a position of (10, 0, 5) gives (11, 2, 5).
    if (o.poskeycount != 0) {
        GRV_VECTOR p = EvalObjectPosition(s, i, t);
        c = {c.x + p.x, c.y + p.y, c.z + p.z};
    }
    return c;
}

void ApplyDepthFunc(GLint func) { qglDepthFunc(GLenum(func)); }

// Every visible object pass by pass with its material state, as RenderScene draws them.
void DrawScenePasses(const GRV_SCENE &s, float t, PassMode mode) {
    ForEachPassObject(s, [&](int32_t i) {
        GLint keep = GL_LESS;
        // Read before the material is applied and put back after it, so the material's own depth
        // comparison has no effect in this mode.
        if (mode == PassMode::KeepDepthFunc) qglGetIntegerv(GL_DEPTH_FUNC, &keep);
        SetMaterialState(s.materials[s.objects[i].material]);
        if (mode == PassMode::KeepDepthFunc) ApplyDepthFunc(keep);
        if (mode == PassMode::Pick) {
            qglDepthFunc(GL_LESS);
            // Names start at 1, which leaves 0 free to mean that nothing was hit.
            qglLoadName(GLuint(i + 1));
        }
        DrawObject(s, i, t);
    });
}

// The common start of RenderScene's state before the passes.
void BeginPasses() {
    qglDisable(GL_BLEND);
    qglDepthMask(GL_TRUE);
    qglDisable(GL_LIGHTING);
    qglColor4f(1, 1, 1, 1);
}

void EndPasses() {
    // Clears what a material may have left behind. A depth mask left off would also stop glClear
    // from clearing the depth buffer.
    qglDisable(GL_ALPHA_TEST);
    qglDepthMask(GL_TRUE);
}

// Projection and view of SetupCamera from an eye and a target.
void LoadFoldedCamera(const GRV_SCENE &s, const GRV_VECTOR &eye, const GRV_VECTOR &target) {
    LoadSceneProjection(s, 1);
    // The scale acts about the eye, so in perspective a point keeps its place on the screen while
    // its depth shrinks: 50000 units away counts as 0.5 against the near and far planes.
    qglScalef(0.00001f, 0.00001f, 0.00001f);
    qgluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 0, 1);
    // The view stays multiplied into the projection, which leaves the modelview matrix free for
    // object transforms alone.
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
}

void DrawAllBut(const GRV_SCENE &s, int32_t mirror, float t) {
    // A mirror index outside the scene, such as -1, matches nothing and every object is drawn.
    for (int32_t i = 0; i < s.objectcount && i < s.objects.length; ++i)
        if (i != mirror) DrawObject(s, i, t);
}

} // namespace

const EntryPointSettings &GetEntryPointSettings() { return es; }
void ResetEntryPointSettings() { es = EntryPointSettings{}; }
// The row counts from the top: PickObject turns 0 into GL row 479 and 479 into row 0.
void SetPickPosition(int32_t x, int32_t y) { es.pickx = x, es.picky = y; }
void SetFlarePointSize(int32_t size) { es.flarepointsize = size; }

void RenderSceneScaled(const GRV_SCENE &s, float t) {
    if (!CheckCameraTracks(s)) return;
    const RenderSettings &g = GetRenderSettings();
    LoadSceneProjection(s, 1);
    EvalSceneCamera(s, t);
    LoadCameraView();
    qglScalef(g.globalscale.x, g.globalscale.y, g.globalscale.z);
    if (g.clipenabled) {
        qglEnable(GL_CLIP_PLANE0);
        // GL fixes the plane with the modelview matrix current at this call; object transforms
        // made later do not move it.
        qglClipPlane(GL_CLIP_PLANE0, g.clipplane);
    }
    SetSceneLights(s, t);
    BeginPasses();
    DrawScenePasses(s, t, PassMode::Material);
    EndPasses();
    // Done even if the plane was never on, which GL accepts, so it cannot cut later drawing.
    qglDisable(GL_CLIP_PLANE0);
}

void RenderSceneFixedDepth(const GRV_SCENE &s, float t) {
    if (!CheckCameraTracks(s)) return;
    LoadSceneProjection(s, GetRenderSettings().projectionscale);
    EvalSceneCamera(s, t);
    LoadCameraView();
    SetSceneLights(s, t);
    BeginPasses();
    DrawScenePasses(s, t, PassMode::KeepDepthFunc);
    EndPasses();
}

// Draws the scene in GL's selection mode, which writes no pixels but records the named objects
// touching a one-pixel region. The result is the object's index plus 1, so object 4 gives 5, and 0
// means no hit.
int32_t PickObject(const GRV_SCENE &s, float t) {
    // Without camera keys there is no view to pick in; nothing is read from absent tracks.
    if (!HasCameraKeys(s)) return 0;
    GLint viewport[4] = {0, 0, 0, 0};
    qglGetIntegerv(GL_VIEWPORT, viewport);
    GLuint buffer[kSelectWords] = {};
    // GL needs the buffer before it enters selection mode.
    qglSelectBuffer(kSelectWords, buffer);
    qglRenderMode(GL_SELECT);
    qglInitNames();
    // glLoadName replaces the top of the name stack and fails on an empty one. This single entry
    // also keeps each record at one name, hence four words.
    qglPushName(0);

    qglEnable(GL_DEPTH_TEST);
    qglMatrixMode(GL_TEXTURE);
    qglLoadIdentity();
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    // The row is flipped for a 480-pixel window whatever the real height.
    qgluPickMatrix(es.pickx, 479 - es.picky, 1, 1, viewport);
    // The field of view is in radians, so pi/3 becomes 60 degrees. The perspective is multiplied
    // after the pick matrix, which narrows the finished view to the picked pixel.
    qgluPerspective(double(s.camerafov) * 180.0 / kPi, kAspect, s.cameranear, s.camerafar);
    float scale = GetRenderSettings().projectionscale;
    if (scale != 1) qglScalef(scale, scale, scale);
    EvalSceneCamera(s, t);
    LoadCameraView();
    for (int l = 0; l < kGrvLightCount; ++l)
        qglDisable(GLenum(GL_LIGHT0 + l));
    BeginPasses();
    DrawScenePasses(s, t, PassMode::Pick);
    EndPasses();
    // Leaving selection mode returns the hit count; the buffer is to be read only after this.
    GLint hits = qglRenderMode(GL_RENDER);
    // An overflowing buffer reports -1: it is then full of whole records.
    GLint records = hits < 0 ? kSelectWords / 4 : std::min<GLint>(hits, kSelectWords / 4);

    int32_t picked = 0;
    GLuint nearest = 0;
    for (GLint h = 0; h < records; ++h) {
        const GLuint *rec = buffer + 4 * h; // name count, min depth, max depth, name
        // Smaller depths are nearer, and the first record is taken whatever its depth. Minimum
        // depths 900, 400, 400 with names 3, 7, 2 give 7: a tie keeps the earlier record.
        if (picked == 0 || rec[1] < nearest) {
            nearest = rec[1];
            picked = int32_t(rec[3]);
        }
    }
    return picked;
}

void SetupCamera(const GRV_SCENE &s, float t) {
    // Without tracks the matrices stay as they were.
    if (!CheckCameraTracksQuiet(s)) return;
    GRV_VECTOR eye, target; // not the renderer's camera state
    EvalCamera(s, t, eye, target);
    LoadFoldedCamera(s, eye, target);
}

void SetupCameraAt(const GRV_SCENE &s, const GRV_VECTOR &eye, const GRV_VECTOR &target) {
    // The result is ignored: eye and target come from the caller, so the camera is set even when
    // the message is logged.
    CheckCameraTracksQuiet(s);
    LoadFoldedCamera(s, eye, target);
}

void RenderReflection(const GRV_SCENE &s, int32_t mirror, float t, float sx, float sy, float sz) {
    if (!CheckCameraTracksQuiet(s)) {
        // Logs a second line only when unrenderablesaid is null; otherwise the first call has
        // already set the flag.
        CheckCameraTracksQuiet(s); // SetupCamera would say it again
        return;
    }
    SetupCamera(s, t);
    qglEnable(GL_DEPTH_TEST);
    qglDisable(GL_BLEND);
    qglMatrixMode(GL_PROJECTION);
    // Multiplied after the view, the scale acts on world coordinates: (1, 1, -1) turns (2, 3, 4)
    // into (2, 3, -4).
    qglScalef(sx, sy, sz);
    DrawAllBut(s, mirror, t);
    qglMatrixMode(GL_PROJECTION);
    // This multiplies the earlier scale and does not replace it. With (1, 1, -1) the two cancel
    // and the last pass shows the scene unmirrored; other factors stay in effect.
    qglScalef(1, 1, -1);
    SetBlendMode(kBlendAdd);
    // Drawn at time 0 whatever t is, so the mirror stands where its keys put it at the start.
    if (ValidObject(s, mirror)) DrawObject(s, mirror, 0);
    qglDisable(GL_BLEND);
    DrawAllBut(s, mirror, t);
}

// Works in three sweeps whose order matters: flare centres as coloured points, the other visible
// objects in black, then a read-back around each centre. Where a black shape has covered the point
// the read finds black, so the flare adds no light in DrawFlares.
void RenderFlareVisibility(GRV_SCENE &s, float t) {
    if (!CheckCameraTracks(s)) return;
    const RenderSettings &g = GetRenderSettings();
    LoadSceneProjection(s, 1);
    qglScalef(g.globalscale.x, g.globalscale.y, g.globalscale.z);
    EvalSceneCamera(s, t);
    LoadCameraView();
    qglDisable(GL_LIGHTING);
    qglDisable(GL_BLEND);
    qglDepthMask(GL_TRUE);
    qglDisable(GL_TEXTURE_2D);

    const int32_t count = std::min(s.objectcount, s.objects.length);
    for (int32_t i = 0; i < count; ++i) {
        GRV_OBJECT &o = s.objects[i];
        if (!IsFlare(s, o)) continue;
        o.visible = false; // from now on drawn as a sprite only
        const GRV_RGB &c = s.materials[o.material].ambient;
        GRV_VECTOR p = FlareCentre(s, i, t);
        qglEnable(GL_POINT_SMOOTH);
        qglPointSize(float(es.flarepointsize));
        qglColor4f(c.r, c.g, c.b, 1);
        qglBegin(GL_POINTS);
        qglVertex3f(p.x, p.y, p.z);
        qglEnd();
    }
    for (int32_t i = 0; i < count; ++i) {
        const GRV_OBJECT &o = s.objects[i];
        // Only visible objects with a valid, non-flare material can cover a flare.
        if (o.visible && o.material >= 0 && o.material < s.materials.length &&
            s.materials[o.material].flaresize == 0)
            DrawObjectSilhouette(s, i, t);
    }

    GLint viewport[4] = {0, 0, 0, 0};
    qglGetIntegerv(GL_VIEWPORT, viewport);
    for (int32_t i = 0; i < count; ++i) {
        GRV_OBJECT &o = s.objects[i];
        if (!IsFlare(s, o)) continue;
        GRV_VECTOR p = FlareCentre(s, i, t);
        // GL runs this point through the current matrices, so the view loaded above must still be
        // in force; the raster position is then the centre's pixel.
        qglRasterPos3f(p.x, p.y, p.z);
        GLfloat raster[4] = {0, 0, 0, 0};
        GLboolean valid = GL_FALSE;
        qglGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
        qglGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        GRV_RGB best{0, 0, 0};
        // A centre outside the view reads nothing; pixels outside the window are not read
        // either (GL leaves them undefined).
        if (valid) {
            // Takes the 3 x 3 block around the centre: raster (100.7, 50.2) reads columns 99 to
            // 101 and rows 49 to 51.
            int x0 = int(std::floor(raster[0])) - 1, y0 = int(std::floor(raster[1])) - 1;
            for (int y = y0; y < y0 + 3; ++y)
                for (int x = x0; x < x0 + 3; ++x) {
                    if (x < viewport[0] || y < viewport[1] || x >= viewport[0] + viewport[2] ||
                        y >= viewport[1] + viewport[3])
                        continue;
                    GLfloat px[3] = {0, 0, 0};
                    qglReadPixels(x, y, 1, 1, GL_RGB, GL_FLOAT, px);
                    // The maximum is kept per channel, so one uncovered pixel is enough to light
                    // the flare.
                    best.r = std::max(best.r, px[0]);
                    best.g = std::max(best.g, px[1]);
                    best.b = std::max(best.b, px[2]);
                }
        }
        // Stored even when black, so a hidden or off-screen flare does not keep its colour from an
        // earlier frame.
        o.flarecolor = best;
    }
    qglDisable(GL_ALPHA_TEST);
    qglDepthMask(GL_TRUE);
}

void DrawFlares(const GRV_SCENE &s, float t) {
    qglEnable(GL_TEXTURE_2D);
    // Sprites must not write depth, or they would hide what is drawn behind them later.
    qglDepthMask(GL_FALSE);
    const GRV_VECTOR &eye = CameraEye(), &target = CameraTarget();
    double dx = double(eye.x) - target.x, dy = double(eye.y) - target.y,
           dz = double(eye.z) - target.z;
    double rl = std::sqrt(dx * dx + dz * dz);
    // Up is built at right angles to the view direction. An eye at (0, 0, 10) looking at the
    // origin gives up (0, 1, 0) and, below, right (-1, 0, 0).
    double ux = -dx * dy, uy = dx * dx + dz * dz, uz = -dz * dy;
    double ul = std::sqrt(ux * ux + uy * uy + uz * uz);
    // Looking straight along y, or with eye and target equal, there is no sideways direction; the
    // flares are skipped and nothing is divided by zero.
    if (rl > 0 && ul > 0) {
        const double rx = -dz / rl, rz = dx / rl;
        ux /= ul, uy /= ul, uz /= ul;
        const int32_t count = std::min(s.objectcount, s.objects.length);
        for (int32_t i = 0; i < count; ++i) {
            const GRV_OBJECT &o = s.objects[i];
            if (!IsFlare(s, o)) continue;
            const GRV_MATERIAL &m = s.materials[o.material];
            qglBindTexture(GL_TEXTURE_2D, GLuint(m.textureid));
            const double sz = m.flaresize;
            GRV_VECTOR c = FlareCentre(s, i, t);
            qglDisable(GL_CULL_FACE);
            qglDisable(GL_DEPTH_TEST);
            qglDisable(GL_LIGHTING);
            SetBlendMode(kBlendAdd);
            qglColor3f(o.flarecolor.r, o.flarecolor.g, o.flarecolor.b);
            auto corner = [&](float u, float v, double ax, double ay, double az) {
                qglTexCoord2f(u, v);
                qglVertex3f(float(c.x + sz * ax), float(c.y + sz * ay), float(c.z + sz * az));
            };
            qglBegin(GL_TRIANGLE_STRIP);
            // The corners lie on the two axes, so the sprite is a diamond and flaresize is half
            // its diagonal: size 2 puts each corner 2 units from the centre. The strip's two
            // triangles share the edge from -u to u.
            corner(0, 0, -rx, 0, -rz);
            corner(1, 0, -ux, -uy, -uz);
            corner(0, 1, ux, uy, uz);
            corner(1, 1, rx, 0, rz);
            qglEnd();
        }
    }
    // Culling, depth testing and blending keep the sprite settings after a flare was drawn; the
    // next drawing has to set its own.
    qglDepthMask(GL_TRUE);
}

void DrawObjectOutline(const GRV_SCENE &s, int32_t index, float t, float grey) {
    if (!ValidObject(s, index)) return;
    const GRV_OBJECT &o = s.objects[index];
    qglLineWidth(2);
    qglDepthFunc(GL_LESS);
    qglMatrixMode(GL_MODELVIEW);
    qglPushMatrix();
    if (o.poskeycount != 0) {
        GRV_VECTOR p = EvalObjectPosition(s, index, t);
        qglTranslatef(p.x, p.y, p.z);
    }
    qglDisable(GL_CULL_FACE);
    qglDisable(GL_LIGHTING);
    qglDisable(GL_TEXTURE_2D);
    qglColor4f(grey, grey, grey, 1);
    const int32_t faces = std::min(o.facecount, o.faces.length);
    const int32_t vertices = std::min(o.vertexcount, o.vertices.length);
    qglBegin(GL_LINES);
    for (int32_t f = 0; f < faces; ++f) {
        const GRV_FACE &face = o.faces[f];
        bool inside = true;
        // One index outside the vertices drops the whole face, so no vertex is read out of bounds.
        for (int k = 0; k < 3; ++k)
            inside = inside && face[k] >= 0 && face[k] < vertices;
        if (!inside) continue;
        for (int k = 0; k < 3; ++k) {
            // The remainder closes the triangle with edges 0-1, 1-2 and 2-0; an edge shared by two
            // faces is drawn twice.
            const GRV_VECTOR &a = o.vertices[face[k]], &b = o.vertices[face[(k + 1) % 3]];
            qglVertex3f(a.x, a.y, a.z);
            qglVertex3f(b.x, b.y, b.z);
        }
    }
    qglEnd();
    qglPopMatrix();
}

void DrawObjectSilhouette(const GRV_SCENE &s, int32_t index, float t) {
    if (!ValidObject(s, index)) return;
    const GRV_OBJECT &o = s.objects[index];
    qglMatrixMode(GL_MODELVIEW);
    qglPushMatrix();
    if (o.poskeycount != 0) {
        GRV_VECTOR p = EvalObjectPosition(s, index, t);
        qglTranslatef(p.x, p.y, p.z);
    }
    if (o.backfacecull) {
        qglEnable(GL_CULL_FACE);
        qglCullFace(GL_BACK);
    } else {
        qglDisable(GL_CULL_FACE);
    }
    qglDisable(GL_LIGHTING);
    qglDisable(GL_TEXTURE_2D);
    // An array left enabled by earlier drawing would make glDrawElements read through its old
    // pointer.
    qglDisableClientState(GL_NORMAL_ARRAY);
    qglDisableClientState(GL_COLOR_ARRAY);
    qglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Straight from memory: no buffer may stay bound.
    if (qglBindBufferARB) {
        // With a buffer bound, GL would take the addresses below as offsets into it.
        qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    if (o.vertices.present()) {
        qglEnableClientState(GL_VERTEX_ARRAY);
        qglVertexPointer(3, GL_FLOAT, 12, o.vertices.data());
        qglColor4f(0, 0, 0, 1);
        // Mode 1 draws one strip of 16-bit indices, any other mode separate triangles of 32-bit
        // ones. A count larger than its array draws nothing.
        if (o.rendermode == 1) {
            if (o.stripcount > 0 && o.stripcount <= o.strip.length)
                qglDrawElements(GL_TRIANGLE_STRIP, o.stripcount, GL_UNSIGNED_SHORT, o.strip.data());
        } else if (o.facecount > 0 && o.facecount <= o.faces.length) {
            qglDrawElements(GL_TRIANGLES, o.facecount * 3, GL_UNSIGNED_INT, o.faces.data());
        }
        qglDisableClientState(GL_VERTEX_ARRAY);
    }
    qglPopMatrix();
}

void ShowObject(GRV_SCENE &s, std::string_view name) {
    name = Cut255(name);
    // The search does not stop at a match, so all objects sharing the name change; an unknown name
    // changes none.
    for (GRV_OBJECT &o : s.objects)
        if (o.name.view() == name) o.visible = true;
}

void HideObject(GRV_SCENE &s, std::string_view name) {
    name = Cut255(name);
    for (GRV_OBJECT &o : s.objects)
        if (o.name.view() == name) o.visible = false;
}

int32_t FindObject(const GRV_SCENE &s, std::string_view name) {
    name = Cut255(name);
    int32_t found = kNoObject;
    // The last match wins: the same name at 2 and 5 returns 5. With no match the result is 65535,
    // which a test for a negative index would miss.
    for (int32_t i = 0; i < s.objects.length; ++i)
        if (s.objects[i].name.view() == name) found = i;
    return found;
}

void ClearBuffers() {
    qglClearColor(0, 0, 0, 0);
    // glClear obeys the write masks, so depth is cleared only while the depth mask is on.
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    qglClear(GL_STENCIL_BUFFER_BIT);
}
