// Our minisign verifier against signatures made by the signing tool itself, and against the
// tool's own verdict on the same tampered files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/app_config.h"
#include "updater/fixtures.h"
#include "updater/minisign.h"

namespace pluvo {
namespace {

namespace fs = std::filesystem;

struct Keys {
    testing::TempDir dir;
    testing::SigningKey key = testing::make_signing_key(dir.path(), "release");
    testing::SigningKey other = testing::make_signing_key(dir.path(), "other");
};

Keys& keys() {
    static Keys k;
    return k;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string replace_line(std::string text, size_t index, const std::string& line) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    const size_t end = text.find('\n', start);
    return text.replace(start, end - start, line);
}

// Flips one bit inside the Base64 of a line (keeps it valid Base64).
std::string flip_in_line(std::string text, size_t index, size_t at) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    char& c = text[start + at];
    c = c == 'A' ? 'B' : 'A';
    return text;
}

struct Tamper {
    const char* name;
    bool legacy;
    bool otherKey;
    std::string (*signature)(std::string);  // changes the signature file
    bool changeData;
    const char* error;  // empty: accepted
};

const Tamper kCases[] = {
    {"prehashed", false, false, [](std::string s) { return s; }, false, ""},
    {"legacy", true, false, [](std::string s) { return s; }, false, ""},
    {"changed data", false, false, [](std::string s) { return s; }, true, "the package does not match its signature"},
    {"changed data, legacy", true, false, [](std::string s) { return s; }, true,
     "the package does not match its signature"},
    {"other key", false, true, [](std::string s) { return s; }, false, "not with the release key"},
    {"changed trusted comment", false, false,
     [](std::string s) { return replace_line(s, 2, "trusted comment: version:9.9.9"); }, false,
     "the trusted comment does not match its signature"},
    {"changed global signature", false, false, [](std::string s) { return flip_in_line(s, 3, 10); }, false,
     "the trusted comment does not match its signature"},
    {"changed signature", false, false, [](std::string s) { return flip_in_line(s, 1, 30); }, false,
     "the package does not match its signature"},
};

TEST(Minisign, AgreesWithTheSigningToolOnEveryTampering) {
    Keys& k = keys();
    for (const Tamper& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = k.dir.path() / "package";
        testing::write_file(file, "the new program\n");
        const std::string signed_text =
            testing::sign_file(c.otherKey ? k.other : k.key, file, "version:0.6.0\tfile:package", c.legacy);
        const std::string sig_text = c.signature(signed_text);
        if (c.changeData) testing::write_file(file, "the new program!\n");
        testing::write_file(k.dir.path() / "package.minisig", sig_text);

        auto key = read_public_key_file(testing::read_file(k.key.publicFile));
        ASSERT_TRUE(key) << key.error();
        auto sig = read_signature_file(sig_text);
        ASSERT_TRUE(sig) << sig.error();
        EXPECT_EQ(sig->prehashed, !c.legacy);
        const auto error = verify_minisign(*key, *sig, bytes_of(testing::read_file(file)));
        if (*c.error == '\0') {
            EXPECT_FALSE(error) << *error;
        } else {
            ASSERT_TRUE(error);
            EXPECT_NE(error->find(c.error), std::string::npos) << *error;
        }

        const int tool = testing::run_command("minisign -V -q -p '" + k.key.publicFile.string() + "' -m '" +
                                              file.string() + "' -x '" + (k.dir.path() / "package.minisig").string() +
                                              "' >/dev/null 2>&1");
        EXPECT_EQ(tool == 0, !error) << "the signing tool decided otherwise";
    }
}

TEST(Minisign, KeyIdsReadAsTheToolPrintsThem) {
    const std::string pub = testing::read_file(keys().key.publicFile);
    auto key = read_public_key_file(pub);
    ASSERT_TRUE(key);
    const std::string first_line = pub.substr(0, pub.find('\n'));
    EXPECT_EQ(first_line, "untrusted comment: minisign public key " + key_id_text(key->keyId));
    auto from_base64 = read_public_key_base64(keys().key.publicBase64());
    ASSERT_TRUE(from_base64);
    EXPECT_EQ(from_base64->publicKey, key->publicKey);
}

TEST(Minisign, TheBuiltInKeyIsAMinisignKey) {
    auto key = read_public_key_base64(app_config().updater.publicKey);
    ASSERT_TRUE(key) << key.error();
}

TEST(Minisign, MalformedFilesAreRefused) {
    const std::string pub = testing::read_file(keys().key.publicFile);
    const fs::path file = keys().dir.path() / "some-file";
    testing::write_file(file, "x");
    const std::string sig = testing::sign_file(keys().key, file, "version:1.0.0");
    const std::string key_line = pub.substr(pub.find('\n') + 1, 56);

    struct Bad {
        const char* name;
        bool isKey;
        std::string text;
    };
    const std::vector<Bad> bad = {
        {"key without comment line", true, key_line + "\n"},
        {"key with a third line", true, pub + "more\n"},
        {"key not Base64", true, "untrusted comment: x\n" + std::string(56, '*') + "\n"},
        {"key too short", true, "untrusted comment: x\n" + key_line.substr(0, 52) + "\n"},
        {"key of another algorithm", true, "untrusted comment: x\nRX" + key_line.substr(2) + "\n"},
        {"signature of three lines", false, sig.substr(0, sig.rfind('\n', sig.size() - 2) + 1)},
        {"signature without trusted comment", false, replace_line(sig, 2, "comment: version:1.0.0")},
        {"signature of another algorithm", false, replace_line(sig, 1, "RX" + sig.substr(sig.find('\n') + 3, 98))},
        {"signature line cut", false, replace_line(sig, 1, sig.substr(sig.find('\n') + 1, 96))},
        {"empty", false, ""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        if (b.isKey) {
            EXPECT_FALSE(read_public_key_file(b.text));
        } else {
            EXPECT_FALSE(read_signature_file(b.text));
        }
    }
    EXPECT_FALSE(read_public_key_base64("not base64!"));
    EXPECT_FALSE(read_signature_base64("not base64!"));
    // Windows line ends read like Unix ones.
    std::string crlf;
    for (char c : sig) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_TRUE(read_signature_file(crlf));
}

TEST(Minisign, SignedVersionIsTheOneVersionField) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"version:0.6.0", "0.6.0"},
        {"timestamp:1765500000\tfile:pluvo\tversion:0.6.0", "0.6.0"},
        {"version:0.6.0 hashed", "0.6.0"},
        {"timestamp:1765500000\tfile:pluvo\thashed", std::nullopt},
        {"version:0.6.0\tversion:0.7.0", std::nullopt},
        {"myversion:0.6.0", std::nullopt},
        {"version:", ""},
    };
    for (const auto& [comment, expected] : cases) {
        SCOPED_TRACE(comment);
        EXPECT_EQ(signed_version(comment), expected);
    }
}

TEST(Minisign, SignedPlatformIsTheOnePlatformField) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"version:0.6.0 platform:linux-x86_64", "linux-x86_64"},
        {"platform:linux-aarch64\tversion:0.6.0", "linux-aarch64"},
        {"version:0.6.0", std::nullopt},
        {"version:0.6.0 platform:linux-x86_64 platform:linux-aarch64", std::nullopt},
        {"version:0.6.0 myplatform:linux-x86_64", std::nullopt},
    };
    for (const auto& [comment, expected] : cases) {
        SCOPED_TRACE(comment);
        EXPECT_EQ(signed_platform(comment), expected);
    }
}

TEST(Minisign, KeyIdTextDropsLeadingZerosLikeTheTool) {
    // Stored little-endian: the last byte is the number's most significant one.
    EXPECT_EQ(key_id_text({0xFC, 0xCE, 0xE0, 0x32, 0xF2, 0xD1, 0x8B, 0x06}), "68BD1F232E0CEFC");
    EXPECT_EQ(key_id_text({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "1");
    EXPECT_EQ(key_id_text({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "0");
    EXPECT_EQ(key_id_text({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}), "FEDCBA9876543210");
}

}  // namespace
}  // namespace pluvo
