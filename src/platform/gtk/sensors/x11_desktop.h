#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pluvo {

// The X server as the sensors read it, over a connection of their own: the engine thread
// reads while GTK owns its connection on the main thread. The connection opens on first
// use and is retried on later calls while it cannot be opened. Every X error on this
// connection is dropped and reads as "don't know".
class X11Desktop {
public:
    // display_name: as for XOpenDisplay; empty means $DISPLAY.
    explicit X11Desktop(std::string display_name);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Milliseconds since the last keyboard or mouse input; nullopt without a display or
    // without the screen-saver extension.
    std::optional<uint64_t> idle_millis();

    // Whether the active window (the root's _NET_ACTIVE_WINDOW) is in the full-screen state,
    // not counting our own windows: those whose _NET_WM_PID is this process, and excluded ids.
    bool active_window_fullscreen();

    // Our windows that may lack _NET_WM_PID. Safe to call from any thread.
    void exclude_window(unsigned long xid);
    void include_window(unsigned long xid);

private:
    struct Connection;

    Connection* connection();  // needs mutex_
    bool excluded(unsigned long xid);

    std::mutex mutex_;
    std::string display_name_;
    std::unique_ptr<Connection> connection_;

    std::mutex excluded_mutex_;
    std::vector<unsigned long> excluded_;
};

}  // namespace pluvo
