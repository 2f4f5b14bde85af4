#pragma once

#include <string>
#include <string_view>

namespace pluvo {

// `text` made safe to show as one line of a terminal or a journal, whatever it quotes (a
// server's error text, a path, a file's contents): every character that moves the cursor,
// changes the terminal's mode or reorders or hides text is blanked. These are the C0 and C1
// controls and DEL, Unicode's format characters (bidirectional embeddings, overrides and
// isolates, zero-width characters, invisible operators, tags) and the line and paragraph
// separators; each such character, and each byte that is not well-formed UTF-8, becomes a
// blank. Everything else stays as it was.
std::string printable_line(std::string_view text);

// Whether `c` is one of the characters printable_line blanks.
bool is_blanked_in_lines(char32_t c);

// Writes printable_line(text) and a line end to standard error in one write, then flushes.
// Failures to write are ignored.
void eprint_line(std::string_view text);

}  // namespace pluvo
