#include "model/json_value.h"

#include <exception>
#include <new>
#include <nlohmann/json.hpp>

namespace pluvo {

std::optional<int64_t> JsonValue::as_i64() const {
    const Integer* i = if_integer();
    if (i == nullptr || !i->fits) return std::nullopt;
    if (!i->negative) {
        if (i->magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(i->magnitude);
    }
    if (i->magnitude > static_cast<uint64_t>(INT64_MAX) + 1U) return std::nullopt;
    // -(2^63) has no positive counterpart, so negate in the unsigned domain first.
    if (i->magnitude == static_cast<uint64_t>(INT64_MAX) + 1U) return INT64_MIN;
    return -static_cast<int64_t>(i->magnitude);
}

std::optional<uint64_t> JsonValue::as_u64() const {
    const Integer* i = if_integer();
    if (i == nullptr || !i->fits) return std::nullopt;
    if (i->negative && i->magnitude != 0) return std::nullopt;
    return i->magnitude;
}

std::optional<double> JsonValue::as_double() const {
    if (const Integer* i = if_integer()) {
        if (!i->fits) return i->approx;
        const double m = static_cast<double>(i->magnitude);
        return i->negative ? -m : m;
    }
    if (const double* d = std::get_if<double>(&v_)) return *d;
    return std::nullopt;
}

const JsonValue* JsonValue::find(std::string_view key) const {
    const Object* o = if_object();
    if (o == nullptr) return nullptr;
    for (const Member& m : *o) {
        if (m.first == key) return &m.second;
    }
    return nullptr;
}

namespace {

using nlohmann::json;

// nlohmann's messages start with "[json.exception.parse_error.101] "; what follows is the
// part worth keeping. The message may quote a whole (huge) token, so it is cut short.
std::string describe_parse_error(const std::exception& ex) {
    std::string_view what = ex.what();
    if (!what.empty() && what.front() == '[') {
        const std::size_t close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    constexpr std::size_t kMaxMessage = 200;
    std::string message(what.substr(0, kMaxMessage));
    if (what.size() > kMaxMessage) message += "...";
    return message;
}

// Builds our tree from nlohmann's token events. Containers under construction sit on an
// explicit stack, so deep input never recurses; the depth limit stops the parse at the
// first level too many, so a pathological nesting costs no more than 128 levels do.
class TreeBuilder {
public:
    bool null() { return add(JsonValue()); }
    bool boolean(bool b) { return add(JsonValue(b)); }
    bool number_integer(json::number_integer_t n) { return add(JsonValue(static_cast<int64_t>(n))); }
    bool number_unsigned(json::number_unsigned_t n) {
        return add(JsonValue(static_cast<uint64_t>(n)));
    }
    bool number_float(json::number_float_t d, const json::string_t& text) {
        // nlohmann falls back to a double when an integer overflows 64 bits; the token
        // text tells whether the number was written as an integer.
        if (text.find_first_of(".eE") == json::string_t::npos) {
            JsonValue::Integer i;
            i.negative = !text.empty() && text.front() == '-';
            i.fits = false;
            i.approx = d;
            return add(JsonValue::from_integer(i));
        }
        return add(JsonValue(d));
    }
    bool string(json::string_t& s) { return add(JsonValue(std::move(s))); }
    bool binary(json::binary_t& /*unused*/) {
        error_ = "binary values are not JSON";
        return false;
    }
    bool start_object(std::size_t /*elements*/) { return open(JsonValue(JsonValue::Object{})); }
    bool key(json::string_t& k) {
        keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*elements*/) { return open(JsonValue(JsonValue::Array{})); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const json::exception& ex) {
        error_ = describe_parse_error(ex);
        return false;
    }

    JsonValue take_root() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    bool open(JsonValue container) {
        if (open_.size() >= kMaxJsonDepth) {
            error_ = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        open_.push_back(std::move(container));
        return true;
    }

    bool close() {
        JsonValue done = std::move(open_.back());
        open_.pop_back();
        return add(std::move(done));
    }

    bool add(JsonValue v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return true;
        }
        JsonValue& parent = open_.back();
        if (JsonValue::Array* arr = parent.if_array()) {
            arr->push_back(std::move(v));
        } else if (JsonValue::Object* obj = parent.if_object()) {
            obj->emplace_back(std::move(keys_.back()), std::move(v));
            keys_.pop_back();
        }
        return true;
    }

    std::vector<JsonValue> open_;
    std::vector<std::string> keys_;
    JsonValue root_;
    std::string error_;
};

}  // namespace

Result<JsonValue> parse_json(std::string_view text) {
    // nlohmann takes a NUL byte for the end of the input and silently skips a leading
    // byte-order mark; neither is JSON, so both are refused before it sees the text.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return make_error("NUL byte at offset " + std::to_string(nul));
    }
    if (text.starts_with("\xEF\xBB\xBF")) return make_error("a byte-order mark is not JSON");

    try {
        TreeBuilder builder;
        const char* first = text.data();
        const char* last = text.data() + text.size();
        if (!json::sax_parse(first, last, &builder)) {
            return make_error(builder.error().empty() ? "invalid JSON" : builder.error());
        }
        return builder.take_root();
    } catch (const std::bad_alloc&) {
        return make_error("out of memory while parsing JSON");
    } catch (const std::exception& ex) {
        return make_error(describe_parse_error(ex));
    } catch (...) {
        return make_error("invalid JSON");
    }
}

}  // namespace pluvo
