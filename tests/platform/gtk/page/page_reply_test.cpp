#include "platform/gtk/page_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "engine/snapshot.h"
#include "model/json_value.h"
#include "support/gtk/main_loop.h"
#include "support/gtk/test_display.h"
#include "support/sim_app.h"

#if defined(__SANITIZE_ADDRESS__)
// Font and JavaScript engine caches that the libraries keep for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\n";
}
#endif

namespace pluvo::gtk {
namespace {

struct Page {
    std::string answer;
    std::string seen;  // what the page read, one answer a line
};

gboolean answer_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* page = static_cast<Page*>(data);
    JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
    char* name = jsc_value_to_string(cmd);
    const std::string called = name;
    g_free(name);
    g_object_unref(cmd);
    reply_to_page(reply, jsc_value_get_context(message),
                  called == "get_state" ? CommandAnswer::value(page->answer) : CommandAnswer::error("unknown"));
    return TRUE;
}

void report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    static_cast<Page*>(data)->seen = text;
    g_free(text);
}

// The page asks three times, reads each answer as the program's pages do (a text is the answer in
// its JSON form), and reports what it got, written out again with its keys in the order it sees them.
constexpr const char* kPage = R"(<script>
(async () => {
  const read = (a) => (typeof a === "string" ? JSON.parse(a) : a);
  const post = (cmd) => window.webkit.messageHandlers.pluvo.postMessage({ cmd, args: {} });
  const seen = [];
  for (let i = 0; i < 3; i++) seen.push(JSON.stringify(read(await post("get_state"))));
  seen.push(await post("nothing").then(() => "answered", (e) => "refused: " + (e?.message ?? e)));
  window.webkit.messageHandlers.report.postMessage(seen.join("\n"));
})();
</script>)";

TEST(PageReply, EveryGetStateReachesThePageWithTheSnapshotsKeysInOneOrder) {
    std::string why_not;
    if (!testing::test_display(&why_not)) GTEST_SKIP() << why_not;

    pluvo::testing::SimApp sim;
    sim.start_day();
    Page page;
    page.answer = write_snapshot(build_snapshot(sim.state(), sim.clock.local_now(), false));

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "pluvo", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::pluvo", G_CALLBACK(answer_message), &page);
    webkit_user_content_manager_register_script_message_handler(content, "report");
    g_signal_connect(content, "script-message-received::report", G_CALLBACK(report), &page);
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
    gtk_widget_show_all(window);

    // A web process starting on a loaded machine: a generous ceiling, left as soon as the page writes.
    testing::run_main_loop_until([&page] { return !page.seen.empty(); });
    g_signal_handlers_disconnect_by_data(content, &page);
    gtk_widget_destroy(window);
    g_object_unref(content);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }

    // JavaScript writes a whole number without the ".0" the core gives it; nothing else differs.
    const std::string text = std::regex_replace(page.answer, std::regex(R"((\d)\.0([,}\]]))"), "$1$2");
    EXPECT_EQ(page.seen, text + "\n" + text + "\n" + text + "\nrefused: unknown");
}

// A command's name is read whole: a name with a NUL inside is not the name before the NUL.
TEST(PageReply, AMessagesStringIsReadWithEveryByte) {
    struct Case {
        const char* message;  // a script giving the message
        std::optional<std::string> cmd;
    };
    const Case cases[] = {
        {R"(({cmd: "get_state"}))", std::string("get_state")},
        {R"(({cmd: "get_state\u0000x"}))", std::string("get_state\0x", 11)},
        {R"(({cmd: "\u0000"}))", std::string(1, '\0')},
        {R"(({cmd: ""}))", std::string()},
        {R"(({cmd: "gl\u00e4s"}))", std::string("gl\xC3\xA4s")},
        {R"(({cmd: "drop \ud83d\udca7"}))", std::string("drop \xF0\x9F\x92\xA7")},
        // A lone surrogate: no text at all, rather than the name before it.
        {R"(({cmd: "log_drink\udc00tail"}))", std::nullopt},
        {R"(({cmd: "get_state\ud800XYZ"}))", std::nullopt},
        {R"(({cmd: "get_state\ud800"}))", std::nullopt},
        {R"(({cmd: "\udca7\ud83d"}))", std::nullopt},
        {R"(({cmd: 5}))", std::nullopt},
        {R"(({}))", std::nullopt},
        {R"("get_state")", std::nullopt},
    };
    JSCContext* context = jsc_context_new();
    for (const Case& c : cases) {
        JSCValue* message = jsc_context_evaluate(context, c.message, -1);
        EXPECT_EQ(string_property(message, "cmd"), c.cmd) << c.message;
        g_object_unref(message);
    }
    g_object_unref(context);
}

// Arguments reach the core as the JSON text of their object, every string whole: one with a lone
// surrogate does not read, so the command fails rather than taking the text before it.
TEST(PageReply, ArgumentsAreReadWholeOrNotAtAll) {
    struct Case {
        const char* message;
        std::optional<std::string> source;  // the `source` argument as the core reads it
    };
    const Case cases[] = {
        {R"(({cmd: "log_drink", args: {ml: 5, source: "island"}}))", std::string("island")},
        {R"(({cmd: "log_drink", args: {ml: 5, source: "a\u0000b"}}))", std::string("a\0b", 3)},
        {R"(({cmd: "log_drink", args: {ml: 5, source: "\ud83d\udca7"}}))", std::string("\xF0\x9F\x92\xA7")},
        {R"(({cmd: "log_drink", args: {ml: 5, source: "isl\udc00and"}}))", std::nullopt},
        {R"(({cmd: "log_drink", args: {ml: 5, source: "island\ud800"}}))", std::nullopt},
    };
    JSCContext* context = jsc_context_new();
    for (const Case& c : cases) {
        JSCValue* message = jsc_context_evaluate(context, c.message, -1);
        const Result<JsonValue> args = parse_json(arguments_json(message));
        std::optional<std::string> source;
        if (args) {
            if (const JsonValue* v = args.value().find("source")) {
                if (const std::string* text = v->if_string()) source = *text;
            }
        }
        EXPECT_EQ(source, c.source) << c.message;
        g_object_unref(message);
    }
    JSCValue* bare = jsc_context_evaluate(context, R"(({cmd: "get_state"}))", -1);
    EXPECT_EQ(arguments_json(bare), "{}");
    g_object_unref(bare);
    g_object_unref(context);
}

}  // namespace
}  // namespace pluvo::gtk
