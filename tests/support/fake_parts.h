#pragma once

// Stand-ins for the parts an App calls above the engine: each call goes to the function a
// test set for it, and does nothing while none is set.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/app_parts.h"
#include "engine/app_state.h"
#include "engine/commit.h"

namespace pluvo::testing {

struct FakeActions final : AppActions {
    std::function<void(App&, uint32_t ml, DrinkKind kind, std::string_view source)> on_log_drink;
    std::function<void(App&, Settings)> on_update_settings;

    void log_drink(App& app, uint32_t ml, DrinkKind kind, std::string_view source) override {
        if (on_log_drink) on_log_drink(app, ml, kind, source);
    }
    void update_settings(App& app, Settings settings) override {
        if (on_update_settings) on_update_settings(app, std::move(settings));
    }
};

struct FakeCompanions final : CompanionWindows {
    std::function<void(App&, uint8_t level, bool test)> on_show_peek;
    std::function<void(App&)> on_update_visibility;
    std::function<void(App&)> on_keep_island_on_top;
    std::function<void(App&)> on_reapply_island_mode;
    std::function<void(App&, IslandMode)> on_set_island_mode;
    std::function<void(App&)> on_run_island_carry;

    void show_peek(App& app, uint8_t level, bool test) override {
        if (on_show_peek) on_show_peek(app, level, test);
    }
    void update_visibility(App& app) override {
        if (on_update_visibility) on_update_visibility(app);
    }
    void keep_island_on_top(App& app) override {
        if (on_keep_island_on_top) on_keep_island_on_top(app);
    }
    void reapply_island_mode(App& app) override {
        if (on_reapply_island_mode) on_reapply_island_mode(app);
    }
    void set_island_mode(App& app, IslandMode mode) override {
        if (on_set_island_mode) on_set_island_mode(app, mode);
    }
    void run_island_carry(App& app) override {
        if (on_run_island_carry) on_run_island_carry(app);
    }
};

struct FakeDashboard final : DashboardWindow {
    std::function<void(App&)> on_open;
    std::function<void(App&)> on_show;

    void open(App& app) override {
        if (on_open) on_open(app);
    }
    void show(App& app) override {
        if (on_show) on_show(app);
    }
};

// A store write succeeds when `on_write` says so; without one every write succeeds and
// nothing reaches the disk.
struct FakeStoreWriter final : StoreWriter {
    std::function<bool(const std::filesystem::path&, const std::string&)> on_write;

    bool write(const std::filesystem::path& path, const std::string& text, int& why) override {
        why = 0;
        return on_write ? on_write(path, text) : true;
    }
};

// Counts the tray refreshes a published snapshot asks for.
struct FakeTrayView final : TrayView {
    std::function<void(App&, const StateSnapshot&)> on_refresh;

    void refresh(App& app, const StateSnapshot& snapshot) override {
        if (on_refresh) on_refresh(app, snapshot);
    }
};

}  // namespace pluvo::testing
