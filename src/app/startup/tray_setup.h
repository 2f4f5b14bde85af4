#pragma once

#include <optional>
#include <string>

#include "engine/app_state.h"

namespace pluvo {

// Builds the tray on the platform's tray; its menu acts through the App's actions and
// dashboard, and its handlers find the App in `apps`. Nothing to build (nullopt) on a
// platform without a tray.
std::optional<std::string> build_app_tray(App& app, const AppHandle& apps);

}  // namespace pluvo
