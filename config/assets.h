#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pluvo {

// One embedded front-end file, Brotli-compressed, keyed by its absolute path ("/index.html").
struct AssetEntry {
    const char* path;
    const unsigned char* data;
    std::size_t size;
};

// The tables the build generates from the built pages: the files, and the policy hashes of
// every script ("sha256-<base64>", ascending).
struct AssetTable {
    std::span<const AssetEntry> entries;
    std::span<const char* const> scriptHashes;
};

// The program's own table, generated at build time (library pluvo_embedded_assets).
AssetTable embedded_asset_table();

class AssetMap {
public:
    explicit AssetMap(AssetTable table) : table_(table) {}

    // The decompressed bytes; nothing when the path is absent or does not decompress.
    std::optional<std::string> lookup_asset(std::string_view path) const;
    bool contains(std::string_view path) const;
    // The page's own hashes (none here) followed by the global script hashes.
    std::vector<std::string> asset_csp_hashes(std::string_view page_path) const;

private:
    AssetTable table_;
};

// The key a page request is served from: the path, then path + ".html", then
// path + "/index.html", then "/index.html". Query and fragment are ignored.
std::string resolve_asset_key(const AssetMap& assets, std::string_view request_path);

// Content type by file extension; unknown extensions are served as bytes.
std::string_view mime_type_for(std::string_view path);

struct ServedAsset {
    std::string key;  // the asset actually served
    std::string mime;
    std::string body;
    std::optional<std::string> policy;  // the Content-Security-Policy header (HTML only)
};

// Answers one page request from the map: resolves the path, decompresses, and for HTML
// completes the policy; on index.html the style nonce placeholder gets `nonce`.
std::optional<ServedAsset> serve_asset(const AssetMap& assets, std::string_view base_policy,
                                       std::string_view request_path, uint64_t nonce);

}  // namespace pluvo
