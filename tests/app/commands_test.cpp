/*
 * Drives handle_command with JSON arguments on a simulated app and checks each command's answer
 * along with every effect it can leave: the stored state, writes, wake and pet channel messages,
 * shell events and announcements, hooks into other parts, and global shortcut calls. The Commands
 * fixture starts a simulated day on a fixed Monday at 10:00 and routes each hook into one text
 * log. It publishes the state once, then clears every recorded effect, so a test sees only what
 * its own commands caused. The call, ok and error helpers parse the arguments and unwrap the
 * optional result, turning an unhandled name or an unexpected outcome into a test failure.
 * Separate tests cover the not-found message, the page bridge and set_shortcut's registration
 * rules.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/fakes.h"
#include "engine/snapshot.h"
#include "model/json_value.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::accelerators;
using testing::kMonday;
using testing::SimApp;
using testing::unix_at;
using Log = std::vector<std::string>;

// Each test gets a fresh SimApp, so stored state, channels and logs never leak between tests.
class Commands : public ::testing::Test {
  protected:
    // The clock is fixed at 10:00 on the Monday, so deadlines in the tests are plain offsets from
    // now().
    Commands() : sim(Store{}, unix_at(kMonday, 10, 0)) {
        // The day is started before the app is wired, so the day state exists before any hook or
        // publish touches it.
        sim.start_day();
        App& app = *sim.app;
        // Points the app at this fixture's shortcut fake, so every register and unregister that
        // set_shortcut makes is recorded in shortcuts.calls().
        app.platform.shortcuts = &shortcuts;
        // Each hook appends one line of text, so a test can compare both which parts were called
        // and in what order; show_peek with level 1 and the test flag set records "show_peek 1
        // test".
        sim.companions.on_show_peek = [this](App&, uint8_t level, bool test) {
            hooks.push_back("show_peek " + std::to_string(level) + (test ? " test" : ""));
        };
        sim.dashboard.on_open = [this](App&) { hooks.push_back("open_dashboard"); };
        sim.companions.on_update_visibility = [this](App&) { hooks.push_back("update_visibility"); };
        // The mode is logged as its integer value; ActionsOfOtherPartsAreCalledAsAsked shows
        // collapsed arriving as 0 and expanded as 2.
        sim.companions.on_set_island_mode = [this](App&, IslandMode m) {
            hooks.push_back("island_mode " + std::to_string(static_cast<int>(m)));
        };
        sim.companions.on_run_island_carry = [this](App&) { hooks.push_back("run_island_carry"); };
        // The fake starts with the default combination already held, as if it had been registered
        // at startup; this is why changing it begins with "unregister Control+Alt+KeyW".
        shortcuts.preload(testing::combo(kDefaultShortcut));
        {
            // The guard is scoped to this block so the state lock is released before quiet() reads
            // the channels.
            auto guard = lock_state(app);
            save_and_publish(app, app.state);
        }
        // Setup's own publish, wake and writes are dropped here, so the first effect a test sees
        // is its own.
        quiet();
    }

    // Returns nullopt when no handler claims the name. Unparseable arguments fail the test,
    // quoting at most 80 characters, but the command still runs with a default JsonValue.
    std::optional<Result<std::string>> call(const std::string& name,
                                            const std::string& args = "{}") {
        Result<JsonValue> parsed = parse_json(args);
        EXPECT_TRUE(parsed.ok()) << args.substr(0, 80);
        return handle_command(*sim.app, name, parsed.ok() ? parsed.value() : JsonValue());
    }
    // The answer of a command that must succeed.
    std::string ok(const std::string& name, const std::string& args = "{}") {
        // A missing handler or an error answer is reported as a failure and yields an empty
        // string, so the rest of the test can still run.
        auto answer = call(name, args);
        if (!answer) {
            ADD_FAILURE() << name << " is not handled";
            return {};
        }
        if (!answer->ok()) {
            ADD_FAILURE() << name << ": " << answer->error();
            return {};
        }
        return answer->value();
    }
    // Fails the test if the command is unhandled or succeeds; otherwise returns the error text so
    // the test can inspect it.
    std::string error(const std::string& name, const std::string& args) {
        auto answer = call(name, args);
        if (!answer || answer->ok()) {
            ADD_FAILURE() << name << " " << args.substr(0, 80) << " did not fail";
            return {};
        }
        return answer->error();
    }

    // Forgets every recorded effect so far.
    void quiet() {
        // Empties the wake channel completely; one command may send several wake messages.
        while (sim.wake.try_recv().status == RecvStatus::Message) {
        }
        (void)sim.take_pet_commands();
        (void)sim.shell.take_events();
        sim.writes.clear();
        hooks.clear();
    }
    // Consumes a single wake message, so two checks in a row need two wakes.
    bool woken() { return sim.wake.try_recv().status == RecvStatus::Message; }
    Day& day() { return sim.store().day; }
    int64_t now() { return sim.clock.unix(); }

    SimApp sim;
    sim::SimGlobalShortcuts shortcuts;
    Log hooks;
};

// All 24 command names, each checked by OnlyTheExactNamesAreOurs to be handled and to succeed.
const std::vector<std::string> kAllCommands{
    "get_state",      "log_drink", "undo_last", "update_settings", "set_shortcut",
    "snooze",         "resume",    "meeting",   "pause_today",     "island_mode",
    "island_carry",   "pet_grab",  "pet_open",  "pet_call",        "pet_peek",
    "pet_retreat",    "pet_sync",  "news_seen", "get_history",     "get_entries",
    "test_reminder",  "open_dashboard", "quit_app", "announce"};

// A name matches only byte for byte: another case, another separator, surrounding spaces or a bare
// prefix all leave the command unhandled.
TEST_F(Commands, OnlyTheExactNamesAreOurs) {
    for (const char* name : {"", "Get_State", "GET_STATE", "log-drink", "logDrink", "get_state ",
                             " snooze", "quit", "pet"}) {
        EXPECT_FALSE(call(name).has_value()) << name;
    }
    // One argument object satisfies every command at once, because each command reads only its own
    // keys and ignores the rest, as the "unknown" key in ArgumentsAtTheEdgesOfTheirKinds shows.
    const std::string good_args =
        R"({"ml":100,"settings":{},"keys":"Control+Alt+KeyW","minutes":5,"mode":"peek","open":true,"days":3,"count":2,"text":"Hi"})";
    for (const std::string& name : kAllCommands) {
        auto answer = call(name, good_args);
        ASSERT_TRUE(answer.has_value()) << name;
        EXPECT_TRUE(answer->ok()) << name << ": " << answer->error();
    }
}

// The answer to a name nobody handles quotes no more of it than an argument error quotes of its
// reason, and never cuts a character in two.
TEST(CommandNotFound, QuotesAtMostThreeHundredBytesOfTheName) {
    // Names of up to 300 bytes are quoted whole, and a 301-byte name is cut to 300 followed by
    // "...". With 299 bytes and then a two-byte UTF-8 character, a cut at 300 would split the
    // character, so only 299 bytes are kept. A 16 MiB name still yields 300 bytes.
    const std::string x300(300, 'x');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Get_State", "command Get_State not found"},
        {x300, "command " + x300 + " not found"},
        {x300 + "y", "command " + x300 + "... not found"},
        {std::string(299, 'x') + "\xC3\xA4", "command " + std::string(299, 'x') + "... not found"},
        {std::string(16 << 20, 'x'), "command " + x300 + "... not found"},
    };
    for (const auto& [name, said] : cases) EXPECT_EQ(command_not_found(name), said) << name.size();
}

// Every refused argument must be named, together with its command, in backticks, the error must
// stay short, and no effect of any kind may follow.
TEST_F(Commands, EveryBadArgumentIsRefusedByNameAndChangesNothing) {
    // A 1 MiB string, used to check that errors stay under 600 bytes however large the offending
    // value is.
    const std::string mb(1 << 20, 'x');
    struct Case {
        std::string command;
        std::string args;
        std::string key;
    };
    // Counts are refused unless they are plain non-negative integers that fit in 32 bits: 5.0 and
    // 1e2 count as non-integers, 4294967296 is 2^32, and a key given twice is refused rather than
    // resolved. For update_settings, a bad value anywhere inside is reported under the `settings`
    // key itself; the last case is a positional array with one element more than the array form
    // takes.
    const std::vector<Case> cases{
        {"snooze", "{}", "minutes"},
        {"snooze", "null", "minutes"},
        {"snooze", "[5]", "minutes"},
        {"snooze", R"({"minutes":null})", "minutes"},
        {"snooze", R"({"minutes":-1})", "minutes"},
        {"snooze", R"({"minutes":1.5})", "minutes"},
        {"snooze", R"({"minutes":5.0})", "minutes"},
        {"snooze", R"({"minutes":1e2})", "minutes"},
        {"snooze", R"({"minutes":"5"})", "minutes"},
        {"snooze", R"({"minutes":true})", "minutes"},
        {"snooze", R"({"minutes":4294967296})", "minutes"},
        {"snooze", R"({"minutes":123456789012345678901234567890})", "minutes"},
        {"snooze", R"({"minutes":")" + mb + R"("})", "minutes"},
        {"snooze", R"({"minutes":5,"minutes":6})", "minutes"},
        {"meeting", R"({"minutes":-30})", "minutes"},
        {"get_history", R"({"days":7.5})", "days"},
        {"get_history", R"({"days":[7]})", "days"},
        {"get_entries", R"({})", "count"},
        {"get_entries", R"({"count":-1})", "count"},
        {"log_drink", R"({"kind":"water"})", "ml"},
        {"log_drink", R"({"ml":-250})", "ml"},
        {"log_drink", R"({"ml":250.5})", "ml"},
        {"log_drink", R"({"ml":{"value":250}})", "ml"},
        {"log_drink", R"({"ml":250,"kind":3})", "kind"},
        {"log_drink", R"({"ml":250,"kind":true})", "kind"},
        {"log_drink", R"({"ml":250,"kind":{"tea":1}})", "kind"},
        {"log_drink", R"({"ml":250,"source":7})", "source"},
        {"log_drink", R"({"ml":250,"source":["island"]})", "source"},
        {"pet_open", "{}", "open"},
        {"pet_open", R"({"open":"true"})", "open"},
        {"pet_open", R"({"open":1})", "open"},
        {"island_mode", "{}", "mode"},
        {"island_mode", R"({"mode":"Peek"})", "mode"},
        {"island_mode", R"({"mode":"hidden"})", "mode"},
        {"island_mode", R"({"mode":1})", "mode"},
        {"island_mode", R"({"mode":")" + mb + R"("})", "mode"},
        {"announce", "{}", "text"},
        {"announce", R"({"text":7})", "text"},
        {"announce", R"({"text":"Hi","shared":"yes"})", "shared"},
        {"set_shortcut", "{}", "keys"},
        {"set_shortcut", R"({"keys":null})", "keys"},
        {"set_shortcut", R"({"keys":["Control","KeyW"]})", "keys"},
        {"update_settings", "{}", "settings"},
        {"update_settings", R"({"settings":null})", "settings"},
        {"update_settings", R"({"settings":"all"})", "settings"},
        {"update_settings", R"({"settings":")" + mb + R"("})", "settings"},
        {"update_settings", R"({"settings":{"goalMl":"1500"}})", "settings"},
        {"update_settings", R"({"settings":{"goalMl":-1}})", "settings"},
        {"update_settings", R"({"settings":{"goalMl":1500.0}})", "settings"},
        {"update_settings", R"({"settings":{"goalMl":1500,"goalMl":1600}})", "settings"},
        {"update_settings", R"({"settings":{"unit":"litre"}})", "settings"},
        {"update_settings", R"({"settings":{"glasses":[150,250]}})", "settings"},
        {"update_settings", R"({"settings":{"petName":42}})", "settings"},
        {"update_settings", R"({"settings":{"shortcut":null}})", "settings"},
        {"update_settings",
         R"({"settings":[1500,"ml",540,1080,[true,true,true,true,true,false,false],[150,250,500],"normal",false,)"
         R"(true,"top","",true,true,false,true,false,"smart",45,true,false,"right",0.62,true,150,"calm","Pluvo",)"
         R"("classic","none",true,"Control+Alt+KeyW",1]})",
         "settings"},
    };
    // Every case is compared with this one copy, so a partial change left by an earlier refused
    // case would also fail the later ones.
    const Store before = sim.store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.substr(0, 60));
        const std::string e = error(c.command, c.args);
        EXPECT_NE(e.find("`" + c.key + "`"), std::string::npos) << e.substr(0, 200);
        EXPECT_NE(e.find("`" + c.command + "`"), std::string::npos) << e.substr(0, 200);
        EXPECT_LT(e.size(), 600u);  // what was sent is not echoed back whole
        EXPECT_EQ(sim.store(), before);
        EXPECT_FALSE(woken());
        EXPECT_TRUE(sim.writes.empty());
        EXPECT_TRUE(sim.take_pet_commands().empty());
        EXPECT_TRUE(sim.shell.events().empty());
        EXPECT_TRUE(hooks.empty());
        EXPECT_TRUE(shortcuts.calls().empty());
        EXPECT_TRUE(sim.shell.announcements().empty());
    }
}

// 4294967295 is the largest 32-bit count and is accepted, then capped at one day (86400 s). Zero
// minutes sets the deadline to exactly now, and keys the command does not know are ignored.
TEST_F(Commands, ArgumentsAtTheEdgesOfTheirKinds) {
    ok("snooze", R"({"minutes":4294967295})");
    EXPECT_EQ(day().snoozeUntil, now() + 86400);
    ok("snooze", R"({"minutes":0,"unknown":[1,2]})");
    EXPECT_EQ(day().snoozeUntil, now());

    // A null kind or source counts as absent, giving water from the dashboard. An unknown kind
    // string becomes other, and the object form {"tea":null} is read by its key as tea.
    ok("log_drink", R"({"ml":120,"kind":null,"source":null})");
    ok("log_drink", R"({"ml":130,"kind":"lemonade"})");
    ok("log_drink", R"({"ml":140,"kind":{"tea":null},"source":"pet"})");
    ASSERT_EQ(day().entries.size(), 3u);
    EXPECT_EQ(day().entries[0].kind, DrinkKind::water);
    EXPECT_EQ(day().entries[1].kind, DrinkKind::other);
    EXPECT_EQ(day().entries[2].kind, DrinkKind::tea);
    // Events come back in emission order, and each payload lists ml, crossedGoal, kind and source
    // in that fixed order.
    const auto drank = sim.take_events("pluvo:drank");
    ASSERT_EQ(drank.size(), 3u);
    EXPECT_EQ(drank[0].payload,
              R"({"ml":120,"crossedGoal":false,"kind":"water","source":"dashboard"})");
    EXPECT_EQ(drank[1].payload,
              R"({"ml":130,"crossedGoal":false,"kind":"other","source":"dashboard"})");
    EXPECT_EQ(drank[2].payload, R"({"ml":140,"crossedGoal":false,"kind":"tea","source":"pet"})");
}

// Snooze is capped at 1440 minutes and meeting at 720, so 5000 minutes snoozes 86400 s and 721
// minutes holds 43200 s. The other fields are preset to marker values (11, 22, 33) so that
// touching the wrong deadline or flag shows up.
TEST_F(Commands, SnoozeAndMeetingAreCappedAndSetOnlyTheirOwnDeadline) {
    struct Case {
        const char* command;
        uint32_t minutes;
        int64_t seconds;
    };
    const std::vector<Case> cases{
        {"snooze", 30, 1800},  {"snooze", 1440, 86400}, {"snooze", 5000, 86400}, {"snooze", 0, 0},
        {"meeting", 60, 3600}, {"meeting", 720, 43200}, {"meeting", 721, 43200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.minutes));
        // Reset on every case, because each command overwrites its own deadline.
        day().snoozeUntil = 11;
        day().meetingUntil = 22;
        day().paused = true;
        day().peeks = 2;
        sim.state().pendingSince = 33;
        EXPECT_EQ(ok(c.command, R"({"minutes":)" + std::to_string(c.minutes) + "}"), "null");
        const bool snooze = std::string(c.command) == "snooze";
        EXPECT_EQ(day().snoozeUntil, snooze ? now() + c.seconds : 11);
        EXPECT_EQ(day().meetingUntil, snooze ? 22 : now() + c.seconds);
        EXPECT_TRUE(day().paused);
        EXPECT_EQ(day().peeks, 2);
        EXPECT_EQ(sim.state().pendingSince, 33);
        EXPECT_TRUE(woken());
    }
}

// Pausing leaves the two timed holds in place, while resume clears all three holds at once; each
// command writes once, giving two writes.
TEST_F(Commands, ResumeClearsAllThreeHoldsAndPauseSetsOnlyItself) {
    day().snoozeUntil = now() + 600;
    day().meetingUntil = now() + 900;
    ok("pause_today");
    EXPECT_TRUE(day().paused);
    EXPECT_EQ(day().snoozeUntil, now() + 600);
    EXPECT_EQ(day().meetingUntil, now() + 900);
    ok("resume");
    EXPECT_FALSE(day().paused);
    EXPECT_FALSE(day().snoozeUntil);
    EXPECT_FALSE(day().meetingUntil);
    EXPECT_EQ(sim.writes.size(), 2u);
}

TEST_F(Commands, UndoRemovesOnlyTheNewestEntry) {
    // Undo on an empty day still succeeds and wakes the engine, but writes nothing and publishes
    // no state, since nothing changed.
    EXPECT_EQ(ok("undo_last"), "null");
    EXPECT_TRUE(sim.writes.empty());  // nothing changed, nothing written
    EXPECT_TRUE(sim.take_events("pluvo:state").empty());
    EXPECT_TRUE(woken());

    // Two entries plus marker values for peeks and celebratingUntil, to show that undo removes
    // only the last entry and leaves the rest alone.
    day().entries = {{now() - 600, 200, DrinkKind::water}, {now() - 60, 300, DrinkKind::tea}};
    day().peeks = 1;
    sim.state().celebratingUntil = now() + 5;
    ok("undo_last");
    EXPECT_EQ(day().entries, (std::vector<Entry>{{now() - 600, 200, DrinkKind::water}}));
    EXPECT_EQ(day().peeks, 1);
    EXPECT_EQ(sim.state().celebratingUntil, now() + 5);
    EXPECT_EQ(sim.writes.size(), 1u);
}

// The requested day count is clamped to 1..400, so 0 answers one row and 1000 answers 400. The
// rows lambda yields 0 when the answer is not a JSON array, which makes that case fail visibly.
TEST_F(Commands, HistoryAnswersOneToFourHundredRows) {
    const auto rows = [&](uint32_t days) {
        auto parsed = parse_json(ok("get_history", R"({"days":)" + std::to_string(days) + "}"));
        return parsed.ok() && parsed->is_array() ? parsed->if_array()->size() : 0;
    };
    EXPECT_EQ(rows(0), 1u);
    EXPECT_EQ(rows(1), 1u);
    EXPECT_EQ(rows(7), 7u);
    EXPECT_EQ(rows(400), 400u);
    EXPECT_EQ(rows(1000), 400u);
    // With days 2, rows run oldest first: the day before, with no intake and not a work day, then
    // today holding the 300 ml entry; both use the goal of 1500.
    day().entries = {{now(), 300, DrinkKind::water}};
    EXPECT_EQ(ok("get_history", R"({"days":2})"),
              R"([{"date":"2025-06-15","intakeMl":0,"goalMl":1500,"workDay":false},)"
              R"({"date":"2025-06-16","intakeMl":300,"goalMl":1500,"workDay":true}])");
    // Reading history is read-only and does not wake the engine.
    EXPECT_FALSE(woken());
}

// Entries come back in stored order, taken from the end: count 2 gives the last two, and a count
// of 4294967295 gives all three without overflowing.
TEST_F(Commands, GetEntriesAnswersTheLatestOfTodaysEntries) {
    day().entries = {{now() - 600, 200, DrinkKind::water}, {now() - 300, 300, DrinkKind::tea}, {now(), 50, DrinkKind::milk}};
    EXPECT_EQ(ok("get_entries", R"({"count":0})"), "[]");
    EXPECT_EQ(ok("get_entries", R"({"count":2})"),
              "[{\"at\":" + std::to_string(now() - 300) + R"(,"ml":300,"kind":"tea"},{"at":)" + std::to_string(now()) +
                  R"(,"ml":50,"kind":"milk"}])");
    auto all = parse_json(ok("get_entries", R"({"count":4294967295})"));
    ASSERT_TRUE(all.ok() && all->is_array());
    EXPECT_EQ(all->if_array()->size(), 3u);
    EXPECT_FALSE(woken());
    EXPECT_TRUE(sim.writes.empty());
}

// The answer must equal a snapshot built directly from the current state and clock with the last
// argument false, and must begin with today's date.
TEST_F(Commands, GetStateAnswersTheSnapshotAndChangesNothing) {
    const std::string answer = ok("get_state");
    EXPECT_EQ(answer, write_snapshot(build_snapshot(sim.state(), sim.clock.local_now(), false)));
    EXPECT_EQ(answer.rfind(R"({"date":"2025-06-16")", 0), 0u);
    EXPECT_FALSE(woken());
    EXPECT_TRUE(sim.writes.empty());
    EXPECT_TRUE(sim.shell.events().empty());
}

// The running version is stored even when no news is pending. When news is pending, newsAt is
// cleared and an older seenVersion is overwritten.
TEST_F(Commands, NewsSeenStoresThisVersionEvenWithoutNews) {
    ok("news_seen");
    EXPECT_EQ(sim.store().settings.seenVersion, "0.5.8");
    sim.state().newsAt = "island";
    sim.store().settings.seenVersion = "0.5.0";
    ok("news_seen");
    EXPECT_FALSE(sim.state().newsAt);
    EXPECT_EQ(sim.store().settings.seenVersion, "0.5.8");
    EXPECT_TRUE(woken());
}

// Each pet command sends exactly one message of its own kind on the pet channel; pet_open carries
// its flag through as CardOpen. None of them writes or wakes.
TEST_F(Commands, PetCommandsGoOnThePetChannel) {
    const std::vector<std::pair<std::string, PetCommand>> cases{
        {"pet_grab", pet_command::Grab{}},
        {"pet_call", pet_command::Call{}},
        {"pet_peek", pet_command::SidePeek{}},
        {"pet_retreat", pet_command::Retreat{}},
        {"pet_sync", pet_command::Sync{}},
    };
    for (const auto& [name, command] : cases) {
        EXPECT_EQ(ok(name), "null");
        EXPECT_EQ(sim.take_pet_commands(), std::vector<PetCommand>{command}) << name;
    }
    ok("pet_open", R"({"open":true})");
    ok("pet_open", R"({"open":false})");
    EXPECT_EQ(sim.take_pet_commands(),
              (std::vector<PetCommand>{pet_command::CardOpen{true},
                                       pet_command::CardOpen{false}}));
    EXPECT_FALSE(woken());
    EXPECT_TRUE(sim.writes.empty());
}

// test_reminder asks for peek level 1 with the test flag. island_mode passes the parsed mode on,
// and open_dashboard calls the dashboard hook.
TEST_F(Commands, ActionsOfOtherPartsAreCalledAsAsked) {
    ok("test_reminder");
    ok("open_dashboard");
    ok("island_mode", R"({"mode":"collapsed"})");
    ok("island_mode", R"({"mode":"expanded"})");
    EXPECT_EQ(hooks, (Log{"show_peek 1 test", "open_dashboard", "island_mode 0", "island_mode 2"}));
    hooks.clear();

    // island_carry only spawns a thread with an empty name and answers at once; the hook runs only
    // when the test runs that thread's body.
    EXPECT_EQ(ok("island_carry"), "null");
    EXPECT_TRUE(hooks.empty());  // the drag runs on its own thread
    auto drag = sim.threads.take("");
    ASSERT_TRUE(drag);
    drag->body();
    EXPECT_EQ(hooks, (Log{"run_island_carry"}));

    // Quitting asks the shell to exit with code 0 and still answers null.
    EXPECT_EQ(ok("quit_app"), "null");
    EXPECT_EQ(sim.shell.exit_codes(), (std::vector<int>{0}));
}

// The array form is positional: the five values given set goal, unit, the two day times and the
// work days, while the remaining fields keep their defaults. A change of goal also reaches today's
// goal.
TEST_F(Commands, SettingsArriveWholeAsAnObjectOrAnArray) {
    ok("update_settings",
       R"({"settings":[2500,"oz",600,1020,[true,true,true,true,true,true,false]]})");
    EXPECT_EQ(sim.store().settings.goalMl, 2500u);
    EXPECT_EQ(sim.store().settings.unit, Unit::oz);
    EXPECT_EQ(sim.store().settings.glasses,
              (std::array<uint32_t, 3>{150, 250, 500}));  // the rest: defaults
    EXPECT_EQ(day().goalMl, 2500u);

    // The object form replaces the settings as a whole, so unit returns to ml when it is left out.
    // An unknown key given twice is ignored, and a goal of 100 is raised to 500 when the settings
    // are applied. Turning showPet off calls update_visibility.
    ok("update_settings",
       R"({"settings":{"goalMl":100,"futureKey":1,"futureKey":2,"showPet":false}})");
    EXPECT_EQ(sim.store().settings.goalMl, 500u);  // repaired by applying, not by reading
    EXPECT_EQ(sim.store().settings.unit, Unit::ml);
    EXPECT_EQ(hooks, (Log{"update_visibility"}));
}

// The bridge goes through the app registry rather than a direct App reference, so the registry is
// filled first.
TEST_F(Commands, TheBridgeReachesTheAppThroughTheShell) {
    sim.apps.set(sim.app);
    const PageCommandHandler handler = [this](const PageCommand& c) {
        return handle_command(sim.apps, c);
    };

    // An unknown name yields the same text that command_not_found builds.
    const CommandAnswer unknown = answer_page_command(handler, {"island", "Get_State", "{}"});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.text, command_not_found("Get_State"));

    // JSON that fails to parse is refused under the command's name, and the snooze does not
    // happen.
    const CommandAnswer broken =
        answer_page_command(handler, {"dashboard", "snooze", R"({"minutes":5)"});
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.text.find("`snooze`"), std::string::npos);
    EXPECT_FALSE(day().snoozeUntil);

    const CommandAnswer snoozed =
        answer_page_command(handler, {"dashboard", "snooze", R"({"minutes":5})"});
    EXPECT_TRUE(snoozed.ok);
    EXPECT_EQ(snoozed.text, "null");
    EXPECT_EQ(day().snoozeUntil, now() + 300);

    // A command's own error text is passed back unchanged.
    const CommandAnswer refused =
        answer_page_command(handler, {"dashboard", "set_shortcut", R"({"keys":"Nope"})"});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "unreadable");
}

// ---- set_shortcut ----

TEST_F(Commands, AShortcutThatCannotBeKeptIsUnreadable) {
    // Unknown keys, empty or blank text, a missing key after the last plus, a modifier after the
    // key, an over-long combination and 1 MiB of text are all refused as "unreadable", and nothing
    // is stored, registered, written or woken.
    const std::vector<std::string> texts{
        "Control+Alt+Nope",
        "",
        "   ",
        "Control+Alt+",
        "KeyW+Control",
        // Parses, but is longer than a stored shortcut may be: the next settings change
        // would silently replace it.
        "Control+Alt+Shift+Super+Control+Alt+Shift+Super+KeyW",
        std::string(1 << 20, 'K'),
    };
    for (const std::string& keys : texts) {
        SCOPED_TRACE(keys.substr(0, 60));
        EXPECT_EQ(error("set_shortcut", R"({"keys":")" + keys + R"("})"), "unreadable");
        EXPECT_EQ(sim.store().settings.shortcut, kDefaultShortcut);
        EXPECT_TRUE(shortcuts.calls().empty());
        EXPECT_TRUE(sim.writes.empty());
        EXPECT_FALSE(woken());
    }
}

// When the new keys are held by another program, the old combination is unregistered, the new one
// fails to register, and the old one is registered again. The fake then holds only the default,
// and the stored setting is unchanged.
TEST_F(Commands, AShortcutTakenElsewhereKeepsThePreviousOne) {
    shortcuts.take(testing::combo("Control+Shift+KeyD"));
    const std::string e = error("set_shortcut", R"({"keys":"Control+Shift+KeyD"})");
    EXPECT_EQ(e, "taken: the keys Control+Shift+KeyD are already grabbed by another program");
    EXPECT_EQ(shortcuts.calls(), (Log{"unregister Control+Alt+KeyW", "register Control+Shift+KeyD",
                                      "register Control+Alt+KeyW"}));
    EXPECT_EQ(accelerators(shortcuts.registered()), (Log{"Control+Alt+KeyW"}));
    EXPECT_EQ(sim.store().settings.shortcut, kDefaultShortcut);
    EXPECT_TRUE(sim.writes.empty());
    EXPECT_FALSE(woken());
}

// Parsing ignores case and modifier order, so the combination is registered under its canonical
// text while the setting keeps the exact text that was sent.
TEST_F(Commands, ANewShortcutIsRegisteredAndStoredExactlyAsSent) {
    EXPECT_EQ(ok("set_shortcut", R"({"keys":"shift+CONTROL+KeyD"})"), "null");
    EXPECT_EQ(accelerators(shortcuts.registered()), (Log{"Control+Shift+KeyD"}));
    EXPECT_EQ(sim.store().settings.shortcut, "shift+CONTROL+KeyD");
    EXPECT_EQ(sim.writes.size(), 1u);
    EXPECT_TRUE(woken());
}

// The default is unregistered first and a second, untouched fake is swapped in, so any shortcut
// call at all would show up on it.
TEST_F(Commands, WithTheHotkeyOffTheShortcutIsOnlyStored) {
    sim.store().settings.hotkey = false;
    (void)shortcuts.unregister_shortcut(testing::combo(kDefaultShortcut));
    sim::SimGlobalShortcuts untouched;
    sim.app->platform.shortcuts = &untouched;
    EXPECT_EQ(ok("set_shortcut", R"({"keys":"Control+Shift+KeyD"})"), "null");
    EXPECT_EQ(sim.store().settings.shortcut, "Control+Shift+KeyD");
    EXPECT_TRUE(untouched.calls().empty());
    EXPECT_TRUE(untouched.registered().empty());
}

// The same keys in another order name the combination that is already registered, so only the
// stored text changes.
TEST_F(Commands, AnotherSpellingOfTheRegisteredKeysIsStoredWithoutRegistering) {
    EXPECT_EQ(ok("set_shortcut", R"({"keys":"Alt+Control+KeyW"})"), "null");
    EXPECT_TRUE(shortcuts.calls().empty());
    EXPECT_EQ(sim.store().settings.shortcut, "Alt+Control+KeyW");
}

}  // namespace
}  // namespace pluvo
