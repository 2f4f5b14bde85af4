#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/version.h"
#include "engine/app_state.h"
#include "model/result.h"

namespace pluvo {

inline constexpr const char* APP_VERSION = PLUVO_VERSION;

// The release notes built into the program, newest first: web/src/shared/news.json, the same
// list the pages show, copied in when the program is built.
extern const char* const NEWS_JSON;

// One number per dot-separated piece; a piece that is not a plain (optionally "+"-signed)
// decimal number that fits 64 bits reads as 0. Lists compare element by element, and a
// list that is a prefix of another is the smaller one.
std::vector<uint64_t> parse_version(std::string_view text);
uint64_t next_version_part(std::string_view piece);

// The versions of the notes in NEWS_JSON form, in list order; an error when a note lacks
// its version.
Result<std::vector<std::string>> read_note_versions(std::string_view json);

// The engine's last step: decides once whether and where to show what is new in this
// release. Takes the state lock itself; the caller must not hold it.
void news_step(App& app);

}  // namespace pluvo
