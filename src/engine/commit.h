#pragma once

#include <filesystem>
#include <string>

#include "engine/app_state.h"
#include "engine/pet_command.h"

namespace pluvo {

// Under the state lock: writes the store file when its text changed, and publishes the
// snapshot (event to every page, tray refresh on the main thread) when that changed.
void save_and_publish(App& app, AppState& state) PLUVO_REQUIRES(app.state_mutex);
// Its first half: only the store, written when its text changed; nothing is published.
void save_store(App& app, AppState& state) PLUVO_REQUIRES(app.state_mutex);

// Wakes the engine so it recomputes at once. Never blocks.
void wake_engine(App& app);
void send_pet_command(App& app, PetCommand command);

// The one order of every change: takes the state lock, runs `change` on the state, saves and
// publishes under the lock, lets the lock go, then wakes the engine. What follows a change
// (pet commands, window calls, events other than the state) comes after it returns. The
// caller must not hold the state lock.
template <class Change>
void commit(App& app, Change&& change) {
    {
        StateGuard guard = lock_state(app);
        change(app.state);
        save_and_publish(app, app.state);
    }
    wake_engine(app);
}

// Where save_and_publish writes the store's text. The program's is store_file_writer(); a
// test hands the App another to see or fail the writes.
class StoreWriter {
  public:
    virtual ~StoreWriter() = default;
    // True when the whole text reached the disk. On failure `why` is the errno value, or 0
    // when none is known.
    virtual bool write(const std::filesystem::path& path, const std::string& text, int& why) = 0;
};

// The program's writer: the store file, written atomically (model/store_file.h).
StoreWriter& store_file_writer();

}  // namespace pluvo
