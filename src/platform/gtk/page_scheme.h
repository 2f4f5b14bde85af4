#pragma once

#include <webkit2/webkit2.h>

namespace pluvo::gtk {

class GtkShell;

// The scheme every page comes from.
inline constexpr const char* kPageScheme = "pluvo";
inline constexpr const char* kPageOrigin = "pluvo://localhost";

// Serves the embedded pages on pluvo:// from memory, each HTML page with its completed
// content security policy as a response header.
void register_page_scheme(WebKitWebContext* context, GtkShell& shell);

// Whether `uri` is one of our pages (and not, say, "pluvo-evil://" or a remote page).
bool is_page_uri(const char* uri);

}  // namespace pluvo::gtk
