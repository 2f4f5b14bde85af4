/*
 * Simulates the tray: menu items are stored by handle, a menu is an ordered list of those handles,
 * and at most one icon spec is kept. Every handle for an item, menu or icon comes from the single
 * counter next_. Failures are scripted per operation name with fail() and consumed by the next
 * call of that operation. choose() and icon_event() play the user's clicks against the current
 * menu and icon and reach the callbacks in the icon spec. The setters log to calls_, which
 * take_calls() drains.
 */
#include "platform/sim/sim_tray.h"

#include <stdexcept>
#include <utility>

namespace pluvo::sim {

// One-shot: the stored error is returned and erased, so only the next call of that operation
// fails.
std::optional<std::string> SimTray::failure(const std::string& operation) {
    auto it = failures_.find(operation);
    if (it == failures_.end()) return std::nullopt;
    std::string error = std::move(it->second);
    failures_.erase(it);
    return error;
}

void SimTray::fail(const std::string& operation, std::string error) {
    failures_[operation] = std::move(error);
}

SimMenuItem* SimTray::find(MenuEntry entry) {
    auto it = items_.find(entry.handle);
    return it == items_.end() ? nullptr : &it->second;
}

// A scripted failure is checked before a handle is taken, so a failed add leaves next_ unchanged.
Result<MenuEntry> SimTray::add(SimMenuItem item, const std::string& operation) {
    if (auto error = failure(operation)) return make_error(*error);
    const uint64_t handle = next_++;
    items_[handle] = std::move(item);
    return MenuEntry{handle};
}

Result<MenuEntry> SimTray::make_menu_item(const std::string& id, const std::string& text,
                                          bool enabled) {
    return add({SimMenuItem::Kind::text, id, text, enabled, false}, "make_menu_item");
}

Result<MenuEntry> SimTray::make_check_item(const std::string& id, const std::string& text,
                                           bool enabled, bool checked) {
    return add({SimMenuItem::Kind::check, id, text, enabled, checked}, "make_check_item");
}

Result<MenuEntry> SimTray::make_separator() {
    return add({SimMenuItem::Kind::separator, "", "", true, false}, "make_separator");
}

// Every entry is checked before menu_ is touched, so a failure or an unknown entry leaves the
// previous menu in place. A success replaces it entirely.
Result<TrayMenu> SimTray::make_menu(const std::vector<MenuEntry>& items) {
    if (auto error = failure("make_menu")) return make_error(*error);
    for (const MenuEntry& entry : items) {
        if (find(entry) == nullptr) return make_error("no such menu item");
    }
    menu_.clear();
    for (const MenuEntry& entry : items) menu_.push_back(entry.handle);
    return TrayMenu{next_++};
}

Result<TrayIcon> SimTray::build_tray_icon(TrayIconSpec request) {
    if (auto error = failure("build_tray_icon")) return make_error(*error);
    icon_ = std::move(request);
    // Logged only after the failure check, unlike the setters, which log even a call that then
    // fails.
    calls_.push_back("build_tray_icon " + icon_->id);
    return TrayIcon{next_++};
}

std::optional<std::string> SimTray::set_tray_icon(TrayIcon, const TrayImage& image) {
    calls_.push_back("set_tray_icon");
    if (auto error = failure("set_tray_icon")) return error;
    if (!icon_) return std::string("no tray icon");
    icon_->image = image;
    return std::nullopt;
}

std::optional<std::string> SimTray::set_tray_tooltip(TrayIcon, const std::string& text) {
    calls_.push_back("set_tray_tooltip " + text);
    if (auto error = failure("set_tray_tooltip")) return error;
    if (!icon_) return std::string("no tray icon");
    icon_->tooltip = text;
    return std::nullopt;
}

std::optional<std::string> SimTray::set_menu_item_text(MenuEntry entry, const std::string& text) {
    SimMenuItem* item = find(entry);
    // An unknown entry is logged with "?" in place of its id.
    calls_.push_back("set_menu_item_text " + (item ? item->id : "?") + " " + text);
    if (auto error = failure("set_menu_item_text")) return error;
    if (item == nullptr) return std::string("no such menu item");
    item->text = text;
    return std::nullopt;
}

std::optional<std::string> SimTray::set_menu_item_enabled(MenuEntry entry, bool enabled) {
    SimMenuItem* item = find(entry);
    calls_.push_back("set_menu_item_enabled " + (item ? item->id : "?") +
                     (enabled ? " true" : " false"));
    if (auto error = failure("set_menu_item_enabled")) return error;
    if (item == nullptr) return std::string("no such menu item");
    item->enabled = enabled;
    return std::nullopt;
}

std::optional<std::string> SimTray::set_menu_item_checked(MenuEntry entry, bool checked) {
    SimMenuItem* item = find(entry);
    calls_.push_back("set_menu_item_checked " + (item ? item->id : "?") +
                     (checked ? " true" : " false"));
    if (auto error = failure("set_menu_item_checked")) return error;
    // Checking a plain text item or a separator fails the same way as an unknown item.
    if (item == nullptr || item->kind != SimMenuItem::Kind::check)
        return std::string("no such check item");
    item->checked = checked;
    return std::nullopt;
}

// Only items in the current menu can be chosen; separators are skipped, and the first item with
// this id decides. A disabled item returns false without calling back, and a check item flips its
// state before onMenu hears of it. An enabled match returns true even when no onMenu is set.
bool SimTray::choose(const std::string& id) {
    if (!icon_) return false;
    for (uint64_t handle : menu_) {
        SimMenuItem& item = items_[handle];
        if (item.kind == SimMenuItem::Kind::separator || item.id != id) continue;
        if (!item.enabled) return false;
        if (item.kind == SimMenuItem::Kind::check) item.checked = !item.checked;
        if (icon_->onMenu) icon_->onMenu(id);
        return true;
    }
    return false;
}

// True whenever an icon exists, whether or not it has an event callback.
bool SimTray::icon_event(const TrayIconEvent& event) {
    if (!icon_) return false;
    if (icon_->onIconEvent) icon_->onIconEvent(event);
    return true;
}

std::vector<SimMenuItem> SimTray::menu() const {
    std::vector<SimMenuItem> out;
    for (uint64_t handle : menu_) out.push_back(items_.at(handle));
    return out;
}

// Throws std::out_of_range when no non-separator item in the current menu has this id.
const SimMenuItem& SimTray::item(const std::string& id) const {
    for (uint64_t handle : menu_) {
        const SimMenuItem& item = items_.at(handle);
        if (item.kind != SimMenuItem::Kind::separator && item.id == id) return item;
    }
    throw std::out_of_range("no menu item " + id);
}

// Returns the log and leaves it empty.
std::vector<std::string> SimTray::take_calls() {
    return std::exchange(calls_, {});
}

}  // namespace pluvo::sim
