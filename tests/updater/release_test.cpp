/*
 * Checks the three validations the updater applies to a release description: parsing and ordering
 * semantic versions, accepting only RFC 3339 dates, and reading one platform's url and signature
 * out of an updater response. Each test walks a table, and SCOPED_TRACE or a streamed value names
 * the failing entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/release.h"

namespace pluvo {
namespace {

// The list covers each precedence rule: numeric fields compare as numbers (0.5.9 < 0.5.10), a
// pre-release sorts before its release, a shorter identifier list sorts first when the rest are
// equal (alpha < alpha.1), numeric identifiers sort before alphanumeric ones (alpha.1 <
// alpha.beta) and compare numerically (beta.2 < beta.11).
TEST(Release, VersionsOrderBySemanticVersionRules) {
    // Each is older than the next.
    const std::vector<std::string> ordered = {"0.5.8",       "0.5.9",      "0.5.10",     "0.6.0-alpha",
                                              "0.6.0-alpha.1", "0.6.0-alpha.beta", "0.6.0-beta.2", "0.6.0-beta.11",
                                              "0.6.0-rc.1",  "0.6.0",      "1.0.0",      "10.0.0"};
    for (size_t i = 0; i + 1 < ordered.size(); ++i) {
        SCOPED_TRACE(ordered[i] + " < " + ordered[i + 1]);
        auto a = parse_semantic_version(ordered[i]);
        auto b = parse_semantic_version(ordered[i + 1]);
        // An ASSERT leaves the whole test, so a string that fails to parse stops it before either
        // optional is dereferenced.
        ASSERT_TRUE(a && b);
        EXPECT_LT(compare_semantic_versions(*a, *b), 0);
        EXPECT_GT(compare_semantic_versions(*b, *a), 0);
    }
    // Build metadata after '+' does not count toward precedence, so it compares equal to the bare
    // version.
    EXPECT_EQ(compare_semantic_versions(*parse_semantic_version("0.6.0+build.7"), *parse_semantic_version("0.6.0")), 0);
    // Rejected forms include leading zeros in a core or numeric pre-release field, empty
    // pre-release or build parts, an empty identifier between dots, a sign or prefix, and a field
    // too large for its integer type.
    for (const char* bad : {"", "0.6", "0.6.0.1", "v0.6.0", "00.6.0", "0.6.0-", "0.6.0-01", "0.6.0+", "0.6.x",
                            "-1.0.0", "0.6.0-a..b", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse_semantic_version(bad)) << bad;
    }
}

TEST(Release, DatesAreRfc3339) {
    for (const char* good : {"2026-12-01T10:00:00Z", "2026-12-01T10:00:00.123Z", "2026-12-01T10:00:00+01:00",
                             "2026-12-01t10:00:00z", "2026-12-01 10:00:00-05:30"}) {
        EXPECT_TRUE(is_rfc3339(good)) << good;
    }
    // Rejected: a date alone, month 13, hour 24, no offset, a one-digit offset hour, a dot with no
    // fraction digits, and text after a valid date.
    for (const char* bad : {"2026-12-01", "2026-13-01T10:00:00Z", "2026-12-01T24:00:00Z", "2026-12-01T10:00:00",
                            "2026-12-01T10:00:00+1:00", "yesterday", "2026-12-01T10:00:00.Z",
                            "2026-12-01T10:00:00Zjunk"}) {
        EXPECT_FALSE(is_rfc3339(bad)) << bad;
    }
}

TEST(Release, DescriptionsAreReadForThisPlatform) {
    const std::string t = "linux-x86_64";
    struct Case {
        std::string json;
        std::string error;  // empty: reads, with url "U" and signature "S"
    };
    // A platforms object is used when present; top-level url and signature serve otherwise. A null
    // pub_date and unknown fields are ignored, and a non-string url counts as unset. Errors are
    // matched as substrings, so the rest of each message is free.
    const std::vector<Case> cases = {
        {R"({"version":"0.6.0","notes":"n","pub_date":"2026-12-01T10:00:00Z","platforms":{"linux-x86_64":{"url":"U","signature":"S"},"windows-x86_64":{"url":"W","signature":"X"}}})", ""},
        {R"({"version":"0.6.0","url":"U","signature":"S"})", ""},
        {R"({"version":"0.6.0","pub_date":null,"url":"U","signature":"S","extra":[1,2]})", ""},
        {R"({"version":"0.6.0","platforms":{"windows-x86_64":{"url":"W","signature":"X"}}})",
         "the updater response has no entry for the platform `linux-x86_64`"},
        {R"({"version":"0.6.0","signature":"S"})", "the `url` field was not set on the updater response"},
        {R"({"version":"0.6.0","url":"U"})", "the `signature` field was not set on the updater response"},
        {R"({"version":"0.6.0","url":7,"signature":"S"})", "the `url` field was not set on the updater response"},
        {R"({"url":"U","signature":"S"})", "the `version` field was not set on the updater response"},
        {R"({"version":"six","url":"U","signature":"S"})", "is not a semantic version"},
        {R"({"version":"0.6.0","pub_date":"soon","url":"U","signature":"S"})", "is not an RFC 3339 date"},
        {R"({"version":"0.6.0","platforms":[],"url":"U","signature":"S"})", "`platforms` field of the updater response is not an object"},
        {R"([1])", "is not a JSON object"},
        {R"({"version":"0.6.0",)", "is not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = read_release(c.json, t);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(r->version, "0.6.0");
            EXPECT_EQ(r->url, "U");
            EXPECT_EQ(r->signature, "S");
        } else {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
        }
    }
}

}  // namespace
}  // namespace pluvo
