#pragma once

#include "platform/gtk/desktop/window_settle.h"

namespace pluvo::gtk {

// The settle of a window that holds a page (WebKitWebView as its child): it ends once the page
// has drawn everything it was sent before, or after a bound if the page does not answer. A
// window without a page ends at once (from the main loop).
WindowSettle& page_window_settle();

}  // namespace pluvo::gtk
