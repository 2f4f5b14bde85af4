/*
 * Tests the global shortcut. ShortcutRepeatFilter accepts a press only if at least 600 ms passed
 * since the previous press, and a dropped press restarts that window. handle_shortcut ignores
 * releases and filtered repeats, then routes an accepted press. With the island on screen after
 * the welcome flow, it sends "pluvo:hotkey" to the island. With the pet peeking at the edge, it
 * sends the event to the pet and a SidePeek. Otherwise it logs the middle glass as water from
 * "hotkey".
 */
#include "app/shortcut_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fakes.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::kMonday;
using testing::SimApp;
using testing::unix_at;
using namespace std::chrono_literals;

TEST(ShortcutRepeatFilter, RepeatsWithinTheWindowAreDroppedAndEachRestartsIt) {
    struct Case {
        const char* name;
        std::vector<int> pressesMs;
        std::vector<bool> acts;
    };
    const std::vector<Case> cases{
        {"held down", {0, 500, 1000, 1700}, {true, false, false, true}},
        {"two deliberate presses", {0, 700}, {true, true}},
        {"exactly the window apart", {0, 600}, {true, true}},
        {"just inside it", {0, 599}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutRepeatFilter filter;
        std::vector<bool> acts;
        // Presses are instants measured from the clock's zero, so a case's gaps are simply the
        // differences between its numbers.
        for (int ms : c.pressesMs)
            acts.push_back(filter.accept(Instant{std::chrono::milliseconds(ms)}));
        EXPECT_EQ(acts, c.acts);
    }
}

class ShortcutPress : public ::testing::Test {
  protected:
    ShortcutPress() : sim(Store{}, unix_at(kMonday, 10, 0)) {
        sim.start_day();
        sim.store().settings.onboarded = true;
    }

    // Every press goes through the fixture's one filter, so presses within a test are filtered
    // against each other.
    void press() {
        handle_shortcut(*sim.app, filter, testing::combo(kDefaultShortcut), ShortcutState::Pressed);
    }
    // What the press did, as "event target name", "pet Code" and "drink ml kind".
    std::vector<std::string> outcome() {
        std::vector<std::string> out;
        // "pluvo:state" events are skipped because every drink sends one; only the events that
        // tell the routes apart are kept.
        for (const auto& e : sim.shell.take_events()) {
            if (e.name == "pluvo:state") continue;
            out.push_back("event " + e.target + " " + e.name + " " + e.payload);
        }
        for (const auto& c : sim.take_pet_commands())
            out.push_back("pet " + testing::pet_command_name(c));
        for (const auto& e : sim.store().day.entries) {
            out.push_back("drink " + std::to_string(e.ml) +
                          (e.kind == DrinkKind::water ? " water" : " other"));
        }
        // The entries are cleared so the next outcome lists only drinks from the next press.
        sim.store().day.entries.clear();
        return out;
    }

    SimApp sim;
    ShortcutRepeatFilter filter;
};

TEST_F(ShortcutPress, APressGoesToTheIslandThePeekingPetOrLogsTheMiddleGlass) {
    struct Case {
        const char* name;
        bool islandShown;
        bool onboarded;
        PetMode petMode;
        bool showPet;
        bool petPeek;
        std::vector<std::string> outcome;
    };
    const std::string drank =
        R"(event  pluvo:drank {"ml":320,"crossedGoal":false,"kind":"water","source":"hotkey"})";
    const std::vector<std::string> logs{drank, "pet Drank", "drink 320 water"};
    const std::vector<Case> cases{
        {"island on screen",
         true,
         true,
         PetMode::full,
         true,
         false,
         {"event island pluvo:hotkey null"}},
        {"island on screen, pet peeking",
         true,
         true,
         PetMode::peekOnly,
         false,
         true,
         {"event island pluvo:hotkey null"}},
        {"island before the welcome flow ended", true, false, PetMode::full, true, false, logs},
        {"pet peeking at the edge",
         false,
         true,
         PetMode::peekOnly,
         false,
         true,
         {"event pet pluvo:hotkey null", "pet SidePeek"}},
        {"pet walking", false, true, PetMode::full, true, false, logs},
        {"pet withdrawn for full screen", false, true, PetMode::peekOnly, true, false, logs},
        {"no companion", false, true, PetMode::none, false, false, logs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.state().islandShown = c.islandShown;
        sim.state().petMode = c.petMode;
        Settings& s = sim.store().settings;
        s.onboarded = c.onboarded;
        s.showPet = c.showPet;
        s.petPeek = c.petPeek;
        // Three glasses put 320 in the middle, the amount the logging cases expect.
        s.glasses = {100, 320, 600};
        sim.clock.advance(1s);  // well apart: no press is a repeat
        press();
        EXPECT_EQ(outcome(), c.outcome);
    }
}

TEST_F(ShortcutPress, ReleasesAndRepeatsDoNothing) {
    // A release does nothing, not even start the repeat window, so the press right after it acts.
    handle_shortcut(*sim.app, filter, testing::combo(kDefaultShortcut), ShortcutState::Released);
    EXPECT_TRUE(outcome().empty());

    press();
    EXPECT_EQ(outcome().size(), 3u);  // event, Drank, drink
    sim.clock.advance(500ms);
    // 500 ms after the first press and again 500 ms later: both are repeats, each restarting the
    // window.
    press();
    sim.clock.advance(500ms);
    press();
    EXPECT_TRUE(outcome().empty());
    sim.clock.advance(700ms);
    // 700 ms after the last dropped press, so it acts and logs again.
    press();
    EXPECT_EQ(outcome().size(), 3u);
}

}  // namespace
}  // namespace pluvo
