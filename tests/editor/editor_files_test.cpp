// Editor model: operators made by kind, and a project's scene and interface files added,
// removed and made, with undo and saving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "editor/model.h"
#include "editor/params.h"
#include "effects/fex_kinds.h"
#include "interface/ife.h"
#include "tests/effects/fex_fixture.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

TEST(EditorNewOperator, EveryKindStartsWithAKeyOverThePartAndSensibleParameters) {
    for (const FexKindInfo &k : FexKinds()) {
        // A part of 1000 value units gets a key from 0 to 999. The stored end is the last unit in
        // which the key still plays, so a full-length key ends one below the part's length.
        const FEX_Operator op = EditorNewOperator(k.kind, 1000);
        ASSERT_EQ(op.keys.size(), 1u) << k.name;
        EXPECT_EQ(op.keys[0].start, 0) << k.name;
        EXPECT_EQ(op.keys[0].end, 999) << k.name;
        EXPECT_EQ(op.name.str(), k.name);
        EXPECT_EQ(op.target, 0);
        for (const FexParamInfo &p : k.params) {
            const std::vector<EditorParam> params = EditorOperatorParams(k.kind);
            // The value is found by name in the editor's own parameter list, so that list and the
            // kinds table have to spell parameter names alike.
            const int32_t v = EditorGetParam(op.param, *EditorFindParam(params, p.name));
            const std::string name = p.name;
            // Colours are sorted out by type before names are looked at: they start white, while
            // 1024 by 768 is expected by name alone.
            if (p.type == FexParamType::Colour)
                EXPECT_EQ(v, 0xFFFFFF) << k.name << " " << name;
            else if (name == "width")
                EXPECT_EQ(v, 1024) << k.name;
            else if (name == "height")
                EXPECT_EQ(v, 768) << k.name;
            else
                EXPECT_EQ(v, 0) << k.name << " " << name; // flags off, positions 0
        }
    }
    // A time runs through the part; a strength holds full.
    const FEX_Operator scene = EditorNewOperator(kFexScene, 43000.0 / 64);
    // 43000 ms at 64 ms per unit is 671.875 units. The last unit begun is 671, and the value runs
    // on to 672, one past it, so that it moves one per unit over the whole key.
    EXPECT_EQ(scene.keys[0].end, 671);
    EXPECT_EQ(scene.keys[0].vs, 0);
    EXPECT_EQ(scene.keys[0].ve, 672);
    const FEX_Operator clear = EditorNewOperator(kFexClear, 1000);
    EXPECT_EQ(clear.keys[0].vs, 1000);
    EXPECT_EQ(clear.keys[0].ve, 1000);
}

class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. Tests of one process
        // share the folder name, so what an earlier run left is removed first.
        dir = fs::path(::testing::TempDir()) / ("files_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        WriteFile(dir / "data" / "hall.grv", std::string("not read here"));
        WriteFile(dir / "data" / "box.grv", std::string("nor this"));
        WriteFile(dir / "data" / "title.ife", std::string("0\n0\n"));
        FexFileContents c;
        c.name = "p";
        c.scenePaths = {"data\\hall.grv", "data\\box.grv"};
        // The scene operator targets index 1, box.grv, leaving hall.grv at index 0 without a user.
        // The removal test needs both situations.
        c.operators = {Op(kFexClear, {Full(0, 999)}), Op(kFexScene, {Full(0, 999)}, {}, 1)};
        // The encoded bytes are kept as well as written, so a test can check that undoing leads
        // back to exactly this file.
        file = FexEncode(c);
        WriteFile(dir / "data" / "p.fex", file);
        m.dataDir = (dir / "data").string();
        std::string error;
        ASSERT_TRUE(EditorOpenProject(m, (dir / "data" / "p.fex").string(), "p", error)) << error;
        ShowFile show;
        show.length = 1000;
        // With a divisor of 1 the 1000 ms part is 1000 units long, which the keys from 0 to 999
        // fill.
        show.parts = {{"p", "p.fex", 0, 1000, 1, false}};
        EditorSetShow(m, show, "");
    }
    void TearDown() override { fs::remove_all(dir); }
    const FexFileContents &C() { return m.projects[0].contents; }
    fs::path dir;
    EditorModel m;
    std::vector<uint8_t> file;
};

TEST_F(Files, ScenesAndInterfacesAreAddedFromDataAndRemovedWhenNothingTargetsThem) {
    std::string why;
    EXPECT_FALSE(EditAddFile(m, 0, true, "missing.grv", why));
    EXPECT_EQ(why, "missing.grv is not a scene file in " + m.dataDir);
    // The project stores this file as data\hall.grv, yet the bare name is recognised as the same
    // file.
    EXPECT_FALSE(EditAddFile(m, 0, true, "hall.grv", why));
    EXPECT_EQ(why, "hall.grv is already one of the project's files");
    EXPECT_FALSE(EditAddFile(m, 0, true, "title.ife", why)); // not a scene
    ASSERT_TRUE(EditAddFile(m, 0, false, "title.ife", why)) << why;
    EXPECT_EQ(C().interfacePaths, std::vector<std::string>{"title.ife"});
    // box.grv is the scene operator's target; hall.grv is nobody's, and the target follows.
    EXPECT_FALSE(EditRemoveFile(m, 0, true, 1, why));
    EXPECT_EQ(why, "box.grv is the target of operator 1 ()");
    ASSERT_TRUE(EditRemoveFile(m, 0, true, 0, why)) << why;
    EXPECT_EQ(C().scenePaths, std::vector<std::string>{"data\\box.grv"});
    // Targets are positions in the file list. With hall.grv gone, box.grv moves from 1 to 0 and
    // the operator's target has to drop with it, or it would point past the end.
    EXPECT_EQ(C().operators[1].target, 0);
    EXPECT_TRUE(EditorValidate(m.projects[0]).empty());
    while (EditorUndo(m)) {
    }
    // Comparing encoded bytes also covers the target index and the order of the paths, which the
    // removal changed together.
    EXPECT_EQ(FexEncode(C()), file);
    EXPECT_FALSE(EditorAnyDirty(m));
}

TEST_F(Files, ANewInterfaceIsWrittenOnSavingAndReadsBackEmpty) {
    std::string why, error;
    EXPECT_FALSE(EditNewInterface(m, 0, "title.ife", why));
    EXPECT_EQ(why, "title.ife is there already");
    EXPECT_FALSE(EditNewInterface(m, 0, "../x.ife", why));
    EXPECT_FALSE(EditNewInterface(m, 0, "cards.txt", why));
    ASSERT_TRUE(EditNewInterface(m, 0, "cards.ife", why)) << why;
    EXPECT_FALSE(fs::exists(dir / "data" / "cards.ife")); // not before saving
    // The listing joins files on disk with interfaces that so far exist in the model alone, so a
    // new one can be picked before it is saved.
    EXPECT_EQ(EditorDataFiles(m, ".ife"), (std::vector<std::string>{"cards.ife", "title.ife"}));
    ASSERT_TRUE(EditorSave(m, error)) << error;
    ife_interface back;
    ASSERT_TRUE(IfeRead(back, (dir / "data" / "cards.ife").string(), error)) << error;
    EXPECT_TRUE(back.layers.empty());
    // An interface made and undone before saving is not written.
    ASSERT_TRUE(EditNewInterface(m, 0, "gone.ife", why)) << why;
    // One undo is enough: the step for cards.ife lies below this one on the stack and stays done.
    ASSERT_TRUE(EditorUndo(m));
    ASSERT_TRUE(EditorSave(m, error)) << error;
    EXPECT_FALSE(fs::exists(dir / "data" / "gone.ife"));
}

TEST_F(Files, AnOperatorWithoutATargetOfItsKindIsANamedProblem) {
    // A new operator targets index 0, which names nothing while the project's interface list is
    // empty.
    ASSERT_TRUE(EditInsertOperator(m, 0, 2, EditorNewOperator(kFexInterface, 1000)));
    std::vector<EditorProblem> problems = EditorValidate(m.projects[0]);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].op, 2);
    EXPECT_EQ(problems[0].text, "the project has no interface for it: add one under Files");
    std::string why;
    ASSERT_TRUE(EditAddFile(m, 0, false, "title.ife", why)) << why;
    // The added interface lands at index 0, which the operator already targets, so the problem
    // goes away without an edit to the operator.
    EXPECT_TRUE(EditorValidate(m.projects[0]).empty());
}

// Names for files an import or a model part brings into data: not one on disk, nor a new
// interface not written yet.
TEST_F(Files, AFreeNameInDataSkipsFilesThereAndInterfacesNotWrittenYet) {
    std::string why;
    // This name is taken in the model but not on disk, so a check of the folder alone would hand
    // it out again.
    ASSERT_TRUE(EditNewInterface(m, 0, "box_fade.ife", why)) << why;
    EXPECT_EQ(EditorFreeDataName(m, "box.grv"), "box_2.grv");
    EXPECT_EQ(EditorFreeDataName(m, "box_fade.ife"), "box_fade_2.ife");
    EXPECT_EQ(EditorFreeDataName(m, "tower.grv"), "tower.grv");
}

} // namespace
