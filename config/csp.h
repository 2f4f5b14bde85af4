#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pluvo {

// The placeholder in index.html's inline style element that receives the per-response nonce.
inline constexpr std::string_view kNoncePlaceholder = "__PLUVO_NONCE__";

// The page's policy: the base policy plus a script-src of 'self' and the script hashes,
// sorted; with a nonce, 'nonce-<n>' joins style-src.
std::string complete_policy(std::string_view base_policy, std::span<const std::string> script_hashes,
                            std::optional<uint64_t> style_nonce);

// A fresh 64-bit number from the system's cryptographic random source.
uint64_t fresh_nonce();

}  // namespace pluvo
