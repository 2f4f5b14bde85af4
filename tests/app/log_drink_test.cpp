/*
 * Tests log_drink against a simulated app. The fixture opens a Monday at 10:00 with a 2000 ml
 * goal, and each test calls log_drink and then checks the day's entries, the shared state, the
 * store writes, the pet commands and the events the shell sends. add_entries puts earlier drinks
 * an hour back. drank() drains the "pluvo:drank" events, so each check sees only the drinks made
 * since the last call. The cases cover clamping the amount, crossing the goal once, cutting the
 * source to sixteen characters, the new day after four in the morning, and when the rating prompt
 * is asked for.
 */
#include "app/log_drink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/fakes.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::kMonday;
using testing::SimApp;
using testing::unix_at;

class LogDrink : public ::testing::Test {
  protected:
    // The goal is set after start_day, so the day that start_day opened is the one measured
    // against 2000 ml.
    LogDrink() : sim(Store{}, unix_at(kMonday, 10, 0)) {
        sim.start_day();
        sim.store().day.goalMl = 2000;
    }

    // Each amount becomes a water entry stamped an hour before now, at 09:00 on the fixture's day,
    // so it adds to the day's intake before the drink under test.
    void add_entries(const std::vector<uint32_t>& mls) {
        for (uint32_t ml : mls)
            sim.store().day.entries.push_back(Entry{sim.clock.unix() - 3600, ml, DrinkKind::water});
    }
    // The payloads of the drink events since the last call.
    std::vector<std::string> drank() {
        std::vector<std::string> out;
        for (const auto& e : sim.take_events("pluvo:drank")) {
            EXPECT_EQ(e.target, "");  // every page hears of it
            out.push_back(e.payload);
        }
        return out;
    }

    SimApp sim;
};

// From the cases, the stored amount is the asked one held to 1..3000: 0 becomes 1, and 3001, 5000
// and UINT32_MAX all become 3000. Since the intake starts at zero each time, only the 3000 ml
// cases reach 2000 and report crossedGoal true.
TEST_F(LogDrink, TheAmountIsClampedAndTheEventReportsWhatWasStored) {
    const std::vector<std::pair<uint32_t, uint32_t>> cases{
        {0, 1}, {1, 1}, {250, 250}, {3000, 3000}, {3001, 3000}, {5000, 3000}, {UINT32_MAX, 3000}};
    for (const auto& [asked, stored] : cases) {
        SCOPED_TRACE(asked);
        log_drink(*sim.app, asked, DrinkKind::water, "tray");
        EXPECT_EQ(sim.store().day.entries.back().ml, stored);
        EXPECT_EQ(drank().back(), R"({"ml":)" + std::to_string(stored) + R"(,"crossedGoal":)" +
                                      (stored >= 2000 ? "true" : "false") +
                                      R"(,"kind":"water","source":"tray"})");
        // Clearing the entries makes the next case start from zero intake, so its crossedGoal
        // depends on its own amount alone.
        sim.store().day.entries.clear();
    }
}

TEST_F(LogDrink, ADrinkIsRecordedCommittedAndAnnounced) {
    Day& day = sim.store().day;
    // A peek and a pending reminder are set up before the drink so the test can see the drink
    // clear them.
    day.peeks = 2;
    day.lastPeekAt = sim.clock.unix() - 60;
    sim.state().pendingSince = sim.clock.unix() - 30;
    const int64_t t = sim.clock.unix();

    // 250 of 2000 ml does not cross the goal, so celebratingUntil must stay 0 while drinkingUntil
    // moves three seconds past now.
    log_drink(*sim.app, 250, DrinkKind::tea, "island");

    EXPECT_EQ(day.entries, (std::vector<Entry>{{t, 250, DrinkKind::tea}}));
    EXPECT_EQ(day.peeks, 0);
    EXPECT_FALSE(day.lastPeekAt);
    EXPECT_FALSE(sim.state().pendingSince);
    EXPECT_EQ(sim.state().drinkingUntil, t + 3);
    EXPECT_EQ(sim.state().celebratingUntil, 0);
    // Exactly one write shows that the whole drink is committed once, not once per changed field.
    EXPECT_EQ(sim.writes.size(), 1u);
    // A message on the wake channel shows the drink woke the loop once.
    EXPECT_EQ(sim.wake.try_recv().status, RecvStatus::Message);
    EXPECT_EQ(sim.take_pet_commands(), (std::vector<PetCommand>{pet_command::Drank{}}));
    // The new state goes out before the drink event.
    const auto events = sim.shell.take_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "pluvo:state");
    EXPECT_EQ(events[1].name, "pluvo:drank");
    EXPECT_EQ(events[1].payload,
              R"({"ml":250,"crossedGoal":false,"kind":"tea","source":"island"})");
}

// The rule the cases pin down: intake before the drink is below the goal and intake after reaches
// it. 1000 + 900 + 100 = 2000 counts, while a day already at 2000 or 2500 does not cross again.
TEST_F(LogDrink, TheGoalIsCrossedOnceADay) {
    struct Case {
        const char* name;
        std::vector<uint32_t> before;
        uint32_t ml;
        bool crossed;
    };
    const std::vector<Case> cases{
        {"from below to above", {1900}, 150, true}, {"exactly to the goal", {1000, 900}, 100, true},
        {"still below", {1000}, 500, false},        {"already at the goal", {2000}, 100, false},
        {"already above", {2500}, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.store().day.entries.clear();
        // Cleared with the entries, so the celebratingUntil checked below can only come from this
        // case's drink.
        sim.state().celebratingUntil = 0;
        add_entries(c.before);
        log_drink(*sim.app, c.ml, DrinkKind::water, "dashboard");
        EXPECT_NE(
            drank().back().find(c.crossed ? R"("crossedGoal":true)" : R"("crossedGoal":false)"),
            std::string::npos);
        // A crossing sets celebratingUntil seven seconds past now; a drink that does not cross
        // leaves it at 0.
        EXPECT_EQ(sim.state().celebratingUntil, c.crossed ? sim.clock.unix() + 7 : 0);
    }

    sim.store().day.entries.clear();
    add_entries({1900});
    // 1900 + 150 = 2050 crosses on the first drink. The second starts from 2050, above the goal,
    // so it must report false.
    log_drink(*sim.app, 150, DrinkKind::water, "dashboard");
    log_drink(*sim.app, 150, DrinkKind::water, "dashboard");
    const auto payloads = drank();
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_NE(payloads[0].find(R"("crossedGoal":true)"), std::string::npos);
    EXPECT_NE(payloads[1].find(R"("crossedGoal":false)"), std::string::npos);
}

// Sixteen characters are counted as whole UTF-8 sequences. Nineteen two-byte ö keep sixteen (32
// bytes), and a four-byte emoji in the sixteenth place is kept whole. The expected payload comes
// from write_drank_payload, so escaping is the writer's job; the check at the end pins that a
// quote becomes \".
TEST_F(LogDrink, TheSourceIsCutToSixteenCharactersNeverInsideOne) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"abcdefghijklmnopqrst", "abcdefghijklmnop"},
        {"exactly16chars!!", "exactly16chars!!"},
        {"", ""},
        // Two bytes each: sixteen characters are 32 bytes.
        {"ööööööööööööööööööö", "öööööööööööööööö"},
        // The sixteenth character is four bytes long.
        {"fifteen chars..\xF0\x9F\x92\xA7 and more", "fifteen chars..\xF0\x9F\x92\xA7"},
        {"quote\"back\\slash\"", "quote\"back\\slash"},
    };
    // The quote case is 18 characters; the cut keeps the 16 ending at "slash", which drops the
    // closing quote.
    for (const auto& [source, cut] : cases) {
        SCOPED_TRACE(source);
        log_drink(*sim.app, 100, DrinkKind::water, source);
        DrankPayload expected{100, false, DrinkKind::water, cut};
        EXPECT_EQ(drank().back(), write_drank_payload(expected));
    }
    EXPECT_EQ(write_drank_payload({5, true, DrinkKind::sparkling, "a\"b"}),
              R"({"ml":5,"crossedGoal":true,"kind":"sparkling","source":"a\"b"})");
}

TEST_F(LogDrink, ADrinkAfterFourInTheMorningStartsTheNewDay) {
    // 2500 ml on the old day already passed its goal; the drink below must still be judged against
    // the new day.
    add_entries({2500});
    // 04:05 is past the four o'clock boundary, so this drink belongs to a new day.
    sim.clock.set_unix(unix_at({2025, 6, 17}, 4, 5));
    log_drink(*sim.app, 1600, DrinkKind::water, "hotkey");
    const Store& store = sim.store();
    EXPECT_EQ(store.day.date, (CivilDate{2025, 6, 17}));
    ASSERT_EQ(store.day.entries.size(), 1u);
    EXPECT_EQ(store.day.goalMl, 1500u);  // the new day takes the settings' goal
    ASSERT_EQ(store.history.size(), 1u);
    // The old day is archived with its 2500 ml. The new day starts empty, so 1600 of 1500 ml
    // crosses again.
    EXPECT_EQ(store.history.back().intakeMl, 2500u);
    EXPECT_NE(drank().back().find(R"("crossedGoal":true)"), std::string::npos);
}

// archived is how many past days go into history; asks is whether this drink must set rateAsked.
struct RatingCase {
    const char* name;
    bool rateAsked;
    std::size_t archived;
    bool inCall;
    bool fullscreen;
    bool packaged;
    bool asks;
};

// Each failing case breaks exactly one condition: asked before, fewer than three archived days, in
// a call, full screen, or not packaged. Every case builds its own SimApp so that rateAsked set by
// one case cannot carry into the next.
TEST_F(LogDrink, TheRatingPromptNeedsEveryCondition) {
    const std::vector<RatingCase> cases{
        {"all met", false, 3, false, false, true, true},
        {"asked before", true, 3, false, false, true, false},
        {"two archived days", false, 2, false, false, true, false},
        {"in a call", false, 5, true, false, true, false},
        {"full screen", false, 5, false, true, true, false},
        {"not a package", false, 5, false, false, false, false},
    };
    for (const RatingCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimApp s(Store{}, unix_at(kMonday, 10, 0));
        s.start_day();
        s.store().rateAsked = c.rateAsked;
        for (std::size_t i = 0; i < c.archived; ++i) {
            s.store().history.push_back(
                DaySummary{add_days(kMonday, -1 - static_cast<int64_t>(i)), 1500, 1500, true});
        }
        s.state().readings.inCall = c.inCall;
        s.state().readings.fullscreen = c.fullscreen;
        s.app->packaged = c.packaged;

        log_drink(*s.app, 1500, DrinkKind::water, "dashboard");  // crosses the 1500 ml goal

        // Once rateAsked is true it stays true, and a case that asks turns it on.
        EXPECT_EQ(s.store().rateAsked, c.rateAsked || c.asks);
        // Only recorded: no store on this desktop has a rate-and-review dialog to show.
        EXPECT_TRUE(s.threads.names().empty());
        if (c.asks) {
            // Saved by the drink's own commit.
            ASSERT_FALSE(s.writes.empty());
            // The flag reaches storage in the JSON written by the commit log_drink already makes,
            // with no second write.
            EXPECT_NE(s.writes.back().find(R"("rateAsked":true)"), std::string::npos);
        }
    }
}

TEST_F(LogDrink, ADrinkThatDoesNotCrossTheGoalNeverAsks) {
    // Three archived days, not asked before, no call or full screen, and packaged: every condition
    // but the crossing holds.
    for (int i = 0; i < 3; ++i)
        sim.store().history.push_back(DaySummary{add_days(kMonday, -1 - i), 0, 1500, true});
    sim.app->packaged = true;
    // 100 of 2000 ml does not reach the goal, so nothing is asked and no thread starts.
    log_drink(*sim.app, 100, DrinkKind::water, "dashboard");
    EXPECT_FALSE(sim.store().rateAsked);
    EXPECT_TRUE(sim.threads.names().empty());
}

}  // namespace
}  // namespace pluvo
