// Editor model: interface files' layers edited (added, deleted, duplicated, reordered, their
// textures, blend modes, text lines and keys), undone to the exact text, saved only when
// changed, one copy for a file several projects name, the picture's drag handles' geometry.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "editor/interface_edits.h"
#include "editor/model.h"
#include "effects/show_player.h"
#include "interface/ife_write.h"
#include "tests/effects/fex_fixture.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// Two layers, as a person might write them: comments, blank lines, CR LF line ends.
constexpr const char *kFade =
    "# flash and fade\r\n\r\n2\r\n0\r\nwhite.tga\r\nflash\r\n\r\n2\r\n1\r\n"
    "0 512 384 1 0 1024 768 255 255 255 255\r\n"
    "45 512 384 0 0 1024 768 0 0 0 255\r\n"
    "white.tga\r\nfade\r\nend\r\n1\r\n2\r\n"
    "945 512 384 0 0 1024 768 0 0 0 0\r\n";
// One layer with a texture from the textures folder and a single key; its line ends are plain LF,
// unlike the CR LF of the fade.
constexpr const char *kTitle = "1\n0\nflare.tga\ntitle\n\n1\n1\n0 100 200 0 0 64 64 255 0 0 255\n";
// The layer's texture is one of the render texture names, BUF0.JPG to BUF7.JPG, so no file of that
// name has to exist.
constexpr const char *kBlur = "1\n0\nBUF1.JPG\ntap\n\n1\n1\n0 512 384 0 0 1024 768 51 51 51 255\n";

// A show folder: two projects that both name fade.ife (through different stored paths), one
// that also names the blur pass h_blur.ife; a texture in textures, one in data.
class InterfaceLayers : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("layers_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "textures");
        WriteFile(dir / "data" / "fade.ife", kFade);
        WriteFile(dir / "data" / "title.ife", kTitle);
        WriteFile(dir / "data" / "h_blur.ife", kBlur);
        WriteFile(dir / "textures" / "flare.tga", "not read here");
        WriteFile(dir / "data" / "scan.jpg", "not read here");
        FexFileContents one, two;
        // The order matters: the operators below pick their interface by position, so operator 0
        // shows title.ife and operator 1 fade.ife.
        one.interfacePaths = {"data\\title.ife", "data\\fade.ife"};
        one.operators = {Op(kFexInterface, {Full(0, 999)}, {}, 0),
                         Op(kFexInterface, {Full(0, 999)}, {}, 1)};
        // An absolute path from some other folder. Only its last part can match the file in data,
        // which is what makes both projects share fade.ife.
        two.interfacePaths = {"C:\\demo\\data\\fade.ife"};
        two.operators = {Op(kFexInterface, {Full(0, 999)}, {}, 0), Op(kFexClear, {Full(0, 9)})};
        WriteFile(dir / "data" / "one.fex", FexEncode(one));
        WriteFile(dir / "data" / "two.fex", FexEncode(two));
        m.dataDir = (dir / "data").string();
        m.texturesDir = (dir / "textures").string();
        std::string error;
        ASSERT_TRUE(EditorOpenProject(m, (dir / "data" / "one.fex").string(), "one", error));
        ASSERT_TRUE(EditorOpenProject(m, (dir / "data" / "two.fex").string(), "two", error));
        ShowFile show;
        show.title = "t";
        show.group = "g";
        show.length = 2000;
        show.parts = {{"one", "one.fex", 0, 1000, 1, true},
                      {"two", "two.fex", 1000, 2000, 1, true}};
        EditorSetShow(m, show, ""); // the timeline, never written
        // The snapshot is taken after the projects are opened and the show is set, so later
        // differences come from the test's own edits and saves.
        for (const char *f : {"fade.ife", "title.ife", "h_blur.ife", "one.fex", "two.fex"})
            before[f] = {ReadText(dir / "data" / f), Inode(f)};
    }
    void TearDown() override { fs::remove_all(dir); }
    // Comparing bytes alone would miss a file replaced by an identical one. A replacement made
    // under another name and renamed into place has a different inode, so such a needless write
    // shows up.
    ino_t Inode(const std::string &name) {
        struct stat sb {};
        stat((dir / "data" / name).c_str(), &sb);
        return sb.st_ino;
    }
    // Whether the file is as it was before the test, bytes and inode.
    bool Untouched(const std::string &name) {
        return ReadText(dir / "data" / name) == before[name].first &&
               Inode(name) == before[name].second;
    }
    // The model's own copy, opened on the first call. The reference shows the current state, so a
    // test that wants to compare with an earlier one keeps the text from IfeText instead.
    const ife_interface &Fade() {
        std::string error;
        const EditorInterfaceFile *f = EditorOpenInterface(m, "fade.ife", error);
        // An ASSERT cannot stand here, since it returns without a value and this function has to
        // return a reference.
        EXPECT_TRUE(f) << error;
        return f->contents;
    }
    fs::path dir;
    EditorModel m;
    std::map<std::string, std::pair<std::string, ino_t>> before;
};

// A white, opaque key at the given time. Angle and curve keep the defaults of ife_keys; a test
// that needs others sets them afterwards.
ife_keys KeyAt(int32_t time, float x, float y, float w, float h) {
    ife_keys k;
    k.time = time;
    k.x = x, k.y = y, k.width = w, k.height = h;
    k.red = k.green = k.blue = k.alpha = 255;
    return k;
}

} // namespace

TEST_F(InterfaceLayers, EveryEditUndoesToTheExactTextAndSavingWritesOnlyWhatChanged) {
    std::string why;
    const std::string original = IfeText(Fade());
    ASSERT_EQ(Fade().layers.size(), 2u);
    // The layer indexes below follow from these three steps. Flash, fade becomes flash, fade, new;
    // the copy goes next to its source, giving flash, flash, fade, new; moving 3 to 0 gives new,
    // flash, flash, fade. Layer 1 is then the original flash and layer 2 its copy.
    ASSERT_TRUE(EditAddLayer(m, "fade.ife", 2, EditorNewLayer(500), why)) << why;
    ASSERT_TRUE(EditDuplicateLayer(m, "fade.ife", 0, why)) << why;
    ASSERT_TRUE(EditMoveLayer(m, "fade.ife", 3, 0, why)) << why;
    ASSERT_TRUE(EditSetLayerTexture(m, "fade.ife", 1, "textures/flare.tga", why)) << why;
    ASSERT_TRUE(EditSetLayerBlend(m, "fade.ife", 1, 4, why)) << why;
    ASSERT_TRUE(EditSetLayerText(m, "fade.ife", 1, 2, "flash, now with a flare", why)) << why;
    ASSERT_TRUE(EditSetLayerText(m, "fade.ife", 1, 3, "was empty", why)) << why;
    ife_keys k = Fade().layers[1].keys[1];
    // A fraction, a negative angle and a curve other than the default, so that reading the saved
    // file back shows whether the text keeps all three.
    k.red = 128.5f, k.angle = -30, k.interp = 2;
    ASSERT_TRUE(EditSetLayerKey(m, "fade.ife", 1, 1, k, why)) << why;
    int at = -1;
    ASSERT_TRUE(EditAddLayerKey(m, "fade.ife", 1, KeyAt(20, 1, 2, 3, 4), why, &at)) << why;
    EXPECT_EQ(at, 1); // between the keys at 0 and 45
    // The keys are now at 0, 20 and 45. Taking out the first leaves 20 and 45, which puts the key
    // edited above back at index 1, where the checks below look for it.
    ASSERT_TRUE(EditDeleteLayerKey(m, "fade.ife", 1, 0, why)) << why;
    ASSERT_TRUE(EditDeleteLayer(m, "fade.ife", 2, why)) << why;

    const ife_interface &f = Fade();
    ASSERT_EQ(f.layers.size(), 3u);
    // The count is a field of its own beside the vector, as is keyCount in a layer, so adding and
    // deleting have to keep both in step.
    EXPECT_EQ(f.layerCount, 3);
    EXPECT_EQ(f.layers[0].text2.view(), "new layer"); // moved to the bottom of the stack
    EXPECT_EQ(f.layers[1].texName.view(), "flare.tga");
    EXPECT_EQ(f.layers[1].blend, 4);
    EXPECT_EQ(f.layers[1].text2.view(), "flash, now with a flare");
    ASSERT_EQ(f.layers[1].keys.size(), 2u);
    EXPECT_EQ(f.layers[1].keyCount, 2);
    EXPECT_EQ(f.layers[1].keys[0].time, 20);
    EXPECT_EQ(f.layers[1].keys[1].red, 128.5f);
    EXPECT_EQ(f.layers[2].text2.view(), "fade"); // the second copy of the flash went
    EXPECT_TRUE(EditorAnyDirty(m));
    EXPECT_EQ(EditorDirtyInterfaces(m), std::vector<std::string>{"fade.ife"});
    const std::string edited = IfeText(f);

    // Undone step by step, the text is what was read, and saving touches nothing.
    while (EditorUndo(m)) {
    }
    // The text is compared rather than single fields, so anything an undo step failed to restore
    // and that reaches the file would show.
    EXPECT_EQ(IfeText(Fade()), original);
    EXPECT_FALSE(EditorAnyDirty(m));
    std::string error;
    EXPECT_TRUE(EditorSave(m, error)) << error;
    for (const auto &[name, was] : before)
        EXPECT_TRUE(Untouched(name)) << name;

    // Redone, only fade.ife is written, and it reads back to what was edited.
    while (EditorRedo(m)) {
    }
    EXPECT_EQ(IfeText(Fade()), edited);
    EXPECT_TRUE(EditorSave(m, error)) << error;
    EXPECT_FALSE(EditorAnyDirty(m));
    EXPECT_FALSE(Untouched("fade.ife"));
    // The projects that name fade.ife are not rewritten: their files hold its path, not its
    // layers.
    for (const char *name : {"title.ife", "h_blur.ife", "one.fex", "two.fex"})
        EXPECT_TRUE(Untouched(name)) << name;
    ife_interface back;
    ASSERT_TRUE(IfeRead(back, (dir / "data" / "fade.ife").string(), error)) << error;
    EXPECT_EQ(IfeText(back), edited);
    EXPECT_EQ(back.layers[1].keys[1].angle, -30.0f);
    EXPECT_EQ(back.layers[1].keys[1].interp, 2);
    // Saved again with nothing new: not written again.
    before["fade.ife"] = {ReadText(dir / "data" / "fade.ife"), Inode("fade.ife")};
    EXPECT_TRUE(EditorSave(m, error)) << error;
    EXPECT_TRUE(Untouched("fade.ife"));
}

TEST_F(InterfaceLayers, AFileSeveralProjectsNameIsEditedOnceAndEveryUserGetsIt) {
    EXPECT_EQ(EditorOperatorInterface(m, 0, 0), "title.ife");
    EXPECT_EQ(EditorOperatorInterface(m, 0, 1), "fade.ife");
    EXPECT_EQ(EditorOperatorInterface(m, 1, 0), "fade.ife"); // another path, the same file
    EXPECT_EQ(EditorOperatorInterface(m, 1, 1), "");         // a clear has no interface
    std::string why;
    // The first edit arrives through project one and the second through project two. Both have to
    // land in the same copy, or saving one would lose the other.
    ASSERT_TRUE(EditSetLayerBlend(m, EditorOperatorInterface(m, 0, 1), 0, 2, why)) << why;
    ASSERT_TRUE(EditSetLayerBlend(m, EditorOperatorInterface(m, 1, 0), 1, 1, why)) << why;
    // Asking for an operator's interface name opens nothing: title.ife was named above but is not
    // among the open files.
    ASSERT_EQ(m.interfaces.size(), 1u);
    EXPECT_EQ(Fade().layers[0].blend, 2);
    EXPECT_EQ(Fade().layers[1].blend, 1);

    // The player's copies: every project slot of that file, and the blur pass it may be.
    ShowPlayer player;
    // This player is filled in by hand and shares nothing with the model. Its third project names
    // h_blur.ife, while no project of the model does until further down.
    player.projects.resize(3);
    player.projects[0].interfacefiles = {"title.ife", "fade.ife"};
    player.projects[1].interfacefiles = {"fade.ife"};
    player.projects[2].interfacefiles = {"h_blur.ife", "fade.ife"};
    // Names and loaded interfaces are matched by position, so both lists need the same length. The
    // sizes are set before the slots are taken, because the slots point into these vectors.
    for (FEX_Project &p : player.projects)
        p.interfaces.resize(p.interfacefiles.size());
    std::vector<EditorInterfaceSlot> slots = EditorInterfaceSlots(player, "fade.ife");
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0].ife, &player.projects[0].interfaces[1]);
    EXPECT_EQ(slots[1].ife, &player.projects[1].interfaces[0]);
    EXPECT_EQ(slots[2].ife, &player.projects[2].interfaces[1]);
    slots = EditorInterfaceSlots(player, "h_blur.ife");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].ife, &player.projects[2].interfaces[0]);
    // The same file can be loaded twice with different texture folders: as a project's interface
    // from textures, as the blur pass from data. A reload therefore needs the folder of its slot.
    EXPECT_STREQ(slots[0].dir, "textures");
    EXPECT_EQ(slots[1].ife, &player.targets.blurH);
    EXPECT_STREQ(slots[1].dir, "data");
    EXPECT_TRUE(EditorInterfaceSlots(player, "v_blur.ife").size() == 1);

    // A blur pass's textures come from data, unless a project names it too.
    EXPECT_EQ(EditorInterfaceTextureDirs(m, "h_blur.ife"), std::vector<std::string>{"data"});
    EXPECT_EQ(EditorInterfaceTextureDirs(m, "fade.ife"), std::vector<std::string>{"textures"});
    // Accepted because, in the model, h_blur.ife is a blur pass and nothing else, so data is the
    // one folder searched. The next call is refused for the same reason, although flare.tga does
    // exist in textures.
    ASSERT_TRUE(EditSetLayerTexture(m, "h_blur.ife", 0, "data/scan.jpg", why)) << why;
    EXPECT_FALSE(EditSetLayerTexture(m, "h_blur.ife", 0, "textures/flare.tga", why));
    EXPECT_EQ(why, "h_blur.ife layer 0: texture \"flare.tga\" is not in data, where h_blur.ife's "
                   "layers are loaded from (it is a blur pass)");
    FexFileContents &c = m.projects[1].contents;
    // Written straight into the contents, past the edit functions. From here on the file is both a
    // project's interface and a blur pass, so its textures are looked for in both folders.
    c.interfacePaths.push_back("data\\h_blur.ife");
    EXPECT_EQ(EditorInterfaceTextureDirs(m, "h_blur.ife"),
              (std::vector<std::string>{"textures", "data"}));

    const std::vector<std::string> choices = EditorTextureChoices(m);
    for (const char *want : {"white.tga", "BUF0.JPG", "RT", "textures/flare.tga", "data/scan.jpg"})
        EXPECT_NE(std::find(choices.begin(), choices.end(), want), choices.end()) << want;
    // The data folder holds more than pictures, so the list has to leave other kinds of file out.
    EXPECT_EQ(std::find(choices.begin(), choices.end(), "data/fade.ife"), choices.end());
}

TEST_F(InterfaceLayers, BadInputIsRefusedWithItsReasonAndNothingChanges) {
    // Builds a case that changes one field of the flash layer's second key, at time 45, and tries
    // to set it. The key is read when the case runs, from the first open interface, so fade.ife
    // must have been opened before the loop. The callback is captured by value because the
    // returned function outlives this call.
    auto key = [&](std::function<void(ife_keys &)> f) {
        return [f](EditorModel &m, std::string &why) {
            ife_keys k = m.interfaces.front().contents.layers[0].keys[1];
            f(k);
            return EditSetLayerKey(m, "fade.ife", 0, 1, k, why);
        };
    };
    const struct {
        std::function<bool(EditorModel &, std::string &)> edit;
        // A part of the expected message is enough, since the loop searches for it; some cases
        // give the start with file and layer, others just the reason.
        const char *why;
    } cases[] = {
        {[](EditorModel &m, std::string &why) {
             return EditSetLayerTexture(m, "fade.ife", 0, "nope.tga", why);
         },
         "fade.ife layer 0: texture \"nope.tga\" is not in textures, where fade.ife's layers are "
         "loaded from"},
        {[](EditorModel &m, std::string &why) {
             // The file exists, but in data. Layers of fade.ife load from textures, so picking it
             // would leave the layer without its texture.
             return EditSetLayerTexture(m, "fade.ife", 0, "data/scan.jpg", why);
         },
         "fade.ife layer 0: texture \"scan.jpg\" is not in textures"},
        {[](EditorModel &m, std::string &why) {
             return EditSetLayerTexture(m, "fade.ife", 0, "BUF9.JPG", why);
         },
         "is not one of the render textures (BUF0.JPG to BUF7.JPG)"},
        {[](EditorModel &m, std::string &why) {
             return EditSetLayerTexture(m, "fade.ife", 1, "", why);
         },
         "fade.ife layer 1: a layer needs a texture name"},
        {key([](ife_keys &k) { k.red = 300; }),
         "fade.ife layer 0 key 1: red 300 is outside 0 to 255"},
        {key([](ife_keys &k) { k.alpha = -1; }), "alpha -1 is outside 0 to 255"},
        {key([](ife_keys &k) { k.x = std::nanf(""); }), "key 1: x is not a number"},
        {key([](ife_keys &k) { k.width = 2e5f; }), "width 200000 is outside -100000 to 100000"},
        {key([](ife_keys &k) { k.time = -1; }),
         "time -1 is before the previous key's 0 (keys go in time order)"},
        {key([](ife_keys &k) { k.interp = 3; }), "curve 3 is not 0, 1 or 2"},
        {[](EditorModel &m, std::string &why) {
             // The only key of this layer is at 945, so time 5 is a fine place for a new one and
             // the height alone is at fault.
             return EditAddLayerKey(m, "fade.ife", 1, KeyAt(5, 0, 0, 1, 1e6f), why);
         },
         "fade.ife layer 1 new key: height 1e+06 is outside"},
        {[](EditorModel &m, std::string &why) {
             // Such a line would be skipped as a comment on reading, and the lines after it would
             // each move up by one. A line break in the text, tried next, would shift them the
             // other way.
             return EditSetLayerText(m, "fade.ife", 0, 2, "# a comment?", why);
         },
         "text line 2 begins with #, which reads as a comment"},
        {[](EditorModel &m, std::string &why) {
             return EditSetLayerText(m, "fade.ife", 0, 3, "two\nlines", why);
         },
         "text line 3 holds a line break"},
        {[](EditorModel &m, std::string &why) {
             // The blend modes are numbered from 0 to 4 in the order of the message, so 5 is the
             // first number past them.
             return EditSetLayerBlend(m, "fade.ife", 0, 5, why);
         },
         "blend 5 is not one of off, add, alpha, inverse alpha, colour"},
        {[](EditorModel &m, std::string &why) { return EditDeleteLayer(m, "fade.ife", 2, why); },
         "fade.ife has no layer 2"},
        {[](EditorModel &m, std::string &why) {
             // The fade layer has a single key, so removing it would leave the layer with none.
             return EditDeleteLayerKey(m, "fade.ife", 1, 0, why);
         },
         "a layer keeps at least one key"},
        {[](EditorModel &m, std::string &why) { return EditMoveLayer(m, "fade.ife", 0, 2, why); },
         "fade.ife has no layer 2"},
        {[](EditorModel &m, std::string &why) {
             return EditAddLayer(m, "missing.ife", 0, EditorNewLayer(0), why);
         },
         "cannot read interface file"},
        {[](EditorModel &m, std::string &why) {
             // Refused for its form before it is looked up: an interface is named by its bare file
             // name within data.
             return EditAddLayer(m, "../fade.ife", 0, EditorNewLayer(0), why);
         },
         "\"../fade.ife\" is not an interface file name"},
    };
    // Besides keeping the text, this call opens fade.ife, which the key cases rely on.
    const std::string original = IfeText(Fade());
    for (const auto &c : cases) {
        std::string why;
        EXPECT_FALSE(c.edit(m, why)) << c.why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(IfeText(Fade()), original) << c.why;
        // A refused edit leaves no undo step either; otherwise one press of undo would appear to
        // do nothing.
        EXPECT_TRUE(m.undo.empty()) << c.why;
    }
    // A value already out of range in the file does not block changing another field.
    WriteFile(dir / "data" / "odd.ife", "1\n0\nwhite.tga\n\n\n1\n0\n0 1 2 7 0 3 4 999 0 0 0\n");
    ife_keys k;
    std::string why;
    ASSERT_TRUE(EditSetLayerBlend(m, "odd.ife", 0, 1, why)) << why;
    // The key is copied after the blend edit, which is what opened the file. Its 999 lies outside
    // the colour range of 0 to 255 and is handed back unchanged below.
    k = EditorFindInterface(m, "odd.ife")->contents.layers[0].keys[0];
    k.x = 100;
    EXPECT_TRUE(EditSetLayerKey(m, "odd.ife", 0, 0, k, why)) << why;
    // A change that changes nothing is no step, and no problem either.
    EXPECT_FALSE(EditSetLayerKey(m, "odd.ife", 0, 0, k, why));
    // Both a refusal and an edit without effect return false. The empty reason is what tells them
    // apart, so a caller can stay quiet about the second.
    EXPECT_EQ(why, "");
    EXPECT_EQ(m.undo.size(), 2u);
}

TEST_F(InterfaceLayers, ADragIsOneUndoStepAndTheRecoveryKeepsTheEdits) {
    std::string why;
    const std::string original = IfeText(Fade());
    // The key as it was when the drag began. Each move below is worked out from it with the whole
    // distance so far, not from the last result, so nothing adds up: 512 + 50 = 562 and 384 - 20 =
    // 364 at the end.
    ife_keys from = Fade().layers[0].keys[0];
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(EditSetLayerKey(m, "fade.ife", 0, 0,
                                    EditorDragLayer(from, {}, 10.0f * i, -4.0f * i), why,
                                    "drag layer"))
            << why;
    // Closes the step that the five moves, all labelled "drag layer", were merged into. The blend
    // change is then the second step on the stack.
    EditorEndGesture(m);
    ASSERT_TRUE(EditSetLayerBlend(m, "fade.ife", 1, 0, why)) << why;
    ASSERT_EQ(m.undo.size(), 2u);
    EXPECT_EQ(Fade().layers[0].keys[0].x, 562.0f);
    EXPECT_EQ(Fade().layers[0].keys[0].y, 364.0f);
    // Steps of other kinds share the one undo stack.
    ASSERT_TRUE(EditRename(m, 1, 1, "renamed"));
    const std::string edited = IfeText(Fade());

    // The unsaved file goes into the recovery and comes back as an unsaved edit.
    const std::vector<uint8_t> bytes = EditorRecoveryBytes(m);
    // A second model stands for the program started again: same folders, projects and show, but
    // read from disk, where fade.ife still has its old text. The projects are opened before the
    // recovery is applied to them.
    EditorModel fresh;
    fresh.dataDir = m.dataDir;
    fresh.texturesDir = m.texturesDir;
    std::string error;
    ASSERT_TRUE(EditorOpenProject(fresh, m.projects[0].path, "one", error)) << error;
    ASSERT_TRUE(EditorOpenProject(fresh, m.projects[1].path, "two", error)) << error;
    EditorSetShow(fresh, m.show, "");
    ASSERT_TRUE(EditorRestore(fresh, bytes, error)) << error;
    ASSERT_NE(EditorFindInterface(fresh, "fade.ife"), nullptr);
    EXPECT_EQ(IfeText(EditorFindInterface(fresh, "fade.ife")->contents), edited);
    // Restored edits have to count as unsaved, or the next save would skip the file and lose them.
    EXPECT_EQ(EditorDirtyInterfaces(fresh), std::vector<std::string>{"fade.ife"});

    // Three steps, newest first: the rename, the blend change, then the five moves of the drag at
    // once.
    EditorUndo(m);
    EditorUndo(m);
    EditorUndo(m);
    EXPECT_EQ(IfeText(Fade()), original);
}

TEST_F(InterfaceLayers, ANewInterfaceIsEditedBeforeItIsWrittenAndSavedWithItsLayers) {
    std::string why, error;
    ASSERT_TRUE(EditNewInterface(m, 1, "card.ife", why)) << why;
    // The layer goes into a file that exists in the model alone, so the edit has to find it there
    // rather than read it from data.
    ASSERT_TRUE(EditAddLayer(m, "card.ife", 0, EditorNewLayer(100), why)) << why;
    ASSERT_TRUE(EditSetLayerTexture(m, "card.ife", 0, "textures/flare.tga", why)) << why;
    EXPECT_FALSE(fs::exists(dir / "data" / "card.ife"));
    ASSERT_TRUE(EditorSave(m, error)) << error;
    ife_interface back;
    ASSERT_TRUE(IfeRead(back, (dir / "data" / "card.ife").string(), error)) << error;
    ASSERT_EQ(back.layers.size(), 1u);
    EXPECT_EQ(back.layers[0].texName.view(), "flare.tga");
    // The time given to EditorNewLayer is the time of the layer's first key.
    EXPECT_EQ(back.layers[0].keys[0].time, 100);
    EXPECT_FALSE(EditorAnyDirty(m));
    // Undone to before it was made: saving leaves the written file be.
    while (EditorUndo(m)) {
    }
    EXPECT_TRUE(EditorSave(m, error)) << error;
    // Only the path the project started with is left, so the step that made card.ife has taken its
    // entry back.
    EXPECT_TRUE(m.projects[1].contents.interfacePaths.size() == 1);
}

TEST_F(InterfaceLayers, AFailedSaveKeepsTheEditsAndSaysWhichFile) {
    std::string why, error;
    ASSERT_TRUE(EditSetLayerBlend(m, "fade.ife", 0, 0, why)) << why;
    ASSERT_TRUE(EditRename(m, 1, 1, "renamed"));
    fs::remove(dir / "data" / "fade.ife");
    // A folder of that name makes the write fail whatever the user's rights, which taking away
    // write permission would not do for root.
    fs::create_directory(dir / "data" / "fade.ife"); // a folder where the file was
    EXPECT_FALSE(EditorSave(m, error));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the file's name.
    EXPECT_EQ(error.rfind("fade.ife not saved: cannot write ", 0), 0u) << error;
    EXPECT_FALSE(EditorDirty(m.projects[1])); // the project was written all the same
    EXPECT_EQ(EditorDirtyInterfaces(m), std::vector<std::string>{"fade.ife"});
    // The reason is kept with the file as well, and a later save that works clears it.
    EXPECT_FALSE(m.interfaces.front().saveError.empty());
    // This removes a folder only when it is empty, so it also shows that the failed save left
    // nothing inside.
    fs::remove(dir / "data" / "fade.ife");
    EXPECT_TRUE(EditorSave(m, error)) << error;
    EXPECT_TRUE(m.interfaces.front().saveError.empty());
    ife_interface back;
    ASSERT_TRUE(IfeRead(back, (dir / "data" / "fade.ife").string(), error)) << error;
    EXPECT_EQ(IfeText(back), IfeText(Fade()));
}

TEST(InterfaceLayerHandles, ADraggedHandleFollowsThePointerAndTheOppositeSideStays) {
    for (float angle : {0.0f, 30.0f, 90.0f, -135.0f})
        for (const EditorLayerHandle &h : EditorLayerHandles()) {
            SCOPED_TRACE("angle " + std::to_string(angle) + " handle " + std::to_string(h.u) + "," +
                         std::to_string(h.v));
            ife_keys from = KeyAt(0, 300, 200, 400, 100);
            from.angle = angle;
            // Outwards along the layer's own axes, so that the sizes grow.
            const double a = angle * 3.14159265358979323846 / 180;
            // A step of 25 outwards in the layer's own directions, turned by its angle into
            // picture directions. For handle 1, 0 at 90 degrees the cosine is 0 and the sine 1, so
            // the pointer moves by 0, 25 and the width still grows by 25.
            const float dx = float(25 * (h.u * std::cos(a) - h.v * std::sin(a)));
            const float dy = float(25 * (h.u * std::sin(a) + h.v * std::cos(a)));
            const ife_keys to = EditorDragLayer(from, h, dx, dy);
            float x0, y0, x1, y1;
            EditorHandlePoint(from, h, x0, y0);
            EditorHandlePoint(to, h, x1, y1);
            EXPECT_NEAR(x1, x0 + dx, 1e-3);
            EXPECT_NEAR(y1, y0 + dy, 1e-3);
            const EditorLayerHandle opposite{-h.u, -h.v};
            EditorHandlePoint(from, opposite, x0, y0);
            EditorHandlePoint(to, opposite, x1, y1);
            // For the opposite side to stay, the layer's middle has to move by half the growth,
            // 12.5 for a side. A handle of 0, 0 is its own opposite and moves the whole layer, so
            // it is left out.
            if (h.u || h.v) {
                EXPECT_NEAR(x1, x0, 1e-3);
                EXPECT_NEAR(y1, y0, 1e-3);
            }
            // A handle changes the size just along the axes it has a part in: a side handle one of
            // them, a corner both.
            EXPECT_FLOAT_EQ(to.width, h.u ? 425.0f : 400.0f);
            EXPECT_FLOAT_EQ(to.height, h.v ? 125.0f : 100.0f);
            EXPECT_EQ(to.angle, angle);
        }
    // Dragged past the opposite side the size stops at one unit; a mirrored layer stays so.
    ife_keys mirrored = KeyAt(0, 100, 100, -50, 20);
    // The drag works on the size without its sign and puts the sign back. 50 - 80 would be -30,
    // which stops at 1 and becomes -1; below, 50 + 10 gives 60 and so -60.
    EXPECT_EQ(EditorDragLayer(mirrored, {1, 0}, -80, 0).width, -1.0f);
    EXPECT_EQ(EditorDragLayer(mirrored, {1, 0}, 10, 0).width, -60.0f);
    EXPECT_EQ(EditorDragLayer(mirrored, {0, -1}, 0, -10).height, 30.0f);
}

TEST(InterfaceLayerHandles, TheKeyAtATimeIsTheOneTheRendererStartsFrom) {
    ife_layer l;
    // Two keys share the time 200, which makes the layer jump there. From 200 on the later of
    // them, index 2, has to be the start, or the jump would be missed.
    for (int32_t t : {100, 200, 200, 400})
        l.keys.push_back(KeyAt(t, 0, 0, 1, 1));
    const struct {
        float time;
        // Before the first key the answer is still key 0, and after the last it stays 3, so a
        // layer with keys has one to edit at any time.
        int key;
    } cases[] = {{0, 0}, {100, 0}, {150, 0}, {200, 2}, {399.5f, 2}, {400, 3}, {5000, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(EditorLayerKeyAt(l, c.time), c.key) << c.time;
    // No key at all gives -1, which callers have to check before using it as an index.
    EXPECT_EQ(EditorLayerKeyAt(ife_layer{}, 10), -1);
}
