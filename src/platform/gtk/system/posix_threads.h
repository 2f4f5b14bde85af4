#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/threads.h"

namespace pluvo {

// POSIX threads with the requested stack size (0: the system default).
class PosixThreads final : public Threads {
public:
    std::optional<std::string> spawn_thread(const std::string& name, std::size_t stack_size,
                                            std::function<void()> body) override;
};

}  // namespace pluvo
