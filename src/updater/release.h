#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"

namespace pluvo {

// A semantic version: MAJOR.MINOR.PATCH, an optional pre-release after "-" and build
// metadata after "+" (ignored when ordering).
struct SemanticVersion {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> preRelease;
};

std::optional<SemanticVersion> parse_semantic_version(std::string_view text);
// Precedence: negative when a < b, 0 when equal, positive when a > b.
int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b);

// What the update server describes: the newest release and, for this platform, where its
// package lies and the package's signature (Base64 of a minisign signature file).
struct Release {
    std::string version;
    std::string notes;
    std::optional<std::string> pubDate;
    std::string url;
    std::string signature;
};

// The platform name this program looks up in a release description's "platforms".
std::string_view release_target();

// Reads a release description: "version", "notes", "pub_date", and either "platforms"
// (target name to {"url", "signature"}) or "url" and "signature" at the top level.
Result<Release> read_release(std::string_view json, std::string_view target);

// Whether `text` is an RFC 3339 date and time, like "2026-05-01T12:00:00Z".
bool is_rfc3339(std::string_view text);

}  // namespace pluvo
