/*
 * Runs the drag of the island. While the primary button is held, the island window covers the
 * primary monitor's whole work area, and every 16 ms the pointer's offset and the nearer edge go
 * to the island page as pluvo:carry. carryActive marks the drag, so only one loop runs at a time
 * and layout_island leaves the grown window alone. After the drop the chosen side is stored, the
 * island collapses, and a null carry ends the page's drag.
 */
#include "island/island_drag.h"

#include <algorithm>
#include <cmath>

#include "island/placement.h"
#include "model/json_writer.h"
#include "model/saturate.h"
#include "platform/desktop.h"
#include "platform/shell.h"

namespace pluvo {

Side carry_side(double dx, double dy, double half_w, double half_h) {
    const double d_top = std::hypot(dx - half_w, dy);
    const double d_left = std::hypot(dx, dy - half_h);
    // Measures to the top-centre (half_w, 0) and the left-middle (0, half_h). On a 1920x1080 area,
    // a drop at (100, 500) is about 995 from the top point and 108 from the left one, so it
    // chooses left.
    return d_left >= d_top ? Side::top : Side::left;
}

std::string write_carry_payload(const std::optional<std::pair<double, double>>& at, Side side) {
    // Null stands for no position; the side is written only as left or top.
    if (!at) return "null";
    JsonWriter w;
    w.begin_object();
    w.key("x").value(at->first);
    w.key("y").value(at->second);
    w.key("side").value(side == Side::left ? "left" : "top");
    w.end_object();
    return w.take();
}

void run_island_carry(App& app, Companions& companions) {
    Shell* shell = app.platform.shell;
    Desktop* desktop = app.platform.desktop;
    Clock* clock = app.platform.clock;
    CompanionFlags& flags = *companions.flags;
    std::optional<Side> side;

    std::optional<uint64_t> handle;
    if (shell != nullptr && shell->find_window("island")) handle = companions.island_handle(*shell);
    // exchange sets the flag and returns its old value, so a call made while a drag runs skips the
    // loop and goes straight to the tail below.
    if (handle && desktop != nullptr && clock != nullptr && !flags.carryActive.exchange(true)) {
        // The hit test leaves the island alone during a drag and takes it back after it.
        desktop->wake_pointer_follower();
        const PrimaryMonitor monitor = primary_monitor(desktop);
        const WorkArea work = work_area_at(desktop, monitor.left, monitor.top);
        const double width = work.right - work.left;
        const double height = work.bottom - work.top;
        // A window is at least one pixel, also over an empty work area.
        desktop->place_window(*handle, WindowBox{saturate_cast<int32_t>(work.left), saturate_cast<int32_t>(work.top),
                                                 std::max<int32_t>(1, saturate_cast<int32_t>(width)),
                                                 std::max<int32_t>(1, saturate_cast<int32_t>(height))});
        desktop->raise_window(*handle);
        const double half_w = width * 0.5;
        const double half_h = height * 0.5;
        for (;;) {
            // A pointer that cannot be read counts as a released button: otherwise a lost
            // reading would leave a window over the whole screen catching every click.
            const std::optional<PointerReading> pointer = desktop->read_pointer();
            if (!pointer || !pointer->primaryHeld) break;
            // dx and dy are physical-pixel offsets from the work area's corner; the event divides
            // them by its scale so the page gets DIP.
            const double dx = pointer->x - work.left;
            const double dy = pointer->y - work.top;
            side = carry_side(dx, dy, half_w, half_h);
            (void)shell->emit_event_to("island", "pluvo:carry",
                                       write_carry_payload(std::make_pair(dx / work.scale, dy / work.scale), *side));
            clock->sleep(kCarryPeriod);
        }
        // Cleared before island_mode below; otherwise layout_island would still see a drag and
        // leave the window at full size.
        flags.carryActive.store(false, std::memory_order_release);
        desktop->wake_pointer_follower();
    }

    if (shell == nullptr) return;
    // side is set only if at least one reading had the button down, so a drag released at once
    // changes no setting.
    if (side) {
        Settings copy;
        {
            StateGuard guard = lock_state(app);
            copy = app.state.store.settings;
        }
        // The settings are copied under the lock, changed outside it, then stored through
        // update_settings.
        copy.islandSide = *side;
        app.actions.update_settings(app, std::move(copy));
    }
    island_mode(app, companions, IslandMode::collapsed);
    (void)shell->emit_event_to("island", "pluvo:carry", "null");
}

}  // namespace pluvo
