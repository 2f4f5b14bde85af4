/*
 * Builds a page's Content-Security-Policy from the base policy, the script hashes and an optional
 * style nonce, and draws fresh 64-bit nonces from getrandom.
 */
#include "config/csp.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace pluvo {

std::string complete_policy(std::string_view base_policy, std::span<const std::string> script_hashes,
                            std::optional<uint64_t> style_nonce) {
    std::string policy(base_policy);
    if (style_nonce) {
        const std::string directive = "style-src ";
        const std::string nonce = " 'nonce-" + std::to_string(*style_nonce) + "'";
        // The nonce is inserted at the end of the existing style-src, before its semicolon or at
        // the end of the string. For example, "style-src 'self'; font-src" with nonce 7 becomes
        // "style-src 'self' 'nonce-7'; font-src". When there is no style-src, a new directive is
        // appended.
        const auto start = policy.find(directive);
        if (start == std::string::npos) {
            policy += "; style-src" + nonce;
        } else {
            const auto end = policy.find(';', start);
            policy.insert(end == std::string::npos ? policy.size() : end, nonce);
        }
    }
    // The hashes are sorted, so the same set gives the same header whatever its input order.
    // script-src 'self' is appended even when there are no hashes.
    std::vector<std::string> hashes(script_hashes.begin(), script_hashes.end());
    std::sort(hashes.begin(), hashes.end());
    policy += "; script-src 'self'";
    for (const auto& h : hashes) policy += " '" + h + "'";
    return policy;
}

uint64_t fresh_nonce() {
    uint64_t value = 0;
    auto* out = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    // getrandom can return fewer bytes than requested, so the loop runs until all eight bytes are
    // filled. It retries on EINTR and aborts on any other error.
    while (got < sizeof value) {
        const ssize_t n = getrandom(out + got, sizeof value - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without a random source the policy could be predicted; nothing sensible remains.
            std::abort();
        }
        got += static_cast<std::size_t>(n);
    }
    return value;
}

}  // namespace pluvo
