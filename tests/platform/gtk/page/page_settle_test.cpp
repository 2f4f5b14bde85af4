#include "platform/gtk/page_settle.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/gtk/main_loop.h"
#include "support/gtk/test_display.h"

namespace pluvo::gtk {
namespace {

class PageSettleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!testing::test_display(&why)) GTEST_SKIP() << why;
        // A companion as the program makes one: a shown popup whose child is the page's view.
        window_ = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_resize(GTK_WINDOW(window_), 300, 330);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        webkit_web_view_load_html(view_, "<body style='background: transparent'><p>pet</p></body>", "about:blank");
        gtk_widget_show_all(window_);
        testing::run_main_loop_until([this] { return !webkit_web_view_is_loading(view_); });
    }
    void TearDown() override {
        if (window_ != nullptr) gtk_widget_destroy(window_);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

// The colour of the middle of the view as it would draw now: the page's frame it holds.
uint32_t middle_of(GtkWidget* view) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 330);
    cairo_t* cr = cairo_create(image);
    gtk_widget_draw(view, cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    const unsigned char* row = cairo_image_surface_get_data(image) + 165 * cairo_image_surface_get_stride(image);
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + 150 * 4, sizeof pixel);
    cairo_surface_destroy(image);
    return pixel & 0xFFFFFFu;  // 0xRRGGBB
}

// A page busy with what it was sent (a landing pet's page on a loaded machine) is waited for: when
// the settle ends, the view holds the frame the page drew after it, so the window may shrink.
TEST_F(PageSettleTest, EndsOnceTheViewHoldsWhatThePageDrewAfterWhatItWasSent) {
    webkit_web_view_evaluate_javascript(view_,
                                        "setTimeout(() => { const end = Date.now() + 300; while (Date.now() < end) {}"
                                        " document.body.style.background = 'rgb(255, 0, 0)'; })",
                                        -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    int calls = 0;
    uint32_t shown = 0;
    page_window_settle().settle(window_, [&] {
        ++calls;
        shown = middle_of(GTK_WIDGET(view_));
    });
    EXPECT_EQ(calls, 0) << "never from inside the call";
    ASSERT_TRUE(testing::run_main_loop_until([&calls] { return calls > 0; }));
    EXPECT_EQ(shown, 0xFF0000u) << std::hex << "the view held " << shown;
    EXPECT_EQ(calls, 1);
}

// A window that holds no page has nothing to wait for; it still ends from the main loop.
TEST_F(PageSettleTest, AWindowWithoutAPageEndsFromTheMainLoop) {
    GtkWidget* bare = gtk_window_new(GTK_WINDOW_POPUP);
    int calls = 0;
    page_window_settle().settle(bare, [&calls] { ++calls; });
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(testing::run_main_loop_until([&calls] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    gtk_widget_destroy(bare);
}

}  // namespace
}  // namespace pluvo::gtk
