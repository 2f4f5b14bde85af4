/*
 * Builds the tray's menus and icon with GTK and AppIndicator, and provides an XEmbed status icon
 * when AppIndicator asks for one. Menu items and menus are kept in maps under handles drawn from
 * one counter, so an item handle, a menu handle and the fixed icon handle never collide. Each
 * widget is held by a sunk reference that the destructor releases. build_tray_icon links a menu,
 * the picture file and the tooltip into the indicator, so it must come after the items and the
 * menu exist. After that, the set_ methods refresh whichever of the indicator and the status icon
 * are present, and pixbuf_ and request_ keep the latest picture and tooltip so a status icon made
 * later starts from them.
 */
#include "platform/gtk/tray/gtk_tray.h"

#include <utility>

namespace pluvo::gtk {

namespace {

// The one tray of the process, for AppIndicator's class-wide switch to the XEmbed tray.
GtkTray* g_owner = nullptr;

// Called by AppIndicator when it needs the XEmbed icon; with no tray built yet there is nothing to
// show, so it returns nullptr.
GtkStatusIcon* fallback(AppIndicator*) {
    return g_owner ? g_owner->make_status_icon() : nullptr;
}

// With no tray left to own the icon, it is released here, since no drop_status_icon will do it.
void unfallback(AppIndicator*, GtkStatusIcon* icon) {
    if (g_owner != nullptr) {
        g_owner->drop_status_icon(icon);
    } else if (icon != nullptr) {
        g_object_unref(icon);
    }
}

// AppIndicator with our own XEmbed icon in place of its stock one, whose left click only
// opens the menu and which knows no tooltip of ours.
GType indicator_type() {
    // Registered once per process by the static's initialiser. The subclass copies AppIndicator's
    // class and instance sizes from the type query, adds no fields and only replaces the two class
    // hooks, so every other behaviour stays AppIndicator's.
    static const GType type = [] {
        GTypeQuery query;
        g_type_query(APP_INDICATOR_TYPE, &query);
        return g_type_register_static_simple(
            APP_INDICATOR_TYPE, "PluvoTrayIndicator", query.class_size,
            [](gpointer klass, gpointer) {
                auto* k = static_cast<AppIndicatorClass*>(klass);
                k->fallback = fallback;
                k->unfallback = unfallback;
            },
            query.instance_size, nullptr, GTypeFlags{});
    }();
    return type;
}

// The pixels are copied so the pixbuf outlives the TrayImage, and the destroy callback frees that
// copy when the last reference goes. The row stride is four bytes per pixel, e.g. 88 bytes for a
// picture 22 pixels wide.
GdkPixbuf* pixbuf_of(const TrayImage& image) {
    auto* pixels = static_cast<guchar*>(g_memdup2(image.rgba.data(), image.rgba.size()));
    return gdk_pixbuf_new_from_data(
        pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4),
        [](guchar* p, gpointer) { g_free(p); }, nullptr);
}

// The product is taken in size_t so that large sizes are not cut short in a narrower type; a 16 by
// 16 picture needs exactly 1024 bytes.
bool valid(const TrayImage& image) {
    return image.width > 0 && image.height > 0 &&
           image.rgba.size() == std::size_t{image.width} * image.height * 4;
}

}  // namespace

// The icon folder is made first, so if it fails no tray exists; the constructor is private, hence
// new.
Result<std::unique_ptr<GtkTray>> GtkTray::create(const std::filesystem::path& runtime_dir) {
    auto files = IconFolder::create(runtime_dir);
    if (!files) return make_error(files.error());
    return std::unique_ptr<GtkTray>(new GtkTray(std::move(files).value()));
}

// The indicator and status icon are released while g_owner still points here, so a switch back
// made during that release can still reach drop_status_icon; only then is the global cleared.
// Activation handlers are disconnected before each widget is unreffed, so no callback sees a freed
// Item.
GtkTray::~GtkTray() {
    if (indicator_ != nullptr) g_object_unref(indicator_);
    if (status_icon_ != nullptr) drop_status_icon(status_icon_);
    if (g_owner == this) g_owner = nullptr;
    for (auto& [handle, item] : items_) {
        if (item->activateHandler != 0)
            g_signal_handler_disconnect(item->widget, item->activateHandler);
        g_object_unref(item->widget);
    }
    for (auto& [handle, menu] : menus_) g_object_unref(menu);
    if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
}

// Menu handles and the icon handle are never keys of items_, so looking them up finds nothing.
GtkTray::Item* GtkTray::find(MenuEntry entry) {
    auto it = items_.find(entry.handle);
    return it == items_.end() ? nullptr : it->second.get();
}

GtkWidget* GtkTray::item_widget(MenuEntry entry) {
    Item* item = find(entry);
    return item ? item->widget : nullptr;
}

void GtkTray::chosen(const Item& item) {
    if (request_.onMenu) request_.onMenu(item.id);
}

// data is the Item itself; its address stays fixed because the map holds it by unique_ptr.
void GtkTray::on_activate(GtkMenuItem*, gpointer data) {
    auto* item = static_cast<Item*>(data);
    item->tray->chosen(*item);
}

// Sinks the new widget's floating reference, so the tray's own reference keeps the widget alive
// apart from any menu. Separators get no activate handler and keep activateHandler at 0. Handles
// come from next_, which menus share; it starts at 2 because 1 is the icon's.
Result<MenuEntry> GtkTray::add(GtkWidget* widget, const std::string& id, bool enabled) {
    if (widget == nullptr) return make_error("cannot make a menu item");
    g_object_ref_sink(widget);
    gtk_widget_set_sensitive(widget, enabled);
    gtk_widget_show(widget);
    auto item = std::make_unique<Item>(Item{this, id, widget, 0});
    if (!GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
        item->activateHandler =
            g_signal_connect(widget, "activate", G_CALLBACK(on_activate), item.get());
    }
    const uint64_t handle = next_++;
    items_[handle] = std::move(item);
    return MenuEntry{handle};
}

Result<MenuEntry> GtkTray::make_menu_item(const std::string& id, const std::string& text,
                                          bool enabled) {
    return add(gtk_menu_item_new_with_label(text.c_str()), id, enabled);
}

Result<MenuEntry> GtkTray::make_check_item(const std::string& id, const std::string& text,
                                           bool enabled, bool checked) {
    // The mark is set before add connects the activate handler, so setting it reports nothing to
    // onMenu.
    GtkWidget* widget = gtk_check_menu_item_new_with_label(text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), checked);
    return add(widget, id, enabled);
}

Result<MenuEntry> GtkTray::make_separator() {
    // Separators carry an empty id.
    return add(gtk_separator_menu_item_new(), "", true);
}

// Every entry is checked before the menu is made, so an error leaves no half-built menu behind. An
// item already appended to a menu is refused, since a widget has one parent.
Result<TrayMenu> GtkTray::make_menu(const std::vector<MenuEntry>& items) {
    std::vector<GtkWidget*> widgets;
    widgets.reserve(items.size());
    for (const MenuEntry& entry : items) {
        const Item* item = find(entry);
        if (item == nullptr) return make_error("no such menu item");
        if (gtk_widget_get_parent(item->widget) != nullptr)
            return make_error("the item is in a menu already");
        widgets.push_back(item->widget);
    }
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    for (GtkWidget* widget : widgets) gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    const uint64_t handle = next_++;
    menus_[handle] = menu;
    return TrayMenu{handle};
}

// Succeeds once per process: a second call, on this or any tray, fails while g_owner is set. All
// checks and the file write come before any field changes, so a failure leaves the tray as it was.
Result<TrayIcon> GtkTray::build_tray_icon(TrayIconSpec request) {
    if (indicator_ != nullptr || g_owner != nullptr)
        return make_error("the tray icon exists already");
    auto menu = menus_.find(request.menu.handle);
    if (menu == menus_.end()) return make_error("no such menu");
    if (!valid(request.image)) return make_error("the picture's size does not match its pixels");
    Result<std::string> name = files_->write(request.image);
    if (!name) return make_error(name.error());

    // menu_ only borrows the widget; menus_ keeps the reference.
    menu_ = menu->second;
    pixbuf_ = pixbuf_of(request.image);
    request_ = std::move(request);
    // g_owner is set before the indicator is made, so a fallback requested during construction
    // already finds this tray.
    g_owner = this;
    const std::string folder = files_->path().string();
    // The icon name is the file's name without ".png", looked up in the folder given as
    // icon-theme-path.
    indicator_ = APP_INDICATOR(g_object_new(indicator_type(), "id", request_.id.c_str(), "category",
                                            "ApplicationStatus", "icon-theme-path", folder.c_str(),
                                            "icon-name", name->c_str(), nullptr));
    app_indicator_set_title(indicator_, request_.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    // An empty secondaryActivateItem names no item, so no target is set.
    for (const auto& [handle, item] : items_) {
        if (!request_.secondaryActivateItem.empty() && item->id == request_.secondaryActivateItem) {
            app_indicator_set_secondary_activate_target(indicator_, item->widget);
        }
    }
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return TrayIcon{kIconHandle};
}

// The new file is written before anything is swapped, so on error the indicator keeps its old
// picture. The pixbuf is replaced too, so a status icon made later shows the new picture.
std::optional<std::string> GtkTray::set_tray_icon(TrayIcon icon, const TrayImage& image) {
    if (!is_icon(icon)) return std::string("no such tray icon");
    if (!valid(image)) return std::string("the picture's size does not match its pixels");
    Result<std::string> name = files_->write(image);
    if (!name) return name.error();
    app_indicator_set_icon_full(indicator_, name->c_str(), "Pluvo");
    if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
    pixbuf_ = pixbuf_of(image);
    if (status_icon_ != nullptr) gtk_status_icon_set_from_pixbuf(status_icon_, pixbuf_);
    return std::nullopt;
}

std::optional<std::string> GtkTray::set_tray_tooltip(TrayIcon icon, const std::string& text) {
    if (!is_icon(icon)) return std::string("no such tray icon");
    // Kept in request_ so a status icon created afterwards starts with this text.
    request_.tooltip = text;
    app_indicator_set_title(indicator_, text.c_str());
    if (status_icon_ != nullptr) gtk_status_icon_set_tooltip_text(status_icon_, text.c_str());
    return std::nullopt;
}

std::optional<std::string> GtkTray::set_menu_item_text(MenuEntry entry, const std::string& text) {
    Item* item = find(entry);
    // Separators have no label, so they count as unknown here.
    if (item == nullptr || GTK_IS_SEPARATOR_MENU_ITEM(item->widget))
        return std::string("no such menu item");
    gtk_menu_item_set_label(GTK_MENU_ITEM(item->widget), text.c_str());
    return std::nullopt;
}

std::optional<std::string> GtkTray::set_menu_item_enabled(MenuEntry entry, bool enabled) {
    Item* item = find(entry);
    if (item == nullptr) return std::string("no such menu item");
    gtk_widget_set_sensitive(item->widget, enabled);
    return std::nullopt;
}

std::optional<std::string> GtkTray::set_menu_item_checked(MenuEntry entry, bool checked) {
    Item* item = find(entry);
    if (item == nullptr || !GTK_IS_CHECK_MENU_ITEM(item->widget))
        return std::string("no such check item");
    // GTK changes a mark by activating the item; that is no choice of the user's, and telling
    // the menu handler of it would act on it again (inside the commit that is refreshing us).
    g_signal_handler_block(item->widget, item->activateHandler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item->widget), checked);
    g_signal_handler_unblock(item->widget, item->activateHandler);
    return std::nullopt;
}

GtkStatusIcon* GtkTray::make_status_icon() {
    // Repeated requests get the same icon rather than a second one.
    if (status_icon_ != nullptr) return status_icon_;
    status_icon_ = gtk_status_icon_new_from_pixbuf(pixbuf_);
    gtk_status_icon_set_name(status_icon_, "pluvo");
    gtk_status_icon_set_title(status_icon_, "Pluvo");
    gtk_status_icon_set_tooltip_text(status_icon_, request_.tooltip.c_str());
    // Press and release both go to on_button, which reports each one to onIconEvent.
    g_signal_connect(status_icon_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(status_icon_, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(status_icon_, "popup-menu", G_CALLBACK(on_popup_menu), this);
    gtk_status_icon_set_visible(status_icon_, TRUE);
    return status_icon_;
}

// Handlers connected with this tray as data are removed first, so no callback reaches the tray
// after the icon goes. status_icon_ is cleared only when the dropped icon is the tray's current
// one.
void GtkTray::drop_status_icon(GtkStatusIcon* icon) {
    if (icon == nullptr) return;
    g_signal_handlers_disconnect_by_data(icon, this);
    gtk_status_icon_set_visible(icon, FALSE);
    g_object_unref(icon);
    if (icon == status_icon_) status_icon_ = nullptr;
}

gboolean GtkTray::on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkTray*>(data);
    TrayIconEvent out;
    // Other event types, such as a triple press, are not reported and are left to GTK.
    switch (event->type) {
        case GDK_BUTTON_PRESS:
            out = {TrayIconEventKind::click, TrayButton::left, TrayButtonState::down};
            break;
        case GDK_2BUTTON_PRESS:
            out = {TrayIconEventKind::double_click, TrayButton::left, TrayButtonState::down};
            break;
        case GDK_BUTTON_RELEASE:
            out = {TrayIconEventKind::click, TrayButton::left, TrayButtonState::up};
            break;
        default:
            return FALSE;
    }
    // Buttons beyond the third are ignored; e.g. a release of button 3 gives click, right, up.
    switch (event->button) {
        case 1:
            out.button = TrayButton::left;
            break;
        case 2:
            out.button = TrayButton::middle;
            break;
        case 3:
            out.button = TrayButton::right;
            break;
        default:
            return FALSE;
    }
    if (self->request_.onIconEvent) self->request_.onIconEvent(out);
    // Only a single left press opens the menu, so the release and any double press that follow do
    // not open it again.
    if (self->request_.menuOnLeftClick && out.button == TrayButton::left &&
        event->type == GDK_BUTTON_PRESS) {
        on_popup_menu(icon, event->button, event->time, self);
    }
    // FALSE lets GTK go on handling the event.
    return FALSE;
}

void GtkTray::on_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
    auto* self = static_cast<GtkTray*>(data);
    // Before build_tray_icon there is no menu to show.
    if (self->menu_ == nullptr) return;
    gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                   button, time);
}

}  // namespace pluvo::gtk
