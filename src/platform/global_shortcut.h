#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/result.h"

namespace pluvo {

enum ShortcutModifier : uint8_t {
    kModControl = 1,
    kModAlt = 2,
    kModShift = 4,
    kModSuper = 8,
};

// A key combination: modifiers plus the web key code of one physical key ("KeyW", "F5", "Space").
// `id` is derived from the other two, so equal combinations have equal ids.
struct KeyCombination {
    uint8_t modifiers = 0;
    std::string code;
    uint32_t id = 0;

    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

enum class ShortcutState : uint8_t { Pressed, Released };

// Accelerator text ("Control+Alt+KeyW": modifiers joined by "+", the key last) to a combination.
// Modifier names are case-insensitive and may appear in any order; the key is a web key code.
Result<KeyCombination> parse_shortcut(const std::string& text);
KeyCombination make_combination(uint8_t modifiers, std::string code);

// The system-wide shortcut service. Registration happens on the main thread; a caller on
// another thread waits for its answer.
class GlobalShortcuts {
public:
    using Handler = std::function<void(const KeyCombination&, ShortcutState)>;
    virtual ~GlobalShortcuts() = default;
    // Every press and release of a registered combination goes to the handler, on the main thread.
    virtual void set_handler(Handler handler) = 0;
    // nullopt on success, else the component's message (e.g. the keys are taken by another program).
    virtual std::optional<std::string> register_shortcut(const KeyCombination& combo) = 0;
    virtual std::optional<std::string> unregister_shortcut(const KeyCombination& combo) = 0;
    virtual bool shortcut_registered(const KeyCombination& combo) = 0;
    // Runs `job`, which registers and unregisters through this component, where waiting for
    // the system's answer keeps no window still, and returns without waiting for it. Jobs run
    // one at a time in the order given. A component that answers at once runs the job here and
    // now; one whose answer may wait for the user (a desktop's confirmation dialog) runs it on a
    // thread of its own, which touches no window.
    virtual void run_registration(std::function<void()> job) { job(); }
};

// The registration that starts the program with `--autostart` at sign-in.
class StartAtSignIn {
public:
    virtual ~StartAtSignIn() = default;
    virtual Result<bool> start_at_sign_in_enabled() = 0;
    virtual std::optional<std::string> enable_start_at_sign_in() = 0;
    virtual std::optional<std::string> disable_start_at_sign_in() = 0;
};

}  // namespace pluvo
