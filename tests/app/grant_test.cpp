/*
 * Checks the shell command grants and the app context: that the grant list holds 94 distinct
 * commands spread over fixed groups, that shell_command_allowed permits a command only for a
 * granted name, a known window and a local page, and that build_app_context carries the
 * configuration, product info, the grant list and a 32x32 RGBA icon.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "config/app_context.h"
#include "config/grant.h"

namespace pluvo {
namespace {

// A command's group is the text before its first ':', and each name may appear only once.
TEST(Grant, HoldsTheDefaultSetsPlusDraggingAndClosing) {
    std::map<std::string, int> per_group;
    std::set<std::string> names;
    for (const auto& g : command_grants()) {
        const std::string name(g.command);
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        ++per_group[name.substr(0, name.find(':'))];
    }
    EXPECT_EQ(names.size(), 94u);
    const std::map<std::string, int> expected{{"app", 8},   {"event", 4},   {"image", 5},
                                              {"menu", 22}, {"path", 8},    {"resources", 1},
                                              {"tray", 12}, {"webview", 4}, {"window", 30}};
    EXPECT_EQ(per_group, expected);
}

// Only the island, pet and dashboard windows, only pages loaded locally, and only granted commands
// pass; the refused cases each break exactly one of these.
TEST(Grant, DecidesWhoMayCallWhat) {
    struct Case {
        const char* command;
        const char* window;
        bool local;
        bool allowed;
    };
    const Case cases[] = {
        {"window:start-dragging", "island", true, true},
        {"window:start-dragging", "pet", true, true},
        {"window:close", "dashboard", true, true},
        {"event:listen", "pet", true, true},
        {"window:close", "settings", true, false},       // not one of our windows
        {"window:close", "dashboard", false, false},     // a remote page
        {"window:set-position", "island", true, false},  // not granted
        {"autostart:enable", "dashboard", true, false},
        {"global-shortcut:register", "dashboard", true, false},
        {"updater:install", "dashboard", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_command_allowed(c.command, c.window, c.local), c.allowed)
            << c.command << " " << c.window;
    }
}

// Even with an empty asset table the context carries a 32x32 icon. Alpha is the fourth byte of
// each pixel, so alpha(16, 20) reads byte (20*32+16)*4+3 = 2627.
TEST(AppContext, CarriesConfigurationInfoAndIcon) {
    const AppContext context = build_app_context(AssetTable{});
    EXPECT_EQ(context.config->productName, "Pluvo");
    EXPECT_EQ(context.config->version, "0.5.8");
    EXPECT_EQ(context.config->updater.publicKey.size(), 152u);
    EXPECT_EQ(context.info->description.size(), 51u);
    EXPECT_EQ(context.grant.size(), 94u);
    ASSERT_TRUE(context.icon);
    const WindowIcon& icon = *context.icon;
    ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
    auto alpha = [&](int x, int y) {
        return icon.rgba[(static_cast<std::size_t>(y) * 32 + x) * 4 + 3];
    };
    EXPECT_EQ(alpha(0, 0), 0);      // transparent corner
    EXPECT_EQ(alpha(16, 20), 255);  // the drop's body
}

}  // namespace
}  // namespace pluvo
