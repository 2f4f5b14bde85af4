// The XEmbed icon is GtkStatusIcon, which GTK 3 marks deprecated.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include "platform/gtk/tray/gtk_tray.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/gtk/tray/desktop_theme.h"
#include "support/gtk/test_display.h"
#include "support/temp_dir.h"

// Fontconfig keeps its font cache for the life of the process; the menu's labels load it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace pluvo::gtk {
namespace {

namespace fs = std::filesystem;

// The portal value decides first: 2 is light and 1 is dark. When it is 0 or absent, the GTK look
// decides, and it counts as light only when it comes from the desktop, does not prefer dark, and
// has a non-empty name without a dark suffix.
TEST(DesktopTheme, LightOnlyWhenPlainlyLight) {
    struct Case {
        std::optional<uint32_t> portal;
        GtkLook gtk;
        bool light;
    };
    const GtkLook desktop_light{true, false, "Adwaita"};
    // The last case pairs the value 7 with GTK's own default look, and the result is dark.
    const Case cases[] = {
        {2u, {}, true},                       // the portal prefers light
        {1u, desktop_light, false},           // the portal prefers dark
        {0u, desktop_light, true},            // no preference: the desktop's GTK look
        {std::nullopt, desktop_light, true},  // no portal
        {std::nullopt, {true, true, "Adwaita"}, false},
        {std::nullopt, {true, false, "Adwaita-dark"}, false},
        {std::nullopt, {true, false, "Breeze-Dark"}, false},
        {std::nullopt, {true, false, ""}, false},
        {std::nullopt, {false, false, "Adwaita"}, false},  // GTK's own default, not the desktop's
        {7u, {false, false, "Adwaita"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(light_theme_from(c.portal, c.gtk), c.light)
            << (c.portal ? std::to_string(*c.portal) : "none") << " " << c.gtk.fromDesktop
            << c.gtk.prefersDark << " " << c.gtk.themeName;
    }
}

// A 32 by 32 RGBA image is 4096 bytes; each pixel gets red r, no green or blue, and full alpha.
TrayImage solid(uint8_t r) {
    TrayImage img{32, 32, std::vector<uint8_t>(4096)};
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = r;
        img.rgba[i + 3] = 255;
    }
    return img;
}

// Runs GTK's loop until `done` or two seconds have passed.
template <class F>
bool pump_until(F done) {
    // The deadline makes a missing event fail the test instead of hanging it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        // The short sleep between drains gives events from outside the process, such as the
        // display server's, time to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Builds a tray with a check item, a separator and a plain item, and one icon whose menu and icon
// callbacks record into chosen and events.
class GtkTrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // No session bus: nothing may start one for the test, and no StatusNotifierItem host
        // can answer, so the XEmbed icon is used.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        std::string why;
        if (!pluvo::testing::test_display(&why)) GTEST_SKIP() << why;
        // The tray is given the test's own runtime folder for the files it writes.
        auto made = GtkTray::create(runtime);
        ASSERT_TRUE(made) << made.error();
        tray = std::move(made).value();

        // The id "island" is what onMenu receives when this item is chosen.
        auto island = tray->make_check_item("island", "Show Pluvo at the top", true, true);
        auto open = tray->make_menu_item("open", "Open Pluvo\u2026", true);
        auto sep = tray->make_separator();
        ASSERT_TRUE(island && open && sep);
        islandItem = *island;
        openItem = *open;
        auto menu = tray->make_menu({*island, *sep, *open});
        ASSERT_TRUE(menu);
        TrayIconSpec request;
        request.id = "pluvo";
        request.image = solid(10);
        request.tooltip = "Pluvo";
        request.menu = *menu;
        // Ties the icon's secondary activation to the item with id "open".
        request.secondaryActivateItem = "open";
        request.onMenu = [this](const std::string& id) { chosen.push_back(id); };
        request.onIconEvent = [this](const TrayIconEvent& e) { events.push_back(e); };
        auto icon = tray->build_tray_icon(std::move(request));
        ASSERT_TRUE(icon) << icon.error();
        trayIcon = *icon;
    }
    // The tray is destroyed here, before the fixture's members that its callbacks write into.
    void TearDown() override { tray.reset(); }

    pluvo::testing::TempDir runtime_folder{"gtk-tray"};
    const fs::path runtime = runtime_folder.path();
    std::unique_ptr<GtkTray> tray;
    MenuEntry islandItem, openItem;
    TrayIcon trayIcon;
    std::vector<std::string> chosen;
    std::vector<TrayIconEvent> events;
};

// Setting a mark from code must not call onMenu; only activation reports a choice.
TEST_F(GtkTrayTest, SettingAMarkIsNoChoice) {
    auto* check = GTK_CHECK_MENU_ITEM(tray->item_widget(islandItem));
    ASSERT_EQ(tray->set_menu_item_checked(islandItem, false), std::nullopt);
    EXPECT_FALSE(gtk_check_menu_item_get_active(check));
    ASSERT_EQ(tray->set_menu_item_checked(islandItem, true), std::nullopt);
    EXPECT_TRUE(gtk_check_menu_item_get_active(check));
    EXPECT_TRUE(chosen.empty());

    // The user's choice flips the mark and is told.
    gtk_menu_item_activate(GTK_MENU_ITEM(check));
    EXPECT_FALSE(gtk_check_menu_item_get_active(check));
    gtk_menu_item_activate(GTK_MENU_ITEM(tray->item_widget(openItem)));
    EXPECT_EQ(chosen, (std::vector<std::string>{"island", "open"}));
    // The open item is not a check item, so setting its mark is an error.
    EXPECT_NE(tray->set_menu_item_checked(openItem, true), std::nullopt);
}

TEST_F(GtkTrayTest, TextsAndStates) {
    ASSERT_EQ(tray->set_menu_item_text(openItem, "Today: 1 L"), std::nullopt);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(tray->item_widget(openItem))), "Today: 1 L");
    ASSERT_EQ(tray->set_menu_item_enabled(openItem, false), std::nullopt);
    EXPECT_FALSE(gtk_widget_get_sensitive(tray->item_widget(openItem)));
    // A handle the tray never made is refused.
    EXPECT_NE(tray->set_menu_item_text(MenuEntry{999}, "x"), std::nullopt);
}

// Each new picture gets a fresh name in the tray's icon folder, the indicator is pointed at it,
// and the previous file is deleted.
TEST_F(GtkTrayTest, EachPictureIsANewFileTheIndicatorNames) {
    const fs::path dir = tray->files().path();
    // The indicator's icon name is the file name without .png, and it is looked up in the theme
    // path set to that folder.
    const std::string first = app_indicator_get_icon(tray->indicator());
    EXPECT_TRUE(fs::exists(dir / (first + ".png")));
    EXPECT_STREQ(app_indicator_get_icon_theme_path(tray->indicator()), dir.c_str());
    ASSERT_EQ(tray->set_tray_icon(trayIcon, solid(200)), std::nullopt);
    const std::string second = app_indicator_get_icon(tray->indicator());
    EXPECT_NE(first, second);
    EXPECT_FALSE(fs::exists(dir / (first + ".png")));
    EXPECT_TRUE(fs::exists(dir / (second + ".png")));
    // An unknown icon handle and an image with no pixel bytes are both refused.
    EXPECT_NE(tray->set_tray_icon(TrayIcon{42}, solid(1)), std::nullopt);
    EXPECT_NE(tray->set_tray_icon(trayIcon, TrayImage{32, 32, {}}), std::nullopt);
}

// With no session bus, a GtkStatusIcon is shown. The tooltip goes to that icon and also to the
// indicator's title.
TEST_F(GtkTrayTest, WithoutAStatusNotifierHostTheXEmbedIconTakesOver) {
    // The status icon appears only after the main loop has run, so the test waits for it.
    ASSERT_TRUE(pump_until([&] { return tray->status_icon() != nullptr; }));
    GtkStatusIcon* icon = tray->status_icon();
    ASSERT_EQ(tray->set_tray_tooltip(trayIcon, "Pluvo \u00b7 250 ml of 1.5 L"), std::nullopt);
    gchar* tip = gtk_status_icon_get_tooltip_text(icon);
    EXPECT_STREQ(tip, "Pluvo \u00b7 250 ml of 1.5 L");
    g_free(tip);
    EXPECT_STREQ(app_indicator_get_title(tray->indicator()), "Pluvo \u00b7 250 ml of 1.5 L");

    ASSERT_EQ(tray->set_tray_icon(trayIcon, solid(200)), std::nullopt);
    // Byte 0 of the pixbuf is the first pixel's red channel, 200 from solid(200).
    EXPECT_EQ(gdk_pixbuf_get_pixels(gtk_status_icon_get_pixbuf(icon))[0], 200);

    // Presses, double presses and releases reach the icon handler with their button.
    struct Case {
        GdkEventType type;
        guint button;
        TrayIconEventKind kind;
        TrayButton which;
        TrayButtonState state;
    };
    const Case cases[] = {
        {GDK_BUTTON_PRESS, 1, TrayIconEventKind::click, TrayButton::left, TrayButtonState::down},
        {GDK_BUTTON_RELEASE, 1, TrayIconEventKind::click, TrayButton::left, TrayButtonState::up},
        {GDK_2BUTTON_PRESS, 1, TrayIconEventKind::double_click, TrayButton::left,
         TrayButtonState::down},
        {GDK_BUTTON_RELEASE, 2, TrayIconEventKind::click, TrayButton::middle, TrayButtonState::up},
        {GDK_BUTTON_RELEASE, 3, TrayIconEventKind::click, TrayButton::right, TrayButtonState::up},
    };
    for (const Case& c : cases) {
        events.clear();
        // A synthetic event is emitted straight on the icon's signal, so no real pointer is
        // needed.
        GdkEvent* event = gdk_event_new(c.type);
        event->button.button = c.button;
        gboolean handled = FALSE;
        // Releases go to button-release-event; presses and double presses share button-press-event
        // and differ only in the event type.
        g_signal_emit_by_name(
            icon, c.type == GDK_BUTTON_RELEASE ? "button-release-event" : "button-press-event",
            &event->button, &handled);
        gdk_event_free(event);
        // Each emission must give exactly one icon event; buttons 1, 2 and 3 map to left, middle
        // and right.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.kind);
        EXPECT_EQ(events[0].button, c.which);
        EXPECT_EQ(events[0].state, c.state);
    }
}

}  // namespace
}  // namespace pluvo::gtk
