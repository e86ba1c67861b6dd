// Editor model: the timeline's parts as clips (moved, stretched, split, added, duplicated,
// removed), the show file written only when it changed, and the recovery of unsaved edits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "editor/model.h"
#include "tests/effects/fex_fixture.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

ShowPart Part(const char *name, uint32_t start, uint32_t end, uint32_t divisor) {
    ShowPart p;
    p.name = name;
    p.project = std::string(name) + ".fex";
    p.start = start;
    p.end = end;
    p.divisor = divisor;
    return p;
}

TEST(ShowTimeline, AStretchedPartKeepsTheValueItEndsWith) {
    struct Case {
        ShowPart from;
        uint32_t start, end;
        bool keepEnd;
        uint32_t wantStart, wantEnd, wantDivisor;
    } cases[] = {
        // Value 0 to 1000: lengths come out in whole seconds.
        {Part("a", 0, 24000, 24), 0, 30400, false, 0, 30000, 30},
        {Part("a", 0, 24000, 24), 0, 30600, false, 0, 31000, 31},
        {Part("a", 10000, 34000, 24), 3700, 34000, true, 4000, 34000, 30},
        {Part("a", 0, 24000, 24), 0, 100, false, 0, 1000, 1}, // no shorter than one step
        // A value that ends at 671.875: the length is the nearest whole divisor's.
        {Part("a", 48000, 91000, 64), 48000, 100000, false, 48000, 99734, 77},
    };
    for (const Case &c : cases) {
        ShowPart p = ShowPartStretched(c.from, c.start, c.end, c.keepEnd);
        EXPECT_EQ(p.start, c.wantStart) << c.end;
        EXPECT_EQ(p.end, c.wantEnd) << c.end;
        EXPECT_EQ(p.divisor, c.wantDivisor) << c.end;
        const double before = double(c.from.end - c.from.start) / c.from.divisor;
        EXPECT_NEAR(double(p.end - p.start) / p.divisor, before, 0.01) << c.end;
    }
}

TEST(ShowTimeline, ASplitFallsOnAWholeValueStepInsideThePart) {
    uint32_t at = 0;
    int32_t units = 0;
    ShowPart p = Part("a", 1000, 25000, 24);
    ASSERT_TRUE(ShowPartSplitPoint(p, 13011, at, units));
    EXPECT_EQ(units, 500); // 12011 ms / 24 = 500.46
    EXPECT_EQ(at, 1000u + 500 * 24);
    EXPECT_FALSE(ShowPartSplitPoint(p, 1000, at, units));  // at the start: nothing to split
    EXPECT_FALSE(ShowPartSplitPoint(p, 1010, at, units));  // rounds to the start
    EXPECT_FALSE(ShowPartSplitPoint(p, 24995, at, units)); // rounds to the end
    EXPECT_FALSE(ShowPartSplitPoint(p, 30000, at, units));
}

// A show folder with three parts, each its own project, and the model opened on it.
class Timeline : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("timeline_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        show.title = "t";
        show.group = "g";
        show.length = 60000;
        show.parts = {Part("one", 0, 10000, 10), Part("two", 10000, 30000, 20),
                      Part("three", 40000, 50000, 10)};
        for (size_t i = 0; i < show.parts.size(); ++i) {
            FexFileContents c;
            c.name = show.parts[i].name;
            c.operators = {Op(kFexClear, {Key(0, 400, 0, 500, 1000), Key(600, 999, 1000, 0, 0)}),
                           Op(kFexNoise, {Full(300, 700, static_cast<int32_t>(i * 100))})};
            WriteFile(dir / "data" / show.parts[i].project, FexEncode(c));
        }
        WriteFile(dir / "data" / "show.json", ShowFileJson(show));
        Open(m);
    }
    void TearDown() override { fs::remove_all(dir); }
    void Open(EditorModel &into) {
        into.dataDir = (dir / "data").string();
        std::string error;
        for (const ShowPart &p : show.parts)
            ASSERT_TRUE(EditorOpenProject(into, (dir / "data" / p.project).string(), p.name, error))
                << error;
        EditorSetShow(into, show, (dir / "data" / "show.json").string());
    }
    // Every file in data, by name.
    std::map<std::string, std::vector<uint8_t>> Files() {
        std::map<std::string, std::vector<uint8_t>> out;
        for (const auto &e : fs::directory_iterator(dir / "data"))
            out[e.path().filename().string()] = ReadBytes(e.path());
        return out;
    }
    ino_t Inode(const std::string &name) {
        struct stat sb {};
        stat((dir / "data" / name).c_str(), &sb);
        return sb.st_ino;
    }
    fs::path dir;
    ShowFile show;
    EditorModel m;
};

TEST_F(Timeline, MovesAndResizesThatWouldOverlapAreRefusedWithTheReason) {
    std::string why;
    ShowPart two = m.show.parts[1];
    two.start += 5000, two.end += 5000; // into the gap before part three
    ASSERT_TRUE(EditSetPart(m, 1, two, why, "drag part")) << why;
    EXPECT_EQ(EditorUnsavedNames(m), "the timeline"); // what leaving would lose
    two.start += 6000, two.end += 6000;               // past part three's start
    EXPECT_FALSE(EditSetPart(m, 1, two, why, "drag part"));
    EXPECT_EQ(why, "three would overlap two, which ends at 0:41.000");
    EXPECT_EQ(m.show.parts[1].start, 15000u); // the last good place stays
    ShowPart one = ShowPartStretched(m.show.parts[0], 0, 20000, false);
    EXPECT_FALSE(EditSetPart(m, 0, one, why));
    EXPECT_EQ(why, "two would overlap one, which ends at 0:20.000");
    EXPECT_FALSE(EditSetShowLength(m, 0, why));
    EXPECT_FALSE(EditDeletePart(m, 5, why));
    EditorEndGesture(m);
    // The drag was one step.
    ASSERT_TRUE(EditorUndo(m));
    EXPECT_EQ(ShowFileJson(m.show), ShowFileJson(show));
    EXPECT_FALSE(EditorAnyDirty(m));
}

// Taking the file's version of the first part's project drops that project's undo steps,
// not the timeline's.
TEST_F(Timeline, TakingAProjectsFileVersionKeepsTheTimelinesUndoSteps) {
    std::string why;
    ShowPart two = m.show.parts[1];
    two.start += 5000, two.end += 5000;
    ASSERT_TRUE(EditSetPart(m, 1, two, why)) << why;
    ASSERT_TRUE(EditRename(m, 0, 1, "mine"));
    FexFileContents theirs = m.projects[0].contents;
    theirs.operators[1].name = text255("theirs");
    WriteFile(dir / "data" / "one.fex", FexEncode(theirs));
    ASSERT_TRUE(EditorTakeDiskVersion(m, 0, why)) << why;
    EXPECT_EQ(m.projects[0].contents.operators[1].name.str(), "theirs");
    ASSERT_TRUE(EditorUndo(m)); // the move
    EXPECT_EQ(ShowFileJson(m.show), ShowFileJson(show));
    EXPECT_FALSE(EditorUndo(m));
}

TEST_F(Timeline, TheMusicsBeatIsAnUndoableEditSavedInTheShowFileAndBadOnesAreRefused) {
    const std::vector<uint8_t> file = ReadBytes(dir / "data" / "show.json");
    std::string why;
    // Refused, with the reason, and nothing recorded.
    EXPECT_FALSE(EditSetBeat(m, 0, 0, why));
    EXPECT_EQ(why, "a BPM of 0 is no tempo: give 20 to 400 beats a minute, or clear the beat");
    EXPECT_FALSE(EditSetBeat(m, 401, 0, why));
    EXPECT_EQ(why, "a tempo of 401 BPM: the music's tempo must be 20 to 400");
    EXPECT_FALSE(EditSetBeat(m, 120, 60000, why)); // the show ends at 60 s
    EXPECT_EQ(why, "the first beat at 1:00.000 would be after the show's end");
    EXPECT_FALSE(EditClearBeat(m, why)); // there is none
    EXPECT_TRUE(m.undo.empty());
    EXPECT_FALSE(EditorShowDirty(m));

    // A field dragged is one step; the length cannot be cut before the first beat.
    ASSERT_TRUE(EditSetBeat(m, 120, 250, why, "bpm")) << why;
    ASSERT_TRUE(EditSetBeat(m, 128, 250, why, "bpm")) << why;
    EditorEndGesture(m);
    EXPECT_EQ(m.undo.size(), 1u);
    EXPECT_FALSE(EditSetShowLength(m, 200, why));
    EXPECT_EQ(why, "the first beat at 0:00.250 would be after the show's end");
    std::string error;
    ASSERT_TRUE(EditorSave(m, error)) << error;
    ShowFile saved;
    ASSERT_TRUE(ParseShowFile(ReadText(dir / "data" / "show.json"), saved, why)) << why;
    EXPECT_EQ(saved.bpm, 128);
    EXPECT_EQ(saved.beatMs, 250u);

    // Cleared, undone, redone: back to the file as it was, byte for byte.
    ASSERT_TRUE(EditClearBeat(m, why)) << why;
    EXPECT_EQ(m.show.bpm, 0);
    ASSERT_TRUE(EditorUndo(m));
    EXPECT_EQ(m.show.bpm, 128);
    ASSERT_TRUE(EditorRedo(m));
    ASSERT_TRUE(EditorSave(m, error)) << error;
    EXPECT_EQ(ReadBytes(dir / "data" / "show.json"), file);
    EXPECT_FALSE(EditorAnyDirty(m));
}

TEST_F(Timeline, ASplitPlaysTheSameValuesAndUndoingItLeavesEveryFileAsItWas) {
    const auto before = Files();
    const ino_t showInode = Inode("show.json");
    const FexFileContents original = m.projects[1].contents;
    std::string why;
    ASSERT_TRUE(EditSplitPart(m, 1, 17013, why)) << why; // 7013 ms into "two", divisor 20
    ASSERT_EQ(m.show.parts.size(), 4u);
    ASSERT_EQ(m.projects.size(), 4u);
    EXPECT_EQ(m.show.parts[1].end, 17020u); // 351 steps of 20 ms
    EXPECT_EQ(m.show.parts[2].start, 17020u);
    EXPECT_EQ(m.show.parts[2].project, "two_2.fex");
    EXPECT_EQ(m.show.parts[2].divisor, 20u);
    // Every operator gives the same values at the same show times on both sides of the cut.
    for (uint32_t t = 17020; t < 30000; t += 97) {
        const float whole = float(t - 10000) / 20, half = float(t - 17020) / 20;
        for (size_t o = 0; o < original.operators.size(); ++o) {
            std::vector<float> a = FexActiveValues(original.operators[o], whole);
            std::vector<float> b = FexActiveValues(m.projects[2].contents.operators[o], half);
            ASSERT_EQ(a.size(), b.size()) << t;
            for (size_t k = 0; k < a.size(); ++k)
                EXPECT_NEAR(a[k], b[k], 1e-3) << t;
        }
    }
    EXPECT_TRUE(EditorShowDirty(m));
    EXPECT_EQ(EditorUnsavedNames(m), "two_2, the timeline"); // two only ends sooner
    ASSERT_TRUE(EditorUndo(m));
    std::string error;
    ASSERT_TRUE(EditorSave(m, error)) << error;
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Inode("show.json"), showInode);

    // Redone and saved: the new project and the show file that names it.
    ASSERT_TRUE(EditorRedo(m));
    ASSERT_TRUE(EditorSave(m, error)) << error;
    ShowFile saved;
    ASSERT_TRUE(ParseShowFile(ReadText(dir / "data" / "show.json"), saved, why)) << why;
    EXPECT_EQ(ShowFileJson(saved), ShowFileJson(m.show));
    EXPECT_EQ(ReadBytes(dir / "data" / "two_2.fex"), FexEncode(m.projects[2].contents));
    EXPECT_EQ(ReadBytes(dir / "data" / "two.fex"), before.at("two.fex"));
    EXPECT_FALSE(EditorAnyDirty(m));
}

TEST_F(Timeline, PartsAreAddedInTheFreeStretchDuplicatedAndRemoved) {
    std::string why;
    int added = -1;
    // The playhead inside part two: the new part starts where two ends, up to three.
    ASSERT_TRUE(EditAddPart(m, 12000, EditorEmptyProject("part"), "part", why, &added)) << why;
    EXPECT_EQ(added, 2);
    const ShowPart &p = m.show.parts[2];
    EXPECT_EQ(p.start, 30000u);
    EXPECT_EQ(p.end, 40000u);
    EXPECT_EQ(p.divisor, 10u);
    EXPECT_EQ(p.project, "part.fex");
    EXPECT_EQ(m.projects[2].label, "part");
    EXPECT_TRUE(EditorDirty(m.projects[2])); // not on disk yet
    // The next free stretch is after three, up to the show's end; then there is none.
    ASSERT_TRUE(EditAddPart(m, 35000, EditorEmptyProject("part"), "part", why, &added)) << why;
    EXPECT_EQ(added, 4);
    EXPECT_EQ(m.show.parts[4].start, 50000u);
    EXPECT_EQ(m.show.parts[4].project, "part_2.fex");
    EXPECT_FALSE(EditAddPart(m, 55000, EditorEmptyProject("part"), "part", why));
    EXPECT_EQ(why, "no room for a part of a second at 1:00.000");
    EXPECT_FALSE(EditDuplicatePart(m, 3, why)); // three's copy would overlap the new part
    EXPECT_EQ(why, "part_2 would overlap three_2, which ends at 1:00.000");
    ASSERT_TRUE(EditRename(m, 4, 0, "edited"));
    ASSERT_TRUE(EditDuplicatePart(m, 4, why)) << why; // past the show's end, kept for later
    EXPECT_EQ(m.show.parts[5].start, 60000u);
    EXPECT_EQ(m.show.parts[5].project, "part_3.fex");
    EXPECT_EQ(FexEncode(m.projects[5].contents), FexEncode(m.projects[4].contents));
    ASSERT_TRUE(EditDeletePart(m, 0, why)) << why;
    EXPECT_EQ(m.show.parts.front().name, "two");
    EXPECT_EQ(m.projects.front().label, "two");
    std::string error;
    ASSERT_TRUE(EditorSave(m, error)) << error;
    EXPECT_TRUE(fs::exists(dir / "data" / "part.fex"));
    EXPECT_TRUE(fs::exists(dir / "data" / "one.fex")); // out of the show, still on disk
    // Everything undone: the show as it was (written back), nothing unsaved but that.
    while (EditorUndo(m)) {
    }
    EXPECT_EQ(ShowFileJson(m.show), ShowFileJson(show));
    ASSERT_EQ(m.projects.size(), 3u);
    EXPECT_EQ(m.projects[0].label, "one");
    ASSERT_TRUE(EditorSave(m, error)) << error;
    EXPECT_EQ(ReadText(dir / "data" / "show.json"), ShowFileJson(show));
    EXPECT_FALSE(EditorAnyDirty(m));
}

TEST_F(Timeline, ManyRandomTimelineEditsUndoToTheOriginal) {
    std::mt19937 rng(7);
    std::string why;
    const std::string original = ShowFileJson(show);
    for (int i = 0; i < 400; ++i) {
        const int n = static_cast<int>(m.show.parts.size());
        const int k = static_cast<int>(rng() % static_cast<unsigned>(n));
        ShowPart p = m.show.parts[static_cast<size_t>(k)];
        const uint32_t t = rng() % 60000;
        switch (rng() % 7) {
        case 0:
            EditSetPart(m, k, ShowPartStretched(p, p.start, t, false), why);
            break;
        case 1:
            EditSplitPart(m, k, t, why);
            break;
        case 2:
            EditAddPart(m, t, EditorEmptyProject("part"), "part", why);
            break;
        case 3:
            EditDuplicatePart(m, k, why);
            break;
        case 4:
            EditDeletePart(m, k, why);
            break;
        case 5:
            p.name = "p" + std::to_string(rng() % 10);
            EditSetPart(m, k, p, why);
            break;
        default:
            EditorUndo(m);
        }
        // The model stays a valid show with one project per part.
        ASSERT_EQ(ShowTimelineProblem(m.show), "");
        ASSERT_EQ(m.projects.size(), m.show.parts.size());
        for (size_t j = 0; j < m.projects.size(); ++j)
            ASSERT_EQ(fs::path(m.projects[j].path).filename().string(), m.show.parts[j].project);
    }
    while (EditorUndo(m)) {
    }
    EXPECT_EQ(ShowFileJson(m.show), original);
    EXPECT_FALSE(EditorAnyDirty(m));
}

TEST_F(Timeline, ARecoveryBringsBackTheTimelineAndTheProjectsAsUnsavedEdits) {
    std::string why, error;
    ASSERT_TRUE(EditSplitPart(m, 0, 5000, why)) << why;
    ASSERT_TRUE(EditRename(m, 2, 0, "renamed"));
    const std::vector<uint8_t> recovery = EditorRecoveryBytes(m);

    EditorModel fresh;
    Open(fresh);
    ASSERT_TRUE(EditorRestore(fresh, recovery, error)) << error;
    EXPECT_EQ(ShowFileJson(fresh.show), ShowFileJson(m.show));
    ASSERT_EQ(fresh.projects.size(), m.projects.size());
    for (size_t i = 0; i < m.projects.size(); ++i) {
        EXPECT_EQ(FexEncode(fresh.projects[i].contents), FexEncode(m.projects[i].contents)) << i;
        EXPECT_EQ(fresh.projects[i].label, m.projects[i].label);
        EXPECT_EQ(EditorDirty(fresh.projects[i]), EditorDirty(m.projects[i])) << i;
    }
    EXPECT_TRUE(EditorShowDirty(fresh));
    // Saved from the restored model: the same files as saving the original edits.
    ASSERT_TRUE(EditorSave(fresh, error)) << error;
    EditorModel back;
    back.dataDir = fresh.dataDir;
    ASSERT_TRUE(EditorOpenProject(back, (dir / "data" / "one_2.fex").string(), "x", error));
    EXPECT_EQ(FexEncode(back.projects[0].contents), FexEncode(m.projects[1].contents));

    for (std::vector<uint8_t> bad : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2, 3},
                                     std::vector<uint8_t>(recovery.begin(), recovery.end() - 9)}) {
        EditorModel other;
        Open(other);
        EXPECT_FALSE(EditorRestore(other, bad, error));
        EXPECT_EQ(other.projects.size(), 3u); // nothing changed
    }
}

} // namespace
