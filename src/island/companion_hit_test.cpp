/*
 * Decides, on each pass of the pluvo-hit thread, whether the island and the pet windows take the
 * mouse, and whether the island shows hover or near. hit_pass reads the pointer once and hands it
 * to island_part and then pet_part. Both keep their last applied answers in HitState and call
 * set_click_through or emit events only when an answer changes. island_part copies mode, geometry
 * and visibility under the state lock, then times a rest on the collapsed pill. pet_part tests the
 * pet's hit box under its own mutex, or a scaled body shape when no box is set. run_hit_test paces
 * the passes to absolute deadlines and blocks on pointer movement when no pass is due.
 */
#include "island/companion_hit_test.h"

#include <cmath>

#include "island/placement.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo {
namespace {

// True for both left and right: on those sides the island's pill lies along y, so centring and the
// grip run vertically.
bool is_left_column(Side side) { return side == Side::left || side == Side::right; }

// Half-open: a point on the right or bottom edge is outside.
bool contains(const ContentRect& r, double x, double y) { return r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h; }

Tri tri(bool v) { return v ? Tri::yes : Tri::no; }

// The handle of a window the process keeps for its whole life: asked of the shell once.
void fetch_handle(Shell& shell, const char* label, std::optional<uint64_t>& handle) {
    // A found handle is kept; a missing one is asked for again on each call.
    if (!handle) handle = shell.native_window_handle(label);
}

void emit_flag(Shell& shell, const char* name, bool value) {
    (void)shell.emit_event_to("island", name, value ? "true" : "false");
}

void island_part(App& app, CompanionFlags& flags, HitState& st, double cx, double cy, bool held) {
    Shell& shell = *app.platform.shell;
    Desktop* desktop = app.platform.desktop;
    // Cleared on every pass and set again only while a rest is being timed.
    st.restTimed = false;
    // During a drag both island answers go back to unset, so the first pass after the drag applies
    // them afresh; companionShown stays true to keep warp checks running.
    if (flags.carryActive.load()) {
        st.islandInteractive = Tri::unset;
        st.islandHovered = Tri::unset;
        st.companionShown = true;
        return;
    }
    if (!st.islandHandle) return;
    const uint64_t handle = *st.islandHandle;

    IslandMode mode;
    IslandGeometry geometry;
    bool shown;
    PetMode pet_mode;
    {
        // Only copies are taken under the lock; it is released before any desktop query.
        StateGuard guard = lock_state(app);
        mode = app.state.islandMode;
        geometry = island_geometry(app.state.layout);
        shown = app.state.islandShown;
        pet_mode = app.state.petMode;
    }
    st.companionShown = shown || pet_mode != PetMode::none;

    const std::optional<WindowBox> box = desktop->window_box(handle);
    const double scale = primary_monitor(desktop).scale;
    bool inside = false;
    bool in_grip = false;
    // With the island hidden or its window box unknown, the pointer counts as outside.
    if (shown && box) {
        const ContentRect rect = island_content_rect(*box, geometry, mode, scale);
        inside = contains(rect, cx, cy);
        if (mode == IslandMode::collapsed && inside) {
            // The grip is the collapsed rect cut to kGripLength along the pill, starting after the
            // shoulder. Example: top side, scale 2, shoulder 10 puts it 20 px in from the rect's
            // left, 56 px wide.
            ContentRect grip = island_content_rect(*box, geometry, IslandMode::collapsed, scale);
            if (is_left_column(geometry.side)) {
                grip.y += geometry.shoulder * scale;
                grip.h = kGripLength * scale;
            } else {
                grip.x += geometry.shoulder * scale;
                grip.w = kGripLength * scale;
            }
            in_grip = contains(grip, cx, cy);
        }
    }

    bool hover = false;
    bool grip = false;
    bool near_suppressed = false;
    // In expanded or peek mode, hover simply follows the pointer. On a pill already hovered, hover
    // holds while the pointer stays inside. Otherwise the rest timing below decides.
    if (mode != IslandMode::collapsed) {
        hover = inside;
        near_suppressed = true;
    } else if (st.islandHovered == Tri::yes) {
        hover = inside;
        grip = in_grip;
        near_suppressed = true;
    } else {
        grip = in_grip;
        auto reset = [&st] {
            st.resting = false;
            st.nearArmed = false;
        };
        if (!inside || in_grip) {
            reset();
        } else if (held && st.islandInteractive == Tri::yes) {
            reset();
        } else if (held || st.nearArmed) {
            // The press went through the pill to the window below; the pill stays click-through.
            st.nearArmed = true;
        } else {
            const Instant now = app.platform.clock->instant_now();
            // The pointer must stay within 16 px of where the rest began for 40 ms. Moving 20 px
            // away restarts the rest at the new spot.
            if (st.resting && std::hypot(cx - st.restX, cy - st.restY) <= kRestRadius) {
                hover = now - st.restSince >= kRestTime;
            } else {
                st.resting = true;
                st.restX = cx;
                st.restY = cy;
                st.restSince = now;
            }
            // While hover is still pending, restTimed makes hit_pass_due true, so the loop keeps
            // passing by time instead of waiting for a move.
            st.restTimed = !hover;
            st.nearArmed = false;
        }
    }

    const bool interactive = hover || grip;
    // While the button is held, a yes is never withdrawn, so a drag that leaves the rect keeps the
    // input until release.
    if (tri(interactive) != st.islandInteractive && !(held && st.islandInteractive == Tri::yes)) {
        (void)desktop->set_click_through(handle, !interactive);
        st.islandInteractive = tri(interactive);
    }
    if (tri(hover) != st.islandHovered && !(held && st.islandHovered == Tri::yes)) {
        emit_flag(shell, "pluvo:hover", hover);
        st.islandHovered = tri(hover);
    }
    // Near is shown only in the collapsed, not-hovered branch, and only while armed.
    const bool near = st.nearArmed && !hover && !near_suppressed;
    if (near != st.nearSent) {
        emit_flag(shell, "pluvo:near", near);
        st.nearSent = near;
    }
}

void pet_part(App& app, CompanionFlags& flags, HitState& st, double cx, double cy, bool held) {
    if (!st.petHandle) return;
    Desktop* desktop = app.platform.desktop;
    const uint64_t handle = *st.petHandle;
    bool hit = false;
    if (const std::optional<WindowBox> box = desktop->window_box(handle)) {
        const double left = box->x;
        const double top = box->y;
        const double right = left + box->width;
        const double bottom = top + box->height;
        if (left <= cx && cx < right && top <= cy && cy < bottom) {
            // With petTakesInput set, the whole window box is a hit.
            if (flags.petTakesInput.load()) {
                hit = true;
            } else {
                bool present = false;
                {
                    // The hit box is in window-relative coordinates, so the pointer is shifted by
                    // the window's origin before the test.
                    std::unique_lock lock = lock_pet_hit_box(flags);
                    const HitBox& b = flags.petHitBox;
                    present = b.present;
                    if (present) hit = b.x0 <= cx - left && cx - left < b.x1 && b.y0 <= cy - top && cy - top < b.y1;
                }
                if (!present) {
                    // Fallback body: the 300-wide design is scaled to the window's width, and the
                    // body is centred horizontally and sits on the bottom edge. Example: in a 600
                    // px window, s is 2, so the body is 272 px wide starting 164 px in and 248 px
                    // tall.
                    const double s = (right - left) / kPetDesignWidth;
                    const double body_left = left + ((right - left) - kPetBodyWidth * s) * 0.5;
                    const double body_top = bottom - kPetBodyHeight * s;
                    hit = body_left <= cx && cx < body_left + kPetBodyWidth * s && body_top <= cy && cy < bottom;
                }
            }
        }
    }
    // Same hold rule as the island: a held button never drops input the pet already has.
    if (tri(hit) != st.petInteractive && !(held && st.petInteractive == Tri::yes)) {
        (void)desktop->set_click_through(handle, !hit);
        st.petInteractive = tri(hit);
    }
}

}  // namespace

IslandGeometry island_geometry(const IslandLayout& layout) {
    return IslandGeometry{layout.side, layout.shoulder, layout.gap, layout.collapsed, layout.peek, layout.expanded};
}

// The rect is sized by the mode, in physical pixels. On left or right it sits on the window's left
// edge, centred vertically; on any other side it is centred horizontally at the window's top.
ContentRect island_content_rect(const WindowBox& window, const IslandGeometry& g, IslandMode mode, double scale) {
    IslandLayout sizes;
    sizes.side = g.side;
    sizes.shoulder = g.shoulder;
    sizes.gap = g.gap;
    sizes.collapsed = g.collapsed;
    sizes.peek = g.peek;
    sizes.expanded = g.expanded;
    // Geometry is copied back into a layout so island_state_size picks the size for the mode.
    const auto [dw, dh] = island_state_size(sizes, mode);
    ContentRect r;
    r.scale = scale;
    r.w = dw * scale;
    r.h = dh * scale;
    const double left = window.x;
    const double top = window.y;
    const double right = left + window.width;
    const double bottom = top + window.height;
    if (is_left_column(g.side)) {
        r.x = left;
        r.y = top + (bottom - top - r.h) * 0.5;
    } else {
        r.x = left + (right - left - r.w) * 0.5;
        r.y = top;
    }
    return r;
}

Duration hit_pass(App& app, CompanionFlags& flags, HitState& st) {
    Shell& shell = *app.platform.shell;
    // Windows that are missing are looked for again about once a second, not every pass.
    if ((!st.islandHandle || !st.petHandle) && st.handleRetry++ % 24 == 0) {
        fetch_handle(shell, "island", st.islandHandle);
        fetch_handle(shell, "pet", st.petHandle);
    }
    const std::optional<PointerReading> pointer = app.platform.desktop->read_pointer();
    // Without a pointer reading the pass uses (0, 0) with the button up.
    const double cx = pointer ? pointer->x : 0.0;
    const double cy = pointer ? pointer->y : 0.0;
    const bool held = pointer && pointer->primaryHeld;

    island_part(app, flags, st, cx, cy, held);
    pet_part(app, flags, st, cx, cy, held);
    // 30 ms while the island is hovered or the pet takes input, 45 ms otherwise.
    return st.islandHovered == Tri::yes || st.petInteractive == Tri::yes ? kHitFastPeriod : kHitSlowPeriod;
}

bool hit_pass_due(const HitState& st) { return !st.islandHandle || !st.petHandle || st.restTimed; }

std::optional<std::chrono::milliseconds> hit_warp_check(const HitState& st) {
    // No warp checks while neither companion is on screen; the wait then ends only on movement or
    // a wake.
    if (!st.companionShown) return std::nullopt;
    return kWarpCheck;
}

void run_hit_test(App& app, CompanionFlags& flags) {
    Clock& clock = *app.platform.clock;
    Desktop& desktop = *app.platform.desktop;
    HitState state;
    // Pointer following starts before the first wait, so moves can wake it.
    desktop.follow_pointer();
    Instant deadline = clock.instant_now();
    for (;;) {
        const Duration period = hit_pass(app, flags, state);
        // Adding to the previous deadline, not to now, keeps the time a pass takes from stretching
        // the period.
        deadline = deadline + period;
        const Instant now = clock.instant_now();
        // After a stall (a suspended machine) the rhythm starts afresh instead of racing.
        if (deadline < now) deadline = now + period;
        // Moves and wakes that come during the period are answered at its end, not one by one.
        clock.sleep(deadline - now);
        if (!hit_pass_due(state)) {
            // Returns at once when something moved or changed during the period.
            desktop.wait_for_pointer(hit_warp_check(state));
            // After a wait the next pass runs at once, and the rhythm restarts from now.
            deadline = clock.instant_now();
        }
    }
}

std::optional<std::string> start_hit_thread(std::shared_ptr<App> app, CompanionFlags& flags) {
    // Every platform service the thread uses is checked before spawning; a missing one returns the
    // error text.
    if (!app || app->platform.threads == nullptr || app->platform.clock == nullptr || app->platform.shell == nullptr ||
        app->platform.desktop == nullptr) {
        return std::string("failed to spawn thread pluvo-hit: no desktop");
    }
    Threads* threads = app->platform.threads;
    CompanionFlags* f = &flags;
    // The thread owns a share of the App for its whole life. The flags are held by address, so
    // they must outlive the thread, as the static set from companion_flags does.
    return threads->spawn_thread("pluvo-hit", 0, [app = std::move(app), f] { run_hit_test(*app, *f); });
}

}  // namespace pluvo
