/*
 * Tests printable_line, which makes text into one printable line by replacing each character that
 * could break or disguise it with one space, and eprint_line, which writes that line to standard
 * error followed by a line end.
 */
#include "model/log_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pluvo {
namespace {

// Each replaced character, whatever its byte length, becomes exactly one space, and so does each
// stray or cut-off byte. Letters of any script and the replacement character itself pass through.
// Of an escape sequence only the escape byte goes, leaving [2J as text.
TEST(PrintableLine, BlanksWhatCouldDisguiseTheLineAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain text", "update: cannot reach 127.0.0.1", "update: cannot reach 127.0.0.1"},
        {"letters of every script", "caf\u00e9 \u6c34 \u0645\u0627\u0621 \U0001F4A7", "caf\u00e9 \u6c34 \u0645\u0627\u0621 \U0001F4A7"},
        {"line breaks and escapes", "bad\nupdate: fine\r\x1b[2J\x7f", "bad update: fine  [2J "},
        {"C1 controls (next line, CSI)", "a\u0085b\u009b2Jc", "a b 2Jc"},
        {"right-to-left override", "invoice\u202Efdp.exe", "invoice fdp.exe"},
        {"isolates", "\u2066evil\u2069 \u2067x\u2068", " evil   x "},
        {"embeddings and marks", "\u202Aa\u202Bb\u202Cc\u200Ed\u200Fe\u061C", " a b c d e "},
        {"zero-width and joiners", "pl\u200Buvo\u200C\u200D\u2060\uFEFF", "pl uvo    "},
        {"soft hyphen and tags", "x\u00ADy\U000E0041", "x y "},
        {"line and paragraph separators", "one\u2028two\u2029", "one two "},
        {"bytes that are not UTF-8", "a\xff" "b\xc3", "a b "},
        {"the replacement character itself stays", "\uFFFD", "\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printable_line(c.in), c.out);
    }
}

// The embedded newline and the direction override each become a space, and one newline is added at
// the end.
TEST(PrintableLine, WritesOneLineToStandardError) {
    ::testing::internal::CaptureStderr();
    eprint_line("update: a\u202Eb\nc");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "update: a b c\n");
}

}  // namespace
}  // namespace pluvo
