// particles_test.cpp -- the particle pool: emission, additive sprites, motion, recycling.
#include "render/particles.h"

#include <cmath>

#include "engine/random.h"
#include "render/renderer.h"
#include "tests/render/render_fixture.h"

namespace {

// A scene whose only object is an invisible particle emitter at the origin, seen from
// +x (so the sprites lie in the y-z plane) against a dark blue background.
struct ParticleScene {
    GRV_SCENE s;
    GLuint white = 0;
    explicit ParticleScene(int32_t pool = 100) {
        white = MakeTexture({{255, 255, 255, 255}});
        SceneMaker m;
        m.eye = {10, 0, 0};
        m.target = {0, 0, 0};
        MeshData dot = Grid({0, 0, 0}, {0.01f, 0, 0}, {0, 0.01f, 0}, 1);
        GRV_OBJECT o = Object(dot, m.add(Material({1, 1, 1})));
        o.visible = false; // emitters emit whether drawn or not
        GRV_PARTICLEDATA &e = o.particle;
        e.particleenabled = true;
        e.color = {0.3f, 0, 0};
        e.power = 10;
        e.deltapower = 1;
        e.newparticle = 1;
        e.size = 0.5f;
        e.particletextureid = int32_t(white);
        m.add(o);
        s = m.finish();
        EXPECT_TRUE(SetupParticles(s, pool));
    }
    ~ParticleScene() { qglDeleteTextures(1, &white); }
    GRV_PARTICLEDATA &emitter() { return s.objects[0].particle; }
    // Clears, draws the scene (camera) and one particle step, as the scene operator does.
    void frame(float t = 0) {
        ClearFrame(0, 0, 0.5f);
        RenderScene(s, t);
        qglMatrixMode(GL_TEXTURE);
        qglLoadIdentity();
        qglMatrixMode(GL_MODELVIEW);
        qglDisable(GL_LIGHTING);
        RenderParticles(s, t);
    }
    int live() const {
        int n = 0;
        for (const GRV_PARTICLE &p : s.particles)
            n += !p.free;
        return n;
    }
};

using Particles = RenderGL;

TEST_F(Particles, SetupMakesAPoolOfFreeSlots) {
    SceneMaker m;
    GRV_SCENE s = m.finish();
    ASSERT_TRUE(SetupParticles(s, 5000));
    EXPECT_EQ(s.particlecount, 5000);
    ASSERT_EQ(s.particles.length, 5000);
    for (const GRV_PARTICLE &p : s.particles)
        ASSERT_TRUE(p.free);
    ReleaseParticles(s);
    EXPECT_EQ(s.particlecount, 0);
    EXPECT_FALSE(s.particles.present());
    ASSERT_TRUE(SetupParticles(s, -3));
    EXPECT_EQ(s.particlecount, 0);
}

TEST_F(Particles, SpritesAppearAdditivelyAtTheEmitter) {
    ParticleScene ps;
    ps.emitter().newparticle = 2; // two sprites on the same spot add up
    ps.frame();
    auto px = PixelAt({0, 0, 0});
    EXPECT_NEAR(px[0], 153, 4);
    EXPECT_NEAR(px[2], 128, 2) << "the background shows through";
    EXPECT_EQ(PixelAt({0, 0, 1})[0], 0);
    EXPECT_EQ(ps.live(), 2);
    GLboolean mask = GL_FALSE;
    qglGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
}

TEST_F(Particles, ParticlesMoveBetweenCallsAndDieWhenPowerRunsOut) {
    ParticleScene ps;
    ps.emitter().deltavector = {0, 0, 1};
    ps.emitter().power = 2; // drawn twice: at power 2 and 1
    ps.frame();
    EXPECT_GT(PixelAt({0, 0, 0})[0], 60);
    ps.emitter().newparticle = 0;
    ps.frame();
    EXPECT_EQ(PixelAt({0, 0, 0})[0], 0);
    EXPECT_GT(PixelAt({0, 0, 1})[0], 60);
    EXPECT_EQ(ps.live(), 0) << "power reached exactly 0";
    ps.frame();
    EXPECT_EQ(PixelAt({0, 0, 2})[0], 0);
}

TEST_F(Particles, ColourAndSizeFollowTheAttributeBits) {
    // Second draw of a particle: power 3 of 4, so f = 0.75 and g = 0.25. A sprite of
    // size 1 reaches 1 up from its centre; the probe at 0.5 up sees sizes above 0.5.
    struct Case {
        uint8_t bits;
        int red;
        bool large;
    } cases[] = {{0, 255, true}, {1, 191, true},  {4, 64, true},    {5, 64, true},
                 {2, 255, true}, {8, 255, false}, {10, 255, false}, {16, 255, true}};
    for (const Case &c : cases) {
        ParticleScene ps;
        GRV_PARTICLEDATA &e = ps.emitter();
        e.color = {1, 0, 0};
        e.power = 4;
        e.size = 1;
        e.colorattrib = c.bits;
        ps.frame();
        e.newparticle = 0;
        ps.frame();
        EXPECT_NEAR(PixelAt({0, 0, 0})[0], c.red, 3) << "bits " << int(c.bits);
        EXPECT_EQ(PixelAt({0, 0.5f, 0})[0] > 0, c.large) << "bits " << int(c.bits);
    }
}

TEST_F(Particles, FullPoolOverwritesOnlyTheLastSlot) {
    ParticleScene ps(3);
    ps.emitter().newparticle = 3;
    ps.emitter().deltavector = {0, 0, 0.1f};
    ps.frame();
    ASSERT_EQ(ps.live(), 3);
    ps.emitter().color = {0, 1, 0};
    ps.emitter().newparticle = 2;
    ps.frame();
    const GRV_PARTICLE *p = ps.s.particles.data();
    EXPECT_EQ(p[0].color.r, 0.3f);
    EXPECT_EQ(p[1].color.r, 0.3f);
    EXPECT_EQ(p[2].color.g, 1.0f);
    EXPECT_FLOAT_EQ(p[0].position.z, 0.2f); // moved twice
    EXPECT_FLOAT_EQ(p[2].position.z, 0.1f); // newest: drawn once, moved once
    EXPECT_FLOAT_EQ(p[2].power, 9);

    // A count far beyond the pool (as a hostile file might give) still ends promptly and
    // changes only the last slot.
    ps.emitter().color = {0, 0, 1};
    ps.emitter().newparticle = INT32_MAX;
    ps.frame();
    EXPECT_EQ(p[0].color.r, 0.3f);
    EXPECT_EQ(p[2].color.b, 1.0f);
}

TEST_F(Particles, EmptyPoolEmitsNothing) {
    ParticleScene ps(0);
    ps.emitter().newparticle = 10;
    ps.frame();
    EXPECT_EQ(PixelAt({0, 0, 0})[0], 0);
    EXPECT_EQ(ps.s.particlecount, 0);
}

TEST_F(Particles, CameraAlongYDrawsNothingAndFreezesThePool) {
    ParticleScene ps;
    ps.emitter().deltavector = {0, 0, 1};
    ps.frame();
    GRV_PARTICLE before = ps.s.particles[0];
    ClearFrame(0, 0, 0.5f);
    RenderScene(ps.s, 0);
    SetCameraState({0, 10, 0}, {0, 0, 0});
    RenderParticles(ps.s, 0);
    EXPECT_EQ(ReadPixel(kW / 2, kH / 2)[0], 0);
    EXPECT_EQ(ps.live(), 1);
    EXPECT_EQ(ps.s.particles[0].position.z, before.position.z);
    EXPECT_EQ(ps.s.particles[0].power, before.power);
    GLboolean mask = GL_FALSE;
    qglGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
}

TEST_F(Particles, SpreadScattersVelocitiesAroundTheBase) {
    ParticleScene ps;
    GRV_PARTICLEDATA &e = ps.emitter();
    e.newparticle = 50;
    e.deltavector = {0.5f, 0, 0};
    e.deltavectorspread = {0.2f, -0.2f, 0}; // a negative spread spreads as its size
    RandomRestart();
    ps.frame();
    float lo = 1, hi = -1, ylo = 1, yhi = -1;
    for (const GRV_PARTICLE &p : ps.s.particles) {
        if (p.free) continue;
        lo = std::min(lo, p.delta.x), hi = std::max(hi, p.delta.x);
        ylo = std::min(ylo, p.delta.y), yhi = std::max(yhi, p.delta.y);
        EXPECT_EQ(p.delta.z, 0.0f);
        // Steps of 1/10000 from the base.
        double steps = (double(p.delta.x) - 0.5) * 10000;
        EXPECT_NEAR(steps, std::round(steps), 0.01);
    }
    EXPECT_GE(lo, 0.4f);
    EXPECT_LT(hi, 0.6f);
    EXPECT_GT(hi - lo, 0.1f) << "spread not applied";
    EXPECT_GE(ylo, -0.1f);
    EXPECT_LT(yhi, 0.1f);
    EXPECT_GT(yhi - ylo, 0.1f);
}

TEST_F(Particles, EmitterAtItsTrackPositionAndZeroPowerShowsOnce) {
    ParticleScene ps;
    GRV_OBJECT &o = ps.s.objects[0];
    o.pivot = {0, 0, 1};
    o.poskeycount = 2;
    o.poskeys = ToGrv(std::vector<GRV_KEYVECTOR>{{0, 0, 0, 0}, {10, 0, 2, 0}});
    o.particle.power = 0; // would divide by zero: drawn once at full colour, then free
    o.particle.color = {1, 0, 0};
    ps.frame(5);
    EXPECT_GT(PixelAt({0, 1, 1})[0], 250);
    EXPECT_EQ(PixelAt({0, 0, 0})[0], 0);
    EXPECT_EQ(ps.live(), 0);
}

} // namespace

namespace {

// Sprites drawn one bind and one strip at a time show the same picture as the batches:
// two textures, overlapping sprites that add up, fading and shrinking ones.
TEST_F(Particles, DrawnOneByOneTheyShowTheBatchedPicture) {
    std::vector<uint8_t> frames[2];
    for (bool batched : {true, false}) {
        RandomRestart();
        ParticleScene p(500);
        GLuint pattern = MakeTexture({{255, 40, 0, 255}, {0, 90, 255, 255}, {60, 255, 60, 255}});
        GRV_PARTICLEDATA &e = p.emitter();
        e.newparticle = 30;
        e.deltavector = {0, 0.05f, 0.02f};
        e.deltavectorspread = {0, 0.3f, 0.3f};
        e.colorattrib = 1 | 2;
        GRV_OBJECT second = p.s.objects[0];
        second.pivot = {0, 1, -1};
        second.particle.particletextureid = int32_t(pattern);
        second.particle.colorattrib = 8;
        p.s.objects = ToGrv(std::vector<GRV_OBJECT>{p.s.objects[0], second});
        p.s.objectcount = 2;
        for (int i = 0; i < 6; ++i)
            p.frame();
        ClearFrame(0, 0, 0.5f);
        RenderScene(p.s, 0);
        qglDisable(GL_LIGHTING);
        RenderParticles(p.s, 0, batched);
        frames[batched] = ReadFrame(kW, kH);
        EXPECT_GT(p.live(), 300);
        qglDeleteTextures(1, &pattern);
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    int lit = 0, differ = 0;
    for (size_t i = 0; i + 3 < frames[0].size(); i += 4) {
        lit += frames[1][i] > 0 || frames[1][i + 1] > 0;
        differ += frames[0][i] != frames[1][i] || frames[0][i + 1] != frames[1][i + 1] ||
                  frames[0][i + 2] != frames[1][i + 2];
    }
    EXPECT_GT(lit, 200) << "the sprites cover part of the frame";
    EXPECT_EQ(differ, 0);
}

} // namespace
