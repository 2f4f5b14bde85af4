/*
 * Produces compact JSON text. JsonWriter keeps one flag per open container in has_items_ and an
 * after_key_ flag, and each value call first goes through before_value, which uses them to decide
 * whether a comma is due. Doubles are laid out by append_double, which rearranges the scientific
 * output of to_chars. Strings go through append_json_string, which makes ill-formed UTF-8
 * well-formed before escaping.
 */
#include "model/json_writer.h"

#include <charconv>
#include <cmath>

#include "model/utf8.h"

namespace pluvo {
namespace {

void append_double(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // Scientific form gives the shortest digits and the exponent in one go; the layout
    // is then ours.
    char buf[64];
    // Without a precision argument, to_chars gives the shortest digits that read back to d, for
    // example "1.2345e+03" for 1234.5.
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));

    // The sign is written at once so the layout below deals only with the magnitude; -0.0 gives
    // "-0e+00" and so ends as "-0.0".
    if (!text.empty() && text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e_pos = text.find('e');
    std::string_view mantissa = text.substr(0, e_pos);
    std::string_view exp_text = text.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    int exp = 0;
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);

    char digits[32];
    int n = 0;
    for (const char c : mantissa) {
        if (c != '.') digits[n++] = c;
    }
    const int kk = exp + 1;  // position of the decimal point relative to the digits

    // A whole number pads with zeros and adds ".0": 100 is "1e+02", so n=1 and kk=3, giving "1",
    // "00" and ".0", that is "100.0". 0.0 gives kk=1 and "0.0".
    if (n <= kk && kk <= 16) {
        out.append(digits, static_cast<std::size_t>(n));
        out.append(static_cast<std::size_t>(kk - n), '0');
        out += ".0";
    } else if (0 < kk && kk <= 16) {
        out.append(digits, static_cast<std::size_t>(kk));
        out += '.';
        out.append(digits + kk, static_cast<std::size_t>(n - kk));
    } else if (-5 < kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out.append(digits, static_cast<std::size_t>(n));
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(n - 1));
        }
        out += 'e';
        char exp_buf[8];
        const auto er = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, exp);
        out.append(exp_buf, er.ptr);
    }
}

// Bytes from 0x20 up pass through, DEL and non-ASCII included. Runs of such bytes are appended in
// one piece rather than byte by byte.
void append_escaped(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t run = 0;  // start of the current run of bytes copied as they are
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // The pending run is flushed before the escape, so the order of bytes is kept.
        out.append(s.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
                break;
        }
    }
    out.append(s.substr(run));
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    // A repaired copy is made only for ill-formed input; valid text is escaped straight from s.
    if (is_valid_utf8(s)) {
        append_escaped(out, s);
    } else {
        append_escaped(out, utf8_repaired(s));
    }
    out += '"';
}

std::string format_json_double(double d) {
    std::string out;
    append_double(out, d);
    return out;
}

// Nothing is written before a top-level value. The value that follows a key consumes after_key_,
// because key already placed the comma.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_items_.empty()) return;
    if (has_items_.back()) out_ += ',';
    has_items_.back() = true;
}

JsonWriter& JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    has_items_.push_back(false);
    return *this;
}

// If no container is open, this only appends the bracket.
JsonWriter& JsonWriter::end_object() {
    out_ += '}';
    if (!has_items_.empty()) has_items_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    has_items_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_ += ']';
    if (!has_items_.empty()) has_items_.pop_back();
    return *this;
}

// The comma goes before the key, as in {"a":1,"b":2}, and after_key_ stops the value from adding a
// second one.
JsonWriter& JsonWriter::key(std::string_view name) {
    if (!has_items_.empty()) {
        if (has_items_.back()) out_ += ',';
        has_items_.back() = true;
    }
    append_json_string(out_, name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(bool b) {
    before_value();
    out_ += b ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::write_signed(int64_t n) {
    before_value();
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, res.ptr);
    return *this;
}

JsonWriter& JsonWriter::write_unsigned(uint64_t n) {
    before_value();
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, res.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(double d) {
    before_value();
    append_double(out_, d);
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
    before_value();
    append_json_string(out_, s);
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ += "null";
    return *this;
}

// Counts as one value for comma placement; the text itself is appended unchecked.
JsonWriter& JsonWriter::raw(std::string_view json) {
    before_value();
    out_ += json;
    return *this;
}

}  // namespace pluvo
