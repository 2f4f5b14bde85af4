#pragma once

#include <string>

namespace pluvo {

// Whether these facts describe a Flatpak or Snap sandbox: a non-empty FLATPAK_ID or SNAP
// value (nullptr when unset), or a /.flatpak-info file.
bool packaged_from(const char* flatpak_id, const char* snap, bool flatpak_info_exists);

// Reads the facts now: FLATPAK_ID and SNAP from the environment, and <root>/.flatpak-info.
bool packaged_environment(const std::string& root);

// The process-wide answer: packaged_environment("/") on first use, the same answer after.
bool process_is_packaged();

}  // namespace pluvo
