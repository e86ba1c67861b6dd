// config_test.cpp -- the scene config text file: line forms, cutting rules, lookup.
#include <gtest/gtest.h>

#include "scene/config.h"
#include "tests/scene/scene_fixture.h"

namespace {

// Two materials (the second named "Chrome"), objects "Box01" and "Box02", lights named
// Omni00 .. Omni07.
GRV_SCENE ConfigScene() {
    GRV_SCENE s;
    // The count is stored apart from the array, so it is set to the same 3 that GrvAlloc gets.
    s.materialcount = 3;
    s.materials = GrvAlloc<GRV_MATERIAL>(3);
    s.materials[0].name = text255("Base");
    s.materials[1].name = text255("Chrome");
    s.materials[2].name = text255("Mat.1");
    // All start at 24 bits. The writer test raises one to 32 to get the alpha-channel suggestion,
    // so the others must not trigger it.
    for (GRV_MATERIAL &m : s.materials)
        m.bpp = 24;
    s.objectcount = 2;
    s.objects = GrvAlloc<GRV_OBJECT>(2);
    s.objects[0].name = text255("Box01");
    s.objects[1].name = text255("Box02");
    // Both objects start visible, so a visible=0 line that takes effect, or lands on the wrong
    // object, shows as a change.
    for (GRV_OBJECT &o : s.objects)
        o.visible = true;
    // One digit follows the fixed 0, so the names keep their two-digit form as long as
    // kGrvLightCount is at most 10.
    for (int i = 0; i < kGrvLightCount; ++i)
        s.lights[i].name = text255("Omni0" + std::to_string(i));
    return s;
}

// The text goes in directly and no file is opened; "test.cfg" is just the name handed along with
// it.
bool Apply(GRV_SCENE &s, const std::string &text, std::string &error) {
    return ApplySceneConfig(s, text, "test.cfg", error);
}
bool Apply(GRV_SCENE &s, const std::string &text) {
    std::string error;
    return Apply(s, text, error);
}

// One text mixes a comment, an empty line, both line endings, an exponent (1e-1 gives 0.1) and
// lines that must have no effect. The whole text must still be accepted.
TEST(SceneConfig, LinesSetTheirFields) {
    GRV_SCENE s = ConfigScene();
    ASSERT_TRUE(Apply(s, "# a comment camerafov=9\r\n"
                         "camerafov=0.7854\r\n"
                         "\r\n"
                         "cameranear=1e-1\n"
                         "material(Chrome).ambient=-0.5000,2.0000,10.0000\r\n"
                         "material(Chrome).texturename=metal 2.jpg\r\n"
                         "material(Chrome).blend=2\r\n"
                         "material(Chrome).shine=abc\r\n"
                         "object(Box02).passno=4\r\n"
                         "object(Box02).particletexture=spark.tga\r\n"
                         "light(Omni02).pos=0,0,100\r\n"
                         "light(Omni02).enabled=1\r\n"
                         "unknown(Box01).visible=0\r\n"
                         "object(Box01).nokey=0\r\n"));
    EXPECT_FLOAT_EQ(s.camerafov, 0.7854f);
    EXPECT_FLOAT_EQ(s.cameranear, 0.1f);
    const GRV_MATERIAL &m = s.materials[1];
    EXPECT_FLOAT_EQ(m.ambient.r, -0.5f);
    EXPECT_FLOAT_EQ(m.ambient.g, 2.0f);
    EXPECT_FLOAT_EQ(m.ambient.b, 10.0f);
    // The value runs to the end of the line, so the space and the point stay in it and the
    // carriage return does not.
    EXPECT_EQ(m.texturename.str(), "metal 2.jpg");
    EXPECT_EQ(m.blend, 2);
    EXPECT_EQ(m.shine, 0); // not a number: left as it was
    EXPECT_EQ(s.objects[1].passno, 4);
    // No line sets maxpassno: applying passno=4 to Box02 also brings the scene's maximum to 4.
    EXPECT_EQ(s.maxpassno, 4);
    EXPECT_EQ(s.objects[1].particle.particletexture.str(), "spark.tga");
    EXPECT_FLOAT_EQ(s.lights[2].pos.z, 100.0f);
    EXPECT_TRUE(s.lights[2].enabled);
    // Two lines tried to change Box01, one with an unknown kind and one with an unknown key. Both
    // are passed over without failing the load.
    EXPECT_TRUE(s.objects[0].visible);
}

// Each line of the table gives the state expected after it alone is applied to a new scene where
// both boxes are visible and camerafov is 0.
TEST(SceneConfig, CuttingRulesAndLookup) {
    struct Case {
        const char *line;
        bool box01Visible, box02Visible;
        float fov;
    } cases[] = {
        {"camerafov = 0.5", true, true, 0},             // kind "camerafov " is not a kind
        {"object(Box01).visible=true", false, true, 0}, // only "1" is true
        {"object(Box02).visible=0", true, false, 0},
        {"object(Missing).visible=0", false, true, 0}, // no match: element 0
        {"object(box02).visible=0", false, true, 0},   // names are case-sensitive
        {"object(Box02).visible =0", true, true, 0},   // key "visible " is not a key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A new scene per case keeps a box hidden by one line from affecting the next.
        GRV_SCENE s = ConfigScene();
        // Lines that match no kind, element or key still count as success.
        ASSERT_TRUE(Apply(s, c.line));
        EXPECT_EQ(s.objects[0].visible, c.box01Visible);
        EXPECT_EQ(s.objects[1].visible, c.box02Visible);
        EXPECT_EQ(s.camerafov, c.fov);
    }

    // A point inside a name cuts the key there, so Mat.1 cannot be reached.
    GRV_SCENE s = ConfigScene();
    ASSERT_TRUE(Apply(s, "material(Mat.1).utile=3"));
    // Every material is checked because a name without a match falls back to element 0, so a stray
    // write would land on Base and not on Mat.1.
    for (const GRV_MATERIAL &m : s.materials)
        EXPECT_EQ(m.utile, 0);

    // The last element with the name wins.
    s.objects[0].name = text255("Box02");
    // Both objects are now called Box02, so the 7 must go to index 1 and leave index 0 at 0.
    ASSERT_TRUE(Apply(s, "object(Box02).passno=7"));
    EXPECT_EQ(s.objects[0].passno, 0);
    EXPECT_EQ(s.objects[1].passno, 7);

    // Without materials a material line does nothing.
    GRV_SCENE bare;
    // With no materials there is no element 0 to fall back to. The line after it must still be
    // read, which camerafar=5 shows.
    EXPECT_TRUE(Apply(bare, "material(X).utile=3\ncamerafar=5"));
    EXPECT_EQ(bare.camerafar, 5);
}

TEST(SceneConfig, BadObjectIntegerStopsTheLoad) {
    GRV_SCENE s = ConfigScene();
    std::string error;
    EXPECT_FALSE(Apply(
        s, "object(Box01).passno=1\nobject(Box01).material=x1\nobject(Box01).passno=3", error));
    // The message must quote the bad value and give its line, counted from 1.
    EXPECT_NE(error.find("\"x1\""), std::string::npos) << error;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(s.objects[0].passno, 1);
}

TEST(SceneConfig, MissingFileIsLogged) {
    SceneLog log;
    GRV_SCENE s;
    std::string error;
    EXPECT_FALSE(LoadSceneConfig(s, "/nonexistent/a.cfg", error));
    ASSERT_FALSE(log.lines().empty());
    // The last log line is compared, so anything logged before it does not matter.
    EXPECT_EQ(log.lines().back(), "Config file (/nonexistent/a.cfg) not found.");
}

TEST(SceneConfig, WrittenFileHasTheFixedFormsAndSuggestions) {
    GRV_SCENE s = ConfigScene();
    s.camerafov = 0.7854f;
    // 32 bits on Base suggests blend 2 for the material and pass 2 for Box01, which uses material
    // 0. Chrome's transparency of 0.25 suggests blend 1, and pass 1 for Box02.
    s.materials[0].bpp = 32;
    s.materials[0].texturename = text255("leaf.tga");
    s.materials[1].transparency = 0.25f;
    s.materials[2].transparency = -1; // no suggestion at all
    s.objects[1].material = 1;
    // 9 is a pass that no suggestion here yields, so finding it in the text would mean the stored
    // value was written.
    s.objects[0].passno = 9;
    std::string text = SceneConfigText(s);

    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(text.rfind("# Gravont config file\r\n#\r\ncamerafov=0.7854\r\n", 0), 0u);
    // The strings include their line ends, so blend=2 cannot match a longer number, and those
    // spanning several lines also fix the order of the lines.
    for (const char *want : {"material(Base).blend=2\r\n", "material(Chrome).blend=1\r\n",
                             "material(Chrome).transparency=0.2500\r\n",
                             "material(Chrome).ambient=0.0000,0.0000,0.0000\r\n",
                             "object(Box01).passno=2\r\n#alpha channel texture :leaf.tga\r\n"
                             "object(Box01).backfacecull=0\r\n#\r\n",
                             "object(Box02).passno=1\r\n#transparent material :\r\n",
                             "light(Omni07).specular=0.0000,0.0000,0.0000\r\n#\r\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    EXPECT_EQ(text.find("material(Mat.1).blend"), std::string::npos);
    EXPECT_EQ(text.find("passno=9"), std::string::npos); // the stored pass is not written

    // Reading it back takes the suggested blend and pass.
    std::string path = TempPath("out.cfg"), error;
    ASSERT_TRUE(SaveSceneConfig(s, path, error)) << error;
    EXPECT_EQ(ReadText(path), text);
    // The second scene needs the same names, since the lines find their elements by name.
    GRV_SCENE t = ConfigScene();
    ASSERT_TRUE(LoadSceneConfig(t, path, error)) << error;
    EXPECT_EQ(t.materials[0].blend, 2);
    EXPECT_EQ(t.materials[1].blend, 1);
    EXPECT_EQ(t.objects[0].passno, 2);
    EXPECT_EQ(t.objects[1].passno, 1);
    EXPECT_EQ(t.objects[1].material, 1);
    // The higher of the two passes read back, 2 and 1; the 9 stored in the first scene does not
    // come through.
    EXPECT_EQ(t.maxpassno, 2);
    EXPECT_FLOAT_EQ(t.camerafov, 0.7854f);
    EXPECT_FLOAT_EQ(t.materials[1].transparency, 0.25f);
}

} // namespace
