#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/clock.h"

namespace pluvo {

enum class RecvStatus { Message, Timeout, Disconnected };

template <class T>
struct Received {
    RecvStatus status = RecvStatus::Timeout;
    std::optional<T> value;
};

namespace detail {
template <class T>
struct ChannelCore {
    explicit ChannelCore(Clock& c, bool collapse_pending) : clock(c), collapse(collapse_pending) {}
    Clock& clock;
    const bool collapse;  // pending messages fold into one (the engine's wake channel)
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<T> queue;
    std::size_t senders = 1;
    bool receiver_alive = true;
};
}  // namespace detail

// The sending half of an unbounded channel. Copies share the channel; a send never blocks.
template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    Sender(const Sender& o) : core_(o.core_) { add_ref(); }
    Sender(Sender&& o) noexcept : core_(std::move(o.core_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(core_, o.core_);
        return *this;
    }
    ~Sender() { release(); }

    // Queues `value`; false when the receiver is gone (the caller may ignore it).
    bool send(T value) const {
        if (!core_) return false;
        {
            std::lock_guard lock(core_->mutex);
            if (!core_->receiver_alive) return false;
            if (core_->collapse && !core_->queue.empty()) return true;
            core_->queue.push_back(std::move(value));
        }
        core_->cv.notify_all();
        return true;
    }

private:
    void add_ref() {
        if (!core_) return;
        std::lock_guard lock(core_->mutex);
        ++core_->senders;
    }
    void release() {
        if (!core_) return;
        {
            std::lock_guard lock(core_->mutex);
            --core_->senders;
        }
        core_->cv.notify_all();
        core_.reset();
    }
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

// The receiving half. Waits go through the channel's Clock, so they run on virtual time in tests.
template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
        if (!core_) return;
        std::lock_guard lock(core_->mutex);
        core_->receiver_alive = false;
        core_->queue.clear();
    }

    // Blocks until a message arrives or every sender is gone.
    Received<T> recv() { return wait(Instant::far_future()); }

    Received<T> recv_timeout(Duration timeout) {
        if (timeout < Duration::zero()) timeout = Duration::zero();
        const Instant now = core_->clock.instant_now();
        const Instant deadline =
            timeout >= Duration::max() - now.since_origin ? Instant::far_future() : now + timeout;
        return wait(deadline);
    }

    Received<T> try_recv() { return wait(core_->clock.instant_now()); }

private:
    Received<T> wait(Instant deadline) {
        std::unique_lock lock(core_->mutex);
        auto ready = [this] { return !core_->queue.empty() || core_->senders == 0; };
        if (!ready() && deadline != core_->clock.instant_now()) {
            core_->clock.wait_until(lock, core_->cv, deadline, ready);
        }
        if (!core_->queue.empty()) {
            Received<T> r{RecvStatus::Message, std::move(core_->queue.front())};
            core_->queue.pop_front();
            return r;
        }
        return Received<T>{core_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Timeout, {}};
    }
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(Clock& clock) {
    auto core = std::make_shared<detail::ChannelCore<T>>(clock, false);
    return {Sender<T>(core), Receiver<T>(core)};
}

// The engine's wake message carries nothing; wakes sent before the engine looks fold into one.
struct Wake {};

inline std::pair<Sender<Wake>, Receiver<Wake>> wake_channel(Clock& clock) {
    auto core = std::make_shared<detail::ChannelCore<Wake>>(clock, true);
    return {Sender<Wake>(core), Receiver<Wake>(core)};
}

}  // namespace pluvo
