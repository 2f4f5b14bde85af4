/*
 * Tests parse_json against strict JSON text and checks the values it builds. A parameterised table
 * names each input and says whether it must parse, and every rejected input must come with a
 * non-empty error. Further tests check that objects keep every key in order, how integers are told
 * from other numbers and how far they fit in 64 bits, how escapes resolve, the nesting limit, and
 * that huge or deeply nested input fails with a short error.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "model/json_value.h"

namespace pluvo {
namespace {

// name also becomes the generated test name, so it must be unique and hold only letters, digits
// and underscores.
struct ParseCase {
    const char* name;
    std::string text;
    bool ok;
};

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class StrictJson : public testing::TestWithParam<ParseCase> {};

// The error text is printed when the outcome is wrong, and a rejection that was both expected and
// seen must carry an explanation.
TEST_P(StrictJson, AcceptsOnlyRfc8259) {
    const ParseCase& c = GetParam();
    const Result<JsonValue> r = parse_json(c.text);
    EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? std::string("parsed") : r.error());
    if (!c.ok && !r.ok()) {
        EXPECT_FALSE(r.error().empty());
    }
}

// Accepted: any value at the root, surrounding space, raw UTF-8 and escaped surrogate pairs.
// Rejected: comments, trailing commas, single quotes, unquoted keys, lone surrogates, raw control
// characters and NUL bytes, ill-formed UTF-8, a byte order mark, space other than JSON's four
// characters, a second value or trailing text, leading zeros, plus signs, hex, NaN, truncation,
// and numbers past the double range.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictJson,
    testing::Values(
        ParseCase{"object", R"({"a":[1,2.5,"x",true,false,null]})", true},
        ParseCase{"surroundingWhiteSpace", " \t\r\n{} \t\r\n", true},
        ParseCase{"scalarRoot", "42", true},
        ParseCase{"surrogatePair", R"("\ud83d\udca7")", true},
        ParseCase{"rawUtf8", "\"\xF0\x9F\x92\xA7\"", true},
        ParseCase{"empty", "", false},
        ParseCase{"onlySpace", "   ", false},
        ParseCase{"lineComment", "{} // note", false},
        ParseCase{"blockComment", "/* c */ {}", false},
        ParseCase{"trailingCommaObject", R"({"a":1,})", false},
        ParseCase{"trailingCommaArray", "[1,]", false},
        ParseCase{"singleQuotes", "{'a':1}", false},
        ParseCase{"loneHighSurrogate", R"("\ud800")", false},
        ParseCase{"loneLowSurrogate", R"("\udc00")", false},
        ParseCase{"bareTab", "\"a\tb\"", false},
        ParseCase{"bareNewline", "\"a\nb\"", false},
        ParseCase{"invalidUtf8InString", "\"\xC3\x28\"", false},
        ParseCase{"overlongUtf8", "\"\xC0\xAF\"", false},
        ParseCase{"encodedSurrogate", "\"\xED\xA0\x80\"", false},
        ParseCase{"secondValue", "{} {}", false},
        ParseCase{"trailingLetter", "{}x", false},
        ParseCase{"trailingNul", std::string("{}\0", 3), false},
        ParseCase{"nulInsideString", std::string("\"a\0b\"", 5), false},
        ParseCase{"byteOrderMark", "\xEF\xBB\xBF{}", false},
        ParseCase{"formFeedIsNotJsonSpace", "{}\f", false},
        ParseCase{"nbspIsNotJsonSpace", "{}\xC2\xA0", false},
        ParseCase{"leadingZero", "01", false},
        ParseCase{"plusSign", "+1", false},
        ParseCase{"nan", "NaN", false},
        ParseCase{"hexNumber", "0x10", false},
        ParseCase{"truncated", R"({"a":[1,2)", false},
        ParseCase{"numberOverflowsDouble", "1e400", false},
        ParseCase{"unquotedKey", "{a:1}", false}),
    [](const testing::TestParamInfo<ParseCase>& p) { return std::string(p.param.name); });

// Duplicates are not merged: the object holds all three pairs in text order, and find returns the
// first match.
TEST(JsonValue, KeepsEveryKeyInOrderDuplicatesIncluded) {
    const Result<JsonValue> r = parse_json(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(r.ok());
    const JsonValue::Object* obj = r->if_object();
    ASSERT_NE(obj, nullptr);
    const JsonValue::Object& o = *obj;
    ASSERT_EQ(o.size(), 3U);
    EXPECT_EQ(o[0].first, "b");
    EXPECT_EQ(o[1].first, "a");
    EXPECT_EQ(o[2].first, "b");
    EXPECT_EQ(o[2].second.as_i64(), 3);
    EXPECT_EQ(r->find("b")->as_i64(), 1);  // the first one
}

// A number is an integer only when written without a fraction or an exponent, so 1.0 and 1e2 are
// not. as_u64 and as_i64 each give nullopt outside their range: -7 has no u64 value, 2^64 - 1 has
// no i64 value, and the i64 minimum fits.
TEST(JsonValue, TellsIntegersFromNumbersWithFractionOrExponent) {
    const Result<JsonValue> r =
        parse_json("[1, 1.0, 1e2, -7, 18446744073709551615, -9223372036854775808, "
                   "18446744073709551616, -9223372036854775809, 123456789012345678901234567890]");
    ASSERT_TRUE(r.ok());
    const JsonValue::Array* arr = r->if_array();
    ASSERT_NE(arr, nullptr);
    const JsonValue::Array& a = *arr;
    EXPECT_TRUE(a[0].is_integer());
    EXPECT_EQ(a[0].as_u64(), 1U);
    EXPECT_FALSE(a[1].is_integer());
    EXPECT_EQ(a[1].as_double(), 1.0);
    EXPECT_FALSE(a[2].is_integer());
    EXPECT_EQ(a[3].as_i64(), -7);
    EXPECT_EQ(a[3].as_u64(), std::nullopt);
    EXPECT_EQ(a[4].as_u64(), 18446744073709551615ULL);
    EXPECT_EQ(a[4].as_i64(), std::nullopt);
    EXPECT_EQ(a[5].as_i64(), INT64_MIN);
    // Past 64 bits: still integers by their spelling, but in no integer range.
    for (std::size_t i = 6; i <= 8; ++i) {
        EXPECT_TRUE(a[i].is_integer()) << i;
        EXPECT_EQ(a[i].as_i64(), std::nullopt) << i;
        EXPECT_EQ(a[i].as_u64(), std::nullopt) << i;
    }
    // A too-large integer still reads as the nearest double.
    EXPECT_DOUBLE_EQ(*a[8].as_double(), 1.2345678901234568e29);
}

TEST(JsonValue, ResolvesEscapes) {
    const Result<JsonValue> r = parse_json(R"("q\" b\\ s\/ \b\f\n\r\t \u001b \u00e9 \ud83d\udca7")");
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->is_string());
    EXPECT_EQ(*r->if_string(), "q\" b\\ s/ \b\f\n\r\t \x1b \xC3\xA9 \xF0\x9F\x92\xA7");
}

// nested(2) is "[[]]": the given number of arrays, each inside the one before.
std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// 127 levels parse and 128 fail with an error that names the nesting; the same limit holds for
// objects nested 128 deep around a 1.
TEST(JsonValue, NestingLimitIs127Levels) {
    EXPECT_TRUE(parse_json(nested(127)).ok());
    const Result<JsonValue> deep = parse_json(nested(128));
    ASSERT_FALSE(deep.ok());
    EXPECT_NE(deep.error().find("nesting"), std::string::npos) << deep.error();

    std::string objects;
    for (int i = 0; i < 128; ++i) objects += R"({"a":)";
    objects += "1" + std::string(128, '}');
    EXPECT_FALSE(parse_json(objects).ok());
}

TEST(JsonValue, HundredThousandLevelsFailWithoutRecursing) {
    // Unbalanced on purpose too: the parser must stop at the limit, not look for the end.
    EXPECT_FALSE(parse_json(nested(100000)).ok());
    // Only opening brackets, so the input ends before any array closes.
    EXPECT_FALSE(parse_json(std::string(100000, '[')).ok());
}

// A string of 2^20 letters ends in a raw 0x01 byte, which a string may not hold. The error must
// stay under 300 characters, so it cannot quote the whole token.
TEST(JsonValue, ErrorTextsStayShortForHugeTokens) {
    std::string text = "\"" + std::string(1 << 20, 'a') + "\x01\"";
    const Result<JsonValue> r = parse_json(text);
    ASSERT_FALSE(r.ok());
    EXPECT_LT(r.error().size(), 300U);
}

}  // namespace
}  // namespace pluvo
