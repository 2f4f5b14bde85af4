#include "platform/gtk/page_reply.h"

#include "model/json_value.h"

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
        // Through its JSON text, which writes every UTF-16 unit, a lone surrogate as an escape:
        // JavaScriptCore's own conversion to UTF-8 ends the string there, and a name cut short
        // there could pass for another. The JSON reader refuses a lone surrogate.
        if (char* json = jsc_value_to_json(value, 0)) {
            Result<JsonValue> read = parse_json(json);
            g_free(json);
            if (read) {
                if (const std::string* text = read.value().if_string()) out = *text;
            }
        }
    }
    if (value != nullptr) g_object_unref(value);
    return out;
}

std::string arguments_json(JSCValue* message) {
    std::string out = "{}";
    if (!jsc_value_is_object(message)) return out;
    JSCValue* args = jsc_value_object_get_property(message, "args");
    if (args != nullptr && jsc_value_is_object(args)) {
        char* json = jsc_value_to_json(args, 0);
        if (json != nullptr) out = json;
        g_free(json);
    }
    if (args != nullptr) g_object_unref(args);
    return out;
}

}  // namespace pluvo::gtk
