#pragma once

#include "engine/app_parts.h"

namespace pluvo {

// The program's actions as the tray, the island and the pet reach them: log_drink and
// update_settings.
AppActions& app_actions();

}  // namespace pluvo
