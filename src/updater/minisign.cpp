/*
 * Reads minisign public-key and signature files, given as plain text or as the Base64 of the whole
 * file, and checks data against them with libsodium's Ed25519. Each reader splits the text into
 * lines, checks the comment prefixes, and decodes the Base64 line into a fixed-size buffer: two
 * algorithm bytes, an 8-byte key id, then the key or signature. verify_minisign compares key ids,
 * checks the signature over the data or its BLAKE2b-512 hash, and checks the global signature
 * binding the trusted comment, from which trusted_field takes fields.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace pluvo {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Whether the library is ready; it must not be used when its initialisation failed.
bool init_sodium() {
    // A function-local static runs sodium_init once, thread-safely, and remembers the outcome for
    // every later call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict padded Base64 into exactly `out.size()` bytes.
bool decode_exact(std::string_view text, std::span<uint8_t> out) {
    if (!init_sodium()) return false;
    std::vector<uint8_t> buf(text.size());
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(buf.data(), buf.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return false;
    }
    // Rejects text with anything after the Base64 where the decoder stopped, and any result
    // shorter or longer than the target, so a 41-byte key fails.
    if (end != text.data() + text.size() || len != out.size()) return false;
    std::memcpy(out.data(), buf.data(), len);
    return true;
}

std::optional<std::string> decode_base64_text(std::string_view text) {
    if (!init_sodium()) return std::nullopt;
    std::string out(text.size(), '\0');
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(len);
    return out;
}

// Splits into lines at "\n" (a "\r" before it is dropped). A final line end is optional.
std::vector<std::string_view> split_lines(std::string_view text) {
    // For "a\r\n\nb\n" this yields "a", "" and "b". Empty lines in the middle are kept, but the
    // final newline adds no empty line because the loop stops once text is empty.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

Result<MinisignKey> read_public_key_file(std::string_view text) {
    const auto lines = split_lines(text);
    if (lines.size() != 2 || !starts_with(lines[0], kUntrusted)) {
        return make_error("the public key is not a minisign public-key file");
    }
    // 42 bytes: two algorithm bytes, the 8-byte key id at offset 2, and the 32-byte key at offset
    // 10; a signature line has the same layout with a 64-byte signature, 74 bytes in all.
    std::array<uint8_t, 42> raw{};
    if (!decode_exact(lines[1], raw)) return make_error("the public key line is not a minisign key");
    if (raw[0] != 'E' || raw[1] != 'd') return make_error("the public key is not an Ed25519 key");
    MinisignKey key;
    std::memcpy(key.keyId.data(), raw.data() + 2, 8);
    std::memcpy(key.publicKey.data(), raw.data() + 10, 32);
    return key;
}

Result<MinisignKey> read_public_key_base64(std::string_view base64) {
    const auto text = decode_base64_text(base64);
    if (!text) return make_error("the public key is not Base64");
    return read_public_key_file(*text);
}

Result<MinisignSignature> read_signature_file(std::string_view text) {
    const auto lines = split_lines(text);
    if (lines.size() != 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted)) {
        return make_error("the signature is not a minisign signature file");
    }
    std::array<uint8_t, 74> raw{};
    if (!decode_exact(lines[1], raw)) return make_error("the signature line is not a minisign signature");
    MinisignSignature sig;
    if (raw[0] == 'E' && raw[1] == 'D') {
        sig.prehashed = true;
    } else if (raw[0] == 'E' && raw[1] == 'd') {
        sig.prehashed = false;
    } else {
        return make_error("the signature uses an unknown algorithm");
    }
    std::memcpy(sig.keyId.data(), raw.data() + 2, 8);
    std::memcpy(sig.signature.data(), raw.data() + 10, 64);
    // Everything after the prefix, blanks included, is kept exactly, because the global signature
    // is checked over these bytes.
    sig.trustedComment = std::string(lines[2].substr(kTrusted.size()));
    if (!decode_exact(lines[3], sig.globalSignature)) {
        return make_error("the global signature line is not a minisign signature");
    }
    return sig;
}

Result<MinisignSignature> read_signature_base64(std::string_view base64) {
    const auto text = decode_base64_text(base64);
    if (!text) return make_error("the signature is not Base64");
    return read_signature_file(*text);
}

std::optional<std::string> verify_minisign(const MinisignKey& key, const MinisignSignature& sig,
                                           std::span<const uint8_t> data) {
    if (!init_sodium()) return std::string("the signature library could not start");
    if (sig.keyId != key.keyId) {
        return "the signature was made with key " + key_id_text(sig.keyId) + ", not with the release key " +
               key_id_text(key.keyId);
    }
    int bad;
    if (sig.prehashed) {
        std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
        static_assert(crypto_generichash_BYTES_MAX == 64);
        // Unkeyed BLAKE2b with a 64-byte output, as the static_assert pins; the Ed25519 check then
        // runs over those 64 bytes instead of the data.
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        bad = crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.publicKey.data());
    } else {
        bad = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.publicKey.data());
    }
    if (bad != 0) return std::string("the package does not match its signature");

    // The global signature covers the 64 signature bytes followed by the trusted comment, so a
    // comment cannot be moved onto another signature.
    std::vector<uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    if (crypto_sign_verify_detached(sig.globalSignature.data(), global.data(), global.size(),
                                    key.publicKey.data()) != 0) {
        return std::string("the trusted comment does not match its signature");
    }
    return std::nullopt;
}

// Splits the comment into tokens at tabs and blanks and matches tokens starting with the name plus
// a colon; for "timestamp:9 version:1.2.0" and "version" it returns "1.2.0". The colon keeps
// "versions:x" from matching, and "version:" gives an empty string.
std::optional<std::string> trusted_field(std::string_view comment, std::string_view name) {
    const std::string field_start = std::string(name) + ":";
    std::optional<std::string> found;
    size_t i = 0;
    while (i < comment.size()) {
        while (i < comment.size() && (comment[i] == '\t' || comment[i] == ' ')) ++i;
        size_t j = i;
        while (j < comment.size() && comment[j] != '\t' && comment[j] != ' ') ++j;
        const std::string_view field = comment.substr(i, j - i);
        if (starts_with(field, field_start)) {
            // A second match returns nothing even when both values agree, so a comment cannot
            // carry two competing values.
            if (found) return std::nullopt;
            found = std::string(field.substr(field_start.size()));
        }
        i = j;
    }
    return found;
}

std::optional<std::string> signed_version(std::string_view comment) { return trusted_field(comment, "version"); }

std::optional<std::string> signed_platform(std::string_view comment) { return trusted_field(comment, "platform"); }

std::string key_id_text(const std::array<uint8_t, 8>& keyId) {
    // The id is stored little-endian; the tool prints it as one 64-bit number in upper-case
    // hex without leading zeros.
    char out[17];
    // Bytes are printed from last to first, each snprintf writing two digits and a terminator. For
    // id bytes 2A 01 00 00 00 00 00 00 the text is 000000000000012A, shown as 12A.
    for (size_t i = 0; i < 8; ++i) std::snprintf(out + 2 * i, 3, "%02X", keyId[7 - i]);
    std::string text(out, 16);
    const size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : text.substr(first);
}

}  // namespace pluvo
