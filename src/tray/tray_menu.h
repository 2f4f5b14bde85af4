#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/app_state.h"
#include "engine/snapshot.h"
#include "model/records.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace pluvo {

// The inputs of the icon last drawn: thirsty 0/1 (2: never drawn), fill level 0..12, light
// theme 0/1.
struct TrayIconInputs {
    uint8_t thirsty = 2;
    uint8_t fillLevel = 0;
    uint8_t light = 0;

    friend bool operator==(const TrayIconInputs&, const TrayIconInputs&) = default;
};

// The tray icon and the menu items whose text, mark or state changes. Lives in App.tray,
// behind the tray lock, from the tray's building to the end of the process.
struct TrayHolder {
    TrayIcon trayIcon;
    std::string lastMenuText;  // what the menu shows, as one text only ever compared
    MenuEntry headerItem;
    std::array<MenuEntry, 3> logItems;
    MenuEntry undoItem;
    MenuEntry pauseItem;
    MenuEntry islandItem;
    MenuEntry petItem;
    TrayIconInputs lastIcon;
    // The pause item reads "Resume reminders" (else "Pause for today"): choosing it does
    // what it said when the user saw it, however the deadlines moved since.
    bool pauseShowsResume = false;
};

// Builds the menu and the icon (progress 0, not thirsty, the desktop's theme), stores a new
// holder in App.tray and makes every published snapshot refresh it (App.trayView). The menu
// and icon handlers act on the App registered in `apps` (which outlives the tray), none
// before there is one. The error text of the first step that fails.
std::optional<std::string> build_tray(App& app, Tray& tray, const AppHandle& apps);

// The tray as a published snapshot redraws it: refresh_tray.
TrayView& tray_view();

// A chosen menu item, on the main thread: a glass of water logged from "tray", the pauses, a
// companion switched through the App's actions, the dashboard opened without blocking.
// Unknown ids (and the header) do nothing. Takes the state lock itself; the caller holds no
// lock.
void handle_tray_menu(App& app, const std::string& id);

// A pointer event on the icon: the left button's release opens the dashboard; nothing else
// does anything.
void handle_tray_icon_event(App& app, const TrayIconEvent& event);

// Brings the icon, tooltip and menu in line with a published snapshot, on the main thread.
// Redraws the icon only for a new fill level, thirsty look or theme, and touches the menu
// only when what it shows changed. Takes the tray lock only, never the state lock (it runs
// inside main-thread commits that hold it). Nothing before the tray is built.
void refresh_tray(App& app, const StateSnapshot& snapshot);

// round(clamp(progress, 0, 1) * 12): the 13 water levels the icon is redrawn for.
uint8_t tray_fill_level(double progress);

// Whether the desktop around the tray is plainly light; dark without a tray.
bool system_light_theme(const Platform& platform);

}  // namespace pluvo
