#include "platform/gtk/shortcut/portal_global_shortcuts.h"

#include <gio/gio.h>
#include <xkbcommon/xkbcommon.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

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
// A method call itself answers at once (the portal may first have to be started).
constexpr int kCallTimeoutMs = 10000;
// The answer may wait for the user in the portal's dialog.
constexpr guint kAnswerLimitMs = 60000;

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
    GDBusConnection* bus = nullptr;
    std::string request_prefix;  // the portal's request paths for our connection, with a slash
    std::vector<guint> subscriptions;
    std::atomic<unsigned> tokens{0};

    std::mutex operation;  // one registration at a time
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
    // with. An error text when the call fails or no answer comes in time.
    Result<std::unique_ptr<Answer>> request(const char* method, GVariant* parameters,
                                            const std::string& token);
    std::optional<std::string> bind(const KeyCombination& combo);
    void close_session();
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

GVariant* token_options(const std::string& token, const char* session_token = nullptr) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (session_token != nullptr) {
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token));
    }
    return g_variant_builder_end(&options);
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

    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kPortal, kPortalPath, kShortcutsInterface, method,
                                                  parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                                  kCallTimeoutMs, stopping, &error);
    Result<std::unique_ptr<Answer>> result = make_error("no answer");
    if (reply == nullptr) {
        result = make_error(error_text(error));
    } else {
        const gchar* handle = nullptr;
        g_variant_get(reply, "(&o)", &handle);
        // Portals that predate handle tokens choose the path themselves.
        const std::string path = handle != nullptr ? handle : request_prefix + token;
        g_variant_unref(reply);

        GSource* limit = g_timeout_source_new(kAnswerLimitMs);
        g_source_set_callback(limit, on_answer_limit, &waiting, nullptr);
        g_source_attach(limit, context);
        while (!waiting.timed_out && !waiting.responses.contains(path)) {
            g_main_context_iteration(context, TRUE);
        }
        g_source_destroy(limit);
        g_source_unref(limit);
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

std::optional<std::string> PortalGlobalShortcuts::State::bind(const KeyCombination& combo) {
    const std::string keys = accelerator_text(combo);
    const std::string session_token = next_token();
    const std::string create_token = next_token();
    auto created = request("CreateSession",
                           g_variant_new("(@a{sv})", token_options(create_token, session_token.c_str())),
                           create_token);
    if (!created) return "the desktop portal could not bind the keys " + keys + ": " + created.error();
    const std::string handle = (*created)->code == 0 ? session_handle((*created)->results) : "";
    if (handle.empty()) return "the desktop portal could not bind the keys " + keys + ": no session";

    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string("Log a drink"));
    if (const auto trigger = portal_trigger(combo)) {
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(trigger->c_str()));
    }
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &properties);
    const std::string bind_token = next_token();
    {
        // Activations of the new session count from the moment it is bound.
        std::lock_guard lock(mutex);
        session = handle;
        binding = combo;
    }
    auto bound_answer = request("BindShortcuts",
                                g_variant_new("(o@a(sa{sv})s@a{sv})", handle.c_str(),
                                              g_variant_builder_end(&shortcuts), "",
                                              token_options(bind_token)),
                                bind_token);
    std::optional<std::string> refused;
    if (!bound_answer) {
        refused = "the desktop portal could not bind the keys " + keys + ": " + bound_answer.error();
    } else if ((*bound_answer)->code != 0 || !lists_shortcut((*bound_answer)->results)) {
        // Refused by the desktop or by the user in its dialog: for the user, the keys are taken.
        refused = shortcut_taken_message(combo);
    }
    if (refused) {
        close_session();
        return refused;
    }
    std::lock_guard lock(mutex);
    bound = combo;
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

Result<std::unique_ptr<PortalGlobalShortcuts>> PortalGlobalShortcuts::create(const std::string& bus_address) {
    const std::string address = bus_address.empty() ? session_bus_address() : bus_address;
    auto state = std::make_unique<State>();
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
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

std::optional<std::string> PortalGlobalShortcuts::register_shortcut(const KeyCombination& combo) {
    std::lock_guard lock(state_->operation);
    {
        std::lock_guard state_lock(state_->mutex);
        if (state_->bound == combo) return std::nullopt;
    }
    // One combination at a time: a new binding replaces the session of the old one.
    state_->close_session();
    return state_->bind(combo);
}

std::optional<std::string> PortalGlobalShortcuts::unregister_shortcut(const KeyCombination& combo) {
    std::lock_guard lock(state_->operation);
    {
        std::lock_guard state_lock(state_->mutex);
        if (state_->bound != combo) return std::nullopt;
    }
    state_->close_session();
    return std::nullopt;
}

bool PortalGlobalShortcuts::shortcut_registered(const KeyCombination& combo) {
    std::lock_guard lock(state_->mutex);
    return state_->bound == combo;
}

}  // namespace pluvo
