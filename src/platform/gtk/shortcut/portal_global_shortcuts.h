#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/global_shortcut.h"

namespace pluvo {

// A combination as the desktop portal's shortcut triggers write it: modifiers CTRL, ALT,
// SHIFT, LOGO, then the key's keysym name on the default layout ("CTRL+ALT+w"). nullopt for
// a key without a name there.
std::optional<std::string> portal_trigger(const KeyCombination& combo);

// The global shortcut through the XDG desktop portal (org.freedesktop.portal.GlobalShortcuts),
// for a Wayland session, where X key grabs see only what is typed into X11 programs. Each
// registration is a portal session of its own with the one shortcut bound, the stored
// combination as its preferred trigger; the portal's Activated and Deactivated signals are
// the presses and releases, delivered on the main thread. A binding the portal (or the user
// in its dialog) refuses is answered like keys another program holds.
//
// Create and destroy it on the main thread. Registering waits for the portal's answer, which
// may take as long as the user looks at the portal's dialog, up to a limit: the program's
// registrations go through `run_registration`, whose jobs wait on a thread of their own.
class PortalGlobalShortcuts final : public GlobalShortcuts {
public:
    // bus_address: empty means the user's session bus. An error when no portal offering
    // global shortcuts answers there.
    static Result<std::unique_ptr<PortalGlobalShortcuts>> create(const std::string& bus_address = "");
    ~PortalGlobalShortcuts() override;
    PortalGlobalShortcuts(const PortalGlobalShortcuts&) = delete;
    PortalGlobalShortcuts& operator=(const PortalGlobalShortcuts&) = delete;

    void set_handler(Handler handler) override;
    std::optional<std::string> register_shortcut(const KeyCombination& combo) override;
    std::optional<std::string> unregister_shortcut(const KeyCombination& combo) override;
    bool shortcut_registered(const KeyCombination& combo) override;
    void run_registration(std::function<void()> job) override;

    struct State;

private:
    explicit PortalGlobalShortcuts(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace pluvo
