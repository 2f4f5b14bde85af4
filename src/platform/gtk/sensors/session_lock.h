#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pluvo {

struct SessionLockConfig {
    // D-Bus addresses; empty means the usual system bus and the user's session bus.
    std::string system_bus_address;
    std::string session_bus_address;
    // The login session to ask about; nullopt means the one this process belongs to.
    std::optional<std::string> login_session_id;
    // How long each question waits for its answer: long enough for a busy but working service,
    // short enough that a hung one costs a tick little time.
    int call_timeout_ms = 200;
};

// Whether the user is away from this session: the login manager says the session is locked or
// not in the foreground, or the desktop's screen saver is active. Each question is a short
// synchronous D-Bus call with a small timeout; an absent bus or service answers "present".
class SessionLock {
public:
    explicit SessionLock(SessionLockConfig config);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    bool not_present();

private:
    struct Buses;

    std::optional<bool> login_session_away();  // need mutex_
    std::optional<bool> screen_saver_active();
    std::string login_session_path();

    std::mutex mutex_;
    SessionLockConfig config_;
    std::unique_ptr<Buses> buses_;
    std::string session_path_;
};

// Whether a text may be sent to the login manager as a session id.
bool plausible_session_id(const std::string& id);

}  // namespace pluvo
