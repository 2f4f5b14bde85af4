#include "platform/gtk/sensors/packaged.h"

#include <unistd.h>

#include <cstdlib>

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

}  // namespace pluvo
