/*
 * Implements the update steps as separate functions, each turning any failure into error text.
 * build_updater validates the settings into an Updater holding the parsed key and current version.
 * check_for_update and download_update fetch through the settings' transport, and verify_signature
 * checks the minisign signature and its trusted comment. install_update verifies again before
 * replacing the program file and calling restart. Callers pass the Release from the check and the
 * bytes from the download into the later steps.
 */
#include "updater/updater.h"

#include <string_view>
#include <system_error>

#include "updater/install.h"

namespace pluvo {

Result<Updater> build_updater(UpdaterSettings settings) {
    // Checks run before the settings are moved into the Updater, so each error message can still
    // quote the endpoint or version it rejects.
    if (!is_https_url(settings.endpoint)) {
        return make_error("the update endpoint is not an https address: " + settings.endpoint);
    }
    if (!settings.transport) return make_error("the updater has no transport");
    auto key = read_public_key_base64(settings.publicKey);
    if (!key) return make_error("the updater's public key is unusable: " + key.error());
    auto current = parse_semantic_version(settings.currentVersion);
    if (!current) return make_error("the program's version is not a semantic version: " + settings.currentVersion);
    Updater updater{std::move(settings), *key, *current};
    return updater;
}

Result<std::optional<Release>> check_for_update(Updater& updater) {
    const UpdaterSettings& s = updater.settings;
    // The manifest request carries its own cap (64 KiB by default) and timeout, separate from the
    // package's limits.
    auto response = s.transport->get({s.endpoint, "application/json", s.maxManifestBytes, s.manifestTimeout});
    if (!response) return make_error(response.error());
    // Any status outside 200–299 is an error, quoted with its reason phrase, e.g. "Update check
    // failed with status: 503 Service Unavailable".
    if (response->status < 200 || response->status > 299) {
        return make_error("Update check failed with status: " + status_text(response->status));
    }
    const std::string text(response->body.begin(), response->body.end());
    auto release = read_release(text, s.target);
    if (!release) return make_error(release.error());
    // read_release has already checked the version's form.
    if (compare_semantic_versions(*parse_semantic_version(release->version), updater.current) <= 0) {
        return std::optional<Release>();
    }
    return std::optional<Release>(std::move(*release));
}

Result<std::vector<uint8_t>> download_update(Updater& updater, const Release& release) {
    const UpdaterSettings& s = updater.settings;
    // The package address comes from the server's answer, so it is checked here before any
    // request. The https check on the endpoint at build time does not cover it.
    if (!is_https_url(release.url)) return make_error("refused a non-https package address: " + release.url);
    auto response = s.transport->get({release.url, "application/octet-stream", s.maxPackageBytes, s.packageTimeout});
    if (!response) return make_error(response.error());
    if (response->status < 200 || response->status > 299) {
        return make_error("Download request failed with status: " + status_text(response->status));
    }
    return std::move(response->body);
}

Result<Nothing> verify_signature(const Updater& updater, const Release& release, const std::vector<uint8_t>& bytes) {
    auto sig = read_signature_base64(release.signature);
    if (!sig) return make_error("the release's signature is unreadable: " + sig.error());
    // The key check comes first, so the version and platform are only ever read from a signature
    // that verified.
    if (auto error = verify_minisign(updater.key, *sig, bytes)) return make_error(*error);
    // With this flag off, a signature for another version still passes, as long as it matches the
    // key and the platform.
    if (updater.settings.requireSignedVersionMatch) {
        const auto version = signed_version(sig->trustedComment);
        if (!version) return make_error("the signature names no single version in its trusted comment");
        if (*version != release.version) {
            return make_error("the signed version " + *version + " is not the announced version " + release.version);
        }
    }
    // A release signs a file per platform (and may sign others): only the one signed as this
    // platform's build may become the program.
    const auto platform = signed_platform(sig->trustedComment);
    if (!platform) return make_error("the signature names no single platform in its trusted comment");
    if (*platform != updater.settings.target) {
        return make_error("the signed file is for the platform " + *platform + ", not " + updater.settings.target);
    }
    return Nothing{};
}

Result<std::filesystem::path> program_file(const UpdaterSettings& settings) {
    // A configured path is returned as given, without checking that the file exists.
    if (!settings.programPath.empty()) return settings.programPath;
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return make_error("cannot find the running program's file: " + error.message());
    // Once replaced, the link names the old image as gone; the path is still the program's.
    constexpr std::string_view kGone = " (deleted)";
    // Example: "/usr/bin/app (deleted)" becomes "/usr/bin/app", so the new file lands where the
    // old program lived.
    if (std::string text = program.string(); text.ends_with(kGone)) {
        program = text.substr(0, text.size() - kGone.size());
    }
    return program;
}

Result<Nothing> install_update(Updater& updater, const Release& release, const std::vector<uint8_t>& bytes) {
    // Checking again here means these bytes are refused even when install_update is reached by
    // some path other than update_future's sequence.
    if (auto verified = verify_signature(updater, release, bytes); !verified) return make_error(verified.error());
    auto program = program_file(updater.settings);
    if (!program) return make_error(program.error());
    if (auto error = replace_program_file(*program, bytes)) return make_error(*error);
    // With no restart set, the new file stays in place but the old image keeps running until the
    // next start.
    if (updater.settings.restart) updater.settings.restart();
    return Nothing{};
}

}  // namespace pluvo
