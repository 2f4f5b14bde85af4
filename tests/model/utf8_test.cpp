#include "model/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace pluvo {
namespace {

// UTF-16 surrogates (U+D800..U+DFFF) encoded as if they were characters, and values above U+10FFFF,
// are no UTF-8: each helper treats every byte of one as ill-formed, while the characters on either
// side stay whole.
TEST(Utf8, SurrogatesAndValuesPastTheLastScalarAreIllFormedToEveryHelper) {
    const std::string kFffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
        char32_t first;
        std::size_t first_length;
        std::string repaired;
    };
    const Case cases[] = {
        {"U+D7FF, before the surrogates", "\xED\x9F\xBF", true, 0xD7FF, 3, "\xED\x9F\xBF"},
        {"U+D800, the first surrogate", "\xED\xA0\x80", false, 0xFFFD, 1, kFffd + kFffd + kFffd},
        {"U+DBFF then U+DC00, a pair", "\xED\xAF\xBF\xED\xB0\x80", false, 0xFFFD, 1,
         kFffd + kFffd + kFffd + kFffd + kFffd + kFffd},
        {"U+DFFF, the last surrogate", "\xED\xBF\xBF", false, 0xFFFD, 1, kFffd + kFffd + kFffd},
        {"U+E000, after the surrogates", "\xEE\x80\x80", true, 0xE000, 3, "\xEE\x80\x80"},
        {"U+10FFFF, the last scalar", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4, "\xF4\x8F\xBF\xBF"},
        {"U+110000, past the last scalar", "\xF4\x90\x80\x80", false, 0xFFFD, 1,
         kFffd + kFffd + kFffd + kFffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
        std::size_t pos = 0;
        EXPECT_EQ(next_scalar(c.bytes, pos), c.first) << c.name;
        EXPECT_EQ(pos, c.first_length) << c.name;
        EXPECT_EQ(utf8_repaired(c.bytes), c.repaired) << c.name;
        // Appended in place: GCC 12 at -O3 warns of overlapping copies in "a" + std::string&&.
        std::string first = "a";
        first += c.bytes.substr(0, c.first_length);
        EXPECT_EQ(utf8_prefix_scalars("a" + c.bytes, 2), first) << c.name;
    }
}

}  // namespace
}  // namespace pluvo
