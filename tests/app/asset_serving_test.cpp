/*
 * Tests the built-in asset map, and the responses served from it, against a small table of
 * Brotli-compressed entries and script hashes. resolve_asset_key maps a request path to a table
 * key. serve_asset looks that key up, decompresses the entry and picks a content type from the
 * extension. For HTML it adds a content security policy listing the script hashes in sorted order,
 * and the index page also gets the caller's nonce in its style tag and in that policy. An entry
 * that fails to decompress is treated like a missing one.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/app_config.h"
#include "config/assets.h"
#include "config/csp.h"

namespace pluvo {
namespace {

// Brotli streams of small texts, as the build step writes them.
const unsigned char kIndex[] = {
    0x8b, 0x15, 0x80, 0x3c, 0x73, 0x74, 0x79, 0x6c, 0x65, 0x20, 0x6e, 0x6f, 0x6e, 0x63, 0x65, 0x3d,
    0x22, 0x5f, 0x5f, 0x50, 0x4c, 0x55, 0x56, 0x4f, 0x5f, 0x4e, 0x4f, 0x4e, 0x43, 0x45, 0x5f, 0x5f,
    0x22, 0x3e, 0x3c, 0x2f, 0x73, 0x74, 0x79, 0x6c, 0x65, 0x3e, 0x69, 0x6e, 0x64, 0x65, 0x78, 0x03};
const unsigned char kIsland[] = {0x1b, 0x05, 0x00, 0xf8, 0x25, 0x00, 0x82, 0x90, 0x80, 0x25};
const unsigned char kHelp[] = {0x8b, 0x01, 0x80, 0x68, 0x65, 0x6c, 0x70, 0x03};
const unsigned char kAbout[] = {0x0b, 0x02, 0x80, 0x61, 0x62, 0x6f, 0x75, 0x74, 0x03};
const unsigned char kScript[] = {0x8b, 0x06, 0x80, 0x63, 0x6f, 0x6e, 0x73, 0x6f, 0x6c,
                                 0x65, 0x2e, 0x6c, 0x6f, 0x67, 0x28, 0x31, 0x29, 0x03};
const unsigned char kStyle[] = {0x0b, 0x01, 0x80, 0x62, 0x7b, 0x7d, 0x03};
const unsigned char kFont[] = {0x8b, 0x00, 0x80, 0x77, 0x32, 0x03};
const unsigned char kIcon[] = {0x8b, 0x00, 0x80, 0x69, 0x63, 0x03};
const unsigned char kBroken[] = {0x8b, 0x15, 0x80, 0x3c, 0x73};  // cut short

// sizeof applies to each array itself, not a pointer, so it gives the entry's byte length.
const AssetEntry kEntries[] = {
    {"/index.html", kIndex, sizeof kIndex},      {"/island.html", kIsland, sizeof kIsland},
    {"/help/index.html", kHelp, sizeof kHelp},   {"/about.html", kAbout, sizeof kAbout},
    {"/assets/app.js", kScript, sizeof kScript}, {"/assets/app.css", kStyle, sizeof kStyle},
    {"/fonts/a.woff2", kFont, sizeof kFont},     {"/favicon.ico", kIcon, sizeof kIcon},
    {"/broken.html", kBroken, sizeof kBroken},
};
// Deliberately out of order: the policy sorts them.
const char* const kHashes[] = {"sha256-zzz=", "sha256-AAA=", "sha256-mmm="};
const AssetMap kAssets(AssetTable{kEntries, kHashes});

TEST(AssetServing, ResolvesARequestToItsFile) {
    struct Case {
        const char* request;
        const char* key;
    };
    // A request matches the path itself, the path plus ".html" or the path plus "/index.html".
    // Anything else falls back to "/index.html", which keeps the ".." path inside the table.
    const Case cases[] = {
        {"/island.html", "/island.html"},  // the path itself
        {"/island", "/island.html"},       // + ".html"
        {"/about", "/about.html"},
        {"/help", "/help/index.html"},             // + "/index.html"
        {"/", "/index.html"},                      // the root
        {"/no/such/page", "/index.html"},          // fallback
        {"/island.html?x=1#top", "/island.html"},  // query and fragment ignored
        {"/island?v=2", "/island.html"},
        {"/assets/app.js#frag", "/assets/app.js"},
        {"island.html", "/island.html"},                // a path without its slash
        {"/index.html/../island.html", "/index.html"},  // no file of that name: nothing escapes
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_asset_key(kAssets, c.request), c.key) << c.request;
}

TEST(AssetServing, ServesDecompressedBytesWithTheirType) {
    struct Case {
        const char* request;
        const char* body;
        const char* mime;
    };
    const Case cases[] = {
        {"/island", "island", "text/html"},
        {"/help", "help", "text/html"},
        {"/assets/app.js", "console.log(1)", "text/javascript"},
        {"/assets/app.css", "b{}", "text/css"},
        {"/fonts/a.woff2", "w2", "font/woff2"},
        {"/favicon.ico", "ic", "image/vnd.microsoft.icon"},
    };
    for (const auto& c : cases) {
        // The last argument is the nonce, which only the index page uses.
        auto served = serve_asset(kAssets, kBasePolicy, c.request, 7);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->body, c.body) << c.request;
        EXPECT_EQ(served->mime, c.mime) << c.request;
    }
}

TEST(AssetServing, ContentTypesByExtension) {
    EXPECT_EQ(mime_type_for("/a/b.woff"), "font/woff");
    EXPECT_EQ(mime_type_for("/a.png"), "image/png");
    EXPECT_EQ(mime_type_for("/a.svg"), "image/svg+xml");
    EXPECT_EQ(mime_type_for("/k.txt"), "text/plain");
    EXPECT_EQ(mime_type_for("/a.mjs"), "text/javascript");
    EXPECT_EQ(mime_type_for("/noext"), "application/octet-stream");
    // The dot in "dir.v2" is not an extension: only the last path segment is looked at.
    EXPECT_EQ(mime_type_for("/dir.v2/noext"), "application/octet-stream");
}

TEST(AssetServing, DataThatDoesNotDecompressIsNotServed) {
    // Nothing comes back both for the cut-short entry and for an unknown name. serve_asset does
    // not fall back to the index for a known key that fails.
    EXPECT_FALSE(kAssets.lookup_asset("/broken.html"));
    EXPECT_FALSE(kAssets.lookup_asset("/missing.html"));
    EXPECT_FALSE(serve_asset(kAssets, kBasePolicy, "/broken.html", 1));
}

TEST(ContentSecurityPolicy, BasePolicyIsFixed) {
    // 136 is the fixed base policy's length. Any edit to the policy shows up here and in the app
    // config.
    EXPECT_EQ(kBasePolicy.size(), 136u);
    EXPECT_EQ(app_config().contentSecurityPolicy, kBasePolicy);
}

TEST(ContentSecurityPolicy, HtmlGetsSortedScriptHashes) {
    auto served = serve_asset(kAssets, kBasePolicy, "/island.html", 42);
    ASSERT_TRUE(served && served->policy);
    // Sorted by byte value: uppercase "AAA" before lowercase "mmm" and "zzz", the reverse of the
    // table's order.
    EXPECT_EQ(*served->policy, std::string(kBasePolicy) +
                                   "; script-src 'self' 'sha256-AAA=' 'sha256-mmm=' 'sha256-zzz='");
    // Other files carry no policy of their own.
    EXPECT_FALSE(serve_asset(kAssets, kBasePolicy, "/assets/app.js", 42)->policy);
}

TEST(ContentSecurityPolicy, IndexGetsTheNonceInItsStyleAndPolicy) {
    // The largest uint64_t value checks that the nonce is printed as a full unsigned decimal.
    auto served = serve_asset(kAssets, kBasePolicy, "/", 18446744073709551615ull);
    ASSERT_TRUE(served && served->policy);
    EXPECT_EQ(served->body, "<style nonce=\"18446744073709551615\"></style>index");
    // The nonce is appended to style-src inside the base policy, and script-src is added at the
    // end.
    EXPECT_EQ(*served->policy,
              "default-src 'self'; connect-src ipc: http://ipc.localhost; style-src 'self' "
              "'unsafe-inline' "
              "'nonce-18446744073709551615'; font-src 'self' data:; img-src 'self' data:; "
              "script-src 'self' "
              "'sha256-AAA=' 'sha256-mmm=' 'sha256-zzz='");
}

TEST(ContentSecurityPolicy, EveryIndexResponseHasAFreshNonce) {
    const uint64_t first = fresh_nonce();
    const uint64_t second = fresh_nonce();
    // Two consecutive fresh_nonce calls must differ.
    EXPECT_NE(first, second);
    auto a = serve_asset(kAssets, kBasePolicy, "/index.html", first);
    auto b = serve_asset(kAssets, kBasePolicy, "/index.html", second);
    EXPECT_NE(a->body, b->body);
    EXPECT_NE(*a->policy, *b->policy);
    // The policy quotes the exact nonce passed in, as 'nonce-<n>'.
    EXPECT_NE(a->policy->find("'nonce-" + std::to_string(first) + "'"), std::string::npos);
}

}  // namespace
}  // namespace pluvo
