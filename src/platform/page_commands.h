#pragma once

#include "platform/shell.h"

namespace pluvo {

// Passes a page command to `handler` and gives the answer the page receives: the shell's own
// error when nobody handles the name.
inline CommandAnswer answer_page_command(const PageCommandHandler& handler, const PageCommand& call) {
    if (handler) {
        if (auto answer = handler(call)) return std::move(*answer);
    }
    return CommandAnswer::error(command_not_found(call.name));
}

}  // namespace pluvo
