#pragma once

namespace pluvo::gtk {

// Without a compositing manager the companions' clear parts show as black boxes over the
// windows under them. Says so once on standard error, naming what to install, when none runs
// on the default screen a few seconds after this call (one started beside Pluvo at sign-in
// gets that long). Call once the display is open, on the main thread.
void say_if_not_composited();

}  // namespace pluvo::gtk
