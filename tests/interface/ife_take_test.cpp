// ife_take_test.cpp -- edited layers put into a loaded interface: textures kept, loaded and
// released as the layers' names ask, and interface text read without a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/gl.h"
#include "interface/ife.h"
#include "interface/ife_write.h"
#include "tests/support/support.h"
#include "textures/texture_manager.h"

namespace {

namespace fs = std::filesystem;

// Request count of the live texture glRef, 0 when the manager does not hold it.
int Requests(int32_t glRef) {
    int reqs = 0;
    for (int i = 0; i < kTexNodeCount; ++i)
        if (!TexNode(i).free && TexNode(i).glRef == uint32_t(glRef)) reqs += TexNode(i).reqs;
    return reqs;
}

GLint Wrap(uint32_t tex) {
    GLint wrap = 0;
    qglBindTexture(GL_TEXTURE_2D, tex);
    qglGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    return wrap;
}

ife_interface Layers(std::initializer_list<const char *> textures) {
    ife_interface ife;
    for (const char *t : textures) {
        ife_layer l;
        l.texName.assign(t);
        ife_keys k;
        k.width = k.height = 10;
        l.keys.push_back(k);
        l.keyCount = 1;
        ife.layers.push_back(l);
    }
    ife.layerCount = static_cast<int32_t>(ife.layers.size());
    return ife;
}

} // namespace

TEST(IfeTakeLayers, TexturesAreKeptLoadedAndReleasedAsTheNamesAsk) {
    ASSERT_TRUE(OpenTestContext(64, 64));
    fs::path tex = fs::path(::testing::TempDir()) / "ife_take";
    fs::create_directories(tex);
    // A 2 x 2 uncompressed 24-bit TGA.
    const unsigned char tga[] = {0, 0,  2, 0,   0, 0, 0,   0, 0, 0,   0, 0, 2,   0, 2,
                                 0, 24, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    for (const char *name : {"a.tga", "b.tga"})
        std::ofstream(tex / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(tga), sizeof tga);
    TexReset();
    IfeRenderTextures rt;
    rt.frame = 901;
    rt.name[0] = 900;
    WriteFile(tex / "t.ife", IfeText(Layers({"a.tga", "a.tga", "BUF0.JPG"})));
    ife_interface slot;
    std::string err;
    ASSERT_TRUE(IfeLoad(slot, (tex / "t.ife").string(), tex.string(), rt, err)) << err;
    const int32_t a = slot.layers[0].glTexture;
    ASSERT_GT(a, 0);
    EXPECT_EQ(Requests(a), 2);
    EXPECT_EQ(slot.layers[2].glTexture, 900);

    // Someone else's texture is bound, with its own wrap: it keeps it.
    GLuint other = 0;
    qglGenTextures(1, &other);
    qglBindTexture(GL_TEXTURE_2D, other);
    qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    LogCapture log;
    IfeTakeLayers(slot, Layers({"b.tga", "a.tga", "RT", "missing.tga"}), tex.string(), rt);
    ASSERT_EQ(slot.layers.size(), 4u);
    EXPECT_EQ(slot.layerCount, 4);
    const int32_t b = slot.layers[0].glTexture;
    EXPECT_GT(b, 0);
    EXPECT_NE(b, a);
    EXPECT_EQ(slot.layers[1].glTexture, a); // taken over, not loaded again
    EXPECT_EQ(Requests(a), 1);              // the other layer's request was let go
    EXPECT_EQ(Requests(b), 1);
    EXPECT_EQ(slot.layers[2].glTexture, 901);
    EXPECT_EQ(slot.layers[3].glTexture, 0);
    EXPECT_EQ(Wrap(uint32_t(b)), GL_CLAMP); // made here: clamped as the loader does
    EXPECT_EQ(Wrap(other), GL_REPEAT);
    // The missing file is reported (by the texture manager) and nothing else.
    EXPECT_FALSE(log.lines().empty());
    for (const std::string &line : log.lines())
        EXPECT_NE(line.find("missing.tga"), std::string::npos) << line;

    // Taken again as it is: nothing loaded, nothing said, the same requests.
    log.clear();
    ife_interface same = slot;
    IfeTakeLayers(slot, same, tex.string(), rt);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(Requests(a), 1);
    EXPECT_EQ(Requests(b), 1);

    // No layers left: every texture goes.
    const int inUse = TexNodesInUse();
    IfeTakeLayers(slot, Layers({}), tex.string(), rt);
    EXPECT_EQ(TexNodesInUse(), inUse - 2);
    EXPECT_EQ(Requests(a), 0);
    EXPECT_EQ(slot.layerCount, 0);
    qglDeleteTextures(1, &other);
}

TEST(IfeTakeLayers, InterfaceTextReadsAsTheFileWould) {
    ife_interface in = Layers({"white.tga", "BUF3.JPG"});
    in.layers[1].keys[0].x = 0.1f;
    ife_interface out;
    std::string err;
    ASSERT_TRUE(IfeParse(out, "# comment\n\n" + IfeText(in), "edited.ife", err)) << err;
    EXPECT_EQ(IfeText(out), IfeText(in));
    EXPECT_FALSE(IfeParse(out, "1\n0\nwhite.tga\n\n\nmany\n1\n", "edited.ife", err));
    EXPECT_EQ(err, "edited.ife: line 6: bad key count \"many\" (a whole number is expected)");
    EXPECT_TRUE(out.layers.empty());
}
