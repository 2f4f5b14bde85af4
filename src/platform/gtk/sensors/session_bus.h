#pragma once

#include <gio/gio.h>

#include <string>

namespace pluvo {

// Whether a D-Bus address lists plain socket addresses only. An address of another transport
// can start programs (autolaunch, unixexec), which merely asking the desktop must never do.
bool socket_address(const std::string& address);

// $DBUS_SYSTEM_BUS_ADDRESS, else the system bus's usual socket.
std::string system_bus_address();

// The session bus from the environment or the per-user socket; never an autolaunched one.
// Empty when there is none.
std::string session_bus_address();

// A bus connection of our own, opened when needed and dropped when it closes, so a bus that
// restarts is found again. A shared singleton connection would end the process when the
// bus goes away. Not thread-safe: its owner serialises the calls.
class BusConnection {
public:
    // timeout_ms: how long a call waits for its answer.
    BusConnection(std::string address, int timeout_ms);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    bool reachable() { return connection() != nullptr; }

    // The reply (of the given type) or nullptr; the caller unrefs it. Services are not
    // started for the call. `parameters` is consumed when floating. timeout_ms: 0 for the
    // connection's own.
    GVariant* call(const char* service, const char* path, const char* interface, const char* method,
                   GVariant* parameters, const char* reply_type, int timeout_ms = 0);

private:
    GDBusConnection* connection();
    void drop();

    std::string address_;
    int timeout_ms_;
    GDBusConnection* connection_ = nullptr;
};

// Opens a private connection to the bus at `address` (a socket address only); nullptr when it
// cannot. Closing it does not end the process.
GDBusConnection* open_bus(const std::string& address);

}  // namespace pluvo
