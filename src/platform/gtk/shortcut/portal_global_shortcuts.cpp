#include "platform/gtk/shortcut/portal_global_shortcuts.h"

#include <gio/gio.h>
#include <xkbcommon/xkbcommon.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "model/log_line.h"
#include "platform/gtk/sensors/session_bus.h"
#include "platform/key_combination.h"

namespace pluvo {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// The one shortcut this program binds.
constexpr const char* kShortcutId = "log-drink";
// Every session of this program has the same token: a desktop that keeps an entry per session
// token (KDE's shortcut settings) then keeps one for us, not one per binding.
constexpr const char* kSessionToken = "pluvo";
// Closing a session answers at once (the portal may first have to be started).
constexpr int kCallTimeoutMs = 10000;
constexpr const char* kGrabKept = "; the X11 key grab takes the shortcut only while an X11 window has focus";

// KDE Plasma's shortcut service. The portal binds our shortcut in its component named after the
// session token; the keys the service gives that shortcut are its active keys.
constexpr const char* kGlobalAccel = "org.kde.kglobalaccel";
constexpr const char* kGlobalAccelPath = "/kglobalaccel";
constexpr const char* kGlobalAccelInterface = "org.kde.KGlobalAccel";
constexpr const char* kGlobalAccelComponents = "/component/";
constexpr const char* kGlobalAccelComponent = "org.kde.kglobalaccel.Component";

std::string error_text(GError* error) {
    std::string text = error != nullptr ? error->message : "no answer";
    g_clear_error(&error);
    return text;
}

// The portal's answer to one request: its response code and results.
struct Answer {
    guint32 code = 2;
    GVariant* results = nullptr;  // a{sv}, owned

    Answer() = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer() {
        if (results != nullptr) g_variant_unref(results);
    }
};

struct Waiting {
    std::map<std::string, std::pair<guint32, GVariant*>> responses;  // by request path
    bool timed_out = false;
};

void on_response(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) noexcept {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    auto& waiting = *static_cast<Waiting*>(data);
    guint32 code = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    auto& slot = waiting.responses[path];
    if (slot.second != nullptr) g_variant_unref(slot.second);
    slot = {code, results};
}

gboolean on_answer_limit(gpointer data) noexcept {
    static_cast<Waiting*>(data)->timed_out = true;
    return G_SOURCE_REMOVE;
}

gboolean on_cancelled(GCancellable*, gpointer data) noexcept {
    static_cast<Waiting*>(data)->timed_out = true;
    return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<std::string> portal_trigger(const KeyCombination& combo) {
    const auto code = linux_key_code(combo.code);
    if (!code) return std::nullopt;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) return std::nullopt;
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::optional<std::string> key;
    if (keymap != nullptr) {
        const xkb_keysym_t* syms = nullptr;
        // X numbers the kernel's keys 8 higher, and so does xkb.
        const int count = xkb_keymap_key_get_syms_by_level(keymap, *code + 8u, 0, 0, &syms);
        char name[64];
        if (count > 0 && xkb_keysym_get_name(syms[0], name, sizeof name) > 0) key = name;
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    if (!key) return std::nullopt;
    std::string text;
    if (combo.modifiers & kModControl) text += "CTRL+";
    if (combo.modifiers & kModAlt) text += "ALT+";
    if (combo.modifiers & kModShift) text += "SHIFT+";
    if (combo.modifiers & kModSuper) text += "LOGO+";
    return text + *key;
}

struct PortalGlobalShortcuts::State {
    PortalShortcutOptions options;
    GDBusConnection* bus = nullptr;
    std::string request_prefix;  // the portal's request paths for our connection, with a slash
    std::vector<guint> subscriptions;
    std::atomic<unsigned> tokens{0};

    std::mutex operation;  // one registration at a time
    // Set once the portal could not serve a binding: the fallback takes every one after it.
    std::atomic<bool> fallen_back{false};
    std::mutex mutex;      // guards the four below
    Handler handler;
    std::string session;   // the bound session's object path, empty for none
    std::optional<KeyCombination> bound;
    // The combination being bound in `session`: the portal signals only shortcuts it has
    // bound, and its signals may overtake our reading of its answer on another thread.
    std::optional<KeyCombination> binding;

    // Registration jobs, run in order on a thread of their own so that waiting for the portal
    // (and the user in its dialog) keeps the main loop turning. Started with the first job.
    GCancellable* stopping = g_cancellable_new();  // cancelled: every wait ends at once
    std::mutex jobs_mutex;  // guards the three below
    std::condition_variable jobs_ready;
    std::deque<std::function<void()>> jobs;
    bool stop = false;
    std::thread worker;

    void run_jobs();
    // Lets the queued jobs run, each wait cut short, and ends the thread.
    void stop_jobs();

    ~State() {
        stop_jobs();
        g_object_unref(stopping);
        for (const guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
        if (bus != nullptr) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }

    std::string next_token() { return "pluvo" + std::to_string(++tokens); }

    // Calls `method` with `parameters` and waits for the Response of the request it answers
    // with, up to the answer limit from the call. An error text when the call fails or no
    // answer comes in time.
    Result<std::unique_ptr<Answer>> request(const char* method, GVariant* parameters,
                                            const std::string& token);
    // What a binding came to: bound (no text), refused (the text for the user), or not served
    // (the text says why).
    enum class Outcome : uint8_t { bound, refused, not_served };
    std::pair<Outcome, std::string> bind(const KeyCombination& combo);
    void close_session();
    // Whether the desktop's shortcut service gives our bound shortcut any keys; none where no
    // such service answers (desktops other than KDE Plasma).
    std::optional<bool> desktop_gave_keys();
    void on_signal(const std::string& path, const std::string& interface, const std::string& member,
                   GVariant* parameters);
};

namespace {

void on_portal_signal(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                      const gchar* member, GVariant* parameters, gpointer data) noexcept {
    static_cast<PortalGlobalShortcuts::State*>(data)->on_signal(path, interface, member, parameters);
}

// The session handle in CreateSession's results: a string in most portals, a path in some.
std::string session_handle(GVariant* results) {
    GVariant* value = g_variant_lookup_value(results, "session_handle", nullptr);
    if (value == nullptr) return "";
    std::string handle;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
        handle = g_variant_get_string(value, nullptr);
    }
    g_variant_unref(value);
    return g_variant_is_object_path(handle.c_str()) ? handle : "";
}

bool lists_shortcut(GVariant* results) {
    GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (shortcuts == nullptr) return false;
    bool found = false;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        if (std::string(id) == kShortcutId) found = true;
        g_variant_unref(properties);
    }
    g_variant_unref(shortcuts);
    return found;
}

// Our one shortcut, the stored keys as its preferred trigger (a floating a(sa{sv})).
GVariant* shortcut_list(const KeyCombination& combo) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string("Log a drink"));
    if (const auto trigger = portal_trigger(combo)) {
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(trigger->c_str()));
    }
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &properties);
    return g_variant_builder_end(&shortcuts);
}

// A request's options; for CreateSession also the session's token and the shortcut to bind
// (which some desktops bind only when it comes with the session).
GVariant* request_options(const std::string& token, const KeyCombination* session_shortcut = nullptr) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (session_shortcut != nullptr) {
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(kSessionToken));
        g_variant_builder_add(&options, "{sv}", "shortcuts", shortcut_list(*session_shortcut));
    }
    return g_variant_builder_end(&options);
}

gint64 millis_left(gint64 deadline) {
    return std::max<gint64>(0, (deadline - g_get_monotonic_time()) / 1000);
}

}  // namespace

Result<std::unique_ptr<Answer>> PortalGlobalShortcuts::State::request(const char* method,
                                                                      GVariant* parameters,
                                                                      const std::string& token) {
    // The Response is delivered to a context of our own, so waiting for it runs nothing else
    // of the thread's (the main loop's jobs stay queued), and it is listened for before the
    // call: a portal may answer at once.
    Waiting waiting;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, kPortal, "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, &waiting, nullptr);
    g_main_context_pop_thread_default(context);
    GSource* cancelled = g_cancellable_source_new(stopping);
    g_source_set_callback(cancelled, G_SOURCE_FUNC(on_cancelled), &waiting, nullptr);
    g_source_attach(cancelled, context);

    const auto limit = options.answer_limit;
    const gint64 deadline =
        g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kPortal, kPortalPath, kShortcutsInterface, method, parameters, G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(std::max<gint64>(1, millis_left(deadline))), stopping, &error);
    char within[48];
    std::snprintf(within, sizeof within, " within %g s", static_cast<double>(limit.count()) / 1000);
    Result<std::unique_ptr<Answer>> result = make_error(std::string("no answer to ") + method + within);
    if (reply == nullptr) {
        result = make_error(error_text(error));
    } else {
        const gchar* handle = nullptr;
        g_variant_get(reply, "(&o)", &handle);
        // Portals that predate handle tokens choose the path themselves.
        const std::string path = handle != nullptr ? handle : request_prefix + token;
        g_variant_unref(reply);

        GSource* limit_source = g_timeout_source_new(static_cast<guint>(millis_left(deadline)));
        g_source_set_callback(limit_source, on_answer_limit, &waiting, nullptr);
        g_source_attach(limit_source, context);
        while (!waiting.timed_out && !waiting.responses.contains(path)) {
            g_main_context_iteration(context, TRUE);
        }
        g_source_destroy(limit_source);
        g_source_unref(limit_source);
        if (auto found = waiting.responses.find(path); found != waiting.responses.end()) {
            auto answer = std::make_unique<Answer>();
            answer->code = found->second.first;
            answer->results = std::exchange(found->second.second, nullptr);
            result = std::move(answer);
        }
    }
    g_source_destroy(cancelled);
    g_source_unref(cancelled);
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    for (auto& [path, response] : waiting.responses) {
        if (response.second != nullptr) g_variant_unref(response.second);
    }
    // Anything still queued on the context refers to `waiting`: it goes without running.
    g_main_context_unref(context);
    return result;
}

std::pair<PortalGlobalShortcuts::State::Outcome, std::string> PortalGlobalShortcuts::State::bind(
    const KeyCombination& combo) {
    const std::string keys = accelerator_text(combo);
    const std::string create_token = next_token();
    auto created = request("CreateSession", g_variant_new("(@a{sv})", request_options(create_token, &combo)),
                           create_token);
    const std::string failed = "the desktop portal could not bind the keys " + keys + ": ";
    if (!created) return {Outcome::not_served, failed + created.error()};
    const std::string handle = (*created)->code == 0 ? session_handle((*created)->results) : "";
    if (handle.empty()) return {Outcome::not_served, failed + "no session"};
    {
        // Activations of the new session count from the moment it is bound.
        std::lock_guard lock(mutex);
        session = handle;
        binding = combo;
    }
    // A desktop that bound the shortcut with the session is not asked again: asking makes some
    // open their shortcut settings.
    if (!lists_shortcut((*created)->results)) {
        const std::string bind_token = next_token();
        auto bound_answer = request("BindShortcuts",
                                    g_variant_new("(o@a(sa{sv})s@a{sv})", handle.c_str(), shortcut_list(combo), "",
                                                  request_options(bind_token)),
                                    bind_token);
        if (!bound_answer) return {Outcome::not_served, failed + bound_answer.error()};
        if ((*bound_answer)->code != 0) {
            // Refused by the desktop or by the user in its dialog: for the user, the keys are taken.
            return {Outcome::refused, shortcut_taken_message(combo)};
        }
        if (!lists_shortcut((*bound_answer)->results)) {
            return {Outcome::not_served, "the desktop portal bound no shortcut for the keys " + keys};
        }
    }
    std::lock_guard lock(mutex);
    bound = combo;
    return {Outcome::bound, ""};
}

// Whether any key code in a reply (of whatever nesting of arrays and tuples) is set.
static bool holds_a_key(GVariant* value) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value) != 0;
    if (!g_variant_is_container(value)) return false;
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    bool found = false;
    while (GVariant* child = g_variant_iter_next_value(&iter)) {
        found = found || holds_a_key(child);
        g_variant_unref(child);
    }
    return found;
}

std::optional<bool> PortalGlobalShortcuts::State::desktop_gave_keys() {
    // Only a shortcut the service knows has keys to ask for: an unknown one has none either.
    GError* error = nullptr;
    const std::string component = std::string(kGlobalAccelComponents) + kSessionToken;
    GVariant* names = g_dbus_connection_call_sync(bus, kGlobalAccel, component.c_str(), kGlobalAccelComponent,
                                                  "shortcutNames", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, stopping, &error);
    g_clear_error(&error);
    if (names == nullptr) return std::nullopt;
    bool known = false;
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &name)) known = known || std::string_view(name) == kShortcutId;
    g_variant_iter_free(iter);
    g_variant_unref(names);
    if (!known) return std::nullopt;
    // [component, action, component's friendly name, action's friendly name]
    const char* action[] = {kSessionToken, kShortcutId, "", ""};
    // The keys as sequences (newer services), else as key codes.
    for (const char* method : {"shortcutKeys", "shortcut"}) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kGlobalAccel, kGlobalAccelPath, kGlobalAccelInterface, method,
            g_variant_new("(@as)", g_variant_new_strv(action, 4)), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
            kCallTimeoutMs, stopping, &error);
        if (reply != nullptr) {
            const bool active = holds_a_key(reply);
            g_variant_unref(reply);
            return active;
        }
        // No such service here (another desktop), or the call failed: nothing is known.
        const bool other_method = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
        g_clear_error(&error);
        if (!other_method) return std::nullopt;
    }
    return std::nullopt;
}

void PortalGlobalShortcuts::State::close_session() {
    std::string path;
    {
        std::lock_guard lock(mutex);
        path = std::exchange(session, std::string());
        bound.reset();
        binding.reset();
    }
    if (path.empty()) return;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kPortal, path.c_str(), kSessionInterface, "Close", nullptr,
                                                  nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                                                  nullptr, &error);
    g_clear_error(&error);
    if (reply != nullptr) g_variant_unref(reply);
}

void PortalGlobalShortcuts::State::run_jobs() {
    pthread_setname_np(pthread_self(), "pluvo-shortcut");
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(jobs_mutex);
            jobs_ready.wait(lock, [this] { return stop || !jobs.empty(); });
            if (jobs.empty()) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
}

void PortalGlobalShortcuts::State::stop_jobs() {
    {
        std::lock_guard lock(jobs_mutex);
        stop = true;
    }
    g_cancellable_cancel(stopping);
    jobs_ready.notify_all();
    if (worker.joinable()) worker.join();
}

// On the main thread.
void PortalGlobalShortcuts::State::on_signal(const std::string& path, const std::string& interface,
                                             const std::string& member, GVariant* parameters) {
    if (interface == kSessionInterface) {
        if (member != "Closed") return;
        std::lock_guard lock(mutex);
        if (path == session) {
            session.clear();
            bound.reset();
            binding.reset();
        }
        return;
    }
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session_path = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session_path, &id, nullptr, nullptr);
    if (std::string(id) != kShortcutId) return;
    KeyCombination combo;
    Handler h;
    {
        std::lock_guard lock(mutex);
        if (session != session_path || (!bound && !binding)) return;
        combo = bound ? *bound : *binding;
        h = handler;
    }
    if (!h) return;
    if (member == "Activated") h(combo, ShortcutState::Pressed);
    if (member == "Deactivated") h(combo, ShortcutState::Released);
}

Result<std::unique_ptr<PortalGlobalShortcuts>> PortalGlobalShortcuts::create(PortalShortcutOptions options) {
    const std::string address = options.bus_address.empty() ? session_bus_address() : options.bus_address;
    auto state = std::make_unique<State>();
    state->options = std::move(options);
    state->bus = open_bus(address);
    if (state->bus == nullptr) return make_error("no session bus");

    // A portal without a global-shortcut backend does not offer the interface at all.
    GError* error = nullptr;
    GVariant* version = g_dbus_connection_call_sync(
        state->bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &error);
    if (version == nullptr) return make_error(error_text(error));
    g_variant_unref(version);

    // ":1.42" asks for its requests under .../request/1_42/.
    std::string sender = g_dbus_connection_get_unique_name(state->bus);
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    state->request_prefix = std::string(kPortalPath) + "/request/" + sender + "/";

    // Subscribed here, on the main thread: the signals are delivered to its loop.
    for (const char* member : {"Activated", "Deactivated"}) {
        state->subscriptions.push_back(g_dbus_connection_signal_subscribe(
            state->bus, kPortal, kShortcutsInterface, member, kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            on_portal_signal, state.get(), nullptr));
    }
    state->subscriptions.push_back(g_dbus_connection_signal_subscribe(
        state->bus, kPortal, kSessionInterface, "Closed", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_portal_signal, state.get(), nullptr));
    return std::unique_ptr<PortalGlobalShortcuts>(new PortalGlobalShortcuts(std::move(state)));
}

PortalGlobalShortcuts::PortalGlobalShortcuts(std::unique_ptr<State> state) : state_(std::move(state)) {}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    state_->stop_jobs();
    std::lock_guard lock(state_->operation);
    state_->close_session();
}

void PortalGlobalShortcuts::run_registration(std::function<void()> job) {
    {
        std::lock_guard lock(state_->jobs_mutex);
        if (!state_->stop) {
            state_->jobs.push_back(std::move(job));
            if (!state_->worker.joinable()) {
                state_->worker = std::thread([state = state_.get()] { state->run_jobs(); });
            }
            state_->jobs_ready.notify_one();
            return;
        }
    }
    // Going away: every wait ends at once, so the job fails here without holding anyone.
    job();
}

void PortalGlobalShortcuts::set_handler(Handler handler) {
    if (GlobalShortcuts* fallback = state_->options.fallback) fallback->set_handler(handler);
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

std::optional<std::string> PortalGlobalShortcuts::register_shortcut(const KeyCombination& combo) {
    std::lock_guard lock(state_->operation);
    GlobalShortcuts* fallback = state_->options.fallback;
    if (state_->fallen_back) return fallback->register_shortcut(combo);
    {
        std::lock_guard state_lock(state_->mutex);
        if (state_->bound == combo) return std::nullopt;
    }
    // One combination at a time: a new binding replaces the session of the old one.
    state_->close_session();
    auto [outcome, text] = state_->bind(combo);
    if (outcome == State::Outcome::bound) {
        // KDE's portal binds the shortcut even where another program holds its keys; its shortcut
        // service then gives ours none, and a press does nothing. Only its settings change that.
        if (state_->desktop_gave_keys() == false) {
            eprint_line("shortcut: the desktop gave the keys " + accelerator_text(combo) +
                        " to another program, so they log no drink; choose other keys for Pluvo's shortcut in the "
                        "desktop's settings (System Settings, Shortcuts)");
        }
        return std::nullopt;
    }
    if (outcome == State::Outcome::refused || fallback == nullptr) {
        state_->close_session();
        return text;
    }
    // Said before anything else waits on the portal again: closing may take as long.
    eprint_line("shortcut: " + text + kGrabKept);
    state_->fallen_back = true;
    auto taken = fallback->register_shortcut(combo);
    // A late answer then binds nothing that is listened to.
    state_->close_session();
    return taken;
}

std::optional<std::string> PortalGlobalShortcuts::unregister_shortcut(const KeyCombination& combo) {
    std::lock_guard lock(state_->operation);
    if (state_->fallen_back) return state_->options.fallback->unregister_shortcut(combo);
    {
        std::lock_guard state_lock(state_->mutex);
        if (state_->bound != combo) return std::nullopt;
    }
    state_->close_session();
    return std::nullopt;
}

bool PortalGlobalShortcuts::shortcut_registered(const KeyCombination& combo) {
    if (state_->fallen_back) return state_->options.fallback->shortcut_registered(combo);
    std::lock_guard lock(state_->mutex);
    return state_->bound == combo;
}

}  // namespace pluvo
