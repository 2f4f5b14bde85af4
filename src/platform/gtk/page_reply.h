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
// a name is matched whole), or none when the message is no object or the value no string.
std::optional<std::string> string_property(JSCValue* object, const char* name);

}  // namespace pluvo::gtk
