/*
 * Tests the tray's build, refresh and menu handling against a simulated tray. The fixture starts a
 * simulated day, hands the app the simulated tray, registers the app and wires its action and
 * dashboard hooks to record into done. Each test calls build() first, then changes the store and
 * commits with publish(), or calls refresh_tray directly with a hand-made snapshot, and reads back
 * the tray's items, image and recorded calls. Menu choices go through tray.choose, or through
 * handle_tray_menu directly where the simulated tray refuses a disabled item. Their effects are
 * checked in the store, in done, in the store's writes, the wake count and the shell's exit codes.
 */
#include "tray/tray_menu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "engine/snapshot.h"
#include "platform/sim/sim_tray.h"
#include "support/sim_app.h"
#include "tray/tray_icon.h"

namespace pluvo {
namespace {

using sim::SimMenuItem;
using testing::SimApp;
using Kind = SimMenuItem::Kind;

// Each test gets a fresh simulated app, tray and record of what the menu asked for.
class TrayTest : public ::testing::Test {
  protected:
    // The order matters: the day exists before the tray is used, and the app is registered in
    // sim.apps so the tray's handlers can find it (without registration they do nothing, as
    // HandlersFindNoAppBeforeItIsRegistered shows).
    void SetUp() override {
        sim.start_day();
        sim.app->platform.tray = &tray;
        sim.apps.set(sim.app);
        wire(sim);
    }

    // The App's actions and dashboard note what the menu asked for; settings are stored and
    // committed as the program's own update does.
    void wire(SimApp& s) {
        // Every glass logged from the tray must be water with the source "tray"; the amount is
        // recorded as "log_glass <ml>".
        s.actions.on_log_drink = [this](App&, uint32_t ml, DrinkKind kind, std::string_view source) {
            EXPECT_EQ(kind, DrinkKind::water);
            EXPECT_EQ(source, "tray");
            done.push_back("log_glass " + std::to_string(ml));
        };
        // The flags are recorded first, then the settings are written under the state lock and
        // committed, so the commit's tray refresh shows the new check marks.
        s.actions.on_update_settings = [this](App& app, Settings settings) {
            done.push_back(std::string("update_settings island=") +
                           (settings.showIsland ? "on" : "off") +
                           " pet=" + (settings.showPet ? "on" : "off"));
            // save_and_publish is called with the guard held, in the same way as publish() below.
            StateGuard guard = lock_state(app);
            app.state.store.settings = settings;
            save_and_publish(app, app.state);
        };
        // Opening the dashboard is only recorded, so the test can count how often it happened.
        s.dashboard.on_open = [this](App&) { done.push_back("open_dashboard"); };
    }

    // nullopt means the build succeeded; ASSERT in a void helper ends only the helper, so the
    // calling test carries on.
    void build() { ASSERT_EQ(build_tray(*sim.app, tray, sim.apps), std::nullopt); }

    // A commit on the main thread: the tray refresh runs inside it.
    void publish() {
        StateGuard guard = lock_state(*sim.app);
        save_and_publish(*sim.app, sim.state());
    }

    // The entry goes straight into the store, stamped with the simulated clock; nothing is
    // committed, so the tray shows it only after publish().
    void drink(uint32_t ml) {
        sim.store().day.entries.push_back(Entry{sim.clock.unix(), ml, DrinkKind::water});
    }

    // Drains the wake channel and counts the messages, so a test can first empty it and then count
    // the wakes one choice causes.
    int wakes() {
        int n = 0;
        while (sim.wake.try_recv().status == RecvStatus::Message) ++n;
        return n;
    }

    // The simulated application with its store, clock, wake channel and recorded writes.
    SimApp sim;
    // The tray the app draws into; it records every call for take_calls().
    sim::SimTray tray;
    // The hooks' log, in the order the calls came in.
    std::vector<std::string> done;
};

// The rows must come in this exact order; the header is disabled, both companion items start
// checked, and separators have empty ids and text.
TEST_F(TrayTest, BuildsTheSixteenEntriesAndTheIcon) {
    build();
    struct Row {
        Kind kind;
        const char* id;
        const char* text;
        bool enabled;
        bool checked;
    };
    const std::vector<Row> expected = {
        {Kind::text, "header", "Pluvo", false, false},
        {Kind::separator, "", "", true, false},
        {Kind::text, "log0", "+150 ml", true, false},
        {Kind::text, "log1", "+250 ml", true, false},
        {Kind::text, "log2", "+500 ml", true, false},
        {Kind::text, "undo", "Undo last drink", true, false},
        {Kind::separator, "", "", true, false},
        {Kind::text, "snooze", "Snooze for 1 hour", true, false},
        {Kind::text, "meeting", "In a meeting (1 hour)", true, false},
        {Kind::text, "pause", "Pause for today", true, false},
        {Kind::separator, "", "", true, false},
        {Kind::check, "island", "Show Pluvo at the top", true, true},
        {Kind::check, "pet", "Show Pluvo on the desktop", true, true},
        {Kind::text, "open", "Open Pluvo\u2026", true, false},
        {Kind::separator, "", "", true, false},
        {Kind::text, "quit", "Quit Pluvo", true, false},
    };
    const std::vector<SimMenuItem> menu = tray.menu();
    ASSERT_EQ(menu.size(), expected.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].kind, expected[i].kind);
        EXPECT_EQ(menu[i].id, expected[i].id);
        EXPECT_EQ(menu[i].text, expected[i].text);
        EXPECT_EQ(menu[i].enabled, expected[i].enabled);
        EXPECT_EQ(menu[i].checked, expected[i].checked);
    }
    // The left click does not open the menu; the icon event handler opens the dashboard instead.
    EXPECT_EQ(tray.icon().id, "pluvo");
    EXPECT_EQ(tray.tooltip(), "Pluvo");
    EXPECT_FALSE(tray.icon().menuOnLeftClick);
    // Before any refresh the icon shows an empty jar, not thirsty, in the dark theme, which is the
    // simulated tray's default.
    EXPECT_EQ(tray.image(), draw_tray_icon(0.0, false, false));
    // The app's tray state is read under tray_mutex.
    std::lock_guard lock(sim.app->tray_mutex);
    ASSERT_TRUE(sim.app->tray);
    // An empty lastMenuText means no text has been written yet, so the first refresh writes every
    // text (see FirstRefreshWritesEveryText).
    EXPECT_TRUE(sim.app->tray->lastMenuText.empty());
    // 2 matches neither the thirsty nor the idle look, so the first refresh always redraws the
    // icon.
    EXPECT_EQ(sim.app->tray->lastIcon.thirsty, 2);
}

// The theme is read at build time, so the first image already uses the light outline.
TEST_F(TrayTest, FirstIconFollowsTheTheme) {
    tray.set_light_theme(true);
    build();
    EXPECT_EQ(tray.image(), draw_tray_icon(0.0, false, true));
}

// Every build step that can fail is tried in turn; its own message must come back as the error,
// and the app must keep no tray.
TEST_F(TrayTest, ABuildStepThatFailsIsTheError) {
    for (const char* step :
         {"make_menu_item", "make_check_item", "make_separator", "make_menu", "build_tray_icon"}) {
        SCOPED_TRACE(step);
        // A fresh app and tray for each step, so one failure cannot affect the next.
        SimApp other;
        sim::SimTray failing;
        // The named simulated call then fails with this message.
        failing.fail(step, std::string("no ") + step);
        other.app->platform.tray = &failing;
        EXPECT_EQ(build_tray(*other.app, failing, other.apps),
                  std::string("no ") + step);
        std::lock_guard lock(other.app->tray_mutex);
        EXPECT_FALSE(other.app->tray);
    }
}

// 300 + 450 = 750 ml of the 1500 ml goal gives progress 0.5. take_calls() drops the build's calls,
// so only the commit's refresh is checked.
TEST_F(TrayTest, FirstRefreshWritesEveryText) {
    build();
    drink(300);
    drink(450);
    tray.take_calls();
    publish();
    EXPECT_EQ(tray.tooltip(), "Pluvo \u00b7 750 ml of 1.5 L");
    EXPECT_EQ(tray.item("header").text, "Today: 750 ml of 1.5 L");
    EXPECT_EQ(tray.item("log0").text, "+150 ml");
    EXPECT_EQ(tray.item("log1").text, "+250 ml");
    EXPECT_EQ(tray.item("log2").text, "+500 ml");
    EXPECT_TRUE(tray.item("undo").enabled);
    EXPECT_EQ(tray.item("pause").text, "Pause for today");
    EXPECT_TRUE(tray.item("island").checked);
    EXPECT_TRUE(tray.item("pet").checked);
    // The refresh draws the half-full jar.
    EXPECT_EQ(tray.image(), draw_tray_icon(0.5, false, false));
    // The icon comes first, then the tooltip, the five texts from the header to pause, the undo
    // item's state and the two check marks.
    EXPECT_EQ(tray.take_calls(), (std::vector<std::string>{
                                     "set_tray_icon",
                                     "set_tray_tooltip Pluvo \u00b7 750 ml of 1.5 L",
                                     "set_menu_item_text header Today: 750 ml of 1.5 L",
                                     "set_menu_item_text log0 +150 ml",
                                     "set_menu_item_text log1 +250 ml",
                                     "set_menu_item_text log2 +500 ml",
                                     "set_menu_item_enabled undo true",
                                     "set_menu_item_text pause Pause for today",
                                     "set_menu_item_checked island true",
                                     "set_menu_item_checked pet true",
                                 }));
}

// With a 1500 ml goal in ounces the header reads 51 oz and the default 150, 250 and 500 ml glasses
// read 5.1, 8.5 and 17 oz. Undo is disabled because there are no entries.
TEST_F(TrayTest, OuncesAndTheUsersGlasses) {
    sim.store().settings.unit = Unit::oz;
    sim.store().settings.goalMl = 1500;
    sim.store().day.goalMl = 1500;
    build();
    publish();
    EXPECT_EQ(tray.item("header").text, "Today: 0.0 oz of 51 oz");
    EXPECT_EQ(tray.item("log0").text, "+5.1 oz");
    EXPECT_EQ(tray.item("log1").text, "+8.5 oz");
    EXPECT_EQ(tray.item("log2").text, "+17 oz");
    EXPECT_FALSE(tray.item("undo").enabled);

    // A later commit alone picks up the changed unit and glasses, with no rebuild; 1000 ml is
    // shown as "+1 L".
    sim.store().settings.unit = Unit::ml;
    sim.store().settings.glasses = {200, 330, 1000};
    publish();
    EXPECT_EQ(tray.item("log0").text, "+200 ml");
    EXPECT_EQ(tray.item("log1").text, "+330 ml");
    EXPECT_EQ(tray.item("log2").text, "+1 L");
}

// Goal and intake are fixed, so only progress and mood vary between snapshots.
StateSnapshot snapshot_at(double progress, Mood mood = Mood::idle) {
    StateSnapshot s;
    s.goalMl = 1000;
    s.intakeMl = 500;
    s.progress = progress;
    s.mood = mood;
    return s;
}

TEST_F(TrayTest, RedrawsOnlyForANewLevelLookOrTheme) {
    build();
    struct Step {
        double progress;
        Mood mood;
        bool light;
        bool redraw;
    };
    const std::vector<Step> steps = {
        {0.50, Mood::idle, false, true},      // the first refresh always draws
        {0.52, Mood::idle, false, false},     // level 6 both
        {0.55, Mood::idle, false, true},      // level 7
        {0.55, Mood::thirsty, false, true},   // the thirsty look
        {0.56, Mood::thirsty, false, false},  //
        {0.56, Mood::idle, false, true},      // back
        {0.56, Mood::happy, false, false},    // only thirsty changes the look
        {0.56, Mood::happy, true, true},      // the theme
        {0.04, Mood::idle, true, true},       // level 0
        {0.05, Mood::idle, true, true},       // 0.6 rounds up to level 1
        {1.30, Mood::idle, true, true},       // level 12
        {1.00, Mood::idle, true, false},      // still 12
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        // The theme is set on the tray before the refresh, because the refresh reads it from
        // there.
        tray.set_light_theme(step.light);
        // Drops earlier calls, so only this refresh's calls are looked at.
        tray.take_calls();
        refresh_tray(*sim.app, snapshot_at(step.progress, step.mood));
        const auto calls = tray.take_calls();
        // A redraw is seen from set_tray_icon coming first, since the refresh writes the icon
        // before anything else.
        const bool drew = !calls.empty() && calls.front() == "set_tray_icon";
        EXPECT_EQ(drew, step.redraw);
        if (drew) {
            // The image is compared with a fresh drawing of the step's own progress, mood and
            // theme.
            EXPECT_EQ(tray.image(),
                      draw_tray_icon(step.progress, step.mood == Mood::thirsty, step.light));
        }
    }
}

// Out-of-range progress is clamped: -1 gives level 0 and 1.3 gives level 12.
TEST_F(TrayTest, FillLevels) {
    EXPECT_EQ(tray_fill_level(0.04), 0);
    EXPECT_EQ(tray_fill_level(0.05), 1);
    EXPECT_EQ(tray_fill_level(0.50), 6);
    EXPECT_EQ(tray_fill_level(0.52), 6);
    EXPECT_EQ(tray_fill_level(0.55), 7);
    EXPECT_EQ(tray_fill_level(1.3), 12);
    EXPECT_EQ(tray_fill_level(-1), 0);
}

// A refresh writes the menu only when something the menu or tooltip shows has changed.
TEST_F(TrayTest, TheMenuIsTouchedOnlyWhenWhatItShowsChanged) {
    build();
    StateSnapshot s = snapshot_at(0.5);
    refresh_tray(*sim.app, s);
    tray.take_calls();

    // thirst and peeks are not shown, so this refresh must make no calls.
    s.thirst = 0.7;  // not shown by the tray
    s.peeks = 2;
    refresh_tray(*sim.app, s);
    EXPECT_TRUE(tray.take_calls().empty());

    // A named change to the snapshot, and one call it must cause.
    struct Change {
        const char* what;
        void (*apply)(StateSnapshot&);
        const char* call;  // one of the calls the change makes
    };
    // The changes build on each other in s, so each refresh differs from the one before in just
    // this one field.
    const std::vector<Change> changes = {
        {"intake", [](StateSnapshot& x) { x.intakeMl = 600; },
         "set_menu_item_text header Today: 600 ml of 1 L"},
        {"glasses", [](StateSnapshot& x) { x.settings.glasses[2] = 750; },
         "set_menu_item_text log2 +750 ml"},
        {"held", [](StateSnapshot& x) { x.meetingUntil = 1; },
         "set_menu_item_text pause Resume reminders"},
        {"island", [](StateSnapshot& x) { x.settings.showIsland = false; },
         "set_menu_item_checked island false"},
        {"pet", [](StateSnapshot& x) { x.settings.showPet = false; },
         "set_menu_item_checked pet false"},
        {"entries",
         [](StateSnapshot& x) {
             // The entry and the count change together, enabling undo.
             x.entries.push_back(Entry{});
             x.entryCount = 1;
         },
         "set_menu_item_enabled undo true"},
        // Beyond the entries the snapshot carries, only the count of all changes.
        {"entry count", [](StateSnapshot& x) { x.entryCount = 100000; }, "set_menu_item_enabled undo true"},
    };
    // The icon stays as it is (same level, mood and theme), so a change rewrites the tooltip, the
    // five texts, the undo state and the two check marks: 9 calls.
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply(s);
        refresh_tray(*sim.app, s);
        const auto calls = tray.take_calls();
        EXPECT_EQ(calls.size(), 9u);
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.call), calls.end());
    }
}

// A tooltip or text write that fails leaves the old text and does not stop the later writes.
TEST_F(TrayTest, AFailedUpdateIsDroppedAndTheRestGoesOn) {
    build();
    tray.fail("set_tray_tooltip", "gone");
    tray.fail("set_menu_item_text", "gone");
    refresh_tray(*sim.app, snapshot_at(0.5));
    EXPECT_EQ(tray.tooltip(), "Pluvo");
    // The header keeps the text it got at build.
    EXPECT_EQ(tray.item("header").text, "Pluvo");  // the first text update failed
    EXPECT_EQ(tray.item("log0").text, "+150 ml");
    EXPECT_EQ(tray.item("pause").text, "Pause for today");
    // Not retried until something shown changes.
    tray.take_calls();
    // The same snapshot again makes no calls at all, so the failed writes are not tried again.
    refresh_tray(*sim.app, snapshot_at(0.5));
    EXPECT_TRUE(tray.take_calls().empty());
}

// Refreshing before the tray exists neither builds it nor calls it.
TEST_F(TrayTest, NothingHappensBeforeTheTrayIsBuilt) {
    refresh_tray(*sim.app, snapshot_at(0.5));
    EXPECT_FALSE(tray.built());
    EXPECT_TRUE(tray.take_calls().empty());
}

// ---- The menu's choices ----

TEST_F(TrayTest, GlassesLogTheirAmountsOfWater) {
    // The glasses are set before the build, so the log items use them.
    sim.store().settings.glasses = {100, 200, 300};
    build();
    // Each log item logs its own glass amount, in item order.
    for (const char* id : {"log0", "log1", "log2"}) EXPECT_TRUE(tray.choose(id));
    EXPECT_EQ(done, (std::vector<std::string>{"log_glass 100", "log_glass 200", "log_glass 300"}));
}

// Undo removes only the newest entry and leaves the snooze as it was.
TEST_F(TrayTest, UndoRemovesTheLastDrinkOnly) {
    build();
    drink(100);
    drink(200);
    publish();
    // Empties the wakes from earlier commits, so the check below counts only the undo's.
    wakes();
    const auto snooze = sim.store().day.snoozeUntil;
    ASSERT_TRUE(tray.choose("undo"));
    ASSERT_EQ(sim.store().day.entries.size(), 1u);
    EXPECT_EQ(sim.store().day.entries[0].ml, 100u);
    EXPECT_EQ(sim.store().day.snoozeUntil, snooze);
    // The header shows the new total right away, because the tray refresh runs inside the undo's
    // commit.
    EXPECT_EQ(tray.item("header").text, "Today: 100 ml of 1.5 L");  // refreshed inside the commit
    // Exactly one wake per undo.
    EXPECT_EQ(wakes(), 1);

    ASSERT_TRUE(tray.choose("undo"));
    EXPECT_TRUE(sim.store().day.entries.empty());
    EXPECT_FALSE(tray.item("undo").enabled);
    // Disabled now: the user cannot choose it; were it chosen, nothing changes.
    EXPECT_FALSE(tray.choose("undo"));
    // Calling the handler directly with no entries must write nothing to the store.
    const auto writes = sim.writes.size();
    handle_tray_menu(*sim.app, "undo");
    EXPECT_TRUE(sim.store().day.entries.empty());
    EXPECT_EQ(sim.writes.size(), writes);
}

// Snooze and meeting each last 3600 s from the moment chosen, and neither clears an existing pause
// or the other's time.
TEST_F(TrayTest, SnoozeAndMeetingLastAnHour) {
    build();
    publish();
    const int64_t now = sim.clock.unix();
    sim.store().day.paused = true;
    ASSERT_TRUE(tray.choose("snooze"));
    EXPECT_EQ(sim.store().day.snoozeUntil, now + 3600);
    EXPECT_TRUE(sim.store().day.paused);
    // The pause item offers to resume, because reminders are held.
    EXPECT_EQ(tray.item("pause").text, "Resume reminders");
    // Ten seconds on, the meeting ends at now + 10 + 3600 while the snooze keeps its end.
    sim.clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(tray.choose("meeting"));
    EXPECT_EQ(sim.store().day.meetingUntil, now + 10 + 3600);
    EXPECT_EQ(sim.store().day.snoozeUntil, now + 3600);
}

// Pause, when reminders are held in any way, resumes: it clears the pause, the snooze and the
// meeting together.
TEST_F(TrayTest, PauseAndResume) {
    build();
    publish();
    ASSERT_TRUE(tray.choose("pause"));
    EXPECT_TRUE(sim.store().day.paused);
    EXPECT_EQ(tray.item("pause").text, "Resume reminders");

    // With pause, snooze and meeting all set, one more pause choice clears all three.
    ASSERT_TRUE(tray.choose("snooze"));
    ASSERT_TRUE(tray.choose("meeting"));
    ASSERT_TRUE(tray.choose("pause"));
    EXPECT_FALSE(sim.store().day.paused);
    EXPECT_FALSE(sim.store().day.snoozeUntil);
    EXPECT_FALSE(sim.store().day.meetingUntil);
    EXPECT_EQ(tray.item("pause").text, "Pause for today");
}

// A snooze whose end has passed does not count as holding reminders, so the item offers to pause.
// Choosing it pauses and leaves the stored past snooze time as it is.
TEST_F(TrayTest, PauseWithOnlyAnExpiredSnoozeStoredPauses) {
    const int64_t past = sim.clock.unix() - 60;
    sim.store().day.snoozeUntil = past;
    build();
    publish();
    EXPECT_EQ(tray.item("pause").text, "Pause for today");
    ASSERT_TRUE(tray.choose("pause"));
    EXPECT_TRUE(sim.store().day.paused);
    EXPECT_EQ(sim.store().day.snoozeUntil, past);
}

TEST_F(TrayTest, ThePauseItemDoesWhatItSaidWhenTheSnoozeRanOutSinceTheLastRefresh) {
    build();
    publish();
    ASSERT_TRUE(tray.choose("snooze"));
    ASSERT_EQ(tray.item("pause").text, "Resume reminders");
    // The snooze runs out; the engine has not published since, so the menu still offers to
    // resume. Choosing that resumes, it does not pause the rest of the day.
    sim.clock.advance(std::chrono::seconds(3600 + 20));
    // The item acts on the text it last showed, not on the current clock: it clears the run-out
    // snooze instead of pausing.
    ASSERT_TRUE(tray.choose("pause"));
    EXPECT_FALSE(sim.store().day.paused);
    EXPECT_FALSE(sim.store().day.snoozeUntil);
    EXPECT_EQ(tray.item("pause").text, "Pause for today");
}

// The opposite case: the menu still says "Pause for today", so choosing it pauses even though a
// snooze has started since.
TEST_F(TrayTest, ThePauseItemPausesWhenItSaidSoThoughASnoozeStartedSince) {
    build();
    publish();
    ASSERT_EQ(tray.item("pause").text, "Pause for today");
    // A snooze from elsewhere whose refresh has not reached the tray yet.
    sim.store().day.snoozeUntil = sim.clock.unix() + 600;
    ASSERT_TRUE(tray.choose("pause"));
    EXPECT_TRUE(sim.store().day.paused);
    EXPECT_EQ(tray.item("pause").text, "Resume reminders");
}

// Each toggle flips the stored setting and commits it, so the next flip starts from the stored
// value: island off, then pet off, then island back on.
TEST_F(TrayTest, CompanionTogglesStoreTheFlippedSetting) {
    build();
    publish();
    ASSERT_TRUE(tray.choose("island"));
    EXPECT_FALSE(tray.item("island").checked);
    EXPECT_FALSE(sim.store().settings.showIsland);
    ASSERT_TRUE(tray.choose("pet"));
    ASSERT_TRUE(tray.choose("island"));
    EXPECT_EQ(done, (std::vector<std::string>{"update_settings island=off pet=on",
                                              "update_settings island=off pet=off",
                                              "update_settings island=on pet=off"}));
    EXPECT_TRUE(tray.item("island").checked);
    EXPECT_FALSE(tray.item("pet").checked);
}

// Open and quit do what they say; quit exits with code 0.
TEST_F(TrayTest, OpenQuitAndTheRest) {
    build();
    EXPECT_TRUE(tray.choose("open"));
    EXPECT_EQ(done, std::vector<std::string>{"open_dashboard"});
    EXPECT_TRUE(tray.choose("quit"));
    EXPECT_EQ(sim.shell.exit_codes(), std::vector<int>{0});

    done.clear();
    const auto writes = sim.writes.size();
    // Ids that do not match exactly (other case, a trailing space, empty, a fourth glass) and the
    // header are ignored: no hook, no write, no second exit.
    for (const char* id : {"header", "Open", "quit ", "", "log3"})
        handle_tray_menu(*sim.app, id);
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(sim.writes.size(), writes);
    EXPECT_EQ(sim.shell.exit_codes(), std::vector<int>{0});
}

// Only a left-button click on release opens the dashboard; other buttons, a press, a double click
// and pointer moves do nothing.
TEST_F(TrayTest, OnlyTheLeftButtonsReleaseOpensTheDashboard) {
    build();
    using K = TrayIconEventKind;
    using B = TrayButton;
    using S = TrayButtonState;
    struct Case {
        TrayIconEvent event;
        bool opens;
    };
    const std::vector<Case> cases = {
        {{K::click, B::left, S::up}, true},         {{K::click, B::left, S::down}, false},
        {{K::click, B::right, S::up}, false},       {{K::click, B::middle, S::up}, false},
        {{K::double_click, B::left, S::up}, false}, {{K::enter, B::left, S::up}, false},
        {{K::move, B::left, S::up}, false},         {{K::leave, B::left, S::up}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        done.clear();
        // The simulated tray must accept every event; only the record in done tells whether the
        // dashboard opened.
        ASSERT_TRUE(tray.icon_event(cases[i].event));
        EXPECT_EQ(done.size(), cases[i].opens ? 1u : 0u);
    }
    // The platform's secondary activation also maps to the open item.
    EXPECT_EQ(tray.icon().secondaryActivateItem, "open");
}

// This app is wired but never registered in other.apps, so both the menu and the icon handlers
// find no app and do nothing.
TEST_F(TrayTest, HandlersFindNoAppBeforeItIsRegistered) {
    SimApp other;
    sim::SimTray bare;
    other.app->platform.tray = &bare;
    wire(other);
    ASSERT_EQ(build_tray(*other.app, bare, other.apps), std::nullopt);
    EXPECT_TRUE(bare.choose("open"));
    // A default-constructed event is enough: without an app nothing happens anyway.
    EXPECT_TRUE(bare.icon_event({}));
    EXPECT_TRUE(done.empty());
}

}  // namespace
}  // namespace pluvo
