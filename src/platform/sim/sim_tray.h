#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace pluvo::sim {

// One menu entry as the sim tray keeps it.
struct SimMenuItem {
    enum class Kind : uint8_t { text, check, separator };
    Kind kind = Kind::text;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
};

// The tray as a table: the menu, the icon's picture and tooltip, and a log of every change
// ("set_tray_icon", "set_menu_item_text log0 +250 ml", ...). The user is simulated with
// choose() and icon_event(). Calls run on the caller's thread.
class SimTray final : public Tray {
  public:
    Result<MenuEntry> make_menu_item(const std::string& id, const std::string& text,
                                     bool enabled) override;
    Result<MenuEntry> make_check_item(const std::string& id, const std::string& text, bool enabled,
                                      bool checked) override;
    Result<MenuEntry> make_separator() override;
    Result<TrayMenu> make_menu(const std::vector<MenuEntry>& items) override;
    Result<TrayIcon> build_tray_icon(TrayIconSpec request) override;
    std::optional<std::string> set_tray_icon(TrayIcon icon, const TrayImage& image) override;
    std::optional<std::string> set_tray_tooltip(TrayIcon icon, const std::string& text) override;
    std::optional<std::string> set_menu_item_text(MenuEntry item, const std::string& text) override;
    std::optional<std::string> set_menu_item_enabled(MenuEntry item, bool enabled) override;
    std::optional<std::string> set_menu_item_checked(MenuEntry item, bool checked) override;
    bool system_light_theme() override { return light_; }

    // ---- Scripting ----
    void set_light_theme(bool light) { light_ = light; }
    // Makes the next call of this operation ("make_menu", "build_tray_icon", ...) fail.
    void fail(const std::string& operation, std::string error);
    // The user chooses the item with this id: an enabled check item flips its mark first, as
    // desktop menus do. Returns whether the menu handler was called (disabled items and
    // separators cannot be chosen).
    bool choose(const std::string& id);
    // The pointer on the icon; returns whether an icon was built to receive it.
    bool icon_event(const TrayIconEvent& event);

    bool built() const { return icon_.has_value(); }
    const TrayIconSpec& icon() const { return *icon_; }
    const TrayImage& image() const { return icon_->image; }
    const std::string& tooltip() const { return icon_->tooltip; }
    // The built menu in display order.
    std::vector<SimMenuItem> menu() const;
    const SimMenuItem& item(const std::string& id) const;
    std::vector<std::string> take_calls();

  private:
    std::optional<std::string> failure(const std::string& operation);
    SimMenuItem* find(MenuEntry entry);
    Result<MenuEntry> add(SimMenuItem item, const std::string& operation);

    std::map<uint64_t, SimMenuItem> items_;
    std::vector<uint64_t> menu_;
    std::optional<TrayIconSpec> icon_;
    std::map<std::string, std::string> failures_;
    std::vector<std::string> calls_;
    uint64_t next_ = 1;
    bool light_ = false;
};

}  // namespace pluvo::sim
