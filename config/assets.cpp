/*
 * Serves the embedded front-end files. serve_asset resolves a request path to a table key,
 * decompresses that entry with Brotli, picks a content type from the extension and, for HTML,
 * builds the page's policy with complete_policy. On /index.html every nonce placeholder is
 * replaced by the response's nonce, and the same nonce is added to that page's style-src. Each
 * lookup scans the table linearly and each request decompresses again, because nothing is cached.
 */
#include "config/assets.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

#include "config/csp.h"

namespace pluvo {
namespace {

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
    // Creating the decoder can fail; that returns nothing, just as a corrupt entry does.
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    std::string out;
    // Output is drained through a 64 KiB buffer. The loop runs again while the decoder reports
    // that it needs more output space, and appends whatever each pass produced.
    std::array<uint8_t, 65536> buffer{};
    const uint8_t* next_in = data;
    std::size_t avail_in = size;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        uint8_t* next_out = buffer.data();
        std::size_t avail_out = buffer.size();
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        // The bytes written this pass are the buffer size minus the space left, for example 65536
        // - 1000 = 64536.
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
    }
    BrotliDecoderDestroyInstance(state);
    // A truncated stream ends with NEEDS_MORE_INPUT and is rejected. A stream that ends while
    // input bytes are left over is rejected as well.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    return out;
}

const AssetEntry* find_entry(std::span<const AssetEntry> entries, std::string_view path) {
    for (const auto& e : entries) {
        // The match is exact and case-sensitive. If two entries share a path, the first one wins.
        if (path == e.path) return &e;
    }
    return nullptr;
}

std::string_view extension_of(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // Only a dot in the last path segment counts: "/app.js" gives "js", while "/a.b/c" and "/x"
    // give empty, which maps to octet-stream.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

}  // namespace

std::optional<std::string> AssetMap::lookup_asset(std::string_view path) const {
    const AssetEntry* e = find_entry(table_.entries, path);
    if (e == nullptr) return std::nullopt;
    return brotli_decompress(e->data, e->size);
}

bool AssetMap::contains(std::string_view path) const { return find_entry(table_.entries, path) != nullptr; }

std::vector<std::string> AssetMap::asset_csp_hashes(std::string_view /*page_path*/) const {
    // No page carries hashes of its own; every page gets the global script list.
    return {table_.scriptHashes.begin(), table_.scriptHashes.end()};
}

std::string resolve_asset_key(const AssetMap& assets, std::string_view request_path) {
    // The path is cut at the first ? or #, so "/settings?tab=1" becomes "/settings". A missing
    // leading slash is added, and an empty path becomes "/".
    std::string path(request_path.substr(0, request_path.find_first_of("?#")));
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    // For "/settings" this tries "/settings", "/settings.html" and "/settings/index.html" in that
    // order. Anything else falls back to "/index.html", even when that key is absent, and then
    // serve_asset returns nothing.
    for (std::string candidate : {path, path + ".html", path + "/index.html"}) {
        if (assets.contains(candidate)) return candidate;
    }
    return "/index.html";
}

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"html", "text/html"},        {"htm", "text/html"},          {"js", "text/javascript"},
        {"mjs", "text/javascript"},   {"css", "text/css"},           {"json", "application/json"},
        {"map", "application/json"},  {"txt", "text/plain"},         {"svg", "image/svg+xml"},
        {"png", "image/png"},         {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},         {"webp", "image/webp"},        {"ico", "image/vnd.microsoft.icon"},
        {"woff", "font/woff"},        {"woff2", "font/woff2"},       {"ttf", "font/ttf"},
        {"otf", "font/otf"},          {"wasm", "application/wasm"},  {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},         {"ogg", "audio/ogg"},
    };
    const std::string_view ext = extension_of(path);
    // Extensions are compared case-sensitively, so "LOGO.PNG" is served as octet-stream.
    for (const auto& [e, type] : kTypes) {
        if (e == ext) return type;
    }
    return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetMap& assets, std::string_view base_policy,
                                       std::string_view request_path, uint64_t nonce) {
    ServedAsset served;
    served.key = resolve_asset_key(assets, request_path);
    auto body = assets.lookup_asset(served.key);
    if (!body) return std::nullopt;
    served.body = std::move(*body);
    served.mime = mime_type_for(served.key);
    // Only HTML responses get a policy; every other type leaves the policy empty.
    if (served.mime == "text/html") {
        std::optional<uint64_t> style_nonce;
        if (served.key == "/index.html") {
            style_nonce = nonce;
            const std::string number = std::to_string(nonce);
            // The search resumes just past the inserted number, so with nonce 42 the next search
            // starts two characters after the replacement.
            for (auto at = served.body.find(kNoncePlaceholder); at != std::string::npos;
                 at = served.body.find(kNoncePlaceholder, at + number.size())) {
                served.body.replace(at, kNoncePlaceholder.size(), number);
            }
        }
        // HTML pages other than index.html get no nonce, so their style-src stays as it is in the
        // base policy.
        served.policy = complete_policy(base_policy, assets.asset_csp_hashes(served.key), style_nonce);
    }
    return served;
}

}  // namespace pluvo
