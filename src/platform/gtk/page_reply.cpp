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

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return std::nullopt;
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::string> out;
    if (value != nullptr && jsc_value_is_string(value)) {
        if (GBytes* bytes = jsc_value_to_string_as_bytes(value)) {
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            out = size == 0 ? std::string() : std::string(data, size);
            g_bytes_unref(bytes);
        }
    }
    if (value != nullptr) g_object_unref(value);
    return out;
}

}  // namespace pluvo::gtk
