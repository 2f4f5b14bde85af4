#include "model/utf8.h"

#include <cstdint>

namespace pluvo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char b) { return (b & 0xC0U) == 0x80U; }

// Length of the well-formed sequence starting at `pos`, or 0 when it is ill-formed.
// The allowed second-byte ranges follow the table of RFC 3629, which is what rules out
// overlong forms, surrogates and values above U+10FFFF.
std::size_t sequence_length(std::string_view text, std::size_t pos) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const unsigned char b0 = at(0);
    if (b0 < 0x80U) return 1;
    unsigned char lo = 0x80U;
    unsigned char hi = 0xBFU;
    std::size_t len = 0;
    if (b0 >= 0xC2U && b0 <= 0xDFU) {
        len = 2;
    } else if (b0 >= 0xE0U && b0 <= 0xEFU) {
        len = 3;
        if (b0 == 0xE0U) lo = 0xA0U;
        if (b0 == 0xEDU) hi = 0x9FU;
    } else if (b0 >= 0xF0U && b0 <= 0xF4U) {
        len = 4;
        if (b0 == 0xF0U) lo = 0x90U;
        if (b0 == 0xF4U) hi = 0x8FU;
    } else {
        return 0;
    }
    if (left < len) return 0;
    if (at(1) < lo || at(1) > hi) return 0;
    for (std::size_t i = 2; i < len; ++i) {
        if (!is_continuation(at(i))) return 0;
    }
    return len;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Runs of ASCII are the common case in a store file.
        if (static_cast<unsigned char>(text[pos]) < 0x80U) {
            ++pos;
            continue;
        }
        const std::size_t len = sequence_length(text, pos);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

char32_t next_scalar(std::string_view text, std::size_t& pos) {
    const std::size_t len = sequence_length(text, pos);
    if (len == 0) {
        ++pos;
        return kReplacement;
    }
    const auto byte = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i]));
    };
    char32_t c = 0;
    switch (len) {
        case 1: c = byte(0); break;
        case 2: c = ((byte(0) & 0x1FU) << 6) | (byte(1) & 0x3FU); break;
        case 3: c = ((byte(0) & 0x0FU) << 12) | ((byte(1) & 0x3FU) << 6) | (byte(2) & 0x3FU); break;
        default:
            c = ((byte(0) & 0x07U) << 18) | ((byte(1) & 0x3FU) << 12) | ((byte(2) & 0x3FU) << 6) |
                (byte(3) & 0x3FU);
            break;
    }
    pos += len;
    return c;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_white_space(next_scalar(text, next))) break;
        begin = next;
    }
    // Walk forwards, remembering where the last non-white character ended; decoding
    // backwards would have to guess where ill-formed sequences start.
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        if (!is_unicode_white_space(next_scalar(text, pos))) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t cut = max_bytes;
    // A character is at most four bytes, so at most three steps back reach its lead byte.
    for (int steps = 0; steps < 3 && cut > 0; ++steps) {
        if (!is_continuation(static_cast<unsigned char>(text[cut]))) break;
        --cut;
    }
    if (is_continuation(static_cast<unsigned char>(text[cut]))) cut = max_bytes;  // ill-formed
    return text.substr(0, cut);
}

std::string_view utf8_prefix_scalars(std::string_view text, std::size_t max_scalars) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < max_scalars && pos < text.size(); ++n) next_scalar(text, pos);
    return text.substr(0, pos);
}

std::string utf8_repaired(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t len = sequence_length(text, pos);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(text.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

}  // namespace pluvo
