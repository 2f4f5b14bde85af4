#include "engine/commit.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/snapshot.h"
#include "model/log_line.h"
#include "model/store_file.h"
#include "model/store_json.h"
#include "platform/shell.h"

namespace pluvo {

namespace {

// The user is shown nothing when saving fails, but whoever reads the program's standard error
// (a terminal, the session's journal) learns when saving starts failing and when it works
// again: one line each, not one per retry.
void tell_save_outcome(const App& app, AppState& state, bool written, int why) {
    if (written == !state.saveFailing) return;
    state.saveFailing = !written;
    const std::string store = app.storePath.string();
    if (written) {
        eprint_line("pluvo: saving " + store + " works again");
    } else if (why != 0) {
        // A store grown past what may be written (a day of some 200,000 drinks) saves again
        // once it is smaller: an undone drink, or the next day, which keeps only the totals.
        const std::string reason = why == EFBIG ? "it would be larger than a store may be, " +
                                                      std::to_string(kMaxStoreWriteBytes >> 20) + " MiB"
                                                : std::string(std::strerror(why));
        eprint_line("pluvo: cannot save " + store + " (" + reason + "); changes stay in memory and saving is retried");
    } else {
        eprint_line("pluvo: cannot save " + store + "; changes stay in memory and saving is retried");
    }
}

bool same_store(const Store& a, const Store& b) {
    return a == b && std::bit_cast<uint64_t>(a.settings.petSpot) ==
                         std::bit_cast<uint64_t>(b.settings.petSpot);
}
}  // namespace

StoreWriter& store_file_writer() {
    class FileWriter final : public StoreWriter {
    public:
        bool write(const std::filesystem::path& path, const std::string& text, int& why) override {
            const bool written = write_store_file(path, text);
            why = written ? 0 : errno;
            return written;
        }
    };
    static FileWriter writer;
    return writer;
}

void save_store(App& app, AppState& state) {
    // Comparing records is far cheaper than writing them out, and equal records write equal
    // texts; the store's one number (petSpot) is compared to the bit, so -0.0 still counts.
    const bool store_unchanged =
        state.savedStore && !state.lastSaved.empty() && same_store(*state.savedStore, state.store);
    if (store_unchanged) return;
    std::string text = write_store(state.store);
    bool saved = true;
    if (text != state.lastSaved) {
        // The store found at start-up stays whole until it is kept: the line says so, and
        // until then nothing is written and changes stay in memory.
        std::string said;
        const bool clear = clear_to_write(app.storePath, state.storeKeeping, said);
        if (!said.empty()) eprint_line(said);
        int why = 0;
        const bool written = clear && app.storeWriter.write(app.storePath, text, why);
        // Only a text that reached the disk counts as saved; a failed write is retried by
        // the next commit, whatever changed.
        if (written) state.lastSaved = std::move(text);
        saved = written;
        if (clear) {
            tell_save_outcome(app, state, written, why);
        } else {
            state.saveFailing = true;
        }
    }
    if (saved) {
        state.savedStore = state.store;
    } else {
        state.savedStore.reset();
    }
}

void save_and_publish(App& app, AppState& state) {
    save_store(app, state);

    const LocalNow now = app.platform.clock->local_now();
    auto snapshot = std::make_shared<const StateSnapshot>(build_snapshot(state, now, app.packaged));
    if (state.emittedSnapshot && !state.lastEmitted.empty() &&
        same_snapshot(*state.emittedSnapshot, *snapshot)) {
        return;
    }
    std::string json = write_snapshot(*snapshot);
    state.emittedSnapshot = snapshot;
    if (json == state.lastEmitted) return;
    state.lastEmitted = json;
    Shell* shell = app.platform.shell;
    if (shell == nullptr) return;
    (void)shell->emit_event("pluvo:state", json);
    if (TrayView* tray = app.trayView) {
        App* target = &app;
        (void)shell->post_to_main_thread([tray, target, snapshot] { tray->refresh(*target, *snapshot); });
    }
}

void wake_engine(App& app) { (void)app.engineWake.send(Wake{}); }

void send_pet_command(App& app, PetCommand command) { (void)app.petCommands.send(command); }

}  // namespace pluvo
