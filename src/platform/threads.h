#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace pluvo {

// Starts detached threads. Threads are named (visible in `ps -L`, gdb, panic reports).
class Threads {
public:
    virtual ~Threads() = default;
    // Starts `body` on a new detached thread; nullopt on success, else the error text.
    virtual std::optional<std::string> spawn_thread(const std::string& name, std::size_t stack_size,
                                                    std::function<void()> body) = 0;
};

}  // namespace pluvo
