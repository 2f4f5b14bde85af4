/*
 * Tests cover parse_version and its ordering, read_note_versions on the built-in and hand-written
 * notes JSON, and news_step's gates and placement on SimApp. They also check that engine_tick
 * leaves the news untouched in demo mode.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/news.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::SimApp;

// Parts are split on dots. Each part is read as a decimal number with at most one leading plus
// sign. Any part that is empty, starts with something else (minus, space, letters, a second plus)
// or overflows uint64 becomes 0. Text after a valid number is ignored, as in 1.2.x. Leading zeros
// are fine, and an empty string gives a single 0.
TEST(Version, Parse) {
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* text;
        std::vector<uint64_t> parts;
    };
    const std::vector<Case> cases = {
        {"0.5.8", {0, 5, 8}},
        {"1.2.x", {1, 2, 0}},
        {"", {0}},
        {"1..2", {1, 0, 2}},
        {"+7.1", {7, 1}},
        {"+", {0}},
        {"++7", {0}},
        {"-1", {0}},
        {" 1", {0}},
        {"1.", {1, 0}},
        {"18446744073709551615", {max}},
        {"18446744073709551616", {0}},
        {"007", {7}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.parts) << '"' << c.text << '"';
}

// Versions compare as vectors, part by part and numerically, so 0.5.9 is below 0.10. A strict
// prefix sorts first, so 0.5 is below 0.5.0.
TEST(Version, Order) {
    EXPECT_LT(parse_version("0.5"), parse_version("0.5.0")) << "a prefix is the smaller";
    EXPECT_LT(parse_version("0.5.6"), parse_version("0.5.8"));
    EXPECT_LT(parse_version("0.5.8"), parse_version("0.5.8.0"));
    EXPECT_LT(parse_version("0.5.8"), parse_version("9.9"));
    EXPECT_LT(parse_version("0.5.9"), parse_version("0.10"));
}

TEST(NewsList, BuiltInVersionsNewestFirst) {
    // The built-in notes list the newest version first, and that version must equal APP_VERSION.
    const auto versions = read_note_versions(NEWS_JSON);
    ASSERT_TRUE(versions) << versions.error();
    EXPECT_EQ(*versions, (std::vector<std::string>{"0.5.8", "0.5.6", "0.5.5", "0.5.4"}));
    EXPECT_EQ(versions->front(), APP_VERSION);
}

TEST(NewsList, ANoteWithoutVersionSpoilsTheList) {
    // A note without a string version, a top-level object or a duplicated version key fails the
    // whole list. Extra fields are allowed, and a note given as an array holding a string yields
    // that string.
    EXPECT_FALSE(read_note_versions(R"([{"version":"1.0"},{"title":"x"}])"));
    EXPECT_FALSE(read_note_versions(R"([{"version":1}])"));
    EXPECT_FALSE(read_note_versions(R"({"version":"1.0"})"));
    EXPECT_FALSE(read_note_versions(R"([{"version":"1.0","version":"1.1"}])"));
    const auto ok =
        read_note_versions(R"([{"title":"t","version":"1.0","extra":{"a":[1]}},["0.9"]])");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (std::vector<std::string>{"1.0", "0.9"}));
}

// This fixture starts onboarded with the island shown and counts dashboard opens. step runs
// news_step once and returns where the news was placed.
struct NewsApp {
    NewsApp() {
        sim.store().settings.onboarded = true;
        sim.state().islandShown = true;
        sim.dashboard.on_open = [this](App&) { ++dashboards; };
    }
    std::optional<std::string> step() {
        news_step(*sim.app);
        return sim.state().newsAt;
    }
    SimApp sim;
    int dashboards = 0;
};

TEST(NewsStep, Gates) {
    struct Case {
        const char* what;
        void (*arrange)(AppState&);
        std::optional<std::string> newsAt;
    };
    const std::vector<Case> cases = {
        {"an old store shows the news", [](AppState&) {}, "island"},
        {"idle 29 s still counts as here", [](AppState& s) { s.readings.idleSecs = 29; }, "island"},
        {"idle 30 s waits", [](AppState& s) { s.readings.idleSecs = 30; }, std::nullopt},
        {"locked", [](AppState& s) { s.readings.locked = true; }, std::nullopt},
        {"in a call", [](AppState& s) { s.readings.inCall = true; }, std::nullopt},
        {"full screen", [](AppState& s) { s.readings.fullscreen = true; }, std::nullopt},
        {"already placed", [](AppState& s) { s.newsAt = "side"; }, "side"},
        {"seen this version", [](AppState& s) { s.store.settings.seenVersion = "0.5.8"; },
         std::nullopt},
        {"seen 0.5.6", [](AppState& s) { s.store.settings.seenVersion = "0.5.6"; }, "island"},
        {"seen a later version", [](AppState& s) { s.store.settings.seenVersion = "9.9"; },
         std::nullopt},
        {"seen 0.5.8.0", [](AppState& s) { s.store.settings.seenVersion = "0.5.8.0"; },
         std::nullopt},
    };
    for (const auto& c : cases) {
        NewsApp n;
        c.arrange(n.sim.state());
        EXPECT_EQ(n.step(), c.newsAt) << c.what;
    }
}

TEST(NewsStep, BeforeTheWelcomeFlowIsDoneTheNewsCountsAsSeen) {
    NewsApp n;
    // Before onboarding, the step marks the current version as seen but publishes no state event.
    // Finishing the flow later therefore shows no news.
    n.sim.store().settings.onboarded = false;
    EXPECT_EQ(n.step(), std::nullopt);
    EXPECT_EQ(n.sim.store().settings.seenVersion, "0.5.8");
    EXPECT_TRUE(n.sim.take_events("pluvo:state").empty())
        << "it reaches the file with the next commit";
    n.sim.store().settings.onboarded = true;
    EXPECT_EQ(n.step(), std::nullopt) << "finishing the flow shows no news";
}

// With the island shown, news goes to the island and a state event carries newsAt island. With the
// island hidden, a peek-only pet gets a SidePeek command, and a full pet leads to the dashboard,
// which opens once. The chosen place is kept even after the island appears.
TEST(NewsStep, Placement) {
    {
        NewsApp n;
        EXPECT_EQ(n.step(), "island");
        EXPECT_TRUE(n.sim.take_pet_commands().empty());
        EXPECT_EQ(n.dashboards, 0);
        const auto events = n.sim.take_events("pluvo:state");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_NE(events[0].payload.find(R"("newsAt":"island"})"), std::string::npos);
    }
    {
        NewsApp n;
        n.sim.state().islandShown = false;
        n.sim.state().petMode = PetMode::peekOnly;
        EXPECT_EQ(n.step(), "side");
        EXPECT_EQ(n.sim.take_pet_commands(),
                  std::vector<PetCommand>{pet_command::SidePeek{}});
        EXPECT_EQ(n.dashboards, 0);
    }
    {
        NewsApp n;
        n.sim.state().islandShown = false;
        n.sim.state().petMode = PetMode::full;
        EXPECT_EQ(n.step(), "dashboard");
        EXPECT_TRUE(n.sim.take_pet_commands().empty());
        EXPECT_EQ(n.dashboards, 1);
        // The place is chosen once.
        n.sim.state().islandShown = true;
        EXPECT_EQ(n.step(), "dashboard");
        EXPECT_EQ(n.dashboards, 1);
    }
}

TEST(NewsStep, DemoLeavesTheNewsAlone) {
    SimApp sim;
    sim.store().settings.onboarded = false;
    sim.app->demo = true;
    // Ticks in demo mode neither mark the version as seen nor place the news, even once onboarding
    // is done and the island is shown.
    engine_tick(*sim.app);
    sim.store().settings.onboarded = true;
    sim.state().islandShown = true;
    engine_tick(*sim.app);
    sim.app->demo = false;
    EXPECT_EQ(sim.store().settings.seenVersion, "");
    EXPECT_EQ(sim.state().newsAt, std::nullopt);

    engine_tick(*sim.app);
    EXPECT_EQ(sim.state().newsAt, "island") << "the engine's last step offers the news";
}

}  // namespace
}  // namespace pluvo
