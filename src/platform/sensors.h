#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pluvo {

// What the desktop says about the user's attention, one reading per engine tick.
enum class Presence : uint8_t {
    normal,      // nothing special
    not_present, // screen locked, user switched away, session inactive
    busy,        // a full-screen application or presentation holds the screen
};

// The machine's sensors as the engine reads them. Every failure reads as the harmless value:
// normal presence, idle 0, device not in use, not packaged. Implementations never throw.
class Sensors {
public:
    virtual ~Sensors() = default;
    virtual Presence presence() = 0;
    // Milliseconds since the last keyboard or mouse input.
    virtual uint64_t idle_millis() = 0;
    // capability: "microphone" or "webcam".
    virtual bool detect_call(const std::string& capability) = 0;
    // Whether the program runs as an installed app package (Flatpak or Snap here).
    virtual bool packaged() = 0;
    // Whether the system's package manager installed this program file (the Debian package),
    // and so also brings its updates. Unlike an app package it leaves start at sign-in to us.
    virtual bool installed_by_package_manager() = 0;
};

}  // namespace pluvo
