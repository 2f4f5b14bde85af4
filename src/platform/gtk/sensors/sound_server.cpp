/*
 * Asks a PulseAudio-protocol sound server whether another client is recording from a source that
 * is not an output's monitor. It uses a private main loop that runs only while a question is
 * asked. in_use connects on demand, then asks for the source list and the recording-stream list
 * together, and runs the loop until both lists have ended or the time is up. Any failure drops the
 * connection and sets the earliest time for the next attempt; one fully answered question resets
 * that backoff.
 */
#include "platform/gtk/sensors/sound_server.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <algorithm>
#include <set>
#include <vector>

namespace pluvo {
namespace {

using Clock = std::chrono::steady_clock;

// Bounds for one connection attempt and for one pair of list queries.
constexpr auto kConnectTimeout = std::chrono::milliseconds(500);
constexpr auto kQueryTimeout = std::chrono::milliseconds(300);
// Backoff after failures starts at 1 s and doubles, capped at 30 s: 1, 2, 4, 8, 16, then 30 s.
constexpr auto kFirstBackoff = std::chrono::milliseconds(1000);
constexpr auto kMaxBackoff = std::chrono::milliseconds(30000);

// One recording stream: the source it reads, its client's index, and whether it is corked
// (paused).
struct Recording {
    uint32_t source = 0;
    uint32_t client = 0;
    bool corked = false;
};

// Filled by both list callbacks. pending counts the lists not yet ended, and failed marks a list
// that ended in error.
struct Query {
    std::set<uint32_t> monitors;  // sources that are the monitor of an output
    std::vector<Recording> recordings;
    int pending = 0;
    bool failed = false;
};

}  // namespace

struct SoundServerMicrophone::Connection {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    // The context is disconnected and released before the loop it was created on is freed.
    ~Connection() {
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop != nullptr) pa_mainloop_free(loop);
    }

    // Runs the loop until `done` holds or the deadline passes; false on the deadline or when
    // the connection broke.
    template <class Done>
    bool run_until(Done done, Clock::time_point deadline) {
        while (!done()) {
            const pa_context_state_t state = pa_context_get_state(context);
            // A failed or ended context will not answer any more, so stop at once rather than wait
            // out the deadline.
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return false;
            // The time left becomes the poll timeout in microseconds, so a quiet server cannot
            // hold the loop past the deadline.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0) return false;
            if (pa_mainloop_poll(loop) < 0) return false;
            if (pa_mainloop_dispatch(loop) < 0) return false;
        }
        return true;
    }
};

SoundServerMicrophone::SoundServerMicrophone(std::string server) : server_(std::move(server)) {}

SoundServerMicrophone::~SoundServerMicrophone() = default;

void SoundServerMicrophone::drop(Clock::time_point now) {
    connection_.reset();
    // A zero backoff_ means the last question succeeded, so this failure waits 1 s; otherwise the
    // wait doubles, with 16 s becoming 30 s rather than 32 s.
    backoff_ = backoff_.count() == 0 ? kFirstBackoff : std::min(backoff_ * 2, kMaxBackoff);
    retry_at_ = now + backoff_;
}

bool SoundServerMicrophone::connect_now() {
    // Any early return destroys c, which frees whatever of the loop and context was made.
    auto c = std::make_unique<Connection>();
    c->loop = pa_mainloop_new();
    if (c->loop == nullptr) return false;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pluvo");
    c->context = pa_context_new_with_proplist(pa_mainloop_get_api(c->loop), "Pluvo", props);
    pa_proplist_free(props);
    if (c->context == nullptr) return false;
    // Never start a server of our own: no server means the answer comes from elsewhere.
    if (pa_context_connect(c->context, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
        return false;
    }
    // Connecting is asynchronous: the state reaches READY only while the loop runs.
    const bool ready = c->run_until([&] { return pa_context_get_state(c->context) == PA_CONTEXT_READY; },
                                    Clock::now() + kConnectTimeout);
    if (!ready) return false;
    connection_ = std::move(c);
    return true;
}

std::optional<bool> SoundServerMicrophone::in_use() {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    if (!connection_) {
        // While backing off, answer unknown without touching the server.
        if (now < retry_at_) return std::nullopt;
        if (!connect_now()) {
            drop(now);
            return std::nullopt;
        }
    }
    Connection& c = *connection_;

    Query query;
    // Both lists are asked at once; each callback decrements pending when its list ends.
    query.pending = 2;
    pa_operation* sources = pa_context_get_source_info_list(
        c.context,
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* q = static_cast<Query*>(data);
            if (eol < 0) q->failed = true;
            // eol is positive at the normal end and negative on error, and either one ends the
            // list; info is used only while eol is 0.
            if (eol != 0) {
                --q->pending;
                return;
            }
            // A monitor source carries an output's sound, so recording it is not microphone use.
            if (info->monitor_of_sink != PA_INVALID_INDEX) q->monitors.insert(info->index);
        },
        &query);
    pa_operation* outputs = pa_context_get_source_output_info_list(
        c.context,
        [](pa_context*, const pa_source_output_info* info, int eol, void* data) {
            auto* q = static_cast<Query*>(data);
            if (eol < 0) q->failed = true;
            if (eol != 0) {
                --q->pending;
                return;
            }
            q->recordings.push_back(Recording{info->source, info->client, info->corked != 0});
        },
        &query);
    const bool answered = sources != nullptr && outputs != nullptr &&
                          c.run_until([&] { return query.pending <= 0; }, now + kQueryTimeout);
    for (pa_operation* op : {sources, outputs}) {
        if (op == nullptr) continue;
        // An unanswered question must not call back into `query` once it is gone.
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    if (!answered || query.failed) {
        drop(now);
        return std::nullopt;
    }
    // Only a fully answered query resets the backoff.
    backoff_ = std::chrono::milliseconds(0);

    // Streams of this connection are skipped, as are corked ones and those on monitors. For
    // example, a corked stream plus one recording a monitor gives false, while one uncorked stream
    // on a headset's source gives true.
    const uint32_t self = pa_context_get_index(c.context);
    for (const Recording& r : query.recordings) {
        if (r.corked || r.client == self || query.monitors.contains(r.source)) continue;
        return true;
    }
    return false;
}

}  // namespace pluvo
