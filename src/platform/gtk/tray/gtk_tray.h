#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/gtk/tray/desktop_theme.h"
#include "platform/gtk/tray/icon_folder.h"
#include "platform/tray.h"

namespace pluvo::gtk {

// The tray on the Linux desktop: a StatusNotifierItem through Ayatana AppIndicator, the tray
// of today's desktops, and an XEmbed status icon whenever no StatusNotifierItem host runs
// (AppIndicator switches between the two as hosts come and go).
//
// AppIndicator tells nothing of clicks on the icon and has no tooltip: its title carries the
// tooltip's text, and its secondary activation (a middle click in most hosts) chooses the
// item named by TrayIconSpec::secondaryActivateItem. The XEmbed icon reports every press and
// release and shows the menu on the right button.
//
// Every call is made on the main thread, after GTK is initialised.
class GtkTray final : public Tray {
  public:
    // `runtime_dir` holds the private folder of the icon's files.
    static Result<std::unique_ptr<GtkTray>> create(const std::filesystem::path& runtime_dir);
    ~GtkTray() override;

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
    bool system_light_theme() override { return theme_.light(); }

    // For AppIndicator's switch to and from the XEmbed tray.
    GtkStatusIcon* make_status_icon();
    void drop_status_icon(GtkStatusIcon* icon);

    // What the desktop is given, for tests: an item's widget (nullptr when unknown), the
    // StatusNotifierItem, and the XEmbed icon while there is one.
    GtkWidget* item_widget(MenuEntry entry);
    AppIndicator* indicator() const { return indicator_; }
    GtkStatusIcon* status_icon() const { return status_icon_; }
    const IconFolder& files() const { return *files_; }
    // At the process's clean end: the icon's folder goes with it.
    void remove_files() { files_->remove(); }

    struct Item {
        GtkTray* tray = nullptr;
        std::string id;
        GtkWidget* widget = nullptr;
        gulong activateHandler = 0;
    };

  private:
    explicit GtkTray(std::unique_ptr<IconFolder> files) : files_(std::move(files)) {}
    Item* find(MenuEntry entry);
    Result<MenuEntry> add(GtkWidget* widget, const std::string& id, bool enabled);
    bool is_icon(TrayIcon icon) const {
        return indicator_ != nullptr && icon.handle == kIconHandle;
    }
    void chosen(const Item& item);
    static void on_activate(GtkMenuItem*, gpointer item);
    static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self);

    static constexpr uint64_t kIconHandle = 1;

    std::unique_ptr<IconFolder> files_;
    DesktopTheme theme_;
    std::map<uint64_t, std::unique_ptr<Item>> items_;
    std::map<uint64_t, GtkWidget*> menus_;
    uint64_t next_ = 2;

    TrayIconSpec request_;
    GtkWidget* menu_ = nullptr;
    AppIndicator* indicator_ = nullptr;
    GtkStatusIcon* status_icon_ = nullptr;
    GdkPixbuf* pixbuf_ = nullptr;
};

}  // namespace pluvo::gtk
