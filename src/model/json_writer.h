#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pluvo {

// Compact JSON text: no white space at all. Strings escape only the quotation mark, the
// backslash and U+0000..U+001F; everything else, the solidus and non-ASCII included, is
// written as its UTF-8 bytes. Doubles use the shortest text that reads back to the same
// value. The caller pairs begin/end calls and gives a key before each object member.
class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);

    JsonWriter& value(bool b);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonWriter& value(T n) {
        if constexpr (std::signed_integral<T>) {
            return write_signed(static_cast<int64_t>(n));
        } else {
            return write_unsigned(static_cast<uint64_t>(n));
        }
    }
    // Not-a-number and the infinities have no JSON form and are written as null.
    JsonWriter& value(double d);
    JsonWriter& value(std::string_view s);
    JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    JsonWriter& value(std::nullopt_t) { return null(); }
    template <class T>
    JsonWriter& value(const std::optional<T>& v) {
        return v ? value(*v) : null();
    }
    JsonWriter& null();
    // A value that is already JSON text, embedded as it is.
    JsonWriter& raw(std::string_view json);

    const std::string& str() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    JsonWriter& write_signed(int64_t n);
    JsonWriter& write_unsigned(uint64_t n);

    std::string out_;
    std::vector<bool> has_items_;  // one per open container
    bool after_key_ = false;
};

// The shortest text that reads back as `d`: whole numbers get ".0" (1.0), magnitudes
// below 1e-5 or from 1e16 up use an exponent with no plus sign and no leading zeros
// (1e-7, 1e21, 1.5e300), -0.0 keeps its sign. Non-finite values give "null".
std::string format_json_double(double d);

// Appends `s` as a JSON string literal, quotes included. Ill-formed UTF-8 is written as
// U+FFFD so that the output is always readable again.
void append_json_string(std::string& out, std::string_view s);

}  // namespace pluvo
