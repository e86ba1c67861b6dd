// Editor model: commands, undo and redo, validation, dirty tracking and saving.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "editor/model.h"
#include "editor/params.h"
#include "tests/effects/fex_fixture.h"
#include "tests/support/files.h"

namespace {

// Exercises the editor model by comparing whole projects as encoded bytes, so a stray change in a
// field no test names still shows up. Edits go through the Edit functions, which return whether
// they changed anything and record undo steps; undo, redo, validation and saving are then checked
// against the bytes or the file on disk. Tests that never save give their project a dummy path,
// while the saving tests open a real temporary file. The small project built here is the common
// starting point, and building it again gives the expected original.
FexFileContents SmallProject() {
    FexFileContents c;
    c.name = "test part";
    c.reserved[1] = 7;
    c.scenePaths = {"C:\\show\\data\\hall.grv"};
    c.interfacePaths = {"data\\title.ife", "data\\ring.ife"};
    c.operators = {Op(kFexClear, {Full(0, 100)}, {{0, 20}, {3, 1}, {4, 1}}),
                   Op(kFexScene, {Key(0, 50, 0, 25, 50), Key(60, 120, 0, 30, 60, 1)}, {{2, 1}}, 0),
                   Op(kFexInterface, {Key(10, 90, 1000, 500, 0, 2)}, {}, 1)};
    c.operators[1].name = text255("hall");
    return c;
}

std::vector<uint8_t> Bytes(const EditorModel &m, int p = 0) {
    return FexEncode(m.projects[p].contents);
}

// One random edit of any kind; returns false when it happened to change nothing.
bool RandomEdit(EditorModel &m, std::mt19937 &rng) {
    // Gives 0 to n - 1, and 0 for an empty range, which avoids a modulo by zero. Index 0 can
    // therefore be passed for an operator without keys, and the edit has to refuse it.
    auto pick = [&](int n) {
        return n > 0 ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0;
    };
    int ops = static_cast<int>(m.projects[0].contents.operators.size());
    int o = pick(ops);
    int keys = ops ? static_cast<int>(m.projects[0].contents.operators[o].keys.size()) : 0;
    int k = pick(keys);
    int v = pick(2000) - 1000;
    // Fifteen equally likely choices: 0 to 13 have their own case and 14 falls to the default, an
    // undo.
    switch (pick(15)) {
    case 0:
        return EditSetKey(m, 0, o, k,
                          Key(v, v + pick(300), pick(1000), v, pick(5), uint8_t(pick(3))));
    case 1: // a drag: several moves merged into one step
    {
        bool any = false;
        // The bound is drawn again on each pass, so the drag's length varies; it is at least 1, so
        // one move is always tried.
        for (int i = 0; i < 1 + pick(5); ++i)
            any |= EditMoveKey(m, 0, o, k, pick(21) - 10, pick(21) - 10, "drag");
        // Closes the merged step; without it the next drag, which uses the same "drag" name, would
        // join this one.
        EditorEndGesture(m);
        return any;
    }
    case 2:
        return EditInsertKey(m, 0, o, pick(keys + 1), Full(v, v + 50, pick(1000)));
    case 3:
        return EditDeleteKey(m, 0, o, k);
    case 4:
        return EditReorderKey(m, 0, o, k, pick(keys));
    case 5: {
        uint8_t param[32];
        for (uint8_t &b : param)
            b = static_cast<uint8_t>(rng());
        return EditSetParams(m, 0, o, param);
    }
    case 6:
        // Targets run from -1 to 2. The small project has one scene and two interfaces, so some of
        // these are invalid, which the model accepts until it is validated or saved.
        return EditSetTarget(m, 0, o, pick(4) - 1);
    case 7:
        return EditRename(m, 0, o, "op" + std::to_string(pick(100)));
    case 8:
        return EditSetEnabled(m, 0, o, pick(2) == 0);
    case 9:
        // The mask keeps the key's end within 0 to 255 even for a negative v: -1 gives 255.
        return EditInsertOperator(m, 0, pick(ops + 1), Op(kFexNoise, {Full(0, v & 255)}));
    case 10:
        return EditDuplicateOperator(m, 0, o);
    case 11:
        // The last operator is never deleted, so the other cases keep something to work on.
        return ops > 1 && EditDeleteOperator(m, 0, o);
    case 12:
        return EditReorderOperator(m, 0, o, pick(ops));
    case 13:
        // A copy that would run past the last key fails and skips the paste, so keys from an
        // earlier copy are not pasted in its place.
        return EditorCopyKeys(m, 0, o, k, 1 + pick(2)) && EditPasteKeys(m, 0, pick(ops));
    default:
        // Counts as a change even when the undo list is empty.
        return EditorUndo(m) || true; // undo in between: the redo list is cut by the next edit
    }
}

TEST(EditorModel, ThousandsOfRandomEditsUndoToTheOriginalBytesAndRedoToTheEdited) {
    EditorModel m;
    // Far above the 4000 edits made here, so no step is dropped and undo can reach the very first
    // state.
    m.undoLimit = 100000;
    EditorAddProject(m, "unused.fex", "part1", SmallProject());
    const std::vector<uint8_t> original = Bytes(m);
    // A fixed seed makes every run draw the same numbers, so a failure can be repeated.
    std::mt19937 rng(23);
    int changed = 0;
    for (int i = 0; i < 4000; ++i)
        changed += RandomEdit(m, rng);
    ASSERT_GT(changed, 2000);
    const std::vector<uint8_t> edited = Bytes(m);
    ASSERT_NE(edited, original);
    EXPECT_TRUE(EditorDirty(m.projects[0]));
    // Taken before the undo loop empties the list; the redo loop must then replay exactly this
    // many steps.
    size_t steps = m.undo.size();
    while (EditorUndo(m)) {
    }
    EXPECT_EQ(Bytes(m), original);
    EXPECT_FALSE(EditorDirty(m.projects[0])); // back where it started: nothing to save
    size_t redone = 0;
    while (EditorRedo(m))
        ++redone;
    EXPECT_EQ(redone, steps);
    EXPECT_EQ(Bytes(m), edited);
}

// Saves along the way write what the model holds: each saved file, read back by a second
// model, gives the same bytes; undoing everything afterwards still ends at the original.
TEST(EditorModel, SavesAmongRandomEditsLoadBackAsEditedAndUndoStillReachesTheOriginal) {
    std::string path = WriteTemp("random_saves.fex", FexEncode(SmallProject()));
    EditorModel m;
    m.undoLimit = 100000;
    std::string error;
    ASSERT_TRUE(EditorOpenProject(m, path, "part1", error)) << error;
    const std::vector<uint8_t> original = Bytes(m);
    std::mt19937 rng(71);
    int saves = 0;
    for (int i = 1; i <= 3000; ++i) {
        RandomEdit(m, rng);
        // Gives at most 30 chances to save (3000 / 100); a state that matches the last save is
        // passed over.
        if (i % 100 != 0 || !EditorDirty(m.projects[0])) continue;
        if (!EditorSave(m, error)) continue; // a state the loader would refuse is not saved
        ++saves;
        // A fresh model on each save, so what it holds can only have come from the file.
        EditorModel back;
        ASSERT_TRUE(EditorOpenProject(back, path, "part1", error)) << error;
        ASSERT_EQ(Bytes(back), Bytes(m)) << "save " << saves << " after edit " << i;
        EXPECT_EQ(ReadBytes(path), Bytes(m));
        EXPECT_FALSE(EditorDirty(m.projects[0]));
    }
    // Guards against a run in which nearly every state was refused and the checks in the loop
    // hardly ran.
    EXPECT_GE(saves, 5);
    while (EditorUndo(m)) {
    }
    // Saving moves the clean point but must leave the undo list alone, so the way back runs
    // through all the saves.
    EXPECT_EQ(Bytes(m), original);
}

TEST(EditorModel, DragsMergeIntoOneStepAndTheUndoListKeepsItsNewestSteps) {
    EditorModel m;
    EditorAddProject(m, "unused.fex", "part1", SmallProject());
    // Thirty moves by 1 under one gesture name become a single step that takes the start from 0 to
    // 30.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(EditMoveKey(m, 0, 1, 0, 1, 1, "drag key"));
    EditorEndGesture(m);
    // The same name as before, yet a second step, because the gesture was ended in between: 30 + 5
    // = 35.
    ASSERT_TRUE(EditMoveKey(m, 0, 1, 0, 5, 0, "drag key")); // a new drag
    EXPECT_EQ(m.undo.size(), 2u);
    EXPECT_EQ(m.projects[0].contents.operators[1].keys[0].start, 35);
    EditorUndo(m);
    EXPECT_EQ(m.projects[0].contents.operators[1].keys[0].start, 30);
    EditorUndo(m);
    EXPECT_EQ(m.projects[0].contents.operators[1].keys[0].start, 0);
    EXPECT_EQ(m.projects[0].contents.operators[1].keys[0].end, 50);

    // 250 steps with room for 200: undo goes back exactly 200 of them.
    EditorModel d;
    d.undoLimit = 200;
    EditorAddProject(d, "unused.fex", "part1", SmallProject());
    // No gesture name is given, so each call is a step of its own; the value i differs every time,
    // so none is a no-op.
    for (int i = 1; i <= 250; ++i)
        ASSERT_TRUE(EditSetKey(d, 0, 0, 0, Full(0, 100, i)));
    int undone = 0;
    while (EditorUndo(d))
        ++undone;
    EXPECT_EQ(undone, 200);
    // The oldest 50 steps were dropped, so undo stops at the value set by step 50 and not at the
    // project's original one.
    EXPECT_EQ(d.projects[0].contents.operators[0].keys[0].vs, 50);
}

TEST(EditorModel, OperatorsTurnOffAndOnThroughANegatedKindKeptInTheFile) {
    EditorModel m;
    EditorAddProject(m, "unused.fex", "part1", SmallProject());
    ASSERT_TRUE(EditSetEnabled(m, 0, 1, false));
    // The sign carries the on/off state and the magnitude still tells the kind, so turning the
    // operator on again restores the same bytes.
    EXPECT_EQ(m.projects[0].contents.operators[1].kind, -kFexScene);
    EXPECT_FALSE(EditSetEnabled(m, 0, 1, false)); // already off: no step
    FexFileContents back;
    std::string error;
    ASSERT_TRUE(FexDecode(Bytes(m), back, error)) << error;
    EXPECT_EQ(back.operators[1].kind, -kFexScene);
    ASSERT_TRUE(EditSetEnabled(m, 0, 1, true));
    EXPECT_EQ(Bytes(m), FexEncode(SmallProject()));
}

TEST(EditorModel, ParametersChangedByNameWriteTheirBytesAndNothingElse) {
    EditorModel m;
    FexFileContents c = SmallProject();
    // Becomes operator 3, which the width, height and texture cases use. Its byte 31 starts at 4
    // so that setting it to 0 is a real change.
    c.operators.push_back(Op(kFexCapture, {}, {{31, 4}}));
    EditorAddProject(m, "unused.fex", "part1", c);
    struct Case {
        int op;
        const char *name;
        int32_t value;
        std::vector<std::pair<int, uint8_t>> bytes; // what changes; empty: refused
    };
    // The cases run in order on one model, each starting from what the last one left. A colour is
    // stored high byte first (0x0A141E gives 10, 20, 30), a width low byte first (1024 is 0x0400,
    // giving 0, 4).
    const Case cases[] = {
        {1, "shadows", 0, {{2, 0}}},
        {1, "burst", 1, {{0, 1}}},
        {0, "colour", 0x0A141E, {{0, 10}, {1, 20}, {2, 30}}},
        {0, "clear_stencil", 1, {{6, 1}}},
        {3, "width", 1024, {{4, 0}, {5, 4}}},
        {3, "height", 65535, {{6, 255}, {7, 255}}},
        {3, "texture", 7, {{8, 7}}},
        {0, "byte 31", 9, {{31, 9}}}, // a byte no parameter names stays reachable
        {3, "byte 31", 0, {{31, 0}}},
        // Refused: out of range, another kind's parameter, a named byte by number.
        {3, "texture", 8, {}},
        {1, "shadows", 2, {}},
        {3, "width", 65536, {}},
        {0, "colour", 0x1000000, {}},
        {0, "colour", -1, {}},
        {1, "blend", 1, {}},
        {0, "byte 3", 0, {}},
        {0, "byte 32", 0, {}},
    };
    for (const Case &t : cases) {
        // A copy taken before the edit, not a reference: with the listed bytes patched in, it is
        // the expected result. For a refused case nothing is patched, so the comparison proves
        // that the operator was left alone.
        FEX_Operator want = m.projects[0].contents.operators[t.op];
        for (auto [i, v] : t.bytes)
            want.param[i] = v;
        EXPECT_EQ(EditSetParam(m, 0, t.op, t.name, t.value), !t.bytes.empty()) << t.name;
        const FEX_Operator &now = m.projects[0].contents.operators[t.op];
        EXPECT_EQ(std::vector<uint8_t>(now.param, now.param + 32),
                  std::vector<uint8_t>(want.param, want.param + 32))
            << t.name << " " << t.value;
    }
    // An operator turned off keeps its kind's parameters by name.
    ASSERT_TRUE(EditSetEnabled(m, 0, 1, false));
    // The kind is negative at this point, so looking up the name has to ignore the sign.
    ASSERT_TRUE(EditSetParam(m, 0, 1, "particles", 1));
    EXPECT_EQ(m.projects[0].contents.operators[1].param[1], 1);
    EXPECT_EQ(m.projects[0].contents.operators[1].kind, -kFexScene);
    // Every change was one step: undone, the project is its original bytes.
    while (EditorUndo(m)) {
    }
    EXPECT_EQ(Bytes(m), FexEncode(c));
}

TEST(EditorModel, EveryKindsParametersCoverEachByteOnce) {
    std::vector<int32_t> kinds = {12345}; // a kind the table does not know: 32 raw bytes
    for (const FexKindInfo &k : FexKinds())
        kinds.push_back(k.kind);
    for (int32_t kind : kinds) {
        std::vector<EditorParam> params = EditorOperatorParams(kind);
        // For each of the 32 parameter bytes, the index of the parameter that covers it, or -1
        // while none does.
        int owner[32];
        std::fill(owner, owner + 32, -1);
        size_t named = 0;
        for (size_t i = 0; i < params.size(); ++i) {
            const EditorParam &p = params[i];
            named += !p.raw;
            // Raw parameters, and no others, are called "byte N" after their offset; these reach
            // the bytes that no named parameter covers.
            EXPECT_EQ(p.raw, p.name == "byte " + std::to_string(p.offset)) << kind << p.name;
            for (int b = p.offset; b < p.offset + FexParamSize(p.type); ++b) {
                // Has to stop the test here, because the next lines index owner with b.
                ASSERT_LT(b, 32) << kind << " " << p.name;
                EXPECT_EQ(owner[b], -1) << kind << ": byte " << b << " twice";
                owner[b] = static_cast<int>(i);
            }
        }
        for (int b = 0; b < 32; ++b)
            EXPECT_NE(owner[b], -1) << kind << ": byte " << b << " unreachable";
        const FexKindInfo *k = FexKindByCode(kind);
        // Each parameter in the kind's table appears once by name; an unknown kind has none, so
        // all its entries are raw.
        EXPECT_EQ(named, k ? k->params.size() : 0u) << kind;
        // Off, the same parameters.
        EXPECT_EQ(EditorOperatorParams(-kind).size(), params.size()) << kind;
        // An unknown kind is shown as its number without the sign: -12345 gives "12345".
        EXPECT_EQ(EditorKindName(-kind), k ? k->name : std::to_string(kind));
    }
}

TEST(EditorModel, CopiedKeysPasteOntoAnotherOperator) {
    EditorModel m;
    EditorAddProject(m, "unused.fex", "part1", SmallProject());
    ASSERT_TRUE(EditorCopyKeys(m, 0, 1, 0, 2));
    EXPECT_FALSE(EditorCopyKeys(m, 0, 1, 1, 2)); // past the last key
    // The failed copy above must leave the first one in place: two keys are pasted behind the
    // target's single key, making three.
    ASSERT_TRUE(EditPasteKeys(m, 0, 2));
    const FEX_Operator &op = m.projects[0].contents.operators[2];
    ASSERT_EQ(op.keys.size(), 3u);
    // The stored count has to follow the list's size.
    EXPECT_EQ(op.keycount, 3);
    EXPECT_EQ(op.keys[2].start, 60);
    EXPECT_EQ(op.keys[2].curve, 1);
    EditorUndo(m);
    EXPECT_EQ(m.projects[0].contents.operators[2].keys.size(), 1u);
}

TEST(EditorModel, ValidationNamesTheOperatorAndKey) {
    EditorModel m;
    EditorAddProject(m, "unused.fex", "part1", SmallProject());
    EXPECT_TRUE(EditorValidate(m.projects[0]).empty());
    // The edits themselves accept bad values; it is validation that reports them, in operator
    // order.
    ASSERT_TRUE(EditSetKey(m, 0, 1, 1, Key(80, 70, 0, 0, 0)));
    ASSERT_TRUE(EditSetTarget(m, 0, 2, 2)); // two interfaces: 0 and 1
    std::vector<EditorProblem> problems = EditorValidate(m.projects[0]);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].op, 1);
    EXPECT_EQ(problems[0].key, 1);
    EXPECT_EQ(problems[0].text, "key 1: end 70 is before start 80");
    EXPECT_EQ(problems[1].op, 2);
    EXPECT_EQ(problems[1].text, "target 2 is not one of the 2 interfaces");
}

// Opens a real file whose bytes differ from what the encoder would write, so even a rewrite with
// unchanged contents can be seen. The fixture has the same name as the save function and hides it
// inside these tests, which is why they call ::EditorSave.
class EditorSave : public ::testing::Test {
  protected:
    void SetUp() override {
        // A file with non-zero bytes the player ignores: the writer would not give them back.
        file = FexEncode(SmallProject());
        file[200] = 0x5A; // after the project name's text
        path = WriteTemp("save_part.fex", file);
        std::string error;
        ASSERT_TRUE(EditorOpenProject(m, path, "part1", error)) << error;
    }
    // A save that replaces the file with a new one would show up as another inode number, even if
    // the bytes were equal.
    ino_t Inode() {
        struct stat sb {};
        stat(path.c_str(), &sb);
        return sb.st_ino;
    }
    EditorModel m;
    std::vector<uint8_t> file;
    std::string path;
};

TEST_F(EditorSave, AnUnchangedProjectIsNotWrittenAndAChangedOneLoadsBackAsEdited) {
    ino_t before = Inode();
    std::string error;
    ASSERT_TRUE(EditMoveKey(m, 0, 0, 0, 5, 5));
    ASSERT_TRUE(EditorUndo(m)); // changed and changed back: nothing to save
    // With nothing changed, saving succeeds without touching the file: both its odd byte and its
    // inode stay.
    EXPECT_TRUE(::EditorSave(m, error)) << error;
    EXPECT_EQ(ReadBytes(path), file);
    EXPECT_EQ(Inode(), before);

    ASSERT_TRUE(EditRename(m, 0, 1, "renamed"));
    EXPECT_TRUE(EditorDirty(m.projects[0]));
    ASSERT_TRUE(::EditorSave(m, error)) << error;
    EXPECT_FALSE(EditorDirty(m.projects[0]));
    EXPECT_EQ(ReadBytes(path), Bytes(m));
    EditorModel again;
    ASSERT_TRUE(EditorOpenProject(again, path, "part1", error)) << error;
    EXPECT_EQ(Bytes(again), Bytes(m));
    EXPECT_EQ(again.projects[0].contents.operators[1].name.str(), "renamed");
}

TEST_F(EditorSave, AProjectWithProblemsIsRefusedAndKeepsItsEdits) {
    ASSERT_TRUE(EditSetKey(m, 0, 1, 0, Key(50, 10, 0, 0, 0)));
    std::string error;
    EXPECT_FALSE(::EditorSave(m, error));
    EXPECT_EQ(error, "part1 not saved: operator 1: key 0: end 10 is before start 50");
    // Validation comes before writing, so a refused save leaves the file byte for byte as it was.
    EXPECT_EQ(ReadBytes(path), file);
    EXPECT_TRUE(EditorDirty(m.projects[0]));
}

TEST_F(EditorSave, AFailedWriteKeepsTheOldFileAndTheEdits) {
    ASSERT_TRUE(EditInsertOperator(m, 0, 0, Op(kFexNoise, {Full(0, 10)})));
    std::vector<uint8_t> edited = Bytes(m);
    // A file-size limit below the project's size: the write fails as on a full disk.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // fails with an error that the save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers just the soft limit, which an unprivileged process may raise again afterwards.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // The result is kept so that the limit and the signal handler are restored before any check
    // runs or prints.
    bool saved = ::EditorSave(m, error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("cannot write " + path + ": File too large"), std::string::npos) << error;
    EXPECT_EQ(m.projects[0].saveError.empty(), false);
    EXPECT_EQ(ReadBytes(path), file);
    EXPECT_EQ(Bytes(m), edited);
    EXPECT_TRUE(EditorDirty(m.projects[0]));
    // Once the disk has room again the same edits save.
    EXPECT_TRUE(::EditorSave(m, error)) << error;
    EXPECT_EQ(ReadBytes(path), edited);
    EXPECT_TRUE(m.projects[0].saveError.empty());
}

TEST_F(EditorSave, AFileChangedOnDiskIsNoticedAndThePersonChooses) {
    namespace fs = std::filesystem;
    auto rewrite = [&](const FexFileContents &c) {
        auto before = fs::last_write_time(path);
        WriteFile(path, FexEncode(c));
        // Moves the time on by hand, because two writes in quick succession could carry the same
        // timestamp and go unnoticed.
        fs::last_write_time(path, before + std::chrono::seconds(2));
    };
    // Gives the index of a project whose file has changed, or -1 for none.
    EXPECT_EQ(EditorChangedOnDisk(m), -1);
    // Touched with the same contents: nothing to choose.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
    // A newer time alone is not enough: the contents must differ too.
    EXPECT_EQ(EditorChangedOnDisk(m), -1);

    FexFileContents theirs = SmallProject();
    theirs.operators[0].keys[0].vs = 123;
    ASSERT_TRUE(EditRename(m, 0, 1, "mine"));
    rewrite(theirs);
    ASSERT_EQ(EditorChangedOnDisk(m), 0);
    // Keep mine: asked no more, and a save writes the edits over the file's version.
    EditorKeepMine(m, 0);
    EXPECT_EQ(EditorChangedOnDisk(m), -1);
    // Keeping one's own version settles the question without saving, so the project still counts
    // as unsaved.
    EXPECT_TRUE(EditorDirty(m.projects[0]));
    std::string error;
    ASSERT_TRUE(::EditorSave(m, error)) << error;
    EXPECT_EQ(ReadBytes(path), Bytes(m));
    EXPECT_EQ(EditorChangedOnDisk(m), -1); // our own save is not someone else's change

    // Take theirs: the file's contents, nothing unsaved, and no undo step left to apply
    // to records that are gone.
    ASSERT_TRUE(EditRename(m, 0, 1, "mine again"));
    rewrite(theirs);
    ASSERT_EQ(EditorChangedOnDisk(m), 0);
    ASSERT_TRUE(EditorTakeDiskVersion(m, 0, error)) << error;
    EXPECT_EQ(Bytes(m), FexEncode(theirs));
    EXPECT_FALSE(EditorDirty(m.projects[0]));
    EXPECT_FALSE(EditorUndo(m));
}

} // namespace
