#pragma once

#include <webkit2/webkit2.h>

#include "platform/shell.h"

namespace pluvo::gtk {

// Hands a page the answer to its command: a value as the very JSON text the core wrote (the
// page reads it with JSON.parse), an error as its message. Built into an object here, a value
// would cross to the page through WebKit's message serialisation, which lists an object's keys
// in a different order on each call.
void reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context, const CommandAnswer& answer);

}  // namespace pluvo::gtk
