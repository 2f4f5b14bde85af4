#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/result.h"

namespace pluvo {

// The key that verifies releases: its 8-byte id and its Ed25519 public key.
struct MinisignKey {
    std::array<uint8_t, 8> keyId{};
    std::array<uint8_t, 32> publicKey{};
};

// One detached signature as the signing tool writes it.
struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 of the file
    std::array<uint8_t, 8> keyId{};
    std::array<uint8_t, 64> signature{};
    std::string trustedComment;  // the text after "trusted comment: "
    std::array<uint8_t, 64> globalSignature{};  // over signature || trustedComment
};

// Reads a public-key file (an untrusted comment line, then the key line). Only Ed25519
// keys ("Ed") are accepted.
Result<MinisignKey> read_public_key_file(std::string_view text);
// The same, from the Base64 of the whole file (how the build settings and the release
// description carry such files).
Result<MinisignKey> read_public_key_base64(std::string_view base64);

// Reads a signature file: untrusted comment, signature, trusted comment, global signature.
Result<MinisignSignature> read_signature_file(std::string_view text);
Result<MinisignSignature> read_signature_base64(std::string_view base64);

// Verifies `data` against the signature and the key: same key id, the signature over the
// data (or its BLAKE2b-512 hash for "ED"), and the global signature over the trusted
// comment. The error text says which check failed.
std::optional<std::string> verify_minisign(const MinisignKey& key, const MinisignSignature& sig,
                                           std::span<const uint8_t> data);

// The value of the field `name:` of a trusted comment (fields are separated by tabs or
// blanks); nothing when there is no such field or there is more than one.
std::optional<std::string> trusted_field(std::string_view trustedComment, std::string_view name);
// The `version:` field: the release the signed file belongs to.
std::optional<std::string> signed_version(std::string_view trustedComment);
// The `platform:` field: the build the signed file is, as release descriptions name it
// ("linux-x86_64"). A release signs several files; only this binds one to our program.
std::optional<std::string> signed_platform(std::string_view trustedComment);

// A key id as the signing tool prints it: upper-case hex digits, no leading zeros.
std::string key_id_text(const std::array<uint8_t, 8>& keyId);

}  // namespace pluvo
