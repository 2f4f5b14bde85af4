/*
 * Tests update_settings and its helpers against simulated shell, shortcut and autostart backends,
 * recording every side effect in one ordered EffectLog. The fixture opens the three page windows
 * and wires the fakes into the App's platform. It then registers the default shortcut and enables
 * autostart as setup leaves them, makes one save_and_publish commit and empties the log. As a
 * result, each test sees only the effects of its own call. Truth tables pin down the register and
 * unregister calls of apply_shortcut, and when set_autostart acts for packaged, demonstration and
 * opted-out runs.
 */
#include "app/apply_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fakes.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::EffectLog;
using testing::accelerators;
using testing::SimApp;
using Log = std::vector<std::string>;

class ApplySettings : public ::testing::Test {
  protected:
    ApplySettings() {
        sim.start_day();
        App& app = *sim.app;
        // The windows open before the shell is assigned to the platform, and their results are
        // ignored.
        for (const char* label : {"island", "pet", "dashboard"}) {
            WindowSpec spec;
            spec.label = label;
            (void)shell.open_page_window(spec);
        }
        app.platform.shell = &shell;
        app.platform.shortcuts = &shortcuts;
        app.platform.autostart = &autostart;
        // Writes always report success and are only logged as "write".
        sim.writer.on_write = [this](const std::filesystem::path&, const std::string&) {
            log.add("write");
            return true;
        };
        sim.companions.on_update_visibility = [this](App&) { log.add("visibility"); };
        // As after setup: the first commit is done and the stored shortcut is registered.
        autostart.set_enabled(true);
        // preload registers the default combination without recording a call, as a registration
        // made during setup would appear.
        shortcuts.preload(testing::combo(kDefaultShortcut));
        // The observers are attached after set_enabled and preload, so those setup steps never
        // reach the log.
        shortcuts.set_observer([this](const std::string& call) { log.add(call); });
        autostart.set_observer([this](const std::string& call) {
            // Queries are left out of the log because set_autostart may query before it changes
            // anything.
            if (call != "query") log.add("autostart " + call);
        });
        {
            auto guard = lock_state(app);
            // The baseline commit, made under the state lock, makes the stored record equal
            // app.state, so committing an equal record later writes nothing.
            save_and_publish(app, app.state);
        }
        (void)log.take();
    }

    // Returns a copy taken under the state lock, so tests compare against what was actually
    // committed.
    Settings stored() {
        auto guard = lock_state(*sim.app);
        return sim.store().settings;
    }

    SimApp sim;
    EffectLog log{sim};
    sim::SimShell shell;
    sim::SimGlobalShortcuts shortcuts;
    sim::SimAutostart autostart;
};

TEST_F(ApplySettings, EffectsFollowTheCommitInTheirOrder) {
    Settings s = stored();
    s.launchAtLogin = false;
    s.hideFromCapture = true;
    s.petEnergy = PetEnergy::playful;
    s.petSpot = 0.3;
    s.shortcut = "Control+Shift+KeyD";
    s.showPet = false;
    update_settings(*sim.app, s);

    // The expected order: write and wake first, then autostart, then the pet's energy before its
    // spot, then the old keys unregistered before the new ones are registered, and the companions'
    // visibility last.
    EXPECT_EQ(log.take(),
              (Log{"write", "wake", "autostart disable", "pet Energy", "pet Spot",
                   "unregister Control+Alt+KeyW",
                   "register Control+Shift+KeyD", "visibility"}));
    EXPECT_EQ(stored(), s);
}

TEST_F(ApplySettings, PetCommandsCarryTheNewValues) {
    Settings s = stored();
    s.petEnergy = PetEnergy::still;
    s.petSide = Side::bottom;
    s.petSpot = 0.25;
    update_settings(*sim.app, s);
    const auto pets = sim.take_pet_commands();
    // petSide and petSpot both changed but produce a single Spot command carrying both, so there
    // are two commands, not three.
    ASSERT_EQ(pets.size(), 2u);
    EXPECT_EQ(pets[0], PetCommand{pet_command::Energy{PetEnergy::still}});
    EXPECT_EQ(pets[1], (PetCommand{pet_command::Spot{Side::bottom, 0.25}}));
}

TEST_F(ApplySettings, AnEqualRecordWritesNothingButStillWakesTheEngine) {
    update_settings(*sim.app, stored());
    // The engine is woken even when nothing was written.
    EXPECT_EQ(log.take(), (Log{"wake"}));
}

TEST_F(ApplySettings, MovingOnlyTheSpotSendsOneSpot) {
    Settings s = stored();
    s.petSpot = 0.5;
    update_settings(*sim.app, s);
    EXPECT_EQ(log.take(), (Log{"write", "wake", "pet Spot"}));
}

TEST_F(ApplySettings, TheRecordIsNormalisedAndTodaysGoalFollows) {
    Settings s = stored();
    // 10000 ml is capped to 6000 and a spot of −3.0 is clamped to 0.0. Today's goal takes the
    // capped value as well.
    s.goalMl = 10000;
    s.petSpot = -3.0;
    update_settings(*sim.app, s);
    auto guard = lock_state(*sim.app);
    EXPECT_EQ(sim.store().settings.goalMl, 6000u);
    EXPECT_EQ(sim.store().day.goalMl, 6000u);
    EXPECT_EQ(sim.store().settings.petSpot, 0.0);
}

TEST_F(ApplySettings, HotkeyOffUnregistersAndOnRegistersAgain) {
    Settings s = stored();
    s.hotkey = false;
    update_settings(*sim.app, s);
    // Turning the hotkey off unregisters the keys. Turning it back on registers the same stored
    // combination again.
    EXPECT_TRUE(shortcuts.registered().empty());
    s.hotkey = true;
    update_settings(*sim.app, s);
    EXPECT_EQ(accelerators(shortcuts.registered()), (Log{"Control+Alt+KeyW"}));
    EXPECT_EQ(shortcuts.calls(), (Log{"unregister Control+Alt+KeyW", "register Control+Alt+KeyW"}));
}

TEST_F(ApplySettings, AStoredTextThatDoesNotParseStandsForTheDefault) {
    (void)shortcuts.unregister_shortcut(testing::combo(kDefaultShortcut));
    {
        auto guard = lock_state(*sim.app);
        // The store is edited directly under the lock, giving a record whose shortcut text does
        // not parse and was never registered.
        sim.store().settings.hotkey = false;
        sim.store().settings.shortcut = "Hyper+Nothing";
    }
    Settings s = stored();
    s.hotkey = true;
    // Registration falls back to the default keys, while the unparsable text stays stored
    // unchanged.
    update_settings(*sim.app, s);
    EXPECT_EQ(accelerators(shortcuts.registered()), (Log{"Control+Alt+KeyW"}));
    EXPECT_EQ(stored().shortcut, "Hyper+Nothing");
    EXPECT_EQ(parse_stored_shortcut("Hyper+Nothing"), testing::combo("Control+Alt+KeyW"));
}

TEST_F(ApplySettings, AnotherSpellingOfTheRegisteredKeysTouchesNoRegistration) {
    Settings s = stored();
    // This spelling parses to the registered combination, so neither unregister nor register is
    // called, yet the new text is stored.
    s.shortcut = "alt+control+KeyW";
    update_settings(*sim.app, s);
    EXPECT_TRUE(shortcuts.calls().empty());
    EXPECT_EQ(stored().shortcut, "alt+control+KeyW");
}

TEST_F(ApplySettings, KeysHeldByAnotherProgramAreStoredAllTheSame) {
    // take marks the keys as held by another program. The setting is still stored even though no
    // registration succeeds.
    shortcuts.take(testing::combo("Control+Shift+KeyD"));
    Settings s = stored();
    s.shortcut = "Control+Shift+KeyD";
    update_settings(*sim.app, s);
    EXPECT_EQ(stored().shortcut, "Control+Shift+KeyD");
    EXPECT_TRUE(shortcuts.registered().empty());
}

// Each row: the old and new combination, whether each is registered beforehand, enabled,
// and what is registered afterwards.
struct ShortcutCase {
    const char* name;
    bool enabled;
    std::optional<std::string> old;
    bool oldRegistered;
    std::string next;
    bool nextRegistered;
    // Another program holds the new combination, so registering it fails.
    bool nextTaken;
    Log calls;
    Log registeredAfter;
    // apply_shortcut returns error text, which must mention "already grabbed".
    bool fails;
};

TEST_F(ApplySettings, ApplyShortcutTruthTable) {
    const std::string A = "Control+Alt+KeyW";
    const std::string B = "Control+Shift+KeyD";
    // When the new keys are already registered, only the old ones are unregistered. When disabled,
    // every registered combination is unregistered, the new one included. A combination that was
    // not registered is never unregistered.
    const std::vector<ShortcutCase> cases{
        {"same and registered", true, A, true, A, true, false, {}, {A}, false},
        {"moved to a free one",
         true,
         A,
         true,
         B,
         false,
         false,
         {"unregister " + A, "register " + B},
         {B},
         false},
        {"moved to a registered one",
         true,
         A,
         true,
         B,
         true,
         false,
         {"unregister " + A},
         {B},
         false},
        {"off, both registered",
         false,
         A,
         true,
         B,
         true,
         false,
         {"unregister " + A, "unregister " + B},
         {},
         false},
        {"off, same", false, A, true, A, true, false, {"unregister " + A}, {}, false},
        {"off, no old", false, std::nullopt, false, B, true, false, {"unregister " + B}, {}, false},
        {"off, nothing registered", false, A, false, B, false, false, {}, {}, false},
        {"on, no old", true, std::nullopt, false, B, false, false, {"register " + B}, {B}, false},
        {"on, old not registered, new is", true, A, false, B, true, false, {}, {B}, false},
        {"on, new taken",
         true,
         A,
         true,
         B,
         false,
         true,
         {"unregister " + A, "register " + B},
         {},
         true},
        {"on, no old, new taken",
         true,
         std::nullopt,
         false,
         B,
         false,
         true,
         {"register " + B},
         {},
         true},
    };
    for (const ShortcutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh fake so calls and registrations do not carry over; the fixture's
        // fake is put back after the loop.
        sim::SimGlobalShortcuts fake;
        sim.app->platform.shortcuts = &fake;
        if (c.oldRegistered) fake.preload(testing::combo(*c.old));
        // When old and new are the same registered combination, it is preloaded only once.
        if (c.nextRegistered && !(c.oldRegistered && *c.old == c.next))
            fake.preload(testing::combo(c.next));
        if (c.nextTaken) fake.take(testing::combo(c.next));
        std::optional<KeyCombination> old;
        if (c.old) old = testing::combo(*c.old);

        const std::optional<std::string> error =
            apply_shortcut(*sim.app, c.enabled, old, testing::combo(c.next));
        EXPECT_EQ(error.has_value(), c.fails);
        if (error) {
            EXPECT_NE(error->find("already grabbed"), std::string::npos);
        }
        EXPECT_EQ(fake.calls(), c.calls);
        EXPECT_EQ(accelerators(fake.registered()), c.registeredAfter);
    }
    sim.app->platform.shortcuts = &shortcuts;
}

struct AutostartCase {
    const char* name;
    // Each of packaged, demo and noAutostart alone keeps set_autostart from changing anything,
    // whatever is wanted.
    bool packaged;
    bool demo;
    bool noAutostart;
    bool queryFails;
    bool enabled;
    bool wanted;
    Log calls;
};

// What set_autostart changed: the calls without the queries.
Log changes(const sim::SimAutostart& autostart) {
    Log out;
    for (const std::string& call : autostart.calls())
        if (call != "query") out.push_back(call);
    return out;
}

TEST_F(ApplySettings, SetAutostartFollowsItsRules) {
    // When the query fails the current state is unknown: wanting it on enables anyway, and wanting
    // it off does nothing.
    const std::vector<AutostartCase> cases{
        {"package owns it", true, false, false, false, false, true, {}},
        {"demonstration", false, true, false, false, false, true, {}},
        {"left alone by request", false, false, true, false, true, false, {}},
        {"already as wanted", false, false, false, false, true, true, {}},
        {"turned on", false, false, false, false, false, true, {"enable"}},
        {"turned off", false, false, false, false, true, false, {"disable"}},
        {"unknown, wanted on", false, false, false, true, false, true, {"enable"}},
        {"unknown, wanted off", false, false, false, true, true, false, {}},
    };
    for (const AutostartCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim.app->demo = c.demo;
        sim.app->noAutostart = c.noAutostart;
        sim::SimAutostart fake;
        fake.set_enabled(c.enabled);
        if (c.queryFails) fake.fail_query("cannot read the registration");
        sim.app->platform.autostart = &fake;
        sim.app->packaged = c.packaged;
        set_autostart(*sim.app, c.wanted);
        EXPECT_EQ(changes(fake), c.calls);
    }
    // The system's package manager installs the program but leaves start at sign-in to it.
    sim::SimAutostart fake;
    sim.app->platform.autostart = &fake;
    sim.app->systemPackage = true;
    set_autostart(*sim.app, true);
    EXPECT_EQ(changes(fake), Log{"enable"});
    sim.app->systemPackage = false;
    // The fixture's backend and flags are restored before the local fake goes out of scope.
    sim.app->platform.autostart = &autostart;
    sim.app->packaged = false;
    sim.app->demo = false;
    sim.app->noAutostart = false;
}

TEST_F(ApplySettings, DuringADemonstrationLaunchAtLoginOnlyChangesTheSetting) {
    // Demo mode is set after the fixture's setup, so autostart stays enabled and only the stored
    // flag changes.
    sim.app->demo = true;
    Settings s = stored();
    s.launchAtLogin = false;
    update_settings(*sim.app, s);
    EXPECT_TRUE(autostart.calls().empty());
    EXPECT_FALSE(stored().launchAtLogin);
}

}  // namespace
}  // namespace pluvo
