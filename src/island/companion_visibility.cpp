/*
 * Decides from the settings and the stored readings which companion windows show, records that
 * decision in AppState and carries out only what changed. Changes become window jobs posted to the
 * main thread and pet commands; showing the pet window waits briefly on a helper thread. show_peek
 * routes a reminder peek to the island, the pet or both, depending on the recorded modes. The
 * pet-place functions store a new side and spot through update_settings and can follow with a
 * hello side peek.
 */
#include "island/companion_visibility.h"

#include <chrono>
#include <utility>

#include "engine/commit.h"
#include "model/json_writer.h"
#include "platform/desktop.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo {
namespace {

// Time between sending the pet's Show command and showing its window.
constexpr Duration kPetShowDelay = std::chrono::milliseconds(250);
constexpr Duration kHelloDelay = std::chrono::milliseconds(420);

// Main-thread job: the pet window appears only if the pet is still the walking one, so a hide
// decided during the delay wins.
void show_pet_if_full(App& app, Shell& shell) {
    PetMode mode;
    {
        StateGuard guard = lock_state(app);
        mode = app.state.petMode;
    }
    if (mode == PetMode::full) show_or_hide_window(shell, "pet", true);
}

}  // namespace

VisibilityDecision decide_visibility(const Settings& s, const Readings& readings) {
    // Paused only when the setting is on and the readings report fullscreen.
    const bool paused = s.pauseInFullscreen && readings.fullscreen;
    VisibilityDecision d;
    d.islandShown = s.showIsland && !paused;
    // With showPet on, the pet walks, or only peeks while paused. Without it, the pet only peeks,
    // and only when petPeek is on and the island is off.
    if (s.showPet) {
        d.petMode = paused ? PetMode::peekOnly : PetMode::full;
    } else {
        d.petMode = s.petPeek && !s.showIsland ? PetMode::peekOnly : PetMode::none;
    }
    // The handle needs the pet peeking alone, a handle wanted, and no fullscreen pause.
    d.handleMode = !s.showPet && s.petPeek && s.petHandle && !s.showIsland && !paused;
    return d;
}

void show_or_hide_window(Shell& shell, const std::string& label, bool show) {
    // An unknown label does nothing; show and hide results are ignored.
    if (!shell.find_window(label)) return;
    (void)(show ? shell.show_window(label) : shell.hide_window(label));
}

void update_visibility(App& app, Companions& companions) {
    // Deciding and dispatching form one step: a decision made later can never have its
    // window jobs queued before an earlier one's.
    std::lock_guard serial(companions.visibilityMutex);
    VisibilityDecision before;
    VisibilityDecision now;
    {
        StateGuard guard = lock_state(app);
        AppState& s = app.state;
        // Reading the old decision and writing the new one under one lock keeps them a single step
        // against other writers.
        before = VisibilityDecision{s.islandShown, s.petMode, s.handleMode};
        now = decide_visibility(s.store.settings, s.readings);
        s.islandShown = now.islandShown;
        s.petMode = now.petMode;
        s.handleMode = now.handleMode;
    }
    Shell* shell = app.platform.shell;
    // The hit test reads both: a sleeping one answers for the new ones now.
    if ((now.islandShown != before.islandShown || now.petMode != before.petMode) && app.platform.desktop != nullptr) {
        app.platform.desktop->wake_pointer_follower();
    }

    // Each job fires only on change, so repeating a call with the same settings dispatches
    // nothing.
    if (now.islandShown != before.islandShown && shell != nullptr) {
        const bool show = now.islandShown;
        (void)shell->post_to_main_thread([shell, show] { show_or_hide_window(*shell, "island", show); });
    }
    if (now.petMode != before.petMode) {
        if (now.petMode == PetMode::full) {
            // The command goes at once, but the window appears only after kPetShowDelay, and only
            // if the pet is still full then.
            send_pet_command(app, pet_command::Show{true});
            Threads* threads = app.platform.threads;
            Clock* clock = app.platform.clock;
            if (threads != nullptr && clock != nullptr && shell != nullptr) {
                App* target = &app;
                const std::optional<std::string> error = threads->spawn_thread("", 0, [target, shell, clock] {
                    clock->sleep(kPetShowDelay);
                    (void)shell->post_to_main_thread([target, shell] { show_pet_if_full(*target, *shell); });
                });
                // A failed spawn is reported through fatal when one is set; otherwise it is
                // dropped.
                if (error && companions.fatal) companions.fatal("failed to spawn thread: " + *error);
            }
        } else {
            send_pet_command(app, pet_command::Show{false});
            if (shell != nullptr) {
                (void)shell->post_to_main_thread([shell] { show_or_hide_window(*shell, "pet", false); });
            }
        }
    }
    if (now.handleMode != before.handleMode) {
        send_pet_command(app, pet_command::Tuck{now.handleMode});
    }
}

std::string write_peek_payload(const PeekPayload& p) {
    JsonWriter w;
    w.begin_object();
    // The 8-bit level is widened so it is written as a number.
    w.key("level").value(static_cast<unsigned>(p.level));
    w.key("bubble").value(p.bubble);
    w.key("side").value(p.side);
    w.key("test").value(p.test);
    w.key("hello").value(p.hello);
    w.end_object();
    return w.take();
}

void emit_peek(Shell* shell, const std::string& label, const PeekPayload& payload) {
    if (shell == nullptr) return;
    (void)shell->emit_event_to(label, "pluvo:peek", write_peek_payload(payload));
}

void show_peek(App& app, uint8_t level, bool test) {
    bool island_shown;
    PetMode pet_mode;
    bool show_pet;
    bool pet_peek = false;
    {
        StateGuard guard = lock_state(app);
        island_shown = app.state.islandShown;
        pet_mode = app.state.petMode;
        show_pet = app.state.store.settings.showPet;
        // petPeek is read only when showPet is off; otherwise it stays false, and the side-peek
        // branch cannot match.
        if (!show_pet) pet_peek = app.state.store.settings.petPeek;
    }
    Shell* shell = app.platform.shell;
    PeekPayload payload;
    payload.level = level;
    payload.test = test;
    // Walking pet with the island shown: both get the plain payload. Walking pet alone: the pet
    // gets a bubble and a Call. Peek-only pet: a side peek. Otherwise only a shown island peeks,
    // and with nothing shown no event goes out.
    if (pet_mode == PetMode::full && island_shown) {
        emit_peek(shell, "island", payload);
        emit_peek(shell, "pet", payload);
    } else if (pet_mode == PetMode::full) {
        payload.bubble = true;
        emit_peek(shell, "pet", payload);
        send_pet_command(app, pet_command::Call{});
    } else if (pet_mode == PetMode::peekOnly && !show_pet && pet_peek) {
        payload.side = true;
        emit_peek(shell, "pet", payload);
        send_pet_command(app, pet_command::SidePeek{});
    } else if (island_shown) {
        emit_peek(shell, "island", payload);
    }
}

namespace {

void store_place(App& app, Side side, double spot, bool hello) {
    // Settings are copied under the lock, and the changed copy goes to update_settings with the
    // lock released.
    Settings copy;
    {
        StateGuard guard = lock_state(app);
        copy = app.state.store.settings;
    }
    copy.petSide = side;
    copy.petSpot = spot;
    // A hello switches the pet to peek-only, so the side peek below has a pet to show.
    if (hello) {
        copy.showPet = false;
        copy.petPeek = true;
    }
    app.actions.update_settings(app, std::move(copy));
    if (!hello) return;
    // The wait blocks the calling thread; start_pet_place runs this on a spawned thread.
    if (app.platform.clock != nullptr) app.platform.clock->sleep(kHelloDelay);
    PeekPayload payload;
    payload.level = 1;
    payload.side = true;
    payload.test = true;
    payload.hello = true;
    emit_peek(app.platform.shell, "pet", payload);
    send_pet_command(app, pet_command::SidePeek{});
}

}  // namespace

void store_pet_place(App& app, Side side, double spot) { store_place(app, side, spot, false); }

void store_pet_place_and_hello(App& app, Side side, double spot) { store_place(app, side, spot, true); }

std::optional<std::string> start_pet_place(App& app, Threads& threads, Side side, double spot, bool hello) {
    App* target = &app;
    // The App is held by raw pointer, so it must outlive the spawned thread.
    return threads.spawn_thread("", 0, [target, side, spot, hello] { store_place(*target, side, spot, hello); });
}

}  // namespace pluvo
