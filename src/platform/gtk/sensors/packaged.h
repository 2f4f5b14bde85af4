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

// Whether dpkg's database under `root` lists `program` (an absolute path without symbolic
// links) among the files of the installed package `package`: one path a line in
// <root>/var/lib/dpkg/info/<package>.list, a file dpkg keeps while the package is installed.
bool listed_by_dpkg(const std::string& root, const std::string& package, const std::string& program);

// The process-wide answer for this very program file: the Debian package built from this
// source tree installed it, so the system's package manager updates it. A copy of the same
// file elsewhere, or one started from the build tree, is not listed.
bool process_installed_by_package_manager();

}  // namespace pluvo
