// import_view.cpp -- the importer's camera and lights: the model's own, or an orbit
// around it and one key light.
#include "tools/grvtool/import_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/vecmath.h"

namespace {

constexpr float kPi = kImportPi;
// Keys per camera cycle.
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

// True when the orbit starts at the side (-X) rather than in front (-Y).
bool FromSide(GRV_VECTOR size) { return size.x < size.y * 0.5f; }

} // namespace

CameraSight SightOf(const GRV_SCENE &s, GRV_VECTOR eye, GRV_VECTOR target, float fov,
                    float nearClip, float farClip) {
    GRV_VECTOR f{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    float len = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    CameraSight sight;
    if (!(len > 0)) return sight;
    f = {f.x / len, f.y / len, f.z / len};
    // The engine's camera is upright: its right is across the view and level.
    GRV_VECTOR right{f.y, -f.x, 0};
    float across = std::sqrt(right.x * right.x + right.y * right.y);
    right =
        across > 1e-6f ? GRV_VECTOR{right.x / across, right.y / across, 0} : GRV_VECTOR{1, 0, 0};
    const GRV_VECTOR up{right.y * f.z - right.z * f.y, right.z * f.x - right.x * f.z,
                        right.x * f.y - right.y * f.x};
    const float tanY = std::tan(fov / 2), tanX = tanY * 4 / 3;
    size_t total = 0;
    for (const GRV_OBJECT &o : s.objects)
        total += size_t(o.vertices.length);
    // A sample is enough for a share; every vertex of a model of fair size.
    const size_t stride = std::max<size_t>(1, total / 200000);
    size_t seen = 0, counted = 0, k = 0;
    float x0 = 1, x1 = -1, y0 = 1, y1 = -1;
    for (const GRV_OBJECT &o : s.objects)
        for (const GRV_VECTOR &p : o.vertices) {
            if (k++ % stride) continue;
            ++counted;
            GRV_VECTOR v{p.x - eye.x, p.y - eye.y, p.z - eye.z};
            float z = v.x * f.x + v.y * f.y + v.z * f.z;
            if (!(z > nearClip && z < farClip)) continue;
            float x = (v.x * right.x + v.y * right.y + v.z * right.z) / (z * tanX);
            float y = (v.x * up.x + v.y * up.y + v.z * up.z) / (z * tanY);
            if (std::fabs(x) > 1 || std::fabs(y) > 1) continue;
            ++seen;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (counted == 0) return sight;
    sight.inView = float(seen) / float(counted);
    if (seen) sight.cover = (x1 - x0) * (y1 - y0) / 4;
    return sight;
}

bool SightShowsModel(const CameraSight &sight) {
    return sight.inView >= 0.95f && sight.cover >= 0.05f;
}

// A camera that circles the model once per cycle, a little above it, framing its bounding
// sphere.
void OrbitCamera(GRV_SCENE &s, GRV_VECTOR c, float r, int32_t cycles, GRV_VECTOR size) {
    cycles = std::max(cycles, 1);
    const float fov = kOrbitFov * kPi / 180;
    const float dist = r / std::sin(fov / 2) * 1.15f;
    const float height = dist * 0.35f, ground = dist * 0.94f;
    const float start = FromSide(size) ? kPi : -kPi / 2; // from -X, or from -Y
    std::vector<GRV_KEYVECTOR> pos, target;
    for (int i = 0; i <= kOrbitKeys * cycles; ++i) {
        float a = start + 2 * kPi * float(i % kOrbitKeys) / kOrbitKeys;
        pos.push_back({kCameraCycleFrames * i / kOrbitKeys, c.x + ground * std::cos(a),
                       c.y + ground * std::sin(a), c.z + height});
    }
    target = {{0, c.x, c.y, c.z}, {kCameraCycleFrames * cycles, c.x, c.y, c.z}};
    s.camerafov = fov;
    s.cameranear = std::max((dist - r) * 0.5f, r * 0.01f);
    s.camerafar = (dist + r) * 2;
    s.camposkeycount = int32_t(pos.size());
    s.camtargetkeycount = int32_t(target.size());
    s.camposkeys = ToArray(pos);
    s.camtargetkeys = ToArray(target);
}

bool ModelCamera(GRV_SCENE &s, const aiScene *scene, const std::string &ext, const Frame &frame,
                 GRV_VECTOR c, float r, int32_t cycles, std::vector<std::string> &warnings,
                 std::string &why) {
    const aiCamera *cam = scene->mCameras[0];
    const std::string name = cam->mName.length ? cam->mName.C_Str() : "camera";
    const aiNode *node = scene->mRootNode->FindNode(cam->mName);
    aiMatrix4x4 world = node ? WorldOf(node) : aiMatrix4x4();
    // A glTF camera sits at its node's origin; the reader also copies the node's
    // translation into the camera's position, which must not count twice.
    bool atNode = ext == ".gltf" || ext == ".glb";
    aiVector3D eye = world * (atNode ? aiVector3D(0, 0, 0) : cam->mPosition);
    aiVector3D look = aiMatrix3x3(world) * cam->mLookAt;
    if (!Finite(eye) || !Finite(look) || look.Length() < 1e-20f || cam->mLookAt.Length() < 1e-20f) {
        why = "the model's camera " + name + " has no usable place or direction";
        return false;
    }
    // The clip planes are distances in the camera's own units: the nodes above it scale
    // them as they scale the geometry (a model in centimetres under a 0.01 node).
    const float nodeScale = look.Length() / cam->mLookAt.Length();
    look.Normalize();
    GRV_VECTOR e = frame.Point(eye), d = frame.Dir(look);
    // The engine's camera is a place and a target, always upright (Z up): a view straight
    // up or down has no roll of its own. Tilting it slightly towards the camera's own up
    // vector makes the upright camera take that roll, so the picture is the file's.
    bool straight = false;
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
        straight = true;
    }
    // The readers hand out the whole horizontal angle.
    float aspect = cam->mAspect > 0 ? cam->mAspect : 4.f / 3;
    float wide =
        cam->mHorizontalFOV > 0 && cam->mHorizontalFOV < kPi ? cam->mHorizontalFOV : kPi / 3;
    const float fov = 2 * std::atan(std::tan(wide / 2) / aspect);
    const float scale = nodeScale * frame.scale;
    float nearClip = cam->mClipPlaneNear * scale, farClip = cam->mClipPlaneFar * scale;
    nearClip = nearClip > 0 && std::isfinite(nearClip) ? nearClip : r * 0.01f;
    farClip = farClip > nearClip && std::isfinite(farClip) ? farClip : r * 100;
    // The point it turns about: where its view line passes nearest the model's centre.
    float along = (c.x - e.x) * d.x + (c.y - e.y) * d.y + (c.z - e.z) * d.z;
    if (!(along > nearClip)) along = std::max(r, 1e-3f * frame.scale);
    const GRV_VECTOR t{e.x + d.x * along, e.y + d.y * along, e.z + d.z * along};
    // A swing of 20 degrees either way about the upright through the target, from the
    // file's own view, keyed every twelfth of a cycle.
    const float swing = 20 * kPi / 180;
    auto eyeAt = [&](float angle) {
        float dx = e.x - t.x, dy = e.y - t.y, ca = std::cos(angle), sa = std::sin(angle);
        return GRV_VECTOR{t.x + dx * ca - dy * sa, t.y + dx * sa + dy * ca, e.z};
    };
    for (float angle : {0.f, swing, -swing}) {
        CameraSight sight = SightOf(s, eyeAt(angle), t, fov, nearClip, farClip);
        if (!SightShowsModel(sight)) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%.0f %% of it in view, covering %.0f %% of the picture",
                          double(sight.inView * 100), double(sight.cover * 100));
            why = "the model's camera " + name + " does not show the model: " + buf +
                  (angle != 0 ? " at the end of its swing" : "");
            return false;
        }
    }
    if (straight)
        warnings.push_back("the camera " + name + " looks straight " + (d.z > 0 ? "up" : "down") +
                           "; tilted by 0.6 degrees towards its own up vector to keep its roll");
    cycles = std::max(cycles, 1);
    std::vector<GRV_KEYVECTOR> pos;
    for (int i = 0; i <= kOrbitKeys * cycles; ++i) {
        GRV_VECTOR p = eyeAt(swing * std::sin(2 * kPi * float(i % kOrbitKeys) / kOrbitKeys));
        pos.push_back({kCameraCycleFrames * i / kOrbitKeys, p.x, p.y, p.z});
    }
    std::vector<GRV_KEYVECTOR> target{{0, t.x, t.y, t.z},
                                      {kCameraCycleFrames * cycles, t.x, t.y, t.z}};
    s.camerafov = fov;
    s.cameranear = nearClip;
    s.camerafar = farClip;
    s.camposkeycount = int32_t(pos.size());
    s.camtargetkeycount = int32_t(target.size());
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
    // Lights inside the model's bounding sphere light it from within, and its outside stays
    // dark: the key light comes first then (light 0 throws the shadows), as for a model
    // without lights, and the model's own follow it (the last one goes when all 8 are used).
    bool outside = false;
    for (int i = 0; i < n; ++i)
        outside = outside || VecDistance(s.lights[i].pos, c) > r;
    if (!outside) {
        if (n > 0)
            result.warnings.push_back(
                "the model's lights are all inside it; a key light is put before them");
        n = std::min(n + 1, kGrvLightCount);
        for (int i = n - 1; i > 0; --i)
            s.lights[i] = s.lights[i - 1];
        s.lights[0] = MakeLight("key light", {c.x + r * 1.5f, c.y - r * 2, c.z + r * 3}, {1, 1, 1},
                                {0.25f, 0.25f, 0.25f});
    }
    for (int i = n; i < kGrvLightCount; ++i)
        s.lights[i].name.assign("unused" + std::to_string(i));
    return n;
}
