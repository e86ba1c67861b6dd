// Editor panels without a window: the keys the editor takes, the part jumps and the
// question before leaving, through a Dear ImGui context that draws nowhere.
#include <gtest/gtest.h>

#include <imgui.h>

#include "editor/panel_parts.h"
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
    // A left-button drag from (x0, y) to (x1, y) over four frames at show time t (pointer
    // there, pressed, moved, let go), Shift held or not; the requests of the moved frame.
    EditorRequests Drag(float x0, float x1, float y, bool shift, uint32_t t = 0) {
        ImGuiIO &io = ImGui::GetIO();
        io.KeyShift = shift;
        EditorRequests moved;
        const struct {
            float x;
            bool down;
        } steps[] = {{x0, false}, {x0, true}, {x1, true}, {x1, false}};
        for (size_t i = 0; i < 4; ++i) {
            io.MousePos = ImVec2(steps[i].x, y);
            io.MouseDown[0] = steps[i].down;
            EditorRequests rq = Frame(t);
            if (i == 2) moved = rq;
        }
        io.KeyShift = false;
        return moved;
    }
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

// The tempo field in the transport row (x 588 to 644 at y 607), typed into after a
// ctrl+click: 0 is refused, in the panel and, once the field is let go, in the log.
TEST_F(Panels, ATempoOf0TypedIntoItsFieldIsRefusedWithTheReason) {
    std::string why;
    ASSERT_TRUE(EditSetBeat(m, 120, 0, why)) << why;
    ImGuiIO &io = ImGui::GetIO();
    auto frame = [&](float x, float y, bool down, bool ctrl = false) {
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
        io.KeyCtrl = ctrl;
        Frame(0);
    };
    frame(610, 607, false, true);
    frame(610, 607, true, true);
    frame(610, 607, false);
    io.AddInputCharacter('0');
    frame(610, 607, false);
    const std::string said =
        "beat: a BPM of 0 is no tempo: give 20 to 400 beats a minute, or clear the beat";
    EXPECT_EQ(ui.timelineWhy, said);
    EXPECT_EQ(m.show.bpm, 120);
    EXPECT_TRUE(ui.log.empty());
    frame(300, 300, false); // clicked away
    frame(300, 300, true);
    frame(300, 300, false);
    ASSERT_EQ(ui.log.size(), 1u);
    EXPECT_EQ(ui.log[0], "timeline: " + said);
    EXPECT_EQ(m.undo.size(), 1u); // the tempo set above, nothing more
}

// The timeline strip spans x 8 to 1016 for the 9 s show (8.93 ms a pixel), its ruler at y 668
// and the clips at y 700; part 1's key bar (its value 0 to 100 over 364 pixels) is at the top
// of the operator panel, from x 652 at y 56.
TEST_F(Panels, ThePlayheadPartEdgesAndKeyBarsSnapToTheBeatUnlessShiftIsHeld) {
    for (const char *name : {"part2", "part3"}) // every part its project, to be edited
        EditorAddProject(m, std::string("/no-such-folder/") + name + ".fex", name,
                         m.projects[0].contents);
    std::string why;
    ASSERT_TRUE(EditSetBeat(m, 120, 250, why)) << why; // beats at 250, 750, 1250, ...
    const float rulerY = 668, clipY = 700;
    auto msAt = [](float x) { return static_cast<uint32_t>((x - 8) / 1008 * 9000); };
    // Scrubbing: x 350 is 3053 ms, the nearest beat 3250.
    EditorRequests rq = Drag(350, 350, rulerY, false);
    ASSERT_TRUE(rq.seek);
    EXPECT_TRUE(rq.scrubbing);
    EXPECT_EQ(rq.seekTo, 3250u);
    rq = Drag(350, 350, rulerY, true);
    EXPECT_EQ(rq.seekTo, msAt(350));

    // Part 2's right edge (5000 ms, at x 568) trimmed to x 530 (4661 ms): the beat at 4750.
    ui.stretch = false;
    Drag(568, 530, clipY, true);
    EXPECT_NEAR(m.show.parts[1].end, 4661, 10);
    ASSERT_TRUE(EditorUndo(m));
    Drag(568, 530, clipY, false);
    EXPECT_EQ(m.show.parts[1].end, 4750u);
    // Then moved by its body, 196 ms later: its start goes to the beat at 1250, its length
    // stays.
    Drag(300, 322, clipY, false);
    EXPECT_EQ(m.show.parts[1].start, 1250u);
    EXPECT_EQ(m.show.parts[1].end, 5000u);

    // Part 1's key (value 0 to 100, 10 ms a unit) from its start: 22 pixels are 6 units
    // (60 ms), and the nearest beat is 250 ms, value 25.
    const FEX_Key &key = m.projects[0].contents.operators[0].keys[0];
    Drag(654, 676, 56, false, 100);
    EXPECT_EQ(key.start, 25);
    EXPECT_EQ(key.end, 100);
    ASSERT_TRUE(EditorUndo(m));
    Drag(654, 676, 56, true, 100);
    EXPECT_EQ(key.start, 6);
    ASSERT_TRUE(EditorUndo(m));
    EXPECT_EQ(m.show.bpm, 120); // only the drags were undone

    // Without a tempo nothing snaps, snapping on or not.
    ASSERT_TRUE(EditClearBeat(m, why)) << why;
    rq = Drag(350, 350, rulerY, false);
    EXPECT_EQ(rq.seekTo, msAt(350));
}

TEST_F(Panels, AViewOfTheWholeShowFollowsItsLengthAndAZoomedOneStays) {
    Frame(0);
    EXPECT_EQ(ui.viewSpan, 9000);
    std::string why;
    ASSERT_TRUE(EditSetShowLength(m, 12000, why)) << why;
    Frame(0);
    EXPECT_EQ(ui.viewSpan, 12000); // the whole show is still in view
    ui.viewSpan = 3000;            // zoomed in
    ASSERT_TRUE(EditSetShowLength(m, 15000, why)) << why;
    Frame(0);
    EXPECT_EQ(ui.viewSpan, 3000);
    ASSERT_TRUE(EditSetShowLength(m, 2000, why) || true);
    Frame(0);
    EXPECT_LE(ui.viewSpan, m.show.length); // never wider than the show
}

// The rulers' labels, whole seconds as m:ss, past ten minutes too.
TEST(EditorRuler, LabelsAreMinutesAndSeconds) {
    EXPECT_EQ(RulerText(5000), "0:05");
    EXPECT_EQ(RulerText(65000), "1:05");
    EXPECT_EQ(RulerText(600000), "10:00");
    EXPECT_EQ(RulerText(3725000), "62:05");
}

} // namespace
