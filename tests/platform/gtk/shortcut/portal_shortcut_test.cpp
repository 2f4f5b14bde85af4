// The global shortcut through a stand-in for the desktop portal on a private message bus: the
// stored keys are bound as the preferred trigger, the portal's activations are presses and
// releases, a binding the portal refuses is the recorder's "taken", and a portal that cannot
// serve the shortcut hands it to the X11 grab.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/apply_settings.h"
#include "app/commands.h"
#include "app/shortcut_handler.h"
#include "model/json_value.h"
#include "platform/gtk/shortcut/portal_global_shortcuts.h"
#include "platform/sim/sim_global_shortcut.h"
#include "support/gtk/main_loop.h"
#include "support/processes.h"
#include "support/sim_app.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

class PortalShortcut : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::program_installed("dbus-daemon") ||
            testing::run_program({kPython, "-c", "import dbus, dbus.service, gi"}) != 0) {
            GTEST_SKIP() << "dbus-daemon or python3-dbus/python3-gi is missing";
        }
        bus_ = testing::start_private_bus(dir_.path().string() + "/bus");
        ASSERT_TRUE(bus_.has_value()) << "dbus-daemon did not start";
    }
    void TearDown() override {
        shortcuts_.reset();
        portal_.reset();
    }

    // kind: as the stand-in's --portal takes it; answer_after: seconds it lets a binding wait,
    // as a desktop asking its user; limit: how long the component waits for an answer.
    void start_portal(const std::string& kind, double answer_after = 0,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const char* source = std::getenv("PLUVO_SOURCE_DIR");
        std::vector<std::string> args{kPython,
                                      std::string(source != nullptr ? source : ".") +
                                          "/tests/desktop/fake_desktop_services.py",
                                      "--address", bus_->first_line(), "--portal", kind, "--record", record_path(),
                                      "--ready-fd", "{fd}"};
        if (answer_after > 0) {
            args.push_back("--answer-after");
            args.push_back(std::to_string(answer_after));
        }
        portal_ = testing::ServerProcess::start(args);
        ASSERT_TRUE(portal_.has_value()) << "the stand-in portal did not start";
        PortalShortcutOptions options;
        options.bus_address = bus_->first_line();
        options.answer_limit = limit;
        options.fallback = &grabs_;
        auto made = PortalGlobalShortcuts::create(std::move(options));
        ASSERT_TRUE(made.ok()) << made.error();
        shortcuts_ = std::move(*made);
        sim_.app->platform.shortcuts = shortcuts_.get();
        shortcuts_->set_handler([this](const KeyCombination& combo, ShortcutState state) {
            seen_.push_back(state == ShortcutState::Pressed ? "press" : "release");
            // A filter of the test's own: each test's sim clock starts at the same instant.
            handle_shortcut(*sim_.app, repeat_filter_, combo, state);
        });
    }

    std::string record_path() const { return dir_.path().string() + "/calls"; }
    std::vector<std::string> calls() const {
        std::ifstream in(record_path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The stand-in's test call (Press: the portal reports the bound shortcut pressed and let go).
    bool portal_press(const char* call = "Press") {
        GError* error = nullptr;
        GDBusConnection* c = g_dbus_connection_new_for_address_sync(
            bus_->first_line().c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_clear_error(&error);
        if (c == nullptr) return false;
        GVariant* reply = g_dbus_connection_call_sync(c, "org.freedesktop.portal.Desktop",
                                                      "/org/freedesktop/portal/desktop", "test.FakePortal", call,
                                                      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        g_clear_error(&error);
        if (reply != nullptr) g_variant_unref(reply);
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
        return reply != nullptr;
    }

    // Runs the main loop until the handler has seen `count` calls.
    void wait_for_handler(std::size_t count) {
        testing::run_main_loop_until([&] { return seen_.size() >= count; });
    }

    std::optional<Result<std::string>> set_shortcut(const std::string& keys) {
        auto args = parse_json(R"({"keys":")" + keys + R"("})");
        return handle_command(*sim_.app, "set_shortcut", *args);
    }

    testing::TempDir dir_;
    std::optional<testing::ServerProcess> bus_;
    std::optional<testing::ServerProcess> portal_;
    sim::SimGlobalShortcuts grabs_;  // in the X11 grab's place
    std::unique_ptr<PortalGlobalShortcuts> shortcuts_;
    testing::SimApp sim_;
    std::vector<std::string> seen_;
    ShortcutRepeatFilter repeat_filter_;
};

TEST(PortalTrigger, StoredKeysAsThePortalWritesThem) {
    struct Case {
        const char* keys;
        const char* trigger;
    };
    const std::vector<Case> cases = {
        {"Control+Alt+KeyW", "CTRL+ALT+w"},
        {"Control+Shift+Digit4", "CTRL+SHIFT+4"},
        {"Super+Alt+F5", "ALT+LOGO+F5"},
        {"Control+Alt+Space", "CTRL+ALT+space"},
        {"Control+Alt+ArrowUp", "CTRL+ALT+Up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        auto combo = parse_shortcut(c.keys);
        ASSERT_TRUE(combo.ok());
        EXPECT_EQ(portal_trigger(*combo), std::optional<std::string>(c.trigger));
    }
}

TEST_F(PortalShortcut, TheStoredKeysAreBoundAndAnActivationLogsTheMiddleGlass) {
    struct Case {
        const char* kind;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"binds", {"CreateSession pluvo log-drink CTRL+ALT+w", "BindShortcuts log-drink CTRL+ALT+w"}},
        // Bound with the session: asking again would open the desktop's shortcut settings.
        {"with-session", {"CreateSession pluvo log-drink CTRL+ALT+w"}},
    };
    sim_.start_day();
    sim_.store().settings.onboarded = true;
    const KeyCombination keys = make_combination(kModControl | kModAlt, "KeyW");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        shortcuts_.reset();
        portal_.reset();
        std::filesystem::remove(record_path());
        seen_.clear();
        sim_.store().day.entries.clear();
        sim_.clock.advance(std::chrono::seconds(1));  // each case's press is a press of its own
        start_portal(c.kind);
        ASSERT_EQ(shortcuts_->register_shortcut(keys), std::nullopt);
        EXPECT_TRUE(shortcuts_->shortcut_registered(keys));
        EXPECT_EQ(calls(), c.calls);

        ASSERT_TRUE(portal_press());
        wait_for_handler(2);
        EXPECT_EQ(seen_, (std::vector<std::string>{"press", "release"}));
        ASSERT_EQ(sim_.store().day.entries.size(), 1u);
        EXPECT_EQ(sim_.store().day.entries[0].ml, 250u);
        EXPECT_EQ(sim_.store().day.entries[0].kind, DrinkKind::water);

        // Letting go of the keys closes the portal's session: the portal sends nothing more.
        ASSERT_EQ(shortcuts_->unregister_shortcut(keys), std::nullopt);
        EXPECT_FALSE(shortcuts_->shortcut_registered(keys));
        EXPECT_EQ(calls().back(), "Close");
        EXPECT_FALSE(portal_press());

        // Bound again, under the same session token: the desktop keeps one entry for us.
        ASSERT_EQ(shortcuts_->register_shortcut(keys), std::nullopt);
        EXPECT_EQ(calls()[c.calls.size() + 1], c.calls[0]);
        EXPECT_TRUE(grabs_.calls().empty()) << "the X11 grab was used beside a working portal";
    }
}

// A portal that never answers, answers too late, or answers without binding anything: the
// X11 grab takes the keys once the answer limit has passed, standard error says so once, and
// the portal's session is closed, so a late answer binds nothing.
TEST_F(PortalShortcut, APortalThatCannotServeHandsTheKeysToTheX11Grab) {
    struct Case {
        const char* kind;
        double answer_after;
        const char* said;
        bool waits_out_the_limit;
    };
    const std::vector<Case> cases = {
        {"silent", 0,
         "shortcut: the desktop portal could not bind the keys Control+Alt+KeyW: no answer to CreateSession within "
         "0.5 s; the X11 key grab takes the shortcut only while an X11 window has focus\n",
         true},
        {"binds", 1.5,
         "shortcut: the desktop portal could not bind the keys Control+Alt+KeyW: no answer to BindShortcuts within "
         "0.5 s; the X11 key grab takes the shortcut only while an X11 window has focus\n",
         true},
        {"empty", 0,
         "shortcut: the desktop portal bound no shortcut for the keys Control+Alt+KeyW; the X11 key grab takes the "
         "shortcut only while an X11 window has focus\n",
         false},
    };
    sim_.start_day();
    sim_.store().settings.onboarded = true;
    const KeyCombination keys = make_combination(kModControl | kModAlt, "KeyW");
    const KeyCombination other = make_combination(kModControl | kModAlt, "KeyQ");
    constexpr auto limit = std::chrono::milliseconds(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        shortcuts_.reset();
        portal_.reset();
        grabs_.unregister_shortcut(keys);
        grabs_.unregister_shortcut(other);
        std::filesystem::remove(record_path());
        sim_.store().day.entries.clear();
        sim_.clock.advance(std::chrono::seconds(1));  // each case's press is a press of its own
        start_portal(c.kind, c.answer_after, limit);

        ::testing::internal::CaptureStderr();
        const auto asked = std::chrono::steady_clock::now();
        const auto answer = shortcuts_->register_shortcut(keys);
        const auto waited = std::chrono::steady_clock::now() - asked;
        // Later registrations go straight to the grab, and nothing more is said.
        const auto again = shortcuts_->register_shortcut(other);
        const std::string said = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(answer, std::nullopt);
        EXPECT_EQ(again, std::nullopt);
        EXPECT_EQ(said, c.said);
        if (c.waits_out_the_limit) {
            EXPECT_GE(waited, limit);
        }
        EXPECT_TRUE(shortcuts_->shortcut_registered(keys));
        EXPECT_EQ(grabs_.registered(), (std::vector<KeyCombination>{keys, other}));
        // A press of the grabbed keys logs the middle glass.
        ASSERT_TRUE(grabs_.fire(keys, ShortcutState::Pressed));
        ASSERT_EQ(sim_.store().day.entries.size(), 1u);
        EXPECT_EQ(sim_.store().day.entries[0].ml, 250u);
        const std::vector<std::string> asked_portal = calls();
        ASSERT_FALSE(asked_portal.empty());
        EXPECT_EQ(asked_portal.front(), "CreateSession pluvo log-drink CTRL+ALT+w");
        EXPECT_EQ(std::count(asked_portal.begin(), asked_portal.end(), asked_portal.front()), 1)
            << "the portal was asked again after it could not serve";
        EXPECT_FALSE(portal_press()) << "the portal's session is still open";
    }
}

TEST_F(PortalShortcut, ARefusedBindingIsTakenAndTheStoredKeysStay) {
    start_portal("refuses");
    sim_.store().settings.shortcut = "Control+Alt+KeyQ";
    sim_.store().settings.hotkey = true;

    auto answer = set_shortcut("Control+Alt+KeyW");
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), "taken: the keys Control+Alt+KeyW are already grabbed by another program");
    EXPECT_EQ(sim_.store().settings.shortcut, "Control+Alt+KeyQ");
    EXPECT_FALSE(shortcuts_->shortcut_registered(make_combination(kModControl | kModAlt, "KeyW")));
    EXPECT_TRUE(sim_.writes.empty());
    EXPECT_TRUE(grabs_.calls().empty()) << "a refusal is the user's answer, not a portal that cannot serve";
}

// Which activations are presses of ours. The desktop's dialog may still hold the binding's answer
// when its user, having confirmed, presses the keys: that press logs. An activation that names
// another program's session logs nothing, though it comes to us with our shortcut's id.
TEST_F(PortalShortcut, OurSessionsActivationsArePressesFromTheMomentOfBinding) {
    struct Case {
        const char* what;
        double answer_after;
        std::vector<const char*> presses;  // the stand-in's test calls, in turn
    };
    const std::vector<Case> cases = {
        {"pressed while the binding's answer waits", 2.0, {"Press"}},
        {"another program's session, then ours", 0, {"PressElsewhere", "Press"}},
    };
    sim_.apps.set(sim_.app);
    sim_.start_day();
    sim_.store().settings.onboarded = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shortcuts_.reset();
        portal_.reset();
        std::filesystem::remove(record_path());
        seen_.clear();
        sim_.store().day.entries.clear();
        sim_.store().settings.hotkey = true;
        sim_.store().settings.shortcut = "Control+Alt+KeyQ";
        sim_.clock.advance(std::chrono::seconds(1));  // each case's press is a press of its own
        start_portal("binds", c.answer_after);

        std::mutex mutex;
        std::optional<CommandAnswer> heard;  // set from the component's thread, as the shell's queue does
        auto answered = [&] {
            std::lock_guard lock(mutex);
            return heard.has_value();
        };
        const PageCommand call("dashboard", "set_shortcut", R"({"keys":"Control+Alt+KeyW"})",
                               [&](CommandAnswer answer) {
                                   std::lock_guard lock(mutex);
                                   heard = std::move(answer);
                               });
        ASSERT_TRUE(handle_command(sim_.apps, call).has_value());
        // A tick wakes the loop, which waits for the stand-in's record and the answer.
        const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        ASSERT_TRUE(testing::run_main_loop_until([&] { return calls().size() >= 2; }));
        if (c.answer_after > 0) {
            ASSERT_FALSE(answered()) << "the binding was answered before the press";
        } else {
            ASSERT_TRUE(testing::run_main_loop_until(answered));
        }

        // The stand-in's signals come in the order sent: once our press is let go, every
        // activation sent before it has been heard.
        for (const char* press : c.presses) ASSERT_TRUE(portal_press(press)) << press;
        ASSERT_TRUE(testing::run_main_loop_until(
            [&] { return std::find(seen_.begin(), seen_.end(), "release") != seen_.end(); }));
        EXPECT_EQ(seen_, (std::vector<std::string>{"press", "release"}));
        ASSERT_EQ(sim_.store().day.entries.size(), 1u);
        EXPECT_EQ(sim_.store().day.entries[0].ml, 250u);

        const bool answer_came = testing::run_main_loop_until(answered);
        g_source_remove(tick);
        ASSERT_TRUE(answer_came);
        std::lock_guard lock(mutex);
        EXPECT_EQ(heard->text, "null");
        EXPECT_EQ(sim_.store().settings.shortcut, "Control+Alt+KeyW");
    }
}

// A desktop that asks its user before binding keeps the portal's answer waiting. Meanwhile
// the main loop turns (a timeout on it keeps firing), and the outcome comes with the answer:
// the page hears it then, and only then do the keys work.
struct WaitingCase {
    const char* name;
    bool refuse;
    bool through_settings;  // else the recorder's set_shortcut
    const char* answer;     // what the page hears: "null" or the error text
    const char* stored;
    bool bound;
};

void PrintTo(const WaitingCase& c, std::ostream* os) { *os << c.name; }

class PortalThatWaits : public PortalShortcut, public ::testing::WithParamInterface<WaitingCase> {};

gboolean count_tick(gpointer data) {
    ++*static_cast<int*>(data);
    return G_SOURCE_CONTINUE;
}

TEST_P(PortalThatWaits, TheMainLoopTurnsUntilThePortalAnswers) {
    const WaitingCase& c = GetParam();
    start_portal(c.refuse ? "refuses" : "binds", 2.0);
    sim_.start_day();
    sim_.store().settings.onboarded = true;
    sim_.store().settings.shortcut = "Control+Alt+KeyQ";
    sim_.store().settings.hotkey = !c.through_settings;
    sim_.apps.set(sim_.app);
    const KeyCombination keys = make_combination(kModControl | kModAlt, "KeyW");

    int ticks = 0;
    const guint ticker = g_timeout_add(20, count_tick, &ticks);
    std::mutex mutex;
    std::optional<CommandAnswer> heard;  // set from the component's thread, as the shell's queue does
    auto done = [&] {
        if (c.through_settings) return shortcuts_->shortcut_registered(keys);
        std::lock_guard lock(mutex);
        return heard.has_value();
    };
    if (c.through_settings) {
        Settings next = sim_.store().settings;
        next.hotkey = true;
        next.shortcut = "Control+Alt+KeyW";
        update_settings(*sim_.app, next);
    } else {
        const PageCommand call("dashboard", "set_shortcut", R"({"keys":"Control+Alt+KeyW"})",
                               [&](CommandAnswer answer) {
                                   std::lock_guard lock(mutex);
                                   heard = std::move(answer);
                               });
        const std::optional<CommandAnswer> now = handle_command(sim_.apps, call);
        ASSERT_TRUE(now.has_value());
        EXPECT_TRUE(now->later) << "answered while the portal still waits: " << now->text;
    }
    EXPECT_FALSE(done()) << "the portal's answer cannot have come yet";

    const gint64 give_up = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < give_up) g_main_context_iteration(nullptr, TRUE);
    const int ticks_while_waiting = ticks;
    g_source_remove(ticker);
    EXPECT_GE(ticks_while_waiting, 5) << "the main loop stood still while the portal waited";

    if (!c.through_settings) {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(heard.has_value());
        EXPECT_EQ(heard->text, c.answer);
        EXPECT_EQ(heard->ok, std::string(c.answer) == "null");
    }
    EXPECT_EQ(sim_.store().settings.shortcut, c.stored);
    EXPECT_EQ(shortcuts_->shortcut_registered(keys), c.bound);
    ASSERT_GE(calls().size(), 2u);
    EXPECT_EQ(calls()[1], "BindShortcuts log-drink CTRL+ALT+w");
    if (c.bound) {
        ASSERT_TRUE(portal_press());
        wait_for_handler(2);
        ASSERT_EQ(sim_.store().day.entries.size(), 1u);
        EXPECT_EQ(sim_.store().day.entries[0].ml, 250u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortalThatWaits,
    ::testing::Values(
        WaitingCase{"RecorderKeysAccepted", false, false, "null", "Control+Alt+KeyW", true},
        WaitingCase{"RecorderKeysRefused", true, false,
                    "taken: the keys Control+Alt+KeyW are already grabbed by another program", "Control+Alt+KeyQ",
                    false},
        WaitingCase{"SettingsTurnTheShortcutOn", false, true, "", "Control+Alt+KeyW", true}),
    [](const ::testing::TestParamInfo<WaitingCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pluvo
