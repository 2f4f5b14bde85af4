/*
 * Runs the pages' own commands by looking up their names in a fixed table of handlers. A call
 * arrives either with parsed JSON arguments or as a PageCommand whose argument text is parsed
 * here. Args reads each argument by key and turns a wrong, missing or repeated one into an error
 * naming the key and the command. Each handler returns JSON text or an Error. State changes go
 * through commit, and reads take the state lock. set_shortcut alone may finish after its handler
 * has returned: its PendingAnswer is either waited for or handed to the page's later answer, and
 * the reply is then marked deferred.
 */
#include "app/commands.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "app/announce.h"
#include "app/apply_settings.h"
#include "app/log_drink.h"
#include "engine/business_day.h"
#include "engine/commit.h"
#include "engine/news.h"
#include "engine/snapshot.h"
#include "engine/time_math.h"
#include "model/json_writer.h"
#include "model/store_json.h"
#include "model/utf8.h"
#include "platform/global_shortcut.h"
#include "platform/threads.h"

namespace pluvo {

namespace {

// The JSON text a command answers when it has nothing to return; most handlers end with it.
constexpr const char* kNull = "null";
// The source recorded for a drink whose call names none.
constexpr const char* kDefaultSource = "dashboard";
// A reader's message may quote what it read; the page needs the gist, not a megabyte.
constexpr std::size_t kMaxReasonBytes = 300;

// Gives "invalid argument `key` of command `command`: reason", with the reason cut to
// kMaxReasonBytes at a character boundary.
Error argument_error(std::string_view command, std::string_view key, std::string_view reason) {
    std::string message = "invalid argument `";
    message.append(key).append("` of command `").append(command).append("`: ");
    message.append(utf8_prefix_bytes(reason, kMaxReasonBytes));
    return Error{std::move(message)};
}

// How a command may answer: `later`, when the shell offers it, takes an answer after the
// handler has returned; a handler that keeps it sets `deferred`.
struct Answering {
    // Empty when the shell offers no later answer; the handler must then answer before it returns.
    std::function<void(CommandAnswer)> later;
    // Set only by set_shortcut once it has passed its answer to `later`; handle_command then
    // replies deferred and drops the handler's own result.
    bool deferred = false;
};

// A success becomes a value answer carrying its JSON text, and a failure becomes an error answer
// carrying its message.
CommandAnswer to_answer(Result<std::string> result) {
    return result ? CommandAnswer::value(std::move(result).value()) : CommandAnswer::error(result.error());
}

// Reads the arguments of one invocation. Every failure names the argument and the command.
class Args {
  public:
    // Holds references and views, not copies, so an Args must not outlive the invocation that
    // builds it.
    Args(std::string_view command, const JsonValue& args, std::string_view caller,
         Answering* answering = nullptr)
        : command_(command), args_(args), caller_(caller), answering_(answering) {}

    Answering* answering() const { return answering_; }
    // The label of the window whose page called.
    std::string_view caller() const { return caller_; }

    // A value as_u64 cannot read fails, and so does one above UINT32_MAX: 5000000000 is refused
    // rather than wrapped by the cast below.
    Result<uint32_t> u32(std::string_view key) const {
        Result<const JsonValue*> v = required(key);
        if (!v) return Error{v.error()};
        const std::optional<uint64_t> n = (*v)->as_u64();
        if (!n || *n > UINT32_MAX) return fail(key, "must be a whole number from 0 to 4294967295");
        return static_cast<uint32_t>(*n);
    }

    // Only a JSON true or false passes; a number or the string "true" fails.
    Result<bool> boolean(std::string_view key) const {
        Result<const JsonValue*> v = required(key);
        if (!v) return Error{v.error()};
        if (const bool* b = (*v)->if_bool()) return *b;
        return fail(key, "must be true or false");
    }

    // Only a missing or null key gives `fallback`; any other value that is not a boolean is an
    // error, not the fallback.
    Result<bool> optional_boolean(std::string_view key, bool fallback) const {
        Result<const JsonValue*> v = optional(key);
        if (!v) return Error{v.error()};
        if (*v == nullptr) return fallback;
        if (const bool* b = (*v)->if_bool()) return *b;
        return fail(key, "must be true or false");
    }

    // Returns a copy of the string; an empty string is accepted.
    Result<std::string> text(std::string_view key) const {
        Result<const JsonValue*> v = required(key);
        if (!v) return Error{v.error()};
        if (const std::string* s = (*v)->if_string()) return *s;
        return fail(key, "must be a text");
    }

    Result<std::string> optional_text(std::string_view key, std::string_view fallback) const {
        Result<const JsonValue*> v = optional(key);
        if (!v) return Error{v.error()};
        if (*v == nullptr) return std::string(fallback);
        if (const std::string* s = (*v)->if_string()) return *s;
        return fail(key, "must be a text");
    }

    // The reason from read_drink_kind is wrapped so that the message also names the key and the
    // command.
    Result<DrinkKind> drink_kind(std::string_view key, DrinkKind fallback) const {
        Result<const JsonValue*> v = optional(key);
        if (!v) return Error{v.error()};
        if (*v == nullptr) return fallback;
        Result<DrinkKind> kind = read_drink_kind(**v);
        if (!kind) return fail(key, kind.error());
        return kind;
    }

    // The match is exact, case included, so "Peek" fails.
    Result<IslandMode> island_mode(std::string_view key) const {
        Result<const JsonValue*> v = required(key);
        if (!v) return Error{v.error()};
        if (const std::string* s = (*v)->if_string()) {
            if (*s == "collapsed") return IslandMode::collapsed;
            if (*s == "peek") return IslandMode::peek;
            if (*s == "expanded") return IslandMode::expanded;
        }
        return fail(key, "must be \"collapsed\", \"peek\" or \"expanded\"");
    }

    // The record is returned as read_settings gives it; update_settings normalises it before
    // storing.
    Result<Settings> settings(std::string_view key) const {
        Result<const JsonValue*> v = required(key);
        if (!v) return Error{v.error()};
        Result<Settings> s = read_settings(**v);
        if (!s) return fail(key, s.error());
        return s;
    }

  private:
    Error fail(std::string_view key, std::string_view reason) const {
        return argument_error(command_, key, reason);
    }

    // The argument's value; nullptr when the key is missing or null.
    Result<const JsonValue*> optional(std::string_view key) const {
        // Scans every member even after a match, so a key given twice is an error instead of
        // letting the first or the last win. Arguments that are not an object read as if every key
        // were missing.
        const JsonValue* found = nullptr;
        if (const JsonValue::Object* members = args_.if_object()) {
            for (const JsonValue::Member& m : *members) {
                if (m.first != key) continue;
                if (found != nullptr) return fail(key, "is given twice");
                found = &m.second;
            }
        }
        // Null counts as missing: {"kind": null} takes the fallback, and a required key set to
        // null is reported as missing.
        if (found != nullptr && found->is_null()) found = nullptr;
        return found;
    }

    Result<const JsonValue*> required(std::string_view key) const {
        Result<const JsonValue*> v = optional(key);
        // An error from optional, such as a repeated key, passes through unchanged.
        if (v && *v == nullptr) return fail(key, "is missing");
        return v;
    }

    // Views into the table's command name and the caller's label; args_ refers to arguments that
    // the caller owns.
    std::string_view command_;
    const JsonValue& args_;
    std::string_view caller_;
    // Null for the handle_command that takes parsed arguments, so those calls can never be
    // deferred.
    Answering* answering_;
};

// The answer of a command whose work runs elsewhere: handed to the page's later answer when
// the shell offers one, else waited for.
class PendingAnswer {
  public:
    // From the thread that did the work.
    void give(Result<std::string> result) {
        // The callback is taken out under the lock but called after the lock is released, so a
        // slow answer does not block take.
        std::function<void(Result<std::string>)> to;
        {
            std::lock_guard lock(mutex_);
            // No later answer has been registered: keep the result and wake a take that is
            // waiting.
            if (!respond_) {
                result_ = std::move(result);
                ready_.notify_all();
                return;
            }
            to = std::move(respond_);
        }
        to(std::move(result));
    }

    // The answer when it is there already, or when `later` is empty (then after waiting for
    // it); otherwise nullopt, and `later` gets it when it comes.
    std::optional<Result<std::string>> take(std::function<void(Result<std::string>)> later) {
        std::unique_lock lock(mutex_);
        // `later` is registered only while no result exists. If give came first, the wait below
        // returns at once, so exactly one of the two paths delivers the answer.
        if (!result_ && later) {
            respond_ = std::move(later);
            return std::nullopt;
        }
        // With an empty `later`, this blocks the calling thread until give runs.
        ready_.wait(lock, [this] { return result_.has_value(); });
        return std::move(result_);
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    // Set by give when no callback has been registered.
    std::optional<Result<std::string>> result_;
    // Set by take when the answer may come later; give moves it out and calls it once.
    std::function<void(Result<std::string>)> respond_;
};

// Dereferences the clock without a check, unlike shell and threads, so every command that calls
// this needs a clock.
int64_t now_unix(App& app) {
    return app.platform.clock->local_now().unix;
}

// The page always gets null; nothing about how the pet takes the command comes back.
Result<std::string> pet_command(App& app, PetCommand command) {
    send_pet_command(app, command);
    return std::string(kNull);
}

// A deadline `minutes` from now, never further than `cap` minutes.
int64_t deadline_in(int64_t now, uint32_t minutes, uint32_t cap) {
    // Minutes above `cap` are clamped before the conversion to seconds; for example, 90 minutes
    // with a cap of 60 at now = 1000 gives sat_add(1000, 3600) = 4600.
    return sat_add(now, static_cast<int64_t>(std::min(minutes, cap)) * 60);
}

// Texts that the next settings change would replace by the default are refused up front,
// so that what the user recorded is what stays stored.
bool shortcut_text_kept(const std::string& keys) {
    // Runs the text alone through normalise_settings; if it comes back changed, storing it would
    // not keep it.
    Settings probe;
    probe.shortcut = keys;
    return normalise_settings(probe).shortcut == keys;
}

// Registers `next` in place of the stored keys and stores `keys`; the previous keys stay
// registered and stored when the system refuses the new ones.
Result<std::string> replace_shortcut(App& app, const std::string& keys, const KeyCombination& next) {
    // Both values are read under the lock, which is released before any registration.
    KeyCombination old;
    bool hotkey = false;
    {
        StateGuard guard = lock_state(app);
        old = parse_stored_shortcut(app.state.store.settings.shortcut);
        hotkey = app.state.store.settings.hotkey;
    }
    // The component is reached without the state lock: registering may wait for the main thread.
    if (hotkey) {
        // apply_shortcut unregisters `old` before it tries `next`, so after a refusal `old` must
        // be registered again, with nothing to remove first.
        if (std::optional<std::string> refused = apply_shortcut(app, true, old, next)) {
            (void)apply_shortcut(app, true, std::nullopt, old);  // the previous keys keep working
            return Error{"taken: " + *refused};
        }
    }
    // Only the text is stored. With the hotkey off nothing is registered, and update_settings
    // registers the stored keys when the hotkey is turned on.
    commit(app, [&](AppState& s) { s.store.settings.shortcut = keys; });
    return std::string(kNull);
}

// The registration may wait for the desktop (and its user, in a confirmation dialog): it runs
// where that keeps the main loop turning, and the page hears the outcome when it is known.
Result<std::string> set_shortcut(App& app, const std::string& keys, Answering* answering) {
    // Both checks give the page the same "unreadable" error.
    if (!shortcut_text_kept(keys)) return Error{"unreadable"};
    Result<KeyCombination> parsed = parse_shortcut(keys);
    if (!parsed) return Error{"unreadable"};

    // Shared between this call and the job, because the job may run on the shortcut component's
    // thread after the handler has returned.
    auto pending = std::make_shared<PendingAnswer>();
    App* target = &app;
    // The job runs at once or later on the component's thread; either way its result reaches the
    // page through `pending`.
    run_shortcut_job(app, [target, keys, next = std::move(parsed).value(), pending] {
        pending->give(replace_shortcut(*target, keys, next));
    });
    std::function<void(Result<std::string>)> later;
    // The later answer converts the result with to_answer, as handle_command would have.
    if (answering != nullptr && answering->later) {
        later = [to = answering->later](Result<std::string> result) { to(to_answer(std::move(result))); };
    }
    // Without `later` this waits for the job, so the handler blocks until the registration's
    // outcome is known.
    std::optional<Result<std::string>> now = pending->take(std::move(later));
    if (now) return std::move(*now);
    // Reached only when `later` is non-empty, which requires a non-null `answering`.
    answering->deferred = true;
    return std::string(kNull);  // not sent: the page's later answer carries the outcome
}

Result<std::string> get_history(App& app, uint32_t days) {
    // A request for zero days still gives one row, and the count is capped at kMaxHistoryDays: 0
    // gives 1 and 3 gives 3.
    const std::size_t n = days == 0 ? 1 : std::min(days, kMaxHistoryDays);
    std::vector<DaySummary> rows;
    {
        StateGuard guard = lock_state(app);
        // The rows are built under the lock; the JSON is written after the lock is released.
        rows = build_history(app.state.store.day.date, app.state, n);
    }
    JsonWriter w;
    write_history(w, rows);
    return w.take();
}

// Today's latest `count` entries, oldest first: the rows the snapshot leaves out, on request.
Result<std::string> get_entries(App& app, uint32_t count) {
    std::vector<Entry> rows;
    {
        StateGuard guard = lock_state(app);
        // Copies the rows under the lock so that writing them needs no lock.
        rows = latest_entries(app.state.store.day, count);
    }
    JsonWriter w;
    w.begin_array();
    for (const Entry& e : rows) write_entry(w, e);
    w.end_array();
    return w.take();
}

Result<std::string> get_state(App& app) {
    // The guard lives until the return value is built, so both building and writing the snapshot
    // happen under the lock.
    StateGuard guard = lock_state(app);
    return write_snapshot(build_snapshot(app.state, app.platform.clock->local_now(), app.packaged));
}

Result<std::string> island_carry(App& app) {
    // Without a thread component there is no drag, but the page still gets null.
    if (app.platform.threads != nullptr) {
        App* target = &app;
        // A drag thread that cannot start means no drag; the page is answered all the same.
        (void)app.platform.threads->spawn_thread("", 0, [target] { target->companions.run_island_carry(*target); });
    }
    return std::string(kNull);
}

using Handler = Result<std::string> (*)(App&, const Args&);

// The name a page calls and the handler run for it.
struct Command {
    std::string_view name;
    Handler run;
};

// Each handler reads its arguments in order before touching anything.
constexpr std::array<Command, 24> kCommands{{
    {"get_state", [](App& app, const Args&) { return get_state(app); }},
    {"log_drink",
     [](App& app, const Args& a) -> Result<std::string> {
         // ml is required, kind defaults to water and source to "dashboard"; a value of 0 for ml
         // is not refused here.
         Result<uint32_t> ml = a.u32("ml");
         if (!ml) return Error{ml.error()};
         Result<DrinkKind> kind = a.drink_kind("kind", DrinkKind::water);
         if (!kind) return Error{kind.error()};
         Result<std::string> source = a.optional_text("source", kDefaultSource);
         if (!source) return Error{source.error()};
         log_drink(app, *ml, *kind, *source);
         return std::string(kNull);
     }},
    {"undo_last",
     [](App& app, const Args&) -> Result<std::string> {
         // Removes the last of today's entries; on an empty day nothing changes and the page still
         // gets null.
         commit(app, [](AppState& s) {
             auto& entries = s.store.day.entries;
             if (!entries.empty()) entries.pop_back();
         });
         return std::string(kNull);
     }},
    {"update_settings",
     [](App& app, const Args& a) -> Result<std::string> {
         // No state lock is held here, which update_settings requires.
         Result<Settings> settings = a.settings("settings");
         if (!settings) return Error{settings.error()};
         update_settings(app, std::move(settings).value());
         return std::string(kNull);
     }},
    {"set_shortcut",
     [](App& app, const Args& a) -> Result<std::string> {
         Result<std::string> keys = a.text("keys");
         if (!keys) return Error{keys.error()};
         // Passes on the invocation's Answering so that the reply may come after this handler
         // returns.
         return set_shortcut(app, *keys, a.answering());
     }},
    {"snooze",
     [](App& app, const Args& a) -> Result<std::string> {
         Result<uint32_t> minutes = a.u32("minutes");
         if (!minutes) return Error{minutes.error()};
         commit(app, [&](AppState& s) {
             // A value of 0 for minutes puts the deadline at now; values above kMaxSnoozeMinutes
             // are clamped.
             s.store.day.snoozeUntil = deadline_in(now_unix(app), *minutes, kMaxSnoozeMinutes);
         });
         return std::string(kNull);
     }},
    {"resume",
     [](App& app, const Args&) -> Result<std::string> {
         // Clears the snooze, the meeting and the day's pause in a single commit.
         commit(app, [](AppState& s) {
             s.store.day.snoozeUntil.reset();
             s.store.day.meetingUntil.reset();
             s.store.day.paused = false;
         });
         return std::string(kNull);
     }},
    {"meeting",
     [](App& app, const Args& a) -> Result<std::string> {
         Result<uint32_t> minutes = a.u32("minutes");
         if (!minutes) return Error{minutes.error()};
         commit(app, [&](AppState& s) {
             // The same as snooze, with kMaxMeetingMinutes as the cap and meetingUntil as the
             // field.
             s.store.day.meetingUntil = deadline_in(now_unix(app), *minutes, kMaxMeetingMinutes);
         });
         return std::string(kNull);
     }},
    {"pause_today",
     [](App& app, const Args&) -> Result<std::string> {
         // Sets the pause only; resume is what clears it.
         commit(app, [](AppState& s) { s.store.day.paused = true; });
         return std::string(kNull);
     }},
    {"island_mode",
     [](App& app, const Args& a) -> Result<std::string> {
         Result<IslandMode> mode = a.island_mode("mode");
         if (!mode) return Error{mode.error()};
         // The mode is handed straight to the companions; the store is not committed here.
         app.companions.set_island_mode(app, *mode);
         return std::string(kNull);
     }},
    {"island_carry", [](App& app, const Args&) { return island_carry(app); }},
    {"pet_grab", [](App& app, const Args&) { return pet_command(app, pet_command::Grab{}); }},
    {"pet_open",
     [](App& app, const Args& a) -> Result<std::string> {
         Result<bool> open = a.boolean("open");
         if (!open) return Error{open.error()};
         // Requires `open`; a missing value is an error, not closed.
         return pet_command(app, pet_command::CardOpen{*open});
     }},
    {"pet_call", [](App& app, const Args&) { return pet_command(app, pet_command::Call{}); }},
    {"pet_peek", [](App& app, const Args&) { return pet_command(app, pet_command::SidePeek{}); }},
    {"pet_retreat", [](App& app, const Args&) { return pet_command(app, pet_command::Retreat{}); }},
    {"pet_sync", [](App& app, const Args&) { return pet_command(app, pet_command::Sync{}); }},
    {"news_seen",
     [](App& app, const Args&) -> Result<std::string> {
         commit(app, [](AppState& s) {
             s.newsAt.reset();
             // Drops the pending news time and records this version as seen in one commit.
             s.store.settings.seenVersion = APP_VERSION;
         });
         return std::string(kNull);
     }},
    {"get_history",
     [](App& app, const Args& a) -> Result<std::string> {
         Result<uint32_t> days = a.u32("days");
         if (!days) return Error{days.error()};
         return get_history(app, *days);
     }},
    {"get_entries",
     [](App& app, const Args& a) -> Result<std::string> {
         Result<uint32_t> count = a.u32("count");
         if (!count) return Error{count.error()};
         return get_entries(app, *count);
     }},
    {"test_reminder",
     [](App& app, const Args&) -> Result<std::string> {
         // Shows the companions' peek directly, without touching the store.
         app.companions.show_peek(app, uint8_t{1}, true);
         return std::string(kNull);
     }},
    {"open_dashboard",
     [](App& app, const Args&) -> Result<std::string> {
         app.dashboard.open(app);
         return std::string(kNull);
     }},
    {"announce",
     [](App& app, const Args& a) -> Result<std::string> {
         Result<std::string> text = a.text("text");
         if (!text) return Error{text.error()};
         Result<bool> shared = a.optional_boolean("shared", false);
         if (!shared) return Error{shared.error()};
         // The page gets JSON true or false: whether announce said the line.
         return std::string(announce(app, a.caller(), *text, *shared) ? "true" : "false");
     }},
    {"quit_app",
     [](App& app, const Args&) -> Result<std::string> {
         // Without a shell the request does nothing, and the page still gets null.
         if (Shell* shell = app.platform.shell) shell->exit_program(0);
         return std::string(kNull);
     }},
}};

// A linear search over the table, in which the first match wins.
const Command* find_command(std::string_view name) {
    const auto it = std::find_if(kCommands.begin(), kCommands.end(),
                                 [&](const Command& c) { return c.name == name; });
    return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace

// For callers that already hold parsed arguments. No later answer is offered, so set_shortcut
// waits here for its registration; an unknown name gives nullopt.
std::optional<Result<std::string>> handle_command(App& app, const std::string& name,
                                                  const JsonValue& args, std::string_view caller) {
    const Command* command = find_command(name);
    if (command == nullptr) return std::nullopt;
    return command->run(app, Args(command->name, args, caller));
}

// The name is looked up first, so an unknown name gives nullopt even when the App is absent.
std::optional<CommandAnswer> handle_command(const AppHandle& apps, const PageCommand& call) {
    const Command* command = find_command(call.name);
    if (command == nullptr) return std::nullopt;
    // Holds a shared reference so the App stays alive for the whole command.
    const std::shared_ptr<App> app = apps.get();
    // Setup registers the App before any page exists, so this is only a guard.
    if (!app) return CommandAnswer::error("command " + call.name + ": the program is not ready");
    // Argument text that is not valid JSON is refused before any handler runs, and the parser's
    // message is cut like an argument reason.
    Result<JsonValue> args = parse_json(call.argsJson);
    if (!args) {
        std::string message = "invalid arguments of command `" + call.name + "`: ";
        message.append(utf8_prefix_bytes(args.error(), kMaxReasonBytes));
        return CommandAnswer::error(std::move(message));
    }
    // Copies the page's later answer, if any, so that set_shortcut can keep it.
    Answering answering{call.answer_later, false};
    Result<std::string> answer =
        command->run(*app, Args(command->name, args.value(), call.label, &answering));
    // For a deferred command, the handler's own null result is dropped; the page's later answer
    // carries the outcome.
    if (answering.deferred) return CommandAnswer::deferred();
    return to_answer(std::move(answer));
}

}  // namespace pluvo
