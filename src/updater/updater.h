#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/result.h"
#include "updater/minisign.h"
#include "updater/release.h"
#include "updater/transport.h"

namespace pluvo {

// Everything the updater component is built from.
struct UpdaterSettings {
    std::string endpoint;   // the release description's https address
    std::string publicKey;  // Base64 of a minisign public-key file
    bool requireSignedVersionMatch = true;
    std::string currentVersion;  // the running program's version
    std::string target{release_target()};
    std::size_t maxManifestBytes = 64 * 1024;
    std::size_t maxPackageBytes = 64 * 1024 * 1024;
    std::chrono::seconds manifestTimeout{60};
    std::chrono::seconds packageTimeout{30 * 60};
    std::shared_ptr<UpdateTransport> transport;
    // The program file the update replaces; empty: the running executable.
    std::filesystem::path programPath;
    // Starts the program again once its file is replaced.
    std::function<void()> restart;
};

struct Updater {
    UpdaterSettings settings;
    MinisignKey key;
    SemanticVersion current;
};

struct Nothing {};

// Checks the settings: an https endpoint, a readable public key, a transport.
Result<Updater> build_updater(UpdaterSettings settings);
// Fetches the release description; nothing when its version is not newer than ours.
Result<std::optional<Release>> check_for_update(Updater& updater);
// Fetches the release's package in full. Refuses non-https addresses, failed statuses
// ("Download request failed with status: 404 Not Found") and bodies over the cap.
Result<std::vector<uint8_t>> download_update(Updater& updater, const Release& release);
// The package against the release's signature and the built-in key; with the version
// demand on, the trusted comment's `version:` must equal the announced version, and its
// `platform:` must always be the target this program asked for.
Result<Nothing> verify_signature(const Updater& updater, const Release& release,
                                 const std::vector<uint8_t>& bytes);
// The program file updates replace: the settings' path, else the running executable.
Result<std::filesystem::path> program_file(const UpdaterSettings& settings);
// Verifies once more, puts exactly these bytes in place of the program file and restarts.
Result<Nothing> install_update(Updater& updater, const Release& release, const std::vector<uint8_t>& bytes);

}  // namespace pluvo
