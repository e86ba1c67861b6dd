// capture_test.cpp -- capture textures, and the textures a scene's materials name.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/gl.h"
#include "render/capture.h"
#include "tests/support/support.h"
#include "tests/tl/image_files.h"
#include "textures/scene_textures.h"
#include "textures/texture_manager.h"

namespace {

using namespace testimg;

// Reads one property of mip level 0. The texture stays bound afterwards, so a caller that goes on
// to read another texture's pixels has to bind that one first.
GLint Level(GLuint tex, GLenum what) {
    GLint v = 0;
    qglBindTexture(GL_TEXTURE_2D, tex);
    qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
    return v;
}

// Adds up the requests of the nodes in use that hold this GL name; 0 means no live node has it.
// Free nodes are skipped, so a name left in one can't count.
int Requests(uint32_t gl) {
    int reqs = 0;
    for (int i = 0; i <= 1000; ++i)
        if (!TexNode(i).free && TexNode(i).glRef == gl) reqs += TexNode(i).reqs;
    return reqs;
}

} // namespace

TEST(CaptureTextures, FrameAndDepthCapturesReplaceTheWholeImage) {
    ASSERT_TRUE(OpenTestContext(800, 600));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(FrameTexture(i), 0); // nothing before creation
    CreateFrameTextures();
    // Valid indices are 0 to 7; the first one past the end gives 0, not a texture.
    EXPECT_EQ(FrameTexture(8), 0);
    for (int i = 0; i < 8; ++i) {
        const int32_t name = FrameTexture(i);
        ASSERT_NE(name, 0);
        EXPECT_EQ(Level(name, GL_TEXTURE_WIDTH), 800);
        EXPECT_EQ(Level(name, GL_TEXTURE_HEIGHT), 600);
    }
    qglClearColor(0, 0, 1, 1);
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    CaptureFrame(3);
    std::vector<uint8_t> px(800 * 600 * 4);
    qglBindTexture(GL_TEXTURE_2D, FrameTexture(3));
    qglGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // Four bytes a texel, RGBA: byte 2 is the first texel's blue. The buffer has 1920000 bytes, so
    // size - 2 is the last texel's blue and size - 4 its red.
    EXPECT_EQ(px[2], 255); // the blue frame, corner to corner
    EXPECT_EQ(px[px.size() - 2], 255);
    EXPECT_EQ(px[px.size() - 4], 0);

    // Both kinds of capture share the texture of an index. The depth capture must change its width
    // and format, and the next frame capture must bring back 800 wide with no depth bits.
    CaptureDepth(3);
    EXPECT_EQ(Level(FrameTexture(3), GL_TEXTURE_WIDTH), 512);
    EXPECT_GT(Level(FrameTexture(3), GL_TEXTURE_DEPTH_SIZE), 0);
    CaptureFrame(3);
    EXPECT_EQ(Level(FrameTexture(3), GL_TEXTURE_WIDTH), 800);
    EXPECT_EQ(Level(FrameTexture(3), GL_TEXTURE_DEPTH_SIZE), 0);
    CaptureFrame(8); // outside the table: nothing happens
    CaptureDepth(-1);
}

TEST(CaptureTextures, GlowFollowsItsSize) {
    ASSERT_TRUE(OpenTestContext(64, 64));
    // The size is set before creation because the new texture is expected to be 8 wide already.
    SetGlowSize(8);
    CreateGlowTexture();
    ASSERT_NE(GlowTexture(), 0);
    EXPECT_EQ(Level(GlowTexture(), GL_TEXTURE_WIDTH), 8);
    qglClearColor(1, 0, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT);
    CaptureGlow();
    uint8_t texels[8 * 8 * 4] = {};
    qglBindTexture(GL_TEXTURE_2D, GlowTexture());
    qglGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    for (int i = 0; i < 64; ++i) { // the captured corner is red
        EXPECT_EQ(texels[4 * i], 255);
        EXPECT_EQ(texels[4 * i + 1], 0);
    }
    // No second creation call here: the capture itself has to give the texture its new size.
    SetGlowSize(16);
    CaptureGlow();
    EXPECT_EQ(Level(GlowTexture(), GL_TEXTURE_WIDTH), 16);
    // The size outlives this test, so it goes back to 8 for whatever runs next.
    SetGlowSize(8);
}

TEST(SceneTextures, MaterialsEnvironmentMapsAndSprites) {
    ASSERT_TRUE(OpenTestContext(64, 64));
    // Starts from an empty manager, so the request counts checked below come from this scene
    // alone.
    TexReset();
    std::string dir = MakeTempDir();
    WriteFile(dir + "/alpha.tga", Tga(4, 4, 32, false, true));
    WriteFile(dir + "/plain.tga", Tga(4, 4, 24, false, true));

    GRV_SCENE s;
    s.materials = GrvAlloc<GRV_MATERIAL>(6);
    s.materialcount = 6;
    auto mat = [&](int i, const char *tex, int32_t magtype,
                   bool textured = true) -> GRV_MATERIAL & {
        GRV_MATERIAL &m = s.materials[i];
        m.texturename.assign(tex);
        m.magtype = magtype;
        m.textured = textured;
        // Neither -7 nor 99 can come from loading these files, so a field still holding one was
        // left alone.
        m.textureid = -7; // what the file said
        m.bpp = 99;
        return m;
    };
    mat(0, "$framebuffer$.jpg", 2);
    mat(1, "alpha.tga", 0);
    mat(2, "plain.tga", 1);
    mat(3, "plain.tga", 1);
    mat(4, "plain.tga", 1, false);                       // not textured: keeps the file's values
    GRV_MATERIAL &env = mat(5, "C:\\art\\alpha.tga", 3); // stored path: only its name is used
    env.envmap = true;
    env.envmaptexture.assign("plain.tga");

    s.objects = GrvAlloc<GRV_OBJECT>(2);
    s.objectcount = 2;
    s.objects[0].particle.particleenabled = true;
    s.objects[0].particle.particletexture.assign("alpha.tga");
    s.objects[1].particle.particleenabled = true; // empty sprite name: keeps its id
    s.objects[1].particle.particletextureid = 55;

    LogCapture log;
    LoadSceneTextures(s, dir, 4242);

    // The frame buffer name takes the id passed in, and its bpp stays 99 since no file is read for
    // it.
    EXPECT_EQ(s.materials[0].textureid, 4242);
    EXPECT_EQ(s.materials[0].bpp, 99);
    EXPECT_GT(s.materials[1].textureid, 0);
    EXPECT_EQ(s.materials[1].bpp, 32);
    EXPECT_EQ(s.materials[2].bpp, 24);
    EXPECT_EQ(s.materials[2].textureid, s.materials[3].textureid);
    // Materials 2 and 3 agree in name and magtype, so they share one texture with a request each.
    // Material 5's environment map also names plain.tga but adds none to this count.
    EXPECT_EQ(Requests(static_cast<uint32_t>(s.materials[2].textureid)), 2);
    EXPECT_EQ(s.materials[4].textureid, -7);
    EXPECT_EQ(s.materials[4].bpp, 99);
    EXPECT_GT(s.materials[5].textureid, 0);
    EXPECT_NE(s.materials[5].textureid, s.materials[1].textureid); // another filtering type
    EXPECT_GT(s.materials[5].envmapid, 0);
    EXPECT_GT(s.objects[0].particle.particletextureid, 0);
    EXPECT_EQ(s.objects[1].particle.particletextureid, 55);
    EXPECT_EQ(log.text().find("Error"), std::string::npos) << log.text();
    std::filesystem::remove_all(dir);
}
