#include "config/app_config.h"

namespace pluvo {

const AppConfig& app_config() {
    static const AppConfig config{
        .productName = "Pluvo",
        .version = "0.5.8",
        .identifier = "app.pluvo.desktop",
        .contentSecurityPolicy = kBasePolicy,
        .devUrl = "http://localhost:5173",
        .frontendDist = "../dist",
        .updater =
            {
                .endpoint = "https://updates.pluvo.app/downloads/latest.json",
                // Verifies update signatures; the matching secret key stays with the release signer.
                .publicKey = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNTJCRDU4QUMzRTlGMTE0NwpSV1JIRVo4K3JGaTlVbzJaUzNHdlRMMHV2VUdmRE55N3RwRmUxaTVPVldlZWUvWmFYK3kzL1VHUwo=",
                .requireSignedVersionMatch = true,
                .windowsInstallMode = "quiet",
            },
    };
    return config;
}

const AppInfo& app_info() {
    static const AppInfo info{
        .name = "Pluvo",
        .version = {0, 5, 8},
        .description = "Pluvo \u2014 a water buddy that knows when you're busy",
        .packageName = "pluvo",
    };
    return info;
}

}  // namespace pluvo
