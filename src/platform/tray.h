#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/result.h"

namespace pluvo {

// A tray picture: RGBA, 8 bits a channel in the byte order R, G, B, A, straight (not
// premultiplied) alpha, rows top to bottom, width * height * 4 bytes.
struct TrayImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    friend bool operator==(const TrayImage&, const TrayImage&) = default;
};

// Handles of what the tray made; only the tray that made one knows what it stands for.
struct MenuEntry {
    uint64_t handle = 0;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};
struct TrayMenu {
    uint64_t handle = 0;
};
struct TrayIcon {
    uint64_t handle = 0;
    friend bool operator==(const TrayIcon&, const TrayIcon&) = default;
};

enum class TrayIconEventKind : uint8_t { click, double_click, enter, move, leave };
enum class TrayButton : uint8_t { left, right, middle };
enum class TrayButtonState : uint8_t { down, up };

// What the pointer did on the tray icon. Button and state mean something only for clicks.
struct TrayIconEvent {
    TrayIconEventKind kind = TrayIconEventKind::click;
    TrayButton button = TrayButton::left;
    TrayButtonState state = TrayButtonState::up;
};

struct TrayIconSpec {
    std::string id;
    TrayImage image;
    std::string tooltip;
    TrayMenu menu;
    bool menuOnLeftClick = false;
    // A tray that reports no clicks on the icon (a StatusNotifierItem host) activates this
    // menu item on its secondary click instead; empty for none.
    std::string secondaryActivateItem;
    // The chosen menu item's id, on the main thread.
    std::function<void(const std::string& id)> onMenu;
    // Every pointer event on the icon, on the main thread.
    std::function<void(const TrayIconEvent&)> onIconEvent;
};

// The notification-area icon with its menu. Every call is made on the main thread.
class Tray {
  public:
    virtual ~Tray() = default;

    virtual Result<MenuEntry> make_menu_item(const std::string& id, const std::string& text,
                                             bool enabled) = 0;
    virtual Result<MenuEntry> make_check_item(const std::string& id, const std::string& text,
                                              bool enabled, bool checked) = 0;
    virtual Result<MenuEntry> make_separator() = 0;
    // The items in display order; each item belongs to at most one menu.
    virtual Result<TrayMenu> make_menu(const std::vector<MenuEntry>& items) = 0;
    virtual Result<TrayIcon> build_tray_icon(TrayIconSpec request) = 0;

    // nullopt on success, else an error text; a failure leaves the thing as it was.
    virtual std::optional<std::string> set_tray_icon(TrayIcon icon, const TrayImage& image) = 0;
    virtual std::optional<std::string> set_tray_tooltip(TrayIcon icon, const std::string& text) = 0;
    virtual std::optional<std::string> set_menu_item_text(MenuEntry item,
                                                          const std::string& text) = 0;
    virtual std::optional<std::string> set_menu_item_enabled(MenuEntry item, bool enabled) = 0;
    // Setting a mark never reports a choice of the item to onMenu.
    virtual std::optional<std::string> set_menu_item_checked(MenuEntry item, bool checked) = 0;

    // Whether the desktop around the tray is plainly light (dark outlines read best there).
    // Never fails and never waits on another process; anything unclear reads as dark.
    virtual bool system_light_theme() = 0;
};

}  // namespace pluvo
