#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/result.h"

namespace pluvo {

// A parsed JSON value that keeps what the record readers need and nlohmann's own tree
// throws away: whether a number was written as an integer, and every key of an object
// in order, repeated keys included.
class JsonValue {
public:
    enum class Type : uint8_t { null, boolean, integer, number, string, array, object };

    using Array = std::vector<JsonValue>;
    using Member = std::pair<std::string, JsonValue>;
    using Object = std::vector<Member>;

    // A number written without fraction or exponent. `fits` is false when it lies outside
    // both 64-bit ranges; `approx` then holds its nearest double.
    struct Integer {
        uint64_t magnitude = 0;
        bool negative = false;
        bool fits = true;
        double approx = 0.0;

        friend bool operator==(const Integer&, const Integer&) = default;
    };

    JsonValue() = default;
    // Explicit, so that a text never turns into a JsonValue behind an overload's back.
    explicit JsonValue(std::nullptr_t) {}
    explicit JsonValue(bool b) : v_(b) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    explicit JsonValue(T n) : v_(make_integer(n)) {}
    explicit JsonValue(double d) : v_(d) {}
    explicit JsonValue(std::string s) : v_(std::move(s)) {}
    explicit JsonValue(std::string_view s) : v_(std::string(s)) {}
    explicit JsonValue(const char* s) : v_(std::string(s)) {}  // else it would become a bool
    explicit JsonValue(Array a) : v_(std::move(a)) {}
    explicit JsonValue(Object o) : v_(std::move(o)) {}
    static JsonValue from_integer(Integer i) {
        JsonValue v;
        v.v_ = i;
        return v;
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool is_null() const { return type() == Type::null; }
    bool is_integer() const { return type() == Type::integer; }
    bool is_string() const { return type() == Type::string; }
    bool is_array() const { return type() == Type::array; }
    bool is_object() const { return type() == Type::object; }

    // Each returns nullptr when the value has another type.
    const bool* if_bool() const { return std::get_if<bool>(&v_); }
    const Integer* if_integer() const { return std::get_if<Integer>(&v_); }
    const std::string* if_string() const { return std::get_if<std::string>(&v_); }
    const Array* if_array() const { return std::get_if<Array>(&v_); }
    const Object* if_object() const { return std::get_if<Object>(&v_); }
    Array* if_array() { return std::get_if<Array>(&v_); }
    Object* if_object() { return std::get_if<Object>(&v_); }

    // An integer that fits the range; nullopt for any other value.
    std::optional<int64_t> as_i64() const;
    std::optional<uint64_t> as_u64() const;
    // Any number as a double; nullopt for other values.
    std::optional<double> as_double() const;

    // The value of the first member named `key` of an object; nullptr when there is none.
    const JsonValue* find(std::string_view key) const;

    friend bool operator==(const JsonValue&, const JsonValue&) = default;

private:
    template <std::integral T>
    static Integer make_integer(T n) {
        Integer i;
        if constexpr (std::signed_integral<T>) {
            i.negative = n < 0;
            i.magnitude = i.negative ? 0 - static_cast<uint64_t>(static_cast<int64_t>(n))
                                     : static_cast<uint64_t>(n);
        } else {
            i.magnitude = n;
        }
        i.approx = static_cast<double>(n);
        return i;
    }

    // The order of the alternatives follows Type.
    std::variant<std::monostate, bool, Integer, double, std::string, Array, Object> v_;
};

// Nesting deeper than this is refused: 128 levels or more are an error.
inline constexpr std::size_t kMaxJsonDepth = 127;

// Strict RFC 8259: one value, optionally surrounded by JSON white space, and nothing else.
// No comments, no trailing commas, no byte-order mark, no NUL, no bare control characters
// in strings, no lone surrogate escapes, valid UTF-8 only, numbers that fit a double.
// Never throws.
Result<JsonValue> parse_json(std::string_view text);

}  // namespace pluvo
