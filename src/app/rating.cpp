#include <optional>
#include <string>

#include "app/log_drink.h"
#include "platform/shell.h"

namespace pluvo {

namespace {

// On the main thread. The system store's dialog has no twin on every desktop; there the
// attempt simply ends. Nothing is shown or retried either way: rateAsked is already saved.
void request_rating(App& app, const std::string& label) {
    const std::optional<std::string> failed = app.actionHooks.request_rating
                                                  ? app.actionHooks.request_rating(app, label)
                                                  : std::optional<std::string>(kUnsupported);
    (void)failed;
}

}  // namespace

void ask_for_rating(App& app) {
    app.platform.clock->sleep(kRatingDelay);
    Shell* shell = app.platform.shell;
    if (shell == nullptr) return;

    // The dialog belongs to the dashboard while the user looks at it, else to the island.
    std::string owner;
    if (shell->find_window("dashboard") &&
        shell->window_is_visible("dashboard") == std::optional<bool>(true)) {
        owner = "dashboard";
    } else if (shell->find_window("island")) {
        owner = "island";
    } else {
        return;
    }
    App* target = &app;
    (void)shell->post_to_main_thread([target, owner] { request_rating(*target, owner); });
}

}  // namespace pluvo
