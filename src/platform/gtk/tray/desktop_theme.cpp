/*
 * Tells whether the desktop wants a light theme, using the settings portal's colour scheme first
 * and GTK's settings second. The constructor reads the scheme once from a portal that is already
 * running and subscribes to its changes; on_setting_changed keeps scheme_ up to date on the
 * connection's context. light() combines the stored scheme with GTK's dark preference and theme
 * name through light_theme_from.
 */
#include "platform/gtk/tray/desktop_theme.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cctype>

namespace pluvo::gtk {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
// Caps how long construction can block when the bus is slow to answer.
constexpr int kReadTimeoutMs = 300;

// The portal wraps the value in one or two variants, depending on its version.
std::optional<uint32_t> scheme_of(GVariant* value) {
    // A reference is taken first, so every level, the caller's value included, can be unreferenced
    // the same way while peeling.
    GVariant* v = g_variant_ref(value);
    while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    std::optional<uint32_t> out;
    // Any payload other than a uint32 yields no scheme.
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(v);
    g_variant_unref(v);
    return out;
}

// On X11 a settings manager owns the XSETTINGS selection of the screen while it runs.
bool settings_from_desktop() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    // A display that is not X11 counts as the desktop's own settings; no display at all counts as
    // none.
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return display != nullptr;
    Display* x = gdk_x11_display_get_xdisplay(display);
    // For screen 0 the selection is "_XSETTINGS_S0".
    const std::string name = "_XSETTINGS_S" + std::to_string(DefaultScreen(x));
    return XGetSelectionOwner(x, XInternAtom(x, name.c_str(), False)) != None;
#else
    return gdk_display_get_default() != nullptr;
#endif
}

bool says_dark(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find("dark") != std::string::npos;
}

}  // namespace

bool light_theme_from(std::optional<uint32_t> portal_scheme, const GtkLook& gtk) {
    // 2 means light and 1 means dark. Any other value, or none, falls back to GTK: light only when
    // the settings come from a desktop, no dark preference is set, and the theme name does not
    // contain "dark" in any case. For example, "Adwaita-Dark" gives dark, and so does a session
    // with no settings manager.
    if (portal_scheme == 2u) return true;
    if (portal_scheme == 1u) return false;
    return gtk.fromDesktop && !gtk.prefersDark && !gtk.themeName.empty() &&
           !says_dark(gtk.themeName);
}

DesktopTheme::DesktopTheme() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Without a session bus there is no portal, and scheme_ keeps its initial value.
    if (bus_ == nullptr) return;
    // The subscription is made before the read, so a change after it is still delivered, even one
    // that arrives before the reply.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kPortalName, kSettings, "SettingChanged", kPortalPath, kAppearance,
        G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, this, nullptr);
    // Only a portal that already runs answers: starting one here could take seconds.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kPortalName, kPortalPath, kSettings, "Read",
        g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kReadTimeoutMs, nullptr, nullptr);
    if (reply != nullptr) {
        GVariant* value = g_variant_get_child_value(reply, 0);
        if (auto scheme = scheme_of(value)) scheme_ = static_cast<int>(*scheme);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
}

DesktopTheme::~DesktopTheme() {
    if (bus_ != nullptr) {
        if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
}

void DesktopTheme::on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar*, GVariant* parameters, gpointer self) {
    // The signature is checked before unpacking, so g_variant_get cannot be handed a value of the
    // wrong shape.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The two strings borrow from parameters, while the v value is a new reference that is
    // released below.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (g_strcmp0(space, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) {
        if (auto scheme = scheme_of(value))
            static_cast<DesktopTheme*>(self)->scheme_ = static_cast<int>(*scheme);
    }
    g_variant_unref(value);
}

bool DesktopTheme::light() const {
    // A negative value means no scheme is stored, so portal stays empty.
    const int scheme = scheme_;
    std::optional<uint32_t> portal;
    if (scheme >= 0) portal = static_cast<uint32_t>(scheme);
    GtkLook look;
    // GTK's settings are read only when the portal has not decided; g_object_get returns a copy of
    // the name, which is freed once it is copied into look.
    if (portal != 1u && portal != 2u) {
        gboolean prefers_dark = FALSE;
        gchar* name = nullptr;
        if (GtkSettings* settings = gtk_settings_get_default()) {
            g_object_get(settings, "gtk-application-prefer-dark-theme", &prefers_dark,
                         "gtk-theme-name", &name, nullptr);
        }
        look = {settings_from_desktop(), prefers_dark != FALSE, name ? name : ""};
        g_free(name);
    }
    return light_theme_from(portal, look);
}

}  // namespace pluvo::gtk
