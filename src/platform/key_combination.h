#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/global_shortcut.h"

namespace pluvo {

// The Linux input key code (evdev, <linux/input-event-codes.h>) of the physical key that a
// web key code names: KeyW is 17 on every layout, because both name a position on the
// keyboard, not a character. nullopt for a code this program does not know.
std::optional<uint16_t> linux_key_code(std::string_view web_code);

// The canonical accelerator text of a combination: modifiers in the order Control, Alt,
// Shift, Super, then the key ("Control+Alt+KeyW").
std::string accelerator_text(const KeyCombination& combo);

// What every shortcut backend answers when another program holds the keys already.
std::string shortcut_taken_message(const KeyCombination& combo);

}  // namespace pluvo
