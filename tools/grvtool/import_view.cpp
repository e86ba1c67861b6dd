// import_view.cpp -- the importer's camera and lights: the model's own, or an orbit
// around it and one key light.
#include "tools/grvtool/import_view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = kImportPi;
// Orbit made when the model has no camera: frames per turn and keys per turn.
constexpr int32_t kOrbitFrames = 400;
constexpr int kOrbitKeys = 12;
constexpr float kOrbitFov = 45; // degrees, vertical

// Brings a colour that carries an intensity (light colours) into 0..1.
GRV_RGB Unit(GRV_RGB c) {
    float top = std::max({c.r, c.g, c.b});
    if (top > 1) c.r /= top, c.g /= top, c.b /= top;
    return GRV_RGB{std::max(c.r, 0.f), std::max(c.g, 0.f), std::max(c.b, 0.f)};
}

GRV_LIGHT MakeLight(const std::string &name, GRV_VECTOR pos, GRV_RGB colour, GRV_RGB ambient) {
    GRV_LIGHT l;
    l.name.assign(name);
    l.pos = pos;
    l.enabled = true;
    l.ambient = ambient;
    l.diffuse = colour;
    l.specular = colour;
    return l;
}

} // namespace

// A camera that circles the model once per kOrbitFrames, a little above it, framing its
// bounding sphere.
void OrbitCamera(GRV_SCENE &s, GRV_VECTOR c, float r) {
    const float fov = kOrbitFov * kPi / 180;
    const float dist = r / std::sin(fov / 2) * 1.15f;
    const float height = dist * 0.35f, ground = dist * 0.94f;
    std::vector<GRV_KEYVECTOR> pos, target;
    for (int i = 0; i <= kOrbitKeys; ++i) {
        float a = -kPi / 2 + 2 * kPi * float(i) / kOrbitKeys; // starts in front (-Y)
        pos.push_back({kOrbitFrames * i / kOrbitKeys, c.x + ground * std::cos(a),
                       c.y + ground * std::sin(a), c.z + height});
    }
    target = {{0, c.x, c.y, c.z}, {kOrbitFrames, c.x, c.y, c.z}};
    s.camerafov = fov;
    s.cameranear = std::max((dist - r) * 0.5f, r * 0.01f);
    s.camerafar = (dist + r) * 2;
    s.camposkeycount = int32_t(pos.size());
    s.camtargetkeycount = int32_t(target.size());
    s.camposkeys = ToArray(pos);
    s.camtargetkeys = ToArray(target);
}

// The model's first camera, held still: its place and view direction, its field of view
// turned into the vertical angle of the engine's 4:3 picture, and its clip planes.
bool ModelCamera(GRV_SCENE &s, const aiScene *scene, const std::string &ext, const Frame &frame,
                 float r, std::vector<std::string> &warnings) {
    const aiCamera *cam = scene->mCameras[0];
    const aiNode *node = scene->mRootNode->FindNode(cam->mName);
    aiMatrix4x4 world = node ? WorldOf(node) : aiMatrix4x4();
    // A glTF camera sits at its node's origin; the reader also copies the node's
    // translation into the camera's position, which must not count twice.
    bool atNode = ext == ".gltf" || ext == ".glb";
    aiVector3D eye = world * (atNode ? aiVector3D(0, 0, 0) : cam->mPosition);
    aiVector3D look = aiMatrix3x3(world) * cam->mLookAt;
    if (!Finite(eye) || !Finite(look) || look.Length() < 1e-20f) return false;
    look.Normalize();
    GRV_VECTOR e = frame.Point(eye), d = frame.Dir(look);
    // The engine's camera is a place and a target, always upright (Z up): a view straight
    // up or down has no roll of its own. Tilting it slightly towards the camera's own up
    // vector makes the upright camera take that roll, so the picture is the file's.
    if (std::fabs(d.z) > 0.9999f) {
        aiVector3D up = aiMatrix3x3(world) * cam->mUp;
        GRV_VECTOR u = frame.Dir(Finite(up) ? up : aiVector3D(0, 1, 0));
        u.z = 0; // its part across the view
        float across = std::sqrt(u.x * u.x + u.y * u.y);
        if (!(across > 1e-6f)) u = {0, 1, 0}, across = 1; // no roll to keep: north is up
        const float tilt = 0.01f;                         // radians
        float k = std::sin(tilt) / across, sz = d.z > 0 ? 1.f : -1.f;
        // Looking down, the upright camera's picture has the tilt's side at the top;
        // looking up, the opposite side.
        d = {-sz * u.x * k, -sz * u.y * k, sz * std::cos(tilt)};
        warnings.push_back("the camera " + std::string(cam->mName.C_Str()) + " looks straight " +
                           (sz > 0 ? "up" : "down") +
                           "; tilted by 0.6 degrees towards its own up vector to keep its roll");
    }
    float reach = std::max(r, 1e-3f * frame.scale);
    GRV_VECTOR t{e.x + d.x * reach, e.y + d.y * reach, e.z + d.z * reach};
    // The readers hand out the whole horizontal angle.
    float aspect = cam->mAspect > 0 ? cam->mAspect : 4.f / 3;
    float wide =
        cam->mHorizontalFOV > 0 && cam->mHorizontalFOV < kPi ? cam->mHorizontalFOV : kPi / 3;
    s.camerafov = 2 * std::atan(std::tan(wide / 2) / aspect);
    float nearClip = cam->mClipPlaneNear * frame.scale, farClip = cam->mClipPlaneFar * frame.scale;
    s.cameranear = nearClip > 0 && std::isfinite(nearClip) ? nearClip : r * 0.01f;
    s.camerafar = farClip > s.cameranear && std::isfinite(farClip) ? farClip : r * 100;
    std::vector<GRV_KEYVECTOR> pos{{0, e.x, e.y, e.z}, {kOrbitFrames, e.x, e.y, e.z}};
    std::vector<GRV_KEYVECTOR> target{{0, t.x, t.y, t.z}, {kOrbitFrames, t.x, t.y, t.z}};
    s.camposkeycount = s.camtargetkeycount = 2;
    s.camposkeys = ToArray(pos);
    s.camtargetkeys = ToArray(target);
    return true;
}

int ImportLights(GRV_SCENE &s, const aiScene *scene, const Frame &frame, GRV_VECTOR c, float r,
                 ImportResult &result) {
    int n = 0;
    for (unsigned i = 0; i < scene->mNumLights && n < kGrvLightCount; ++i) {
        const aiLight *l = scene->mLights[i];
        const aiNode *node = scene->mRootNode->FindNode(l->mName);
        aiMatrix4x4 world = node ? WorldOf(node) : aiMatrix4x4();
        GRV_VECTOR pos;
        if (l->mType == aiLightSource_DIRECTIONAL) {
            aiVector3D d = aiMatrix3x3(world) * l->mDirection;
            if (!Finite(d) || d.Length() < 1e-20f) continue;
            GRV_VECTOR e = frame.Dir(d.Normalize());
            pos = {c.x - e.x * r * 4, c.y - e.y * r * 4, c.z - e.z * r * 4};
        } else {
            aiVector3D p = world * l->mPosition;
            if (!Finite(p)) continue;
            pos = frame.Point(p);
        }
        GRV_RGB diffuse = Unit({l->mColorDiffuse.r, l->mColorDiffuse.g, l->mColorDiffuse.b});
        GRV_RGB ambient = Unit({l->mColorAmbient.r, l->mColorAmbient.g, l->mColorAmbient.b});
        s.lights[n++] =
            MakeLight(l->mName.length ? l->mName.C_Str() : "light", pos, diffuse, ambient);
    }
    if (scene->mNumLights > unsigned(kGrvLightCount))
        result.warnings.push_back("the model has " + std::to_string(scene->mNumLights) +
                                  " lights; the first " + std::to_string(kGrvLightCount) +
                                  " are kept");
    if (n == 0)
        s.lights[n++] = MakeLight("key light", {c.x + r * 1.5f, c.y - r * 2, c.z + r * 3},
                                  {1, 1, 1}, {0.25f, 0.25f, 0.25f});
    for (int i = n; i < kGrvLightCount; ++i)
        s.lights[i].name.assign("unused" + std::to_string(i));
    return n;
}
