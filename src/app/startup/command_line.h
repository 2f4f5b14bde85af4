#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pluvo {

// A variable of the environment the program reads, and what for.
struct EnvironmentVariable {
    std::string_view name;
    // Empty when the program reads it itself; else the library call that reads it for it.
    std::string_view readBy;
    // The values it tells apart, where it is not taken as it stands (empty: any).
    std::span<const std::string_view> values;
    std::string_view meaning;
};

// Every variable the program reads: the manual page, the README and --help follow this list.
std::span<const EnvironmentVariable> program_environment();

// What the command line asks before the program starts: to run, or to answer and end.
struct CommandLineAnswer {
    int exitCode = 0;
    std::string out;  // for standard output
    std::string err;  // one line for standard error
};

// The arguments after the program's name. Nothing when the program should start: the only
// argument it takes then is --autostart, which its start at sign-in adds and which changes
// nothing. Otherwise the first other argument decides: --help and --version answer and end
// with 0; anything else ends with one line and 2.
std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string_view>& args);

}  // namespace pluvo
