// particles.cpp -- particle emission, sprite batches per texture, and the per-call step.
#include "render/particles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/gl.h"
#include "engine/random.h"
#include "engine/registry.h"
#include "render/animation.h"
#include "render/renderer.h"

namespace {

// One texture's sprites of the current call: x, y, z, u, v, r, g, b per vertex, six
// vertices per sprite. Additive blending without depth writes does not depend on the
// order, so grouping by texture draws the same picture with one bind per texture. The
// vectors keep their capacity between calls.
struct SpriteBatch {
    GLuint texture = 0;
    std::vector<float> vertices;
};

struct ParticleState {
    std::vector<SpriteBatch> batches;
    size_t used = 0; // batches in use this call
} ps;

constexpr int kFloatsPerVertex = 8;

SpriteBatch &BatchFor(GLuint texture) {
    for (size_t i = 0; i < ps.used; ++i)
        if (ps.batches[i].texture == texture) return ps.batches[i];
    if (ps.used == ps.batches.size()) ps.batches.emplace_back();
    SpriteBatch &b = ps.batches[ps.used++];
    b.texture = texture;
    b.vertices.clear();
    return b;
}

void PutVertex(std::vector<float> &v, const GRV_VECTOR &p, float u, float tv, const GRV_RGB &c) {
    v.insert(v.end(), {p.x, p.y, p.z, u, tv, c.r, c.g, c.b});
}

// Velocity component: the base plus a uniform step of 1/10000 within about +-spread/2.
// A negative spread spreads as much as its magnitude.
float SpreadComponent(float base, float spread) {
    // Beyond 429496 the range would not fit the generator's 32 bits.
    double s = std::min(std::fabs(double(spread)), 429496.0);
    if (!(s >= 0)) s = 0; // not a number
    int64_t range = std::llround(10000.0 * s);
    int64_t half = std::llround(5000.0 * s);
    int64_t r = RandomBelow(uint32_t(range));
    return float(double(r - half) / 10000.0) + base;
}

void Emit(GRV_SCENE &s, int32_t pool, float t) {
    // Emission only takes slots, so the lowest free slot never moves down within a call.
    int32_t lowest = 0;
    for (int32_t i = 0; i < s.objectcount && i < s.objects.length; ++i) {
        const GRV_OBJECT &o = s.objects[i];
        const GRV_PARTICLEDATA &e = o.particle;
        if (!e.particleenabled) continue;
        GRV_VECTOR origin = o.pivot;
        if (o.poskeycount != 0) {
            GRV_VECTOR p = EvalObjectPosition(s, i, t);
            origin = {origin.x + p.x, origin.y + p.y, origin.z + p.z};
        }
        // Beyond a pool's worth, further emissions would only overwrite the last slot
        // again; the cap keeps a huge count in a file from stalling the frame.
        const int32_t quota = std::min(e.newparticle, pool);
        for (int32_t n = 0; n < quota; ++n) {
            while (lowest < pool && !s.particles[lowest].free)
                ++lowest;
            // A full pool gives up its last slot to the newcomer.
            GRV_PARTICLE &p = s.particles[lowest < pool ? lowest : pool - 1];
            p.free = false;
            p.colorattrib = e.colorattrib;
            p.power = e.power;
            p.deltapower = e.deltapower;
            p.color = e.color;
            p.emitter = i;
            p.position = origin;
            p.delta.x = SpreadComponent(e.deltavector.x, e.deltavectorspread.x);
            p.delta.y = SpreadComponent(e.deltavector.y, e.deltavectorspread.y);
            p.delta.z = SpreadComponent(e.deltavector.z, e.deltavectorspread.z);
        }
    }
}

} // namespace

bool SetupParticles(GRV_SCENE &s, int32_t n) {
    if (n < 0) n = 0;
    s.particles.reset();
    s.particlecount = 0;
    if (n == 0) return true;
    std::string tag = s.name.str() + " particle info ";
    try {
        s.particles = GrvAllocTagged<GRV_PARTICLE>(n, tag);
    } catch (const std::bad_alloc &) {
        LogLine("[grv] no memory for a pool of " + std::to_string(n) + " particles (" +
                s.name.str() + ")");
        return false;
    }
    for (GRV_PARTICLE &p : s.particles)
        p.free = true;
    s.particlecount = n;
    return true;
}

void ReleaseParticles(GRV_SCENE &s) {
    s.particles.reset();
    s.particlecount = 0;
}

void RenderParticles(GRV_SCENE &s, float t, const GRV_VECTOR &eye, const GRV_VECTOR &target,
                     bool batched) {
    qglDisable(GL_CULL_FACE);
    qglEnable(GL_DEPTH_TEST);
    qglDepthMask(GL_FALSE);
    SetBlendMode(kBlendAdd);
    qglEnable(GL_TEXTURE_2D);

    // Sprite basis perpendicular to the view direction; it takes Y as up, so a view along
    // Y has none.
    const float dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
    const float h = std::sqrt(dx * dx + dz * dz);
    GRV_VECTOR up{-dx * dy, dx * dx + dz * dz, -dz * dy};
    const float upLength = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    if (h == 0 || upLength == 0) {
        qglDepthMask(GL_TRUE);
        return;
    }
    const GRV_VECTOR right{-dz / h, 0, dx / h};
    up = {up.x / upLength, up.y / upLength, up.z / upLength};

    const int32_t pool = std::min(s.particlecount, s.particles.length);
    if (pool > 0) Emit(s, pool, t);

    ps.used = 0;
    for (int32_t j = 0; j < pool; ++j) {
        GRV_PARTICLE &p = s.particles[j];
        if (p.free) continue;
        if (p.emitter < 0 || p.emitter >= s.objects.length) {
            p.free = true; // its emitter is gone
            continue;
        }
        const GRV_PARTICLEDATA &e = s.objects[p.emitter].particle;
        float size = e.size;
        GRV_RGB c = p.color;
        // Life fraction; an emitter of power 0 gives particles that live one draw, shown
        // as at birth.
        const float f = e.power != 0 ? p.power / e.power : 1.0f, g = 1 - f;
        if (p.colorattrib & 1) c = {f * p.color.r, f * p.color.g, f * p.color.b};
        if (p.colorattrib & 2) size = f * e.size;
        if (p.colorattrib & 4) c = {g * p.color.r, g * p.color.g, g * p.color.b};
        if (p.colorattrib & 8) size = g * e.size;

        const GRV_VECTOR &m = p.position;
        const GRV_VECTOR a{m.x - size * right.x, m.y - size * right.y, m.z - size * right.z};
        const GRV_VECTOR b{m.x - size * up.x, m.y - size * up.y, m.z - size * up.z};
        const GRV_VECTOR d{m.x + size * up.x, m.y + size * up.y, m.z + size * up.z};
        const GRV_VECTOR q{m.x + size * right.x, m.y + size * right.y, m.z + size * right.z};
        if (!batched) {
            qglBindTexture(GL_TEXTURE_2D, GLuint(e.particletextureid));
            qglColor3f(c.r, c.g, c.b);
            qglBegin(GL_TRIANGLE_STRIP);
            qglTexCoord2f(0, 0), qglVertex3f(a.x, a.y, a.z);
            qglTexCoord2f(1, 0), qglVertex3f(b.x, b.y, b.z);
            qglTexCoord2f(0, 1), qglVertex3f(d.x, d.y, d.z);
            qglTexCoord2f(1, 1), qglVertex3f(q.x, q.y, q.z);
            qglEnd();
        } else {
            // The strip a, b, d, q as two triangles.
            std::vector<float> &v = BatchFor(GLuint(e.particletextureid)).vertices;
            PutVertex(v, a, 0, 0, c), PutVertex(v, b, 1, 0, c), PutVertex(v, d, 0, 1, c);
            PutVertex(v, d, 0, 1, c), PutVertex(v, b, 1, 0, c), PutVertex(v, q, 1, 1, c);
        }

        p.power -= p.deltapower;
        p.position = {m.x + p.delta.x, m.y + p.delta.y, m.z + p.delta.z};
        if (!(p.power > 0)) p.free = true;
    }

    if (ps.used > 0) {
        if (qglBindBufferARB) qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        qglEnableClientState(GL_VERTEX_ARRAY);
        qglEnableClientState(GL_TEXTURE_COORD_ARRAY);
        qglEnableClientState(GL_COLOR_ARRAY);
        const GLsizei stride = kFloatsPerVertex * sizeof(float);
        for (size_t i = 0; i < ps.used; ++i) {
            const SpriteBatch &batch = ps.batches[i];
            const float *v = batch.vertices.data();
            qglBindTexture(GL_TEXTURE_2D, batch.texture);
            qglVertexPointer(3, GL_FLOAT, stride, v);
            qglTexCoordPointer(2, GL_FLOAT, stride, v + 3);
            qglColorPointer(3, GL_FLOAT, stride, v + 5);
            qglDrawArrays(GL_TRIANGLES, 0, GLsizei(batch.vertices.size() / kFloatsPerVertex));
        }
        qglDisableClientState(GL_COLOR_ARRAY);
        qglDisableClientState(GL_TEXTURE_COORD_ARRAY);
        qglDisableClientState(GL_VERTEX_ARRAY);
    }
    qglDepthMask(GL_TRUE);
}
