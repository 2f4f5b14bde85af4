#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/app_parts.h"
#include "engine/pet_command.h"
#include "model/records.h"
#include "model/store_file.h"
#include "platform/channel.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/thread_safety.h"

namespace pluvo {

// The engine's readings of the user's situation, stored every tick.
struct Readings {
    uint64_t idleSecs = 0;
    bool fullscreen = false;
    bool inCall = false;
    bool locked = false;

    friend bool operator==(const Readings&, const Readings&) = default;
};

enum class IslandMode : uint8_t { collapsed, peek, expanded };
enum class PetMode : uint8_t { none = 0, peekOnly = 1, full = 2 };

struct IslandSize {
    double w = 0;
    double h = 0;
    friend bool operator==(const IslandSize&, const IslandSize&) = default;
};

// The island's geometry as the pages see it.
struct IslandLayout {
    // The pages read it to leave out what this platform cannot do (keeping
    // windows out of screen captures, which X11 does not offer).
    std::string platform = "linux";
    bool hasNotch = false;
    double notchW = 0;
    double notchH = 0;
    double shoulder = 10;
    double gap = 0;
    Side side = Side::top;
    IslandSize collapsed{196, 34};
    IslandSize peek{440, 90};
    IslandSize expanded{460, 182};

    friend bool operator==(const IslandLayout&, const IslandLayout&) = default;
};

struct PetFlags {
    bool sleepy = false;
    bool hush = false;
    bool thirsty = false;
    friend bool operator==(const PetFlags&, const PetFlags&) = default;
};

struct StateSnapshot;  // engine/snapshot.h

// All shared mutable state, guarded by App's state mutex.
struct AppState {
    Store store;
    std::optional<int64_t> pendingSince;
    std::optional<int64_t> lastTick;
    int64_t drinkingUntil = 0;
    int64_t celebratingUntil = 0;
    std::string lastEmitted;
    std::string lastSaved;
    // What lastSaved and lastEmitted were made from: a commit that finds the store and the
    // snapshot unchanged skips serialising them (the engine's quiet tick).
    std::optional<Store> savedStore;
    // The last write of the store failed; the next commit retries it.
    bool saveFailing = false;
    // What the store found at start-up asks of a write over it (model/store_file.h).
    StoreKeeping storeKeeping;
    std::shared_ptr<const StateSnapshot> emittedSnapshot;
    Readings readings;
    IslandLayout layout;
    std::optional<std::string> newsAt;  // "island", "side" or "dashboard"
    bool islandShown = false;
    bool handleMode = false;
    IslandMode islandMode = IslandMode::collapsed;
    PetMode petMode = PetMode::none;
    std::optional<PetFlags> lastPetFlags;
};

struct TrayHolder;  // the tray's icon and menu handles; defined by the tray

// The one shared object: channels, the store path, the state and the tray, each behind its lock.
struct App {
    App(Platform p, Store store, std::filesystem::path store_path, Sender<Wake> wake,
        Sender<PetCommand> pets, AppParts parts)
        : platform(p),
          engineWake(std::move(wake)),
          petCommands(std::move(pets)),
          storePath(std::move(store_path)),
          actions(parts.actions),
          companions(parts.companions),
          dashboard(parts.dashboard),
          storeWriter(parts.storeWriter) {
        state.store = std::move(store);
    }

    Platform platform;
    Sender<Wake> engineWake;
    Sender<PetCommand> petCommands;
    std::filesystem::path storePath;
    AppActions& actions;
    CompanionWindows& companions;
    DashboardWindow& dashboard;
    StoreWriter& storeWriter;
    bool packaged = false;  // runs as an installed package; computed once at start-up
    // Installed by the system's package manager, which updates it; computed once at start-up.
    bool systemPackage = false;
    // Read from the environment once, by setup.
    bool demo = false;         // PLUVO_DEMO is set (valid text or not): a demonstration runs
    bool noAutostart = false;  // PLUVO_NO_AUTOSTART is set: start at sign-in is left alone

    // The locks and what each guards; src/THREADS.md maps which thread takes which, in order.
    Mutex state_mutex;
    AppState state PLUVO_GUARDED_BY(state_mutex);
    // Redraws the tray from each published snapshot; set once the tray is built, none
    // without a tray.
    TrayView* trayView PLUVO_GUARDED_BY(state_mutex) = nullptr;

    Mutex tray_mutex PLUVO_ACQUIRED_AFTER(state_mutex);  // after state_mutex, never before
    std::shared_ptr<TrayHolder> tray PLUVO_GUARDED_BY(tray_mutex);
};

// Holds the state lock until it goes or unlock() is called. Everything in AppState is read and
// changed only while it is held.
class PLUVO_SCOPED_CAPABILITY StateGuard {
  public:
    explicit StateGuard(App& app) PLUVO_ACQUIRE(app.state_mutex) : lock_(app.state_mutex) {}
    ~StateGuard() PLUVO_RELEASE() {}
    StateGuard(StateGuard&&) = default;
    StateGuard& operator=(StateGuard&&) = delete;

    void unlock() PLUVO_RELEASE() { lock_.unlock(); }
    bool owns_lock() const { return lock_.owns_lock(); }

  private:
    std::unique_lock<Mutex> lock_;
};

// Takes the state lock. The analysis follows the guard this returns into the caller; it cannot
// see inside this one line.
inline StateGuard lock_state(App& app) PLUVO_ACQUIRE(app.state_mutex) PLUVO_NO_THREAD_SAFETY_ANALYSIS {
    return StateGuard(app);
}

// save_and_publish, commit and the engine's wake: engine/commit.h.

}  // namespace pluvo
