// show_player_test.cpp -- the played show taking a changed timeline, and the values the
// player applies where keys overlap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "effects/show_clock.h"
#include "effects/show_player.h"
#include "tests/effects/fex_fixture.h"
#include "tests/support/files.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

// A show folder with data/a.fex, b.fex and c.fex, each one clear operator named after it;
// the test runs inside it.
class ShowPlayerTimeline : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(OpenTestContext(64, 48));
        old = fs::current_path();
        home = fs::temp_directory_path() / ("show-player-" + std::to_string(getpid()));
        fs::create_directories(home / "data");
        for (const char *name : {"a", "b", "c"}) {
            FexFileContents c;
            c.operators = {Op(kFexClear, {Full(0, 1000)})};
            c.operators[0].name = text255(name);
            WriteFile(home / "data" / (std::string(name) + ".fex"), FexEncode(c));
        }
        fs::current_path(home);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(home);
    }
    static ShowFile Show(std::vector<ShowPart> parts) {
        ShowFile s;
        s.length = 10000;
        s.parts = std::move(parts);
        return s;
    }
    static std::string FirstName(const FEX_Project &p) { return p.operators.at(0).name.str(); }
    fs::path old, home;
};

TEST_F(ShowPlayerTimeline, KeepsLoadedProjectsLoadsNewOnesAndRefusesWhatCannotLoad) {
    ShowPlayer player;
    player.show = Show({});
    std::string error;
    ASSERT_TRUE(ShowPlayerSetTimeline(
        player, Show({{"one", "a.fex", 0, 4000, 4, false}, {"two", "b.fex", 4000, 8000, 4, false}}),
        error))
        << error;
    ASSERT_EQ(player.projects.size(), 2u);
    EXPECT_EQ(FirstName(player.projects[1]), "b");
    // An edit made while playing survives parts being moved, resized and added.
    player.projects[0].operators[0].name = text255("a, edited");
    ASSERT_TRUE(ShowPlayerSetTimeline(player,
                                      Show({{"two", "b.fex", 0, 2000, 2, false},
                                            {"one", "a.fex", 2000, 9000, 7, false},
                                            {"three", "c.fex", 9000, 10000, 1, false}}),
                                      error))
        << error;
    ASSERT_EQ(player.projects.size(), 3u);
    EXPECT_EQ(FirstName(player.projects[0]), "b");
    EXPECT_EQ(FirstName(player.projects[1]), "a, edited");
    EXPECT_EQ(FirstName(player.projects[2]), "c");
    EXPECT_EQ(ShowPartAt(player.show, 2700).part, 1);
    EXPECT_EQ(ShowPartAt(player.show, 2700).value, 100.0f);
    // Two parts of one project: the second gets a project of its own, as loaded.
    ASSERT_TRUE(ShowPlayerSetTimeline(
        player,
        Show({{"one", "a.fex", 0, 1000, 1, false}, {"again", "a.fex", 1000, 2000, 1, false}}),
        error))
        << error;
    EXPECT_EQ(FirstName(player.projects[0]), "a, edited");
    EXPECT_EQ(FirstName(player.projects[1]), "a");
    // A project that does not load leaves the player as it was.
    const ShowFile before = player.show;
    EXPECT_FALSE(ShowPlayerSetTimeline(
        player,
        Show({{"one", "a.fex", 0, 1000, 1, false}, {"gone", "d.fex", 1000, 2000, 1, false}}),
        error));
    EXPECT_NE(error.find("d.fex"), std::string::npos) << error;
    ASSERT_EQ(player.projects.size(), 2u);
    EXPECT_EQ(player.show.parts[1].name, before.parts[1].name);
    EXPECT_EQ(FirstName(player.projects[0]), "a, edited");
}

// A new part whose project (not written yet) names an interface not written yet either, as
// after duplicating a part in the editor that was given a new interface.
TEST_F(ShowPlayerTimeline, ANewPartsProjectMayNameAnInterfaceNotWrittenYet) {
    ShowPlayer player;
    player.show = Show({});
    FexFileContents c;
    c.interfacePaths = {"words.ife"};
    c.operators = {Op(kFexClear, {Full(0, 1000)})};
    const std::vector<const FexFileContents *> contents = {&c};
    const ShowFile show = Show({{"new", "new.fex", 0, 4000, 4, false}});
    std::string error;
    EXPECT_FALSE(ShowPlayerSetTimeline(player, show, error, &contents));
    EXPECT_NE(error.find("words.ife"), std::string::npos) << error;
    const std::vector<std::string> made = {"words.ife"};
    ASSERT_TRUE(ShowPlayerSetTimeline(player, show, error, &contents, &made)) << error;
    ASSERT_EQ(player.projects.size(), 1u);
}

TEST_F(ShowPlayerTimeline, ReloadingAProjectKeepsTheOldOneWhenTheFileIsBroken) {
    ShowPlayer player;
    player.show = Show({});
    std::string error;
    ASSERT_TRUE(ShowPlayerSetTimeline(player, Show({{"one", "a.fex", 0, 4000, 4, false}}), error));
    FexFileContents c;
    c.operators = {Op(kFexClear, {Full(0, 1000)})};
    c.operators[0].name = text255("a, new");
    WriteFile(home / "data" / "a.fex", FexEncode(c));
    ASSERT_TRUE(ShowPlayerReloadProject(player, 0, error)) << error;
    EXPECT_EQ(FirstName(player.projects[0]), "a, new");
    WriteFile(home / "data" / "a.fex", std::string("not a project"));
    EXPECT_FALSE(ShowPlayerReloadProject(player, 0, error));
    EXPECT_EQ(FirstName(player.projects[0]), "a, new");
}

TEST(OperatorValue, EveryActiveKeyInKeyOrderAndTheOffRule) {
    // Two keys overlap from 50 to 100: the operator is performed with both, in key order.
    FEX_Operator op = Op(kFexClear, {Full(0, 100, 200), Full(50, 150, 700)});
    struct Case {
        float t;
        std::vector<float> values;
    } cases[] = {{10, {200}}, {75, {200, 700}}, {100.9f, {200, 700}}, {101, {700}}, {151, {}}};
    for (const Case &c : cases)
        EXPECT_EQ(FexActiveValues(op, c.t), c.values) << c.t;
    // Off is the kind stored negated; kind 0 and the lowest int32 cannot be turned.
    EXPECT_EQ(FexTurnOperator(kFexScene, false), -kFexScene);
    EXPECT_EQ(FexTurnOperator(-kFexScene, true), kFexScene);
    EXPECT_EQ(FexTurnOperator(kFexScene, true), kFexScene);
    EXPECT_EQ(FexTurnOperator(0, false), 0);
    EXPECT_EQ(FexTurnOperator(INT32_MIN, true), INT32_MIN);
    EXPECT_EQ(FexBaseKind(-kFexBlur), kFexBlur);
    EXPECT_FALSE(FexOperatorOn(-kFexBlur));
    EXPECT_TRUE(FexOperatorOn(kFexBlur));
}

TEST(ShowClock, PauseSeekStepAndLoopOnOneReading) {
    ShowClock c;
    c.start = 1000;
    c.length = 60000;
    EXPECT_EQ(ClockTime(c, 6000), 5000u);
    EXPECT_EQ(ClockTogglePause(c, 6000), 5000u);
    EXPECT_EQ(ClockTime(c, 90000), 5000u); // held
    ClockSeek(c, 20000, 90000);
    EXPECT_EQ(ClockTime(c, 95000), 20000u);
    EXPECT_EQ(ClockStep(c, -30000, 95000), 0u); // back past the start: 0
    EXPECT_EQ(ClockTogglePause(c, 99000), 0u);
    EXPECT_EQ(ClockTime(c, 99500), 500u); // runs on from where it was held
    ClockLoop(c, 400, 1000);
    bool wrapped = false;
    EXPECT_EQ(ClockTime(c, 99999, &wrapped), 999u);
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(ClockTime(c, 100000, &wrapped), 400u);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(ClockTime(c, 100100), 500u);
    EXPECT_FALSE(ClockEnded(c, 59999));
    EXPECT_TRUE(ClockEnded(c, 60000));
}

} // namespace
