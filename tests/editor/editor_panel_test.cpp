// Editor panels without a window: the keys the editor takes, the part jumps and the
// question before leaving, through a Dear ImGui context that draws nowhere.
#include <gtest/gtest.h>

#include <imgui.h>

#include "editor/panels.h"
#include "effects/show_player.h"
#include "tests/effects/fex_fixture.h"

namespace {

struct Panels : ::testing::Test {
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1024, 768);
        unsigned char *pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        FexFileContents c;
        c.operators = {Op(kFexClear, {Full(0, 100)})};
        EditorAddProject(m, "/no-such-folder/part1.fex", "part1", c);
        player.show.length = 9000;
        player.show.parts = {{"part1", "part1.fex", 0, 1000, 10, true},
                             {"part2", "part2.fex", 1000, 5000, 10, true},
                             {"part3", "part3.fex", 5000, 9000, 10, true}};
        EditorSetShow(m, player.show, ""); // the timeline, never written
        player.show = m.show;
    }
    void TearDown() override { ImGui::DestroyContext(); }
    // One frame of the panels at show time t; what they ask for.
    EditorRequests Frame(uint32_t t) {
        ImGui::NewFrame();
        EditorTransport tr;
        tr.t = t;
        EditorRequests rq;
        EditorDrawPanels(ui, m, player, tr, rq);
        ImGui::Render();
        return rq;
    }
    EditorModel m;
    EditorUi ui;
    ShowPlayer player; // the timeline only: nothing loaded
};

TEST_F(Panels, KeysUndoRedoHideAndSave) {
    ASSERT_TRUE(EditSetKey(m, 0, 0, 0, Full(0, 100, 5)));
    ASSERT_TRUE(EditSetKey(m, 0, 0, 0, Full(0, 100, 6)));
    auto vs = [&] { return m.projects[0].contents.operators[0].keys[0].vs; };
    EXPECT_TRUE(EditorShortcut(ui, m, 'z', true, false));
    EXPECT_EQ(vs(), 5);
    EXPECT_TRUE(EditorShortcut(ui, m, 'z', true, false));
    EXPECT_EQ(vs(), 1000);
    EXPECT_TRUE(EditorShortcut(ui, m, 'z', true, true)); // ctrl+shift+z
    EXPECT_EQ(vs(), 5);
    EXPECT_TRUE(EditorShortcut(ui, m, 'y', true, false));
    EXPECT_EQ(vs(), 6);
    EXPECT_FALSE(EditorShortcut(ui, m, 'l', false, false)); // the show's loop key
    EXPECT_TRUE(EditorShortcut(ui, m, 'e', false, false));
    EXPECT_FALSE(ui.visible);
    EXPECT_TRUE(EditorShortcut(ui, m, 'e', false, false));
    EXPECT_TRUE(ui.visible);
    // The project's folder does not exist: the save fails and says so.
    EXPECT_TRUE(EditorShortcut(ui, m, 's', true, false));
    EXPECT_TRUE(ui.statusError);
    EXPECT_EQ(ui.log.back().rfind("part1 not saved: cannot write /no-such-folder/part1.fex", 0), 0u)
        << ui.log.back();
}

TEST_F(Panels, PartJumpsGoToTheStartOfThePreviousOrNextPart) {
    const struct {
        uint32_t t;
        int direction;
        bool seek;
        uint32_t to;
    } cases[] = {
        {5200, -1, true, 1000}, // just into part 3: the previous part's start
        {6500, -1, true, 5000}, // well into it: its own start
        {1500, -1, true, 0},    {200, 1, true, 1000}, {6500, 1, false, 0}, // the last part
    };
    for (const auto &c : cases) {
        ui.jump = c.direction;
        EditorRequests rq = Frame(c.t);
        EXPECT_EQ(rq.seek, c.seek) << c.t << " " << c.direction;
        if (c.seek) {
            EXPECT_EQ(rq.seekTo, c.to) << c.t << " " << c.direction;
        }
        EXPECT_EQ(ui.jump, 0);
    }
}

TEST_F(Panels, LeavingAsksOnlyWithUnsavedChangesAndAnswersByKey) {
    EXPECT_TRUE(EditorRequestLeave(ui, m));
    ASSERT_TRUE(EditRename(m, 0, 0, "changed"));
    EXPECT_FALSE(EditorRequestLeave(ui, m));
    EXPECT_TRUE(ui.askLeave);
    EXPECT_EQ(ui.log.back(), "unsaved changes in part1: save (S), discard (D) or cancel (Escape)?");
    Frame(0);                                // the question is drawn
    EXPECT_FALSE(EditorRequestLeave(ui, m)); // Escape again: cancelled
    EXPECT_FALSE(ui.askLeave);
    EXPECT_FALSE(ui.leave);
    EXPECT_FALSE(EditorRequestLeave(ui, m));
    EXPECT_TRUE(EditorShortcut(ui, m, 'd', false, false));
    EXPECT_TRUE(ui.leave);
}

} // namespace
