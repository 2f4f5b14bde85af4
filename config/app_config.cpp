/*
 * Keeps the application's constant configuration and version details in function-local statics
 * that are built on the first call and returned by reference for the rest of the program's life.
 * The version strings and numbers, the update endpoint and the update public key all come from
 * build-time macros, so nothing here is read at run time.
 */
#include "config/app_config.h"

#include "config/update_build_settings.h"
#include "config/version.h"

namespace pluvo {

const AppConfig& app_config() {
    // A function-local static is initialised once, even when first calls race, so every caller
    // shares the same object.
    static const AppConfig config{
        .productName = "Pluvo",
        .version = PLUVO_VERSION,
        .identifier = "app.pluvo.desktop",
        .contentSecurityPolicy = kBasePolicy,
        .devUrl = "http://localhost:5173",
        .frontendDist = "../dist",
        .updater =
            {
                .endpoint = PLUVO_UPDATE_SERVER "/downloads/latest.json",
                // Set when building; the matching secret key stays with the release signer.
                .publicKey = PLUVO_UPDATE_PUBLIC_KEY,
                .requireSignedVersionMatch = true,
                .windowsInstallMode = "quiet",
            },
    };
    return config;
}

const AppInfo& app_info() {
    // The three version numbers are separate macros, so they must be kept in step with the version
    // string above by the build.
    static const AppInfo info{
        .name = "Pluvo",
        .version = {PLUVO_VERSION_MAJOR, PLUVO_VERSION_MINOR, PLUVO_VERSION_PATCH},
        .description = "Pluvo \u2014 a water buddy that knows when you're busy",
        .packageName = "pluvo",
    };
    return info;
}

}  // namespace pluvo
