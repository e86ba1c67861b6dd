// renderer.cpp -- camera and light set-up, material state and the object drawers.
#include "render/renderer.h"

#include <cmath>

#include "engine/gl.h"
#include "engine/registry.h"
#include "render/animation.h"

namespace {

// Turns a scene into fixed-function OpenGL calls. RenderScene and RenderSceneShadowPass both check
// the camera tracks, load the projection, evaluate the camera into the state below, load view and
// lights, then walk the objects pass by pass. For each object SetMaterialState runs first and
// DrawObjectWith then places, textures and draws it. The settings and the last eye and target are
// shared by every call, so the camera has to be evaluated before the view is loaded or an object
// is tested for distance. GL state carries over from object to object, which makes the order of
// calls matter.
struct RendererState {
    RenderSettings settings;
    // World position; WithinViewDistance measures from it, so a stale eye changes which objects
    // are drawn.
    GRV_VECTOR eye;
    GRV_VECTOR target;
} renderer;

constexpr double kAspect = 1.3333333333333333; // authored for 4:3 whatever the window
constexpr double kPi = 3.14159265358979323846;

// Points the bound array buffer at buffer and returns the pointer argument for the
// gl*Pointer call: offset 0 inside the buffer, or the array in memory when the driver had
// no buffer objects at load time.
const void *ArraySource(GLenum target, int32_t buffer, const void *memory) {
    // Buffer 0 is bound too: with another buffer still bound, GL would read the memory address as
    // an offset into it.
    if (qglBindBufferARB) qglBindBufferARB(target, GLuint(buffer));
    return buffer != 0 ? nullptr : memory;
}

// Leaves no buffer bound, so client-side arrays drawn later read memory.
void UnbindBuffers() {
    if (!qglBindBufferARB) return;
    qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// With lighting on, GL takes a vertex's alpha from the diffuse material colour, so the alpha given
// with GL_DIFFUSE is the one that reaches blending and the alpha test.
void SetMaterialColour(GLenum which, const GRV_RGB &c, float alpha) {
    const GLfloat v[4] = {c.r, c.g, c.b, alpha};
    qglMaterialfv(GL_FRONT_AND_BACK, which, v);
}

void SetObjectFog(const GRV_OBJECT &o) {
    if (!o.fogenabled) {
        qglDisable(GL_FOG);
        return;
    }
    qglEnable(GL_FOG);
    switch (o.fogmode) {
    case 0:
        qglFogi(GL_FOG_MODE, GL_LINEAR);
        break;
    case 1:
        qglFogi(GL_FOG_MODE, GL_EXP);
        break;
    case 2:
        qglFogi(GL_FOG_MODE, GL_EXP2);
        break;
    // An unknown mode keeps the fog equation set last, while density, range and colour below still
    // change.
    default:
        break;
    }
    qglFogf(GL_FOG_DENSITY, o.fog.density);
    qglFogf(GL_FOG_START, o.fog.start);
    qglFogf(GL_FOG_END, o.fog.end);
    const GLfloat colour[4] = {o.fogcolor.r, o.fogcolor.g, o.fogcolor.b, o.fogcolor.a};
    qglFogfv(GL_FOG_COLOR, colour);
}

// Animated position, then the rotation about the pivot (applied to vertices Z, Y, X).
void PlaceObject(const GRV_SCENE &s, int32_t i, float t) {
    const GRV_OBJECT &o = s.objects[i];
    if (o.poskeycount != 0) {
        GRV_VECTOR p = EvalObjectPosition(s, i, t);
        qglTranslatef(p.x, p.y, p.z);
    }
    // GL applies the last call to the vertices first. With pivot (10, 0, 0) and a Z rotation of 90
    // degrees, vertex (11, 0, 0) becomes (1, 0, 0), then (0, 1, 0), then (10, 1, 0); the animated
    // position is added last.
    qglTranslatef(o.pivot.x, o.pivot.y, o.pivot.z);
    qglRotatef(o.rotation.x, 1, 0, 0);
    qglRotatef(o.rotation.y, 0, 1, 0);
    qglRotatef(o.rotation.z, 0, 0, 1);
    qglTranslatef(-o.pivot.x, -o.pivot.y, -o.pivot.z);
}

// Distance mode 1 measures from the eye to the pivot alone, not the animated position.
bool WithinViewDistance(const GRV_SCENE &s, const GRV_OBJECT &o) {
    if (o.distancemode == 0) return true;
    // Any mode other than 0 and 1 hides the object at every distance.
    if (o.distancemode != 1) return false;
    double dx = double(o.pivot.x) - renderer.eye.x, dy = double(o.pivot.y) - renderer.eye.y;
    double dz = double(o.pivot.z) - renderer.eye.z;
    return double(s.viewdistance) >= std::sqrt(dx * dx + dy * dy + dz * dz);
}

void BindMaterialTexture(const GRV_MATERIAL &m, bool anisotropy) {
    if (!m.textured) {
        qglDisable(GL_TEXTURE_2D);
        return;
    }
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, GLuint(m.textureid));
    // Without the extension GL would only refuse both calls with an error; on a renderer
    // whose anisotropic sampler is unbounded, one degenerate pixel could stall the frame.
    if (anisotropy && renderer.settings.anisotropic && glExt.anisotropy &&
        glExt.anisotropyBounded) {
        // Stays 1, which means no anisotropy, if the query writes nothing.
        GLfloat largest = 1;
        qglGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &largest);
        qglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, largest);
    }
    // GL keeps the wrap mode in the texture, not in the material, so it is set at every bind: two
    // materials may share a texture and wrap it differently.
    GLint wrap = m.texturewrap == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Vertex and (when present) normal arrays; texture coordinates only when asked.
void EnableObjectArrays(const GRV_OBJECT &o, bool texcoords) {
    qglEnableClientState(GL_VERTEX_ARRAY);
    // The pointer call records the buffer bound at that moment. ArraySource runs as its argument
    // and so binds first; rebinding for the next array does not disturb this one. The stride of 12
    // is three packed floats, the 8 below two.
    qglVertexPointer(3, GL_FLOAT, 12,
                     ArraySource(GL_ARRAY_BUFFER_ARB, o.vertexbuffer, o.vertices.data()));
    if (o.hasnormals) {
        qglEnableClientState(GL_NORMAL_ARRAY);
        qglNormalPointer(GL_FLOAT, 12,
                         ArraySource(GL_ARRAY_BUFFER_ARB, o.normalbuffer, o.normals.data()));
    }
    if (texcoords) {
        qglEnableClientState(GL_TEXTURE_COORD_ARRAY);
        qglTexCoordPointer(2, GL_FLOAT, 8,
                           ArraySource(GL_ARRAY_BUFFER_ARB, o.uvbuffer, o.uvs.data()));
    }
}

void DrawFaces(const GRV_OBJECT &o) {
    const void *indices = ArraySource(GL_ELEMENT_ARRAY_BUFFER_ARB, o.indexbuffer, o.faces.data());
    // A null pointer means offset 0 when there is an index buffer, but no data when there is none;
    // the latter must not reach GL. The count is in indices: 12 faces give 36.
    if (o.facecount > 0 && (indices || o.indexbuffer != 0))
        qglDrawElements(GL_TRIANGLES, o.facecount * 3, GL_UNSIGNED_INT, indices);
}

void DisableObjectArrays(const GRV_OBJECT &o) {
    qglDisableClientState(GL_VERTEX_ARRAY);
    if (o.hasnormals) qglDisableClientState(GL_NORMAL_ARRAY);
    // The array may never have been enabled, as for an untextured object or the environment pass;
    // disabling it again does nothing.
    if (o.hasuv) qglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    UnbindBuffers();
}

void SetBaseColour(const GRV_MATERIAL &m) {
    qglColor4f(m.ambient.r, m.ambient.g, m.ambient.b, m.constantalpha);
}

// Sphere-mapped second draw over the pixels the first draw left in front.
void DrawEnvironmentPass(const GRV_OBJECT &o, const GRV_MATERIAL &m) {
    qglEnable(GL_TEXTURE_2D);
    qglBindTexture(GL_TEXTURE_2D, GLuint(m.envmapid));
    // The coordinates come from the eye-space position and normal, not from the object's own. They
    // still pass through the texture matrix, so the object's tiling and scroll act on the
    // environment map as well.
    qglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    qglTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    qglEnable(GL_TEXTURE_GEN_S);
    qglEnable(GL_TEXTURE_GEN_T);
    // The same vertices under the same matrices give the same depth, so only pixels where this
    // object's depth was stored pass. It must therefore run before DrawObjectWith pops the
    // model-view.
    qglDepthFunc(GL_EQUAL);
    qglEnable(GL_BLEND);
    if (m.envalphablend)
        qglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
        qglBlendFunc(GL_ONE, GL_ONE);
    EnableObjectArrays(o, false);
    SetBaseColour(m);
    DrawFaces(o);
    DisableObjectArrays(o);
    // Leaves fixed values instead of the material's own, so SetMaterialState has to run again
    // before the next object.
    qglDepthFunc(GL_LEQUAL);
    qglDisable(GL_TEXTURE_GEN_S);
    qglDisable(GL_TEXTURE_GEN_T);
    qglDisable(GL_BLEND);
}

// DrawObject and its shadow pre-pass form share every step but the ones marked.
void DrawObjectWith(const GRV_SCENE &s, int32_t i, float t, bool shadowPass) {
    // The index can come straight from a caller of DrawObject; one out of range, or an object
    // without a valid material, draws nothing and changes no GL state.
    if (i < 0 || i > s.objectcount - 1 || i >= s.objects.length) return;
    const GRV_OBJECT &o = s.objects[i];
    if (o.material < 0 || o.material >= s.materials.length) return;
    const GRV_MATERIAL &m = s.materials[o.material];

    if (!shadowPass) SetObjectFog(o);
    qglMatrixMode(GL_MODELVIEW);
    qglPushMatrix();
    PlaceObject(s, i, t);
    if (!shadowPass) {
        const RenderSettings &g = renderer.settings;
        // These come after PlaceObject and so reach the vertices before it: with scale 3 and
        // offset 1, a coordinate 2 becomes 7 and is then rotated about the unscaled pivot.
        qglTranslatef(g.globaloffset.x, g.globaloffset.y, g.globaloffset.z);
        qglScalef(g.globalscale.x, g.globalscale.y, g.globalscale.z);
    }

    if (WithinViewDistance(s, o)) {
        if (o.backfacecull) {
            qglEnable(GL_CULL_FACE);
            qglCullFace(GL_BACK);
        } else {
            qglDisable(GL_CULL_FACE);
        }
        if (m.receivelight)
            qglEnable(GL_LIGHTING);
        else
            qglDisable(GL_LIGHTING);
        BindMaterialTexture(m, !shadowPass);

        if (!shadowPass) {
            SetMaterialColour(GL_AMBIENT, m.ambient, m.constantalpha);
            SetMaterialColour(GL_DIFFUSE, m.diffuse, m.constantalpha);
            SetMaterialColour(GL_SPECULAR, m.specular, m.constantalpha);
        } else {
            // Receivers show the shadowed look: diffuse and specular scaled down.
            float k = o.receiveshadow ? s.shadowfactor : 1.0f;
            SetMaterialColour(GL_AMBIENT, m.ambient, 1);
            // Ambient stays whole, since a shadow takes away only direct light: with shadowfactor
            // 0.5 a diffuse 0.8 becomes 0.4.
            SetMaterialColour(GL_DIFFUSE, {m.diffuse.r * k, m.diffuse.g * k, m.diffuse.b * k}, 1);
            SetMaterialColour(GL_SPECULAR, {m.specular.r * k, m.specular.g * k, m.specular.b * k},
                              1);
        }
        qglShadeModel(GL_SMOOTH);
        qglMateriali(GL_FRONT_AND_BACK, GL_SHININESS, m.shine);

        // Scroll first, then tile.
        qglMatrixMode(GL_TEXTURE);
        qglLoadIdentity();
        // A coordinate u becomes (u + t * scroll) * utile: 0.25 at time 2 with scroll 0.1 and
        // utile 4 gives 1.8. The matrix is not pushed, so it stays until the next object or
        // projection set-up resets it.
        qglScalef(m.utile, m.vtile, 1);
        if (!shadowPass)
            qglTranslatef(t * o.texturescroll.x, t * o.texturescroll.y, t * o.texturescroll.z);

        EnableObjectArrays(o, o.hasuv && m.textured);
        bool colourArray = false;
        if (shadowPass && o.receiveshadow) {
            // Counts only for unlit objects. A receiver's vertex colours are not used.
            qglColor4f(m.diffuse.r, m.diffuse.g, m.diffuse.b, m.constantalpha);
        } else {
            if (shadowPass && o.hascolors && o.colors.present()) {
                // Vertex colours come from memory: no buffer holds them.
                if (qglBindBufferARB) qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
                qglEnableClientState(GL_COLOR_ARRAY);
                qglColorPointer(3, GL_FLOAT, 12, o.colors.data());
                colourArray = true;
            }
            // While the colour array is enabled it replaces this colour, and its three components
            // imply alpha 1.
            SetBaseColour(m);
        }
        DrawFaces(o);
        DisableObjectArrays(o);
        if (colourArray) qglDisableClientState(GL_COLOR_ARRAY);

        if (!shadowPass && m.envmap) DrawEnvironmentPass(o, m);
    }

    // The texture matrix may still be selected here; the pop must hit the model-view stack. It
    // stands outside the distance test so that skipped objects also balance their push.
    qglMatrixMode(GL_MODELVIEW);
    qglPopMatrix();
    if (!shadowPass) qglDisable(GL_FOG);
}

// Every visible object, pass by pass, in index order within a pass.
void DrawPasses(const GRV_SCENE &s, float t, bool shadowPass) {
    ForEachPassObject(s, [&](int32_t i) {
        // Needs no range check: ForEachPassObject skips objects without a valid material.
        SetMaterialState(s.materials[s.objects[i].material]);
        DrawObjectWith(s, i, t, shadowPass);
    });
}

} // namespace

const RenderSettings &GetRenderSettings() { return renderer.settings; }
void ResetRenderSettings() { renderer.settings = RenderSettings{}; }
void SetGlobalOffset(float x, float y, float z) { renderer.settings.globaloffset = {x, y, z}; }
void SetGlobalScale(float x, float y, float z) { renderer.settings.globalscale = {x, y, z}; }
void SetProjectionScale(float scale) { renderer.settings.projectionscale = scale; }
void SetAnisotropicFiltering(bool enabled) { renderer.settings.anisotropic = enabled; }
void SetClipPlane(bool enabled, double a, double b, double c, double d) {
    renderer.settings.clipenabled = enabled;
    renderer.settings.clipplane[0] = a, renderer.settings.clipplane[1] = b;
    renderer.settings.clipplane[2] = c, renderer.settings.clipplane[3] = d;
}

const GRV_VECTOR &CameraEye() { return renderer.eye; }
const GRV_VECTOR &CameraTarget() { return renderer.target; }
void SetCameraState(const GRV_VECTOR &eye, const GRV_VECTOR &target) {
    renderer.eye = eye;
    renderer.target = target;
}

bool CheckCameraTracks(const GRV_SCENE &s) {
    // Both the key counts and the arrays themselves must be non-empty.
    if (s.camposkeycount > 0 && s.camtargetkeycount > 0 && s.camposkeys.length > 0 &&
        s.camtargetkeys.length > 0)
        return true;
    // The flag sits behind a pointer, so even a const scene can be marked and logs only once.
    // Without a flag each call logs.
    if (!s.unrenderablesaid || !*s.unrenderablesaid) {
        LogLine("GRAVONT: Scene not renderable without camera animation target and position "
                "track");
        if (s.unrenderablesaid) *s.unrenderablesaid = true;
    }
    return false;
}

void LoadSceneProjection(const GRV_SCENE &s, float scale) {
    qglEnable(GL_DEPTH_TEST);
    // Objects leave their tiling and scroll in the texture matrix; it is cleared here for whatever
    // is drawn next.
    qglMatrixMode(GL_TEXTURE);
    qglLoadIdentity();
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    // camerafov is in radians and GLU wants degrees: 0.7854 gives 45.
    qgluPerspective(double(s.camerafov) * 180.0 / kPi, kAspect, s.cameranear, s.camerafar);
    // Scales eye space evenly about the camera. The picture keeps its place but depths shift: at
    // 0.5 a point 10 away is clipped and depth-tested as if 5 away.
    if (scale != 1) qglScalef(scale, scale, scale);
}

void EvalSceneCamera(const GRV_SCENE &s, float t) {
    EvalCamera(s, t, renderer.eye, renderer.target);
}

void LoadCameraView() {
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    // Z is up, so a camera looking straight along Z has no defined roll.
    qgluLookAt(renderer.eye.x, renderer.eye.y, renderer.eye.z, renderer.target.x, renderer.target.y,
               renderer.target.z, 0, 0, 1);
}

void SetSceneLights(const GRV_SCENE &s, float t) {
    for (int i = 0; i < kGrvLightCount; ++i) {
        const GRV_LIGHT &l = s.lights[i];
        GLenum id = GLenum(GL_LIGHT0 + i);
        if (!l.enabled) {
            // GL remembers lights between calls, so one left on by an earlier scene must be turned
            // off.
            qglDisable(id);
            continue;
        }
        qglEnable(id);
        const GLfloat ambient[4] = {l.ambient.r, l.ambient.g, l.ambient.b, 1};
        const GLfloat diffuse[4] = {l.diffuse.r, l.diffuse.g, l.diffuse.b, 1};
        const GLfloat specular[4] = {l.specular.r, l.specular.g, l.specular.b, 1};
        qglLightfv(id, GL_AMBIENT, ambient);
        qglLightfv(id, GL_DIFFUSE, diffuse);
        qglLightfv(id, GL_SPECULAR, specular);
        // 180 makes a light that shines in all directions instead of a cone.
        qglLightf(id, GL_SPOT_CUTOFF, 180);
        GRV_VECTOR p = l.poskeycount > 0 ? EvalLightPosition(s, i, t) : l.pos;
        const GLfloat position[4] = {p.x, p.y, p.z, 1};
        // GL transforms the position by the model-view current at this call. After LoadCameraView
        // it is a world position; RenderSceneShadowPass calls earlier, so there it goes through
        // the matrix its caller left.
        qglLightfv(id, GL_POSITION, position);
    }
}

void SetBlendMode(uint8_t mode) {
    switch (mode) {
    case 0:
        qglDisable(GL_BLEND);
        return;
    case 1:
        qglEnable(GL_BLEND), qglBlendFunc(GL_ONE, GL_ONE);
        return;
    case 2:
        qglEnable(GL_BLEND), qglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return;
    case 3:
        // The weights of mode 2 swapped: alpha 0.25 gives 0.75 of the new colour and 0.25 of the
        // old.
        qglEnable(GL_BLEND), qglBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
        return;
    case 4:
        // Each channel is its own weight: 0.5 drawn over 1 gives 0.25 + 0.5 = 0.75.
        qglEnable(GL_BLEND), qglBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
        return;
    default:
        return;
    }
}

void SetMaterialState(const GRV_MATERIAL &m) {
    // Zero means no test. A reference of 0.5 drops alpha 0.5 itself and keeps only what is above
    // it.
    if (m.alphatest != 0) {
        qglEnable(GL_ALPHA_TEST);
        // GL clamps the reference to 0..1, which would cut alpha 0 at a negative
        // reference; a negative reference is meant to let every fragment through.
        if (m.alphatest < 0)
            qglAlphaFunc(GL_ALWAYS, 0);
        else
            qglAlphaFunc(GL_GREATER, m.alphatest);
    } else {
        qglDisable(GL_ALPHA_TEST);
    }

    SetBlendMode(m.blend); // other values keep the previous object's blending

    // GL stores no depth while the test is disabled, so case 2 leaves the depth buffer unchanged
    // despite its open mask. Unknown values keep the previous object's state.
    switch (m.depthtest) {
    case 0:
        qglDepthMask(GL_TRUE), qglEnable(GL_DEPTH_TEST);
        break;
    case 1:
        qglDepthMask(GL_FALSE), qglEnable(GL_DEPTH_TEST);
        break;
    case 2:
        qglDepthMask(GL_TRUE), qglDisable(GL_DEPTH_TEST);
        break;
    case 3:
        qglDepthMask(GL_FALSE), qglDisable(GL_DEPTH_TEST);
        break;
    default:
        break;
    }

    // Unlike blend and depthtest, an unknown comparison does not carry over: it falls back to
    // GL_LESS, as 0 does.
    GLenum func = GL_LESS;
    switch (m.depthfunc) {
    case 1:
        func = GL_LEQUAL;
        break;
    case 2:
        func = GL_EQUAL;
        break;
    case 3:
        func = GL_GREATER;
        break;
    case 4:
        func = GL_GEQUAL;
        break;
    default:
        break;
    }
    qglDepthFunc(func);
}

void RenderScene(const GRV_SCENE &s, float t) {
    // Without both camera tracks there is no view to draw from: log and draw nothing.
    if (!CheckCameraTracks(s)) return;
    LoadSceneProjection(s, 1);
    EvalSceneCamera(s, t);
    LoadCameraView();
    if (renderer.settings.clipenabled) {
        qglEnable(GL_CLIP_PLANE0);
        // GL converts the plane with the model-view current now, so the view must already be
        // loaded for world coordinates to hold. The plane (0, 0, 1, 0) keeps z >= 0.
        qglClipPlane(GL_CLIP_PLANE0, renderer.settings.clipplane);
    }
    SetSceneLights(s, t);
    // A known start for the first objects whose blend or depthtest value leaves GL as it is.
    qglDisable(GL_BLEND);
    qglDepthMask(GL_TRUE);
    qglDisable(GL_LIGHTING);
    qglColor4f(1, 1, 1, 1);
    DrawPasses(s, t, false);
    qglDisable(GL_ALPHA_TEST);
    // Clearing obeys the depth mask; left closed by the last material, it would keep the next
    // clear from resetting depth.
    qglDepthMask(GL_TRUE);
    qglDisable(GL_CLIP_PLANE0);
}

void RenderSceneShadowPass(const GRV_SCENE &s, float t) {
    if (!CheckCameraTracks(s)) return;
    LoadSceneProjection(s, renderer.settings.projectionscale);
    EvalSceneCamera(s, t);
    // Lights go in before the view: they land in the space of the current model-view.
    SetSceneLights(s, t);
    LoadCameraView();
    qglDisable(GL_BLEND);
    qglDepthMask(GL_TRUE);
    qglDisable(GL_LIGHTING);
    qglColor4f(1, 1, 1, 1);
    DrawPasses(s, t, true);
    qglDisable(GL_ALPHA_TEST);
    qglDepthMask(GL_TRUE);
}

// Ignores visible and passno, so a caller can draw a hidden object. The view must be loaded and
// the camera state current.
void DrawObject(const GRV_SCENE &s, int32_t index, float t) { DrawObjectWith(s, index, t, false); }

void DrawObjectShadowPass(const GRV_SCENE &s, int32_t index, float t) {
    DrawObjectWith(s, index, t, true);
}
