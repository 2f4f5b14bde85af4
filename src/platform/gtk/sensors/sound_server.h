#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pluvo {

// Whether the microphone is in use, as the sound server (PulseAudio, or PipeWire through its
// PulseAudio service) sees it: another client has a recording stream that is not corked on a
// source that is not the monitor of an output. The server owns the devices on today's
// desktops, so this sees every microphone it knows (a headset's too), and an idle device the
// server keeps open is not taken for a call.
//
// One connection, opened at the first question and kept; every wait is bounded. After a
// failure the next attempt waits, doubling up to half a minute, and the questions meanwhile
// answer "unknown" at once. Any thread; one question at a time.
class SoundServerMicrophone {
public:
    // `server` as PULSE_SERVER takes it; empty for the default (the user's runtime folder).
    explicit SoundServerMicrophone(std::string server = {});
    ~SoundServerMicrophone();
    SoundServerMicrophone(const SoundServerMicrophone&) = delete;
    SoundServerMicrophone& operator=(const SoundServerMicrophone&) = delete;

    // nullopt when no sound server answers.
    std::optional<bool> in_use();

    struct Connection;

private:
    bool connect_now();
    void drop(std::chrono::steady_clock::time_point now);

    std::mutex mutex_;
    std::string server_;
    std::unique_ptr<Connection> connection_;
    std::chrono::steady_clock::time_point retry_at_{};
    std::chrono::milliseconds backoff_{0};
};

}  // namespace pluvo
