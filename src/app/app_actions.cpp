/*
 * Returns one function-local static object that forwards each action to the free functions
 * log_drink and update_settings, unchanged.
 */
#include "app/app_actions.h"

#include <utility>

#include "app/apply_settings.h"
#include "app/log_drink.h"

namespace pluvo {

AppActions& app_actions() {
    class Actions final : public AppActions {
      public:
        void log_drink(App& app, uint32_t ml, DrinkKind kind, std::string_view source) override {
            pluvo::log_drink(app, ml, kind, source);
        }
        void update_settings(App& app, Settings settings) override {
            pluvo::update_settings(app, std::move(settings));
        }
    };
    // Built on the first call and shared by every caller after it.
    static Actions actions;
    return actions;
}

}  // namespace pluvo
