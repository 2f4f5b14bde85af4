#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/app_state.h"
#include "island/companion_flags.h"

namespace pluvo {

// The island and the pet windows as the App drives them, and what their actions share: the
// flags, the visibility rules' own lock and the island's cached window handle. Settings are
// stored through the App's actions.
struct Companions final : CompanionWindows {
    explicit Companions(CompanionFlags& f, std::function<void(const std::string&)> on_fatal = {})
        : flags(&f), fatal(std::move(on_fatal)) {}

    // CompanionWindows: peeks, visibility, the island's place, mode, stacking and drag.
    void show_peek(App& app, uint8_t level, bool test) override;
    void update_visibility(App& app) override;
    void keep_island_on_top(App& app) override;
    void reapply_island_mode(App& app) override;
    void set_island_mode(App& app, IslandMode mode) override;
    void run_island_carry(App& app) override;

    CompanionFlags* flags;
    // A thread that must run could not start; ends the program.
    std::function<void(const std::string&)> fatal;

    // Held from deciding the visibility to the last dispatch, so two deciders cannot
    // interleave their window jobs and pet commands. Taken before the state lock, never after.
    std::mutex visibilityMutex;

    // The island window's handle, once known (the window lives as long as the process).
    std::optional<uint64_t> island_handle(Shell& shell);

private:
    std::mutex handleMutex_;
    std::optional<uint64_t> islandHandle_;
};

// ---- Island mode and place ----

// Sets islandMode and re-places the island for the stored side; publishes a layout that
// changed. The caller must not hold the state lock.
void island_mode(App& app, Companions& companions, IslandMode mode);
// island_mode with the current mode (main thread).
void reapply_island_mode(App& app, Companions& companions);
// Puts the island back on top; no move, no resize.
void keep_island_on_top(App& app, Companions& companions);

}  // namespace pluvo
