#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pluvo {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Decodes the scalar value at `pos` and advances `pos` past it. An ill-formed sequence
// yields U+FFFD and advances by one byte, so every input is consumed without stalling.
char32_t next_scalar(std::string_view text, std::size_t& pos);

// White space as Unicode's White_Space property defines it.
bool is_unicode_white_space(char32_t c);

// `text` without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

// The longest prefix of at most `max_bytes` bytes that does not split a character.
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes);

// The prefix holding at most `max_scalars` characters (scalar values, not bytes).
std::string_view utf8_prefix_scalars(std::string_view text, std::size_t max_scalars);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_repaired(std::string_view text);

}  // namespace pluvo
