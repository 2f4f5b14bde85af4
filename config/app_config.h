#pragma once

#include <cstdint>
#include <string_view>

namespace pluvo {

// What the shell needs to know about this application before it starts. Constant data.
struct UpdaterConfig {
    std::string_view endpoint;
    std::string_view publicKey;  // Base64 of a two-line minisign public-key file
    bool requireSignedVersionMatch = true;
    std::string_view windowsInstallMode;
};

struct AppConfig {
    std::string_view productName;
    std::string_view version;
    std::string_view identifier;  // also names the data folder and the single-instance guard
    std::string_view contentSecurityPolicy;
    std::string_view devUrl;
    std::string_view frontendDist;
    UpdaterConfig updater;
};

struct SemVer {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
};

struct AppInfo {
    std::string_view name;
    SemVer version;
    std::string_view description;
    std::string_view packageName;
};

// The policy every page is served under before its per-page completion.
inline constexpr std::string_view kBasePolicy =
    "default-src 'self'; connect-src ipc: http://ipc.localhost; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; img-src 'self' data:";

const AppConfig& app_config();
const AppInfo& app_info();

}  // namespace pluvo
