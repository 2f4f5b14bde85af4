/*
 * Answers whether the user is away by asking two D-Bus services in turn under one mutex: first the
 * login manager on the system bus, for its session's LockedHint and Active properties, then the
 * desktop's screen saver on the session bus. The login session's object path is looked up by id,
 * or else by this process's pid, and then cached. The cache is cleared when a properties call
 * fails, so the next question looks the path up again. An unanswered question counts as present.
 */
#include "platform/gtk/sensors/session_lock.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/gtk/sensors/session_bus.h"

namespace pluvo {
namespace {

constexpr const char* kLogin1 = "org.freedesktop.login1";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";

// Takes ownership of the reply and unrefs it; nullptr from a failed call gives nullopt.
std::optional<std::string> object_path_reply(GVariant* reply) {
    if (reply == nullptr) return std::nullopt;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::optional<std::string> result;
    if (path != nullptr) result = path;
    g_variant_unref(reply);
    return result;
}

}  // namespace

struct SessionLock::Buses {
    Buses(std::string system_address, std::string session_address, int timeout_ms)
        : system(std::move(system_address), timeout_ms), session(std::move(session_address), timeout_ms) {}
    BusConnection system;
    BusConnection session;
};

// Limits what reaches GetSession to 1 to 64 ASCII letters, digits, '_' or '-'. For example "c2"
// passes, while an empty id or one with '/' or '.' is refused and the lookup goes by pid instead.
bool plausible_session_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

SessionLock::SessionLock(SessionLockConfig config) : config_(std::move(config)) {
    // An unset id takes $XDG_SESSION_ID; without it the id is empty, which plausible_session_id
    // refuses, so only the pid lookup runs.
    if (!config_.login_session_id) {
        const char* id = std::getenv("XDG_SESSION_ID");
        config_.login_session_id = id != nullptr ? id : "";
    }
    // Empty configured addresses fall back to the usual system bus and the user's session bus;
    // session_bus_address() may itself be empty when there is none.
    buses_ = std::make_unique<Buses>(
        config_.system_bus_address.empty() ? system_bus_address() : config_.system_bus_address,
        config_.session_bus_address.empty() ? session_bus_address() : config_.session_bus_address,
        config_.call_timeout_ms);
}

SessionLock::~SessionLock() = default;

bool SessionLock::not_present() {
    std::lock_guard lock(mutex_);
    // Desktops differ in which of the two they keep up to date, so either one saying
    // "away" is enough.
    if (login_session_away().value_or(false)) return true;
    // Reached only when the login manager did not say away; an unknown answer from either question
    // counts as present.
    return screen_saver_active().value_or(false);
}

std::string SessionLock::login_session_path() {
    // A cached path skips both lookups; it is emptied only when GetAll fails.
    if (!session_path_.empty()) return session_path_;
    std::optional<std::string> path;
    const std::string& id = *config_.login_session_id;
    if (plausible_session_id(id)) {
        path = object_path_reply(buses_->system.call(kLogin1, "/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "GetSession",
                                                     g_variant_new("(s)", id.c_str()), "(o)"));
    }
    // Reached when the id is refused or GetSession gave no path.
    if (!path) {
        path = object_path_reply(buses_->system.call(
            kLogin1, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "GetSessionByPID",
            g_variant_new("(u)", static_cast<guint32>(getpid())), "(o)"));
    }
    if (path) session_path_ = *path;
    return session_path_;
}

std::optional<bool> SessionLock::login_session_away() {
    if (!buses_->system.reachable()) return std::nullopt;
    const std::string path = login_session_path();
    if (path.empty()) return std::nullopt;
    GVariant* reply =
        buses_->system.call(kLogin1, path.c_str(), "org.freedesktop.DBus.Properties", "GetAll",
                            g_variant_new("(s)", "org.freedesktop.login1.Session"), "(a{sv})");
    if (reply == nullptr) {
        // The session may have ended or the manager restarted: look it up again next time.
        session_path_.clear();
        return std::nullopt;
    }
    GVariant* properties = g_variant_get_child_value(reply, 0);
    gboolean locked = FALSE;
    // A reply without these properties leaves them at unlocked and active, so it reads as present.
    gboolean active = TRUE;
    g_variant_lookup(properties, "LockedHint", "b", &locked);
    g_variant_lookup(properties, "Active", "b", &active);
    g_variant_unref(properties);
    g_variant_unref(reply);
    return locked != FALSE || active == FALSE;
}

std::optional<bool> SessionLock::screen_saver_active() {
    GVariant* reply = buses_->session.call(kScreenSaver, "/org/freedesktop/ScreenSaver",
                                           kScreenSaver, "GetActive", nullptr, "(b)");
    // A failed call reads as unknown, which not_present takes as present.
    if (reply == nullptr) return std::nullopt;
    gboolean active = FALSE;
    g_variant_get(reply, "(b)", &active);
    g_variant_unref(reply);
    return active != FALSE;
}

}  // namespace pluvo
