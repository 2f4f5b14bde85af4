/*
 * Tells whether the program runs in a Flatpak or Snap sandbox, and whether dpkg installed the
 * running executable. Each process-wide answer is computed once into a function-local static, so
 * later changes to the environment or the files are not seen.
 */
#include "platform/gtk/sensors/packaged.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace pluvo {

bool packaged_from(const char* flatpak_id, const char* snap, bool flatpak_info_exists) {
    const auto set = [](const char* value) { return value != nullptr && value[0] != '\0'; };
    return flatpak_info_exists || set(flatpak_id) || set(snap);
}

bool packaged_environment(const std::string& root) {
    std::string info = root;
    if (info.empty() || info.back() != '/') info += '/';
    info += ".flatpak-info";
    return packaged_from(std::getenv("FLATPAK_ID"), std::getenv("SNAP"),
                         access(info.c_str(), F_OK) == 0);
}

bool process_is_packaged() {
    // A function-local static is initialised once even when threads race to first use.
    static const bool packaged = packaged_environment("/");
    return packaged;
}

bool listed_by_dpkg(const std::string& root, const std::string& package, const std::string& program) {
    // A slash in the package name could make the list path leave dpkg's info directory. A relative
    // program path cannot equal an absolute listed line. Both are refused.
    if (package.empty() || package.find('/') != std::string::npos || program.empty() || program[0] != '/') {
        return false;
    }
    std::string list = root;
    if (list.empty() || list.back() != '/') list += '/';
    list += "var/lib/dpkg/info/" + package + ".list";
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        if (line == program) return true;
    }
    return false;
}

bool process_installed_by_package_manager() {
    static const bool installed = [] {
        std::error_code error;
        // canonical resolves /proc/self/exe to the executable's real path so it can match dpkg's
        // line. If it fails, the answer is false.
        const auto self = std::filesystem::canonical("/proc/self/exe", error);
        return !error && listed_by_dpkg("/", PLUVO_PACKAGE_NAME, self.string());
    }();
    return installed;
}

}  // namespace pluvo
