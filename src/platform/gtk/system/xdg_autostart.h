#pragma once

#include <string>
#include <string_view>

#include "platform/global_shortcut.h"

namespace pluvo {

// Start at sign-in through the desktop's autostart folder: the entry
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (XDG_CONFIG_HOME defaults to ~/.config)
// runs the program with `--autostart`. The environment is read on every call, so the entry
// follows the session the program runs in.
class XdgAutostart final : public StartAtSignIn {
public:
    // `identifier` names the entry's file ("app.pluvo.desktop"); `executable` is the absolute
    // path of the program to start.
    XdgAutostart(std::string identifier, std::string executable);

    // True when the entry exists and is neither hidden nor switched off; an error when the
    // folder or the entry exists but cannot be read.
    Result<bool> start_at_sign_in_enabled() override;
    // Writes the entry atomically (a reader sees the old entry or the new one, never a part).
    std::optional<std::string> enable_start_at_sign_in() override;
    // Removes the entry; no entry is not an error.
    std::optional<std::string> disable_start_at_sign_in() override;

    Result<std::string> entry_path() const;

private:
    std::string identifier_;
    std::string executable_;
};

// The whole text of the entry that starts `executable` with `--autostart`.
std::string autostart_entry_text(std::string_view executable);

// `arg` as one argument of a desktop entry's Exec value, as it appears in the file: quoted
// and escaped so that a launcher hands the program exactly these bytes.
std::string desktop_exec_argument(std::string_view arg);

}  // namespace pluvo
