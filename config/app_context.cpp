/*
 * Assembles the shell's start-up context from the config and info singletons, the embedded asset
 * table, a default icon and the command grants.
 */
#include "config/app_context.h"

namespace pluvo {

AppContext build_app_context(AssetTable table) {
    return AppContext{
        .config = &app_config(),
        .assets = AssetMap(table),
        .icon = default_window_icon(32),
        .info = &app_info(),
        .grant = command_grants(),
    };
}

}  // namespace pluvo
