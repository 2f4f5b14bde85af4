/*
 * Parses and orders semantic versions, checks RFC 3339 timestamps, and reads the update server's
 * JSON release description into a Release. parse_semantic_version validates and drops build
 * metadata, then reads pre-release identifiers and the three core numbers;
 * compare_semantic_versions ranks by those. read_release uses both validators and takes url and
 * signature from the target's entry under "platforms", or else from the top level.
 */
#include "updater/release.h"

#include <charconv>

#include "model/json_value.h"

namespace pluvo {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Rejects empty text, leading zeros ("01", while "0" passes), any non-digit, and numbers past the
// uint64_t range, which from_chars reports as out of range.
std::optional<uint64_t> numeric_part(std::string_view s) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

bool is_identifier(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!is_digit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') return false;
    }
    return true;
}

bool all_digits(std::string_view s) {
    for (char c : s) {
        if (!is_digit(c)) return false;
    }
    return !s.empty();
}

// Empty pieces are kept: "1..2" splits into "1", "" and "2", and an empty text gives one empty
// piece, which the callers' identifier checks then reject.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

const std::string* string_member(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.find(key);
    return v ? v->if_string() : nullptr;
}

bool in_range(std::string_view digits, int lo, int hi) {
    int v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v >= lo && v <= hi;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion v;
    // Build metadata is split off first, at the first "+", so a "-" inside it is never read as a
    // pre-release; it is validated and dropped. For "1.2.3-rc.1+exp.7" the core is 1.2.3 and the
    // pre-release is "rc", "1".
    const size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        for (auto part : split(text.substr(plus + 1), '.')) {
            if (!is_identifier(part)) return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    const size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        for (auto part : split(text.substr(dash + 1), '.')) {
            // A pre-release part made only of digits must have no leading zero, so "1.0.0-01" is
            // refused while "1.0.0-0a" passes as alphanumeric.
            if (!is_identifier(part) || (all_digits(part) && !numeric_part(part))) return std::nullopt;
            v.preRelease.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    const auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    const auto major = numeric_part(core[0]);
    const auto minor = numeric_part(core[1]);
    const auto patch = numeric_part(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // A release outranks any of its pre-releases.
    if (a.preRelease.empty() != b.preRelease.empty()) return a.preRelease.empty() ? 1 : -1;
    // Identifiers are compared pairwise: two numeric ones by value (2 before 10), a numeric before
    // an alphanumeric one, and two alphanumeric ones by byte order ("Beta" before "alpha"). For
    // versions from parse_semantic_version, value_or(0) is never used.
    for (size_t i = 0; i < a.preRelease.size() && i < b.preRelease.size(); ++i) {
        const std::string& x = a.preRelease[i];
        const std::string& y = b.preRelease[i];
        const bool xn = all_digits(x);
        const bool yn = all_digits(y);
        if (xn && yn) {
            const uint64_t xv = numeric_part(x).value_or(0);
            const uint64_t yv = numeric_part(y).value_or(0);
            if (xv != yv) return xv < yv ? -1 : 1;
        } else if (xn != yn) {
            return xn ? -1 : 1;
        } else if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // When one list is a prefix of the other, the longer ranks higher: 1.0.0-alpha <
    // 1.0.0-alpha.1.
    if (a.preRelease.size() != b.preRelease.size()) return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
    return 0;
}

std::string_view release_target() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
    return "linux-unknown";
#endif
}

bool is_rfc3339(std::string_view t) {
    // date "T" time, with optional fraction, then "Z" or a numeric offset.
    if (t.size() < 20) return false;
    auto digits = [&](size_t at, size_t n) {
        if (at + n > t.size()) return false;
        for (size_t i = at; i < at + n; ++i) {
            if (!is_digit(t[i])) return false;
        }
        return true;
    };
    if (!digits(0, 4) || t[4] != '-' || !digits(5, 2) || t[7] != '-' || !digits(8, 2)) return false;
    if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return false;
    if (!digits(11, 2) || t[13] != ':' || !digits(14, 2) || t[16] != ':' || !digits(17, 2)) return false;
    // Ranges are checked field by field only: day 31 passes in any month, and second 60 is allowed
    // for a leap second.
    if (!in_range(t.substr(5, 2), 1, 12) || !in_range(t.substr(8, 2), 1, 31) || !in_range(t.substr(11, 2), 0, 23) ||
        !in_range(t.substr(14, 2), 0, 59) || !in_range(t.substr(17, 2), 0, 60)) {
        return false;
    }
    size_t i = 19;
    if (i < t.size() && t[i] == '.') {
        ++i;
        const size_t start = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        if (i == start) return false;
    }
    if (i < t.size() && (t[i] == 'Z' || t[i] == 'z')) return i + 1 == t.size();
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        // A numeric offset must be exactly the last six characters, "+HH:MM" or "-HH:MM". With a
        // fraction, "...:SS.5+02:00" reaches the sign at index 21, so the text must be 27
        // characters long.
        return i + 6 == t.size() && digits(i + 1, 2) && t[i + 3] == ':' && digits(i + 4, 2) &&
               in_range(t.substr(i + 1, 2), 0, 23) && in_range(t.substr(i + 4, 2), 0, 59);
    }
    return false;
}

Result<Release> read_release(std::string_view json, std::string_view target) {
    auto parsed = parse_json(json);
    if (!parsed) return make_error("the release description is not JSON: " + parsed.error());
    const JsonValue& root = *parsed;
    if (!root.is_object()) return make_error("the release description is not a JSON object");

    Release release;
    const std::string* version = string_member(root, "version");
    if (version == nullptr) return make_error("the `version` field was not set on the updater response");
    if (!parse_semantic_version(*version)) {
        return make_error("the `version` field of the updater response is not a semantic version");
    }
    release.version = *version;
    if (const std::string* notes = string_member(root, "notes")) release.notes = *notes;
    // A null "pub_date" counts as absent; any other non-string or malformed value is an error.
    if (const JsonValue* date = root.find("pub_date"); date != nullptr && !date->is_null()) {
        const std::string* text = date->if_string();
        if (text == nullptr || !is_rfc3339(*text)) {
            return make_error("the `pub_date` field of the updater response is not an RFC 3339 date");
        }
        release.pubDate = *text;
    }

    const JsonValue* where = &root;
    // When "platforms" exists, top-level url and signature are ignored, and the target's entry
    // must exist and be an object; without it, both fields are read from the root.
    if (const JsonValue* platforms = root.find("platforms")) {
        if (!platforms->is_object()) return make_error("the `platforms` field of the updater response is not an object");
        where = platforms->find(target);
        if (where == nullptr || !where->is_object()) {
            return make_error("the updater response has no entry for the platform `" + std::string(target) + "`");
        }
    }
    const std::string* url = string_member(*where, "url");
    if (url == nullptr) return make_error("the `url` field was not set on the updater response");
    const std::string* signature = string_member(*where, "signature");
    if (signature == nullptr) return make_error("the `signature` field was not set on the updater response");
    release.url = *url;
    release.signature = *signature;
    return release;
}

}  // namespace pluvo
