// gl_load_test.cpp -- the load step's buffer objects, drawn with Mesa and read back.
#include <gtest/gtest.h>

#include "engine/gl.h"
#include "scene/loader.h"
#include "textures/scene_textures.h"
#include "textures/texture_manager.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/support.h"

namespace {

// Loads scenes inside a GL context, draws from the buffers the load step made and reads pixels
// back from a window of this width and height. The fixture opens the context before each test,
// because the buffers can be made only once the GL entry points are bound. The last test draws
// nothing: it loads textures and follows their reference counts through ReleaseSceneTextures.
constexpr int kSize = 64;

// Clears to black and draws white triangles from the bound vertex and index buffers.
void DrawWhite(GLuint vertexBuffer, GLuint indexBuffer, GLsizei indices) {
    qglClearColor(0, 0, 0, 1);
    qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With both matrices at identity, vertex coordinates are clip coordinates, so -1 to 1 spans
    // the whole window.
    qglMatrixMode(GL_PROJECTION);
    qglLoadIdentity();
    qglMatrixMode(GL_MODELVIEW);
    qglLoadIdentity();
    // Depth, culling, lighting and texturing are off so that neither winding nor state left by the
    // load can hide or darken a triangle.
    qglDisable(GL_DEPTH_TEST);
    qglDisable(GL_CULL_FACE);
    qglDisable(GL_LIGHTING);
    qglDisable(GL_TEXTURE_2D);
    qglColor4f(1, 1, 1, 1);
    qglBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
    qglEnableClientState(GL_VERTEX_ARRAY);
    // With a buffer bound, the null pointer is an offset of 0 into it. Stride 0 means tightly
    // packed vertices of three floats.
    qglVertexPointer(3, GL_FLOAT, 0, nullptr);
    qglDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr);
    qglDisableClientState(GL_VERTEX_ARRAY);
    // Unbound again, since a later call that passes a real pointer would have it read as a buffer
    // offset.
    qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// One channel is enough, as only black and white are drawn.
bool White(int x, int y) { return ReadPixel(x, y)[0] > 200; }

class SceneGL : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping or a failed assertion here keeps the test body from running without usable GL
        // entry points.
        if (!OpenTestContext(kSize, kSize)) GTEST_SKIP() << "no GL context";
        ASSERT_NE(qglGenBuffersARB, nullptr) << "the driver offers buffer objects";
    }
};

TEST_F(SceneGL, ObjectGeometryIsDrawnFromItsBuffers) {
    // One triangle covering the lower left half of the window.
    FileBuilder f = FileBuilder::OneTriangle();
    f.vecs(51, 0, {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}});
    GRV_SCENE s;
    std::string error;
    ASSERT_TRUE(LoadScene(s, WriteTemp("gl.grv", f.bytes), error)) << error;
    const GRV_OBJECT &o = s.objects[0];
    EXPECT_NE(o.vertexbuffer, 0);
    EXPECT_NE(o.indexbuffer, 0);
    EXPECT_NE(o.normalbuffer, 0); // names exist even with nothing uploaded
    EXPECT_NE(o.uvbuffer, 0);
    EXPECT_NE(s.volumebuffer, 0);
    EXPECT_NE(s.volumeindexbuffer, 0);

    DrawWhite(GLuint(o.vertexbuffer), GLuint(o.indexbuffer), 3);
    // The slanted edge runs along x + y = 64: 10 + 10 lies inside the triangle and 54 + 54 lies
    // outside.
    EXPECT_TRUE(White(10, 10));
    EXPECT_FALSE(White(kSize - 10, kSize - 10));
}

TEST_F(SceneGL, VolumeIndexBufferDrawsWholeQuads) {
    GRV_SCENE s;
    std::string error;
    ASSERT_TRUE(LoadScene(s, WriteTemp("glvol.grv", FileBuilder::OneTriangle().bytes), error))
        << error;
    // Quad 1 of the pattern (corners 4..7) covers the window; its two triangles must
    // fill it, where one alone would leave half black.
    std::vector<GRV_VECTOR> corners(12);
    // The corners go round the window in order, so triangles 4 5 6 and 6 7 4 meet along the
    // diagonal from corner 4 to corner 6.
    corners[4] = {-1, -1, 0}, corners[5] = {1, -1, 0}, corners[6] = {1, 1, 0};
    corners[7] = {-1, 1, 0};
    qglBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(s.volumebuffer));
    // 12 corners of 12 bytes each, three floats apiece.
    qglBufferDataARB(GL_ARRAY_BUFFER_ARB, 12 * 12, corners.data(), GL_DYNAMIC_DRAW_ARB);
    qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    // Draw triangles 2 and 3 only (offset 6 indices).
    qglClearColor(0, 0, 0, 1);
    // A count of 0 draws no triangle; the call is made for its clear, matrices and render state.
    DrawWhite(GLuint(s.volumebuffer), GLuint(s.volumeindexbuffer), 0);
    qglBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(s.volumebuffer));
    qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLuint(s.volumeindexbuffer));
    qglEnableClientState(GL_VERTEX_ARRAY);
    qglVertexPointer(3, GL_FLOAT, 0, nullptr);
    // Starts 24 bytes in, past the six indices of quad 0.
    qglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT,
                    reinterpret_cast<const void *>(6 * sizeof(GLuint)));
    qglDisableClientState(GL_VERTEX_ARRAY);
    qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    // The upper left pixel lies only in the second triangle and the lower right only in the first,
    // so both must have been drawn.
    EXPECT_TRUE(White(8, 8));
    EXPECT_TRUE(White(kSize - 8, kSize - 8));
    EXPECT_TRUE(White(kSize - 8, 8));
    EXPECT_TRUE(White(8, kSize - 8));
}

// A 2 x 2 uncompressed 24-bit TGA file.
std::string TinyTga(const std::string &name) {
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    for (int i = 0; i < 4; ++i)
        b.insert(b.end(), {0, 0, 255});
    return WriteTemp(name, b);
}

TEST_F(SceneGL, ReleaseSceneTexturesDropsOneReferencePerUse) {
    TexReset();
    uint32_t tex = TexLoad(TinyTga("a.tga"), 1);
    uint32_t env = TexLoad(TinyTga("b.tga"), 1);
    uint32_t spark = TexLoad(TinyTga("c.tga"), 1);
    ASSERT_NE(tex, 0u);
    ASSERT_NE(env, 0u);
    ASSERT_NE(spark, 0u);
    // Loading a name again raises the count of its node: a and b reach 1 + 2 = 3, and c reaches 2
    // with the load below.
    for (int i = 0; i < 2; ++i)
        TexLoad(TinyTga("a.tga"), 1), TexLoad(TinyTga("b.tga"), 1);
    TexLoad(TinyTga("c.tga"), 1);

    GRV_SCENE s;
    s.materialcount = 2;
    s.materials = GrvAlloc<GRV_MATERIAL>(2);
    s.materials[0].textured = true, s.materials[0].textureid = int32_t(tex);
    s.materials[0].envmap = true, s.materials[0].envmapid = int32_t(env);
    s.materials[1].textured = false, s.materials[1].textureid = int32_t(tex); // not counted
    s.objectcount = 2;
    s.objects = GrvAlloc<GRV_OBJECT>(2);
    for (GRV_OBJECT &o : s.objects) {
        o.particle.particleenabled = true;
        o.particle.particletextureid = int32_t(spark);
    }
    s.objects[0].particle.particletexture = text255("c.tga");
    // object 1 has no texture name: not counted

    auto reqs = [](uint32_t ref) {
        // Finds the node in use that holds this GL name; -1 tells a texture without a node from
        // one with a count of 0.
        for (int i = 0; i < kTexNodeCount; ++i)
            if (!TexNode(i).free && TexNode(i).glRef == ref) return TexNode(i).reqs;
        return -1;
    };
    ASSERT_EQ(reqs(tex), 3);
    ASSERT_EQ(reqs(env), 3);
    ASSERT_EQ(reqs(spark), 2);
    // Each count must fall by exactly one. Counting the untextured material would bring tex to 1,
    // and counting the unnamed particle texture would bring spark to 0.
    ReleaseSceneTextures(s);
    EXPECT_EQ(reqs(tex), 2);
    EXPECT_EQ(reqs(env), 2);
    EXPECT_EQ(reqs(spark), 1);
    TexReleaseAll();
}

} // namespace
