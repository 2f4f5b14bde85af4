#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pluvo::testing {

// A stand-in Wayland compositor on a socket of its own, served on a thread of its own: it offers
// a seat and ext-idle-notify-v1, and the test says when the seat goes idle and when input
// resumes. The notifications it sends are those of the protocol; their timing is the test's.
class FakeIdleCompositor {
public:
    // Listens at `socket_path`; check ok().
    explicit FakeIdleCompositor(const std::string& socket_path);
    ~FakeIdleCompositor();
    FakeIdleCompositor(const FakeIdleCompositor&) = delete;
    FakeIdleCompositor& operator=(const FakeIdleCompositor&) = delete;

    bool ok() const;
    // Every notification made so far hears `idled`, or `resumed`.
    void idle();
    void resume();
    // The timeouts (ms) of the notifications clients asked for, in order.
    std::vector<uint32_t> timeouts() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace pluvo::testing
