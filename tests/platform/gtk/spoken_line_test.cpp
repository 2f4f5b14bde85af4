#include "platform/gtk/spoken_line.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/gtk/main_loop.h"
#include "support/gtk/test_display.h"

// Fontconfig keeps its font cache for the life of the process; the lines' labels load it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace pluvo::gtk {
namespace {

struct Line {
    std::string name;
    bool showing = false;

    friend bool operator==(const Line&, const Line&) = default;
};

// The info bars of the window, oldest first, as a screen reader finds them.
std::vector<Line> lines(const SpokenLine& spoken) {
    std::vector<Line> out;
    AtkObject* window = gtk_widget_get_accessible(spoken.window());
    for (int i = 0; i < atk_object_get_n_accessible_children(window); ++i) {
        AtkObject* box = atk_object_ref_accessible_child(window, i);
        for (int j = 0; j < atk_object_get_n_accessible_children(box); ++j) {
            AtkObject* bar = atk_object_ref_accessible_child(box, j);
            if (atk_object_get_role(bar) == ATK_ROLE_INFO_BAR) {
                AtkStateSet* states = atk_object_ref_state_set(bar);
                out.push_back({atk_object_get_name(bar), atk_state_set_contains_state(states, ATK_STATE_SHOWING) != FALSE});
                g_object_unref(states);
            }
            g_object_unref(bar);
        }
        g_object_unref(box);
    }
    return out;
}

TEST(SpokenLine, EachLineIsAnInfoBarShownAndNamedByItsWordsTheSameWordsTwiceToo) {
    std::string why;
    if (!testing::test_display(&why)) GTEST_SKIP() << why;
    SpokenLine spoken;
    EXPECT_EQ(spoken.window(), nullptr);  // nothing is made before a line is said

    const std::vector<std::string> said{"+250 ml water", "+250 ml water", "Removed +250 ml water",
                                        "+500 ml water. Goal reached! You're glowing.", "Paused for today."};
    std::vector<Line> expected;
    for (const std::string& text : said) {
        spoken.say(text);
        expected.push_back({text, true});
    }
    // The latest four stay, so a reader that gets to a line late still finds its words.
    expected.erase(expected.begin());
    testing::run_main_loop_until([&] { return lines(spoken) == expected; });
    const std::vector<Line> shown = lines(spoken);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].name, expected[i].name);
        EXPECT_TRUE(shown[i].showing) << shown[i].name;
    }
}

TEST(SpokenLine, TheWindowIsBeyondTheScreenAndTakesNoFocus) {
    std::string why;
    if (!testing::test_display(&why)) GTEST_SKIP() << why;
    SpokenLine spoken;
    spoken.say(std::string(300, 'x'));  // a long line makes a wide window
    GtkWidget* window = spoken.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testing::run_main_loop_until([&] { return gtk_widget_get_mapped(window) != FALSE; }));
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    EXPECT_LE(x + gdk_window_get_width(gdk_window), 0);
    EXPECT_LE(y + gdk_window_get_height(gdk_window), 0);
    EXPECT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW(window)));
    EXPECT_EQ(gtk_window_get_window_type(GTK_WINDOW(window)), GTK_WINDOW_POPUP);
}

}  // namespace
}  // namespace pluvo::gtk
