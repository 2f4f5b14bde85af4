/*
 * Blanks unsafe characters by decoding the text one scalar at a time with next_scalar. Each
 * character is kept as its original bytes or replaced by a single space, as is_blanked_in_lines
 * decides. eprint_line then sends the result to standard error.
 */
#include "model/log_line.h"

#include <cstdio>

#include "model/utf8.h"

namespace pluvo {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Unicode's format characters (general category Cf) and the two separators (Zl, Zp).
constexpr Range kFormatAndSeparators[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

}  // namespace

bool is_blanked_in_lines(char32_t c) {
    // This covers the C0 controls, DEL and the C1 controls; only characters outside them reach the
    // table.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    // The scan is linear over every range and does not rely on the table's order.
    for (const Range& r : kFormatAndSeparators) {
        if (c >= r.first && c <= r.last) return true;
    }
    return false;
}

std::string printable_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = next_scalar(text, pos);
        // An ill-formed byte decodes as U+FFFD from a single byte; a real U+FFFD takes three.
        const bool ill_formed = c == 0xFFFD && pos - start == 1;
        if (ill_formed || is_blanked_in_lines(c)) {
            out.push_back(' ');
        } else {
            // Kept characters copy their original bytes. A blanked character of several bytes
            // becomes one byte, so the output is never longer than the input, and the reserve
            // above suffices.
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

void eprint_line(std::string_view text) {
    std::string line = printable_line(text);
    // The line end is added before the single fwrite, so text and newline are written together.
    line.push_back('\n');
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
    (void)std::fflush(stderr);
}

}  // namespace pluvo
