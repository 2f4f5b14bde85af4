#pragma once

#include <optional>
#include <string>

#include "engine/app_state.h"

namespace pluvo {

// Builds the tray on the platform's tray with the program's actions behind its menu: a glass
// of water logged from "tray", the settings stored whole, the dashboard opened without
// blocking. Its handlers find the App in `apps`. Nothing to build (nullopt) on a platform
// without a tray.
std::optional<std::string> build_app_tray(App& app, const AppHandle& apps);

}  // namespace pluvo
