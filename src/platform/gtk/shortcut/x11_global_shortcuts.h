#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/global_shortcut.h"

namespace pluvo {

// The X keycode of the physical key that a web key code names (the kernel's key code + 8),
// the same on every layout. nullopt for an unknown code.
std::optional<unsigned> x11_keycode(std::string_view web_code);

// Global shortcuts as passive key grabs on the X root window, for a program that runs the
// GTK main loop. Grabs are made on the physical key, so a shortcut stays where it is when the
// user switches keyboard layouts. Holding the keys gives one press: the key repeats that X
// sends while they stay down are dropped here.
//
// Create and destroy it on the main thread (the thread that runs the GTK loop). The other
// calls may come from any thread: the X work runs on the main thread, and a caller on another
// thread waits until it is done, so the main loop must be running for such a call to return.
class X11GlobalShortcuts final : public GlobalShortcuts {
public:
    // After GTK is initialised; an error when GDK's display is not an X11 one.
    static Result<std::unique_ptr<X11GlobalShortcuts>> create();
    ~X11GlobalShortcuts() override;
    X11GlobalShortcuts(const X11GlobalShortcuts&) = delete;
    X11GlobalShortcuts& operator=(const X11GlobalShortcuts&) = delete;

    void set_handler(Handler handler) override;
    std::optional<std::string> register_shortcut(const KeyCombination& combo) override;
    std::optional<std::string> unregister_shortcut(const KeyCombination& combo) override;
    bool shortcut_registered(const KeyCombination& combo) override;

    struct State;

private:
    explicit X11GlobalShortcuts(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace pluvo
