#include "platform/gtk/page_reply.h"

namespace pluvo::gtk {

void reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context, const CommandAnswer& answer) {
    if (!answer.ok) {
        webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
        return;
    }
    JSCValue* text = jsc_value_new_string(context, answer.text.c_str());
    webkit_script_message_reply_return_value(reply, text);
    g_object_unref(text);
}

}  // namespace pluvo::gtk
