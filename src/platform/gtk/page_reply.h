#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/shell.h"

namespace pluvo::gtk {

// Hands a page the answer to its command: a value as the very JSON text the core wrote (the
// page reads it with JSON.parse), an error as its message. Built into an object here, a value
// would cross to the page through WebKit's message serialisation, which lists an object's keys
// in a different order on each call.
void reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context, const CommandAnswer& answer);

// The string a page's message holds under `name`, every byte of it (a NUL inside included, so
// a name is matched whole), or none when the message is no object, the value no string, or a
// string that is no Unicode text (a lone UTF-16 surrogate in it).
std::optional<std::string> string_property(JSCValue* object, const char* name);

// The JSON text of a message's `args` object, "{}" when it has none. A lone UTF-16 surrogate in
// a string is written as its escape, which the JSON reader refuses, so such an argument fails
// whole rather than arriving cut short.
std::string arguments_json(JSCValue* message);

}  // namespace pluvo::gtk
