#pragma once

#include <optional>
#include <span>

#include "config/app_config.h"
#include "config/assets.h"
#include "config/grant.h"
#include "config/icon.h"

namespace pluvo {

// Everything the shell needs about this application, built once at start-up.
struct AppContext {
    const AppConfig* config = nullptr;
    AssetMap assets;
    std::optional<WindowIcon> icon;
    const AppInfo* info = nullptr;
    std::span<const CommandGrant> grant;
};

// Builds the context from the embedded tables. Its inputs are constants; it cannot fail.
AppContext build_app_context(AssetTable table);

}  // namespace pluvo
