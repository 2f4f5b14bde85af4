#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "model/records.h"

namespace pluvo {

struct App;
struct StateSnapshot;  // engine/snapshot.h
enum class IslandMode : uint8_t;
class StoreWriter;  // engine/commit.h, which also gives the program's one

// What the App reaches in the modules above the engine. The engine declares these and calls
// them; the island (CompanionWindows), the app (AppActions, DashboardWindow) and the tray
// (TrayView) implement them, and setup hands them to the App.

// The island and the pet windows as the engine, the page commands and the demo drive them.
// The island module's Companions is the program's one.
class CompanionWindows {
  public:
    virtual ~CompanionWindows() = default;
    // A reminder fired: show a peek of this level (1..3). Runs on the engine thread, without
    // the state lock; takes the lock itself where it needs it.
    virtual void show_peek(App& app, uint8_t level, bool test) = 0;
    // Shows or hides the island and the pet to match the settings and the readings.
    virtual void update_visibility(App& app) = 0;
    // Puts the island back on top of the window stack; no move, no resize.
    virtual void keep_island_on_top(App& app) = 0;
    // Places the island for its current mode. Runs on the main thread.
    virtual void reapply_island_mode(App& app) = 0;
    // Sets the island's mode and re-places it. Runs on the main thread.
    virtual void set_island_mode(App& app, IslandMode mode) = 0;
    // The island drag: runs on its own short-lived thread until the drag ends.
    virtual void run_island_carry(App& app) = 0;
};

// What the app's actions offer the parts below it (the tray, the island, the pet), each as
// the page commands do it. The caller must not hold the state lock.
class AppActions {
public:
    virtual ~AppActions() = default;
    // Records one drink now (app/log_drink.h).
    virtual void log_drink(App& app, uint32_t ml, DrinkKind kind, std::string_view source) = 0;
    // Stores a whole settings record: normalised, committed, its changes applied
    // (app/apply_settings.h).
    virtual void update_settings(App& app, Settings settings) = 0;
};

// The dashboard window.
class DashboardWindow {
  public:
    virtual ~DashboardWindow() = default;
    // Opens the dashboard without blocking the caller (the news step's third place).
    virtual void open(App& app) = 0;
    // Shows and focuses the dashboard, building it when absent; blocks its caller until done.
    virtual void show(App& app) = 0;
};

// What a published snapshot redraws besides the pages: the tray, once it is built.
class TrayView {
  public:
    virtual ~TrayView() = default;
    // Runs on the main thread; takes the tray lock only, never the state lock.
    virtual void refresh(App& app, const StateSnapshot& snapshot) = 0;
};

// The parts above the engine that every App calls, and its store writer; each outlives the App.
struct AppParts {
    AppActions& actions;
    CompanionWindows& companions;
    DashboardWindow& dashboard;
    StoreWriter& storeWriter;
};

// Where the program's one App is found by what is set up before it exists (the page
// commands, the shortcut, the exit step) or must wait for it (the update thread). Setup
// registers the App once; until then a lookup finds none. Any thread.
class AppHandle {
  public:
    virtual ~AppHandle() = default;
    // Virtual so that a test can see when setup registers the App.
    virtual void set(std::shared_ptr<App> app) {
        std::lock_guard lock(mutex_);
        app_ = std::move(app);
    }
    std::shared_ptr<App> get() const {
        std::lock_guard lock(mutex_);
        return app_;
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<App> app_;
};

}  // namespace pluvo
