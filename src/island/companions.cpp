/*
 * Drives the island window's mode, placement and stacking, and turns each Companions method into a
 * call to a free function that takes the App and this object. island_mode reads the stored side
 * under the state lock, lays the island out with the lock released, then locks again to store the
 * mode and any new layout; reapply_island_mode feeds it the current mode. The native handle is
 * cached behind its own mutex so that raising the window can skip the shell query.
 */
#include "island/companions.h"

#include "engine/commit.h"
#include "island/island_drag.h"
#include "island/placement.h"
#include "island/companion_visibility.h"
#include "platform/shell.h"

namespace pluvo {

std::optional<uint64_t> Companions::island_handle(Shell& shell) {
    {
        std::lock_guard lock(handleMutex_);
        // A handle once found is kept and returned without asking the shell again.
        if (islandHandle_) return islandHandle_;
    }
    // Asked outside the lock: off the main thread the shell waits for the main loop.
    const std::optional<uint64_t> handle = shell.native_window_handle("island");
    std::lock_guard lock(handleMutex_);
    if (handle) islandHandle_ = handle;
    // Returns the cache, not the local result, so a handle that another thread stored meanwhile
    // still comes back when this query found none.
    return islandHandle_;
}

void island_mode(App& app, Companions& companions, IslandMode mode) {
    Side side;
    {
        StateGuard guard = lock_state(app);
        side = app.state.store.settings.islandSide;
    }
    std::optional<IslandLayout> layout;
    // Without a shell the layout stays empty, so only the mode is stored and nothing is published.
    if (app.platform.shell != nullptr) {
        layout = layout_island(*app.platform.shell, app.platform.desktop, *companions.flags, side);
    }
    bool changed = false;
    {
        StateGuard guard = lock_state(app);
        changed = app.state.islandMode != mode;
        app.state.islandMode = mode;
        // Only a changed layout is saved and published; a change of mode alone is stored and wakes
        // the follower but publishes nothing here.
        if (layout && *layout != app.state.layout) {
            changed = true;
            // The layout is not stored; the snapshot carries it to the pages.
            app.state.layout = std::move(*layout);
            save_and_publish(app, app.state);
        }
    }
    // The hit test reads the mode and the layout: a sleeping one answers for the new ones now.
    if (changed && app.platform.desktop != nullptr) app.platform.desktop->wake_pointer_follower();
}

void reapply_island_mode(App& app, Companions& companions) {
    IslandMode mode;
    {
        StateGuard guard = lock_state(app);
        mode = app.state.islandMode;
    }
    island_mode(app, companions, mode);
}

void keep_island_on_top(App& app, Companions& companions) {
    Shell* shell = app.platform.shell;
    if (shell == nullptr || app.platform.desktop == nullptr) return;
    if (const std::optional<uint64_t> handle = companions.island_handle(*shell)) {
        app.platform.desktop->raise_window(*handle);
    }
}

// Each override forwards to the free function for the same job, passing this object as the
// Companions.
void Companions::show_peek(App& app, uint8_t level, bool test) { pluvo::show_peek(app, level, test); }
void Companions::update_visibility(App& app) { pluvo::update_visibility(app, *this); }
void Companions::keep_island_on_top(App& app) { pluvo::keep_island_on_top(app, *this); }
void Companions::reapply_island_mode(App& app) { pluvo::reapply_island_mode(app, *this); }
void Companions::set_island_mode(App& app, IslandMode mode) { island_mode(app, *this, mode); }
void Companions::run_island_carry(App& app) { pluvo::run_island_carry(app, *this); }

}  // namespace pluvo
