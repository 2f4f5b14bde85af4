#pragma once

#include <chrono>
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

// How the portal component is set up.
struct PortalShortcutOptions {
    // Empty means the user's session bus.
    std::string bus_address;
    // How long each of the portal's answers (to CreateSession and BindShortcuts) is waited for.
    // A desktop that answers later has its answer ignored.
    std::chrono::milliseconds answer_limit{5000};
    // Takes the shortcut where the portal cannot serve it (no answer in time, or an answer that
    // binds nothing); not owned, it outlives the component. Without one, such a binding fails.
    GlobalShortcuts* fallback = nullptr;
};

// The global shortcut through the XDG desktop portal (org.freedesktop.portal.GlobalShortcuts),
// for a Wayland session, where X key grabs see only what is typed into X11 programs. Each
// registration is a portal session of its own (always under the same session token, which a
// desktop may keep its entry for us under), with the one shortcut and the stored combination
// as its preferred trigger given when the session is made. A desktop that binds it then is not
// asked again with BindShortcuts (which makes some open their shortcut settings). The portal's
// Activated and Deactivated signals are the presses and releases, delivered on the main
// thread. A binding the portal (or the user in its dialog) refuses is answered like keys
// another program holds.
//
// A portal that does not answer in time, or answers without binding the shortcut, cannot serve
// it: standard error says so once, and from then on the fallback takes every registration.
//
// Create and destroy it on the main thread. Registering waits for the portal's answers: the
// program's registrations go through `run_registration`, whose jobs wait on a thread of their
// own.
class PortalGlobalShortcuts final : public GlobalShortcuts {
public:
    // An error when no portal offering global shortcuts answers on the bus.
    static Result<std::unique_ptr<PortalGlobalShortcuts>> create(PortalShortcutOptions options = {});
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
