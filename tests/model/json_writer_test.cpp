/*
 * Tests the JSON text the writer produces. format_json_double is checked case by case for the
 * shortest text that parses back to the same double with the same sign, and for the null written
 * for non-finite values. JsonWriter is checked for string escaping, for replacing ill-formed
 * UTF-8, and for the commas between members and elements of nested containers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "model/json_value.h"
#include "model/json_writer.h"

namespace pluvo {
namespace {

struct DoubleCase {
    double value;
    const char* text;
};

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const DoubleCase& c, std::ostream* os) {
    *os << c.text;
}

class DoubleForm : public testing::TestWithParam<DoubleCase> {};

// == alone cannot tell -0.0 from 0.0, so the sign bit is compared too.
TEST_P(DoubleForm, ShortestTextThatReadsBack) {
    const DoubleCase& c = GetParam();
    const std::string text = format_json_double(c.value);
    EXPECT_EQ(text, c.text);
    const Result<JsonValue> back = parse_json(text);
    ASSERT_TRUE(back.ok()) << back.error();
    const double d = *back->as_double();
    EXPECT_EQ(d, c.value);
    EXPECT_EQ(std::signbit(d), std::signbit(c.value));
}

// Integral values keep a .0 in plain form up to 1e15 and switch to exponent form from 1e16,
// written with no .0 and no plus sign. Small values stay plain down to 0.00001 and take exponent
// form from 1e-6. 0.1 + 0.2 needs 17 digits to read back exactly.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleForm,
                         testing::Values(DoubleCase{0.62, "0.62"}, DoubleCase{1.0, "1.0"},
                                         DoubleCase{0.0, "0.0"}, DoubleCase{-0.0, "-0.0"},
                                         DoubleCase{1e-7, "1e-7"}, DoubleCase{1.5e-7, "1.5e-7"},
                                         DoubleCase{0.00001, "0.00001"},
                                         DoubleCase{0.000001, "1e-6"},
                                         DoubleCase{0.1 + 0.2, "0.30000000000000004"},
                                         DoubleCase{123.456, "123.456"},
                                         DoubleCase{-2.5, "-2.5"},
                                         DoubleCase{1e15, "1000000000000000.0"},
                                         DoubleCase{1e16, "1e16"}, DoubleCase{1e21, "1e21"},
                                         DoubleCase{1.2345678901234568e20,
                                                    "1.2345678901234568e20"},
                                         DoubleCase{5e-324, "5e-324"},
                                         DoubleCase{1.7976931348623157e308,
                                                    "1.7976931348623157e308"}));

// Both are written as the JSON null literal, since JSON has no spelling for them.
TEST(JsonWriter, NonFiniteHasNoJsonFormAndIsNull) {
    EXPECT_EQ(format_json_double(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(format_json_double(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
    JsonWriter w;
    w.value(std::string("\"\\/\b\t\n\f\r\x01\x1b\x1f\x7f \xC3\xA9\xF0\x9F\x92\xA7") +
            std::string(1, '\0'));
    EXPECT_EQ(w.str(),
              "\"\\\"\\\\/\\b\\t\\n\\f\\r\\u0001\\u001b\\u001f\x7f \xC3\xA9\xF0\x9F\x92\xA7"
              "\\u0000\"");
}

// The literal is split so that b is not read as part of the hex escape. The 0xFF byte becomes the
// three-byte replacement character, and the output still parses.
TEST(JsonWriter, IllFormedUtf8IsWrittenAsReplacementCharacter) {
    JsonWriter w;
    w.value("a\xFF" "b");
    EXPECT_EQ(w.str(), "\"a\xEF\xBF\xBD" "b\"");
    EXPECT_TRUE(parse_json(w.str()).ok());
}

// An empty optional writes null and a filled one writes its number. raw inserts its text as it is,
// and the extreme u64 and i64 values are written in full.
TEST(JsonWriter, CompactWithCommasInTheRightPlaces) {
    JsonWriter w;
    w.begin_object();
    w.key("a").value(1);
    w.key("b").begin_array().value(true).value(-5).value(std::optional<int64_t>{}).end_array();
    w.key("c").begin_object().end_object();
    w.key("d").begin_array().begin_object().key("x").value("y").end_object().begin_array()
        .end_array().end_array();
    w.key("e").value(std::optional<int64_t>{7});
    w.key("f").raw("[1]");
    w.key("g").value(uint64_t{18446744073709551615ULL});
    w.key("h").value(int64_t{INT64_MIN});
    w.end_object();
    EXPECT_EQ(w.str(),
              R"({"a":1,"b":[true,-5,null],"c":{},"d":[{"x":"y"},[]],"e":7,"f":[1],)"
              R"("g":18446744073709551615,"h":-9223372036854775808})");
}

}  // namespace
}  // namespace pluvo
