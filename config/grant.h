#pragma once

#include <span>
#include <string_view>

namespace pluvo {

// One shell operation the pages may call: from local pages only, in the three windows.
struct CommandGrant {
    std::string_view command;  // "<group>:<operation>"
};

inline constexpr std::string_view kGrantIdentifier = "app-windows";
inline constexpr std::string_view kGrantedWindows[] = {"dashboard", "island", "pet"};

// The 94 granted shell operations, group by group.
std::span<const CommandGrant> command_grants();

// Whether a page may call a shell operation. The program's own page commands never come
// here: every page may call them.
bool shell_command_allowed(std::string_view command, std::string_view window_label, bool local_page);

}  // namespace pluvo
