#pragma once

#include <string>
#include <string_view>

#include "engine/app_state.h"
#include "platform/shell.h"

namespace pluvo {

// The longest line said to a screen reader; a longer one is cut at a character boundary.
inline constexpr std::size_t kMaxAnnouncementBytes = 500;

// The page that speaks for the whole program. Every open page hears of a drink, an undo or a
// change of the reminders, and each would say it: only this one does. It is the page whose
// window has the keyboard, where the user is and where the reader already is; else the
// island's, the one page that lives from start to quit whether its window is shown or not.
std::string speaking_page(Shell& shell);

// A page asks to say `text` to a screen reader. `shared` news is heard by every page (a drink,
// an undo, a change of the reminders) and is said only when `caller` is the speaking page;
// a page's own news (the new value of the stepper its user just pressed) is always said.
// Returns whether it is said: the page then shows it in its live region too.
bool announce(App& app, std::string_view caller, std::string_view text, bool shared);

}  // namespace pluvo
