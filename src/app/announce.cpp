/*
 * Chooses which page speaks and checks a page's announcement (cut to length, not blank, right
 * page) before the shell says it.
 */
#include "app/announce.h"

#include <array>

#include "model/utf8.h"

namespace pluvo {

std::string speaking_page(Shell& shell) {
    for (const char* label : std::array{"dashboard", "island", "pet"}) {
        // An unknown focus state counts as no focus; if several windows report focus, the first in
        // this order wins.
        if (shell.window_has_focus(label).value_or(false)) return label;
    }
    return "island";
}

bool announce(App& app, std::string_view caller, std::string_view text, bool shared) {
    Shell* shell = app.platform.shell;
    if (shell == nullptr) return false;
    const std::string line(utf8_prefix_bytes(text, kMaxAnnouncementBytes));
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    if (shared && caller != speaking_page(*shell)) return false;
    shell->announce(line);
    return true;
}

}  // namespace pluvo
