#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/app_state.h"
#include "model/json_value.h"
#include "model/result.h"
#include "platform/page_commands.h"
#include "platform/shell.h"

namespace pluvo {

// Longest snooze and meeting, in minutes; longer asks are cut to these.
inline constexpr uint32_t kMaxSnoozeMinutes = 1440;
inline constexpr uint32_t kMaxMeetingMinutes = 720;
inline constexpr uint32_t kMaxHistoryDays = 400;

// Runs one of the page commands, on the main thread. `args` is the invocation's argument
// object. nullopt when `name` is none of them (matched exactly, case included): the shell
// then answers with its own error. Otherwise the answer for the page: the result's JSON text,
// or an error text. A bad argument is refused before anything is locked or changed, with an
// error that names the argument and the command. `caller` is the label of the window whose
// page called. The bridge below adds only the JSON text's parsing, the App's lookup and the
// later answer; tests drive the commands here.
std::optional<Result<std::string>> handle_command(App& app, const std::string& name,
                                                  const JsonValue& args, std::string_view caller = {});

// The bridge's seam: the same for a command as the shell hands it over, with the App taken
// from where setup registered it and the arguments still JSON text.
std::optional<CommandAnswer> handle_command(const AppHandle& apps, const PageCommand& call);

}  // namespace pluvo
