/*
 * Fills the tray menu's actions with the program's drink logging, settings update and dashboard
 * opening, then builds the tray with them.
 */
#include "app/tray_setup.h"

#include <utility>

#include "app/apply_settings.h"
#include "app/dashboard_window.h"
#include "app/log_drink.h"
#include "tray/tray_menu.h"

namespace pluvo {

std::optional<std::string> build_app_tray(App& app, const AppHandle& apps) {
    Platform& p = app.platform;
    // A missing tray, shell or threads means no tray and no error text, so setup goes on.
    if (p.tray == nullptr || p.shell == nullptr || p.threads == nullptr) return std::nullopt;
    TrayActions actions;
    actions.log_glass = [](App& a, uint32_t ml) { log_drink(a, ml, DrinkKind::water, "tray"); };
    actions.update_settings = [](App& a, Settings settings) {
        update_settings(a, std::move(settings));
    };
    actions.open_dashboard = [](App& a) { open_dashboard(*a.platform.shell, *a.platform.threads); };
    return build_tray(app, *p.tray, apps, std::move(actions));
}

}  // namespace pluvo
