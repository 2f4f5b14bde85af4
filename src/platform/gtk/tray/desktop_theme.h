#pragma once

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace pluvo::gtk {

// What GTK knows of the desktop's look. Its values are the desktop's own only while a
// settings manager serves them; otherwise they are GTK's built-in defaults.
struct GtkLook {
    bool fromDesktop = false;
    bool prefersDark = false;
    std::string themeName;
};

// The portal's colour scheme is 0 (no preference), 1 (prefers dark) or 2 (prefers light).
// Light only when plainly light: the portal prefers light, or, without a preference from the
// portal, the desktop's GTK settings neither prefer dark nor name a dark theme.
bool light_theme_from(std::optional<uint32_t> portal_scheme, const GtkLook& gtk);

// The desktop's light or dark look as the tray asks for it on every refresh: the portal's
// colour scheme is read once at start (briefly, and only from a portal that already runs) and
// then followed through its change signal, so asking never waits on another process.
class DesktopTheme {
  public:
    DesktopTheme();
    ~DesktopTheme();
    DesktopTheme(const DesktopTheme&) = delete;
    DesktopTheme& operator=(const DesktopTheme&) = delete;

    // Main thread (GTK's settings are read there).
    bool light() const;

  private:
    static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer self);

    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
    std::atomic<int> scheme_{-1};  // -1: the portal has not told
};

}  // namespace pluvo::gtk
