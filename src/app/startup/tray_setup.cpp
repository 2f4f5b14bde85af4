/*
 * Builds the tray only when the platform has a tray, shell and threads; otherwise returns nullopt,
 * so no error.
 */
#include "app/startup/tray_setup.h"

#include "tray/tray_menu.h"

namespace pluvo {

std::optional<std::string> build_app_tray(App& app, const AppHandle& apps) {
    Platform& p = app.platform;
    if (p.tray == nullptr || p.shell == nullptr || p.threads == nullptr) return std::nullopt;
    return build_tray(app, *p.tray, apps);
}

}  // namespace pluvo
