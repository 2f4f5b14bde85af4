/*
 * Starts named, detached POSIX threads for the platform's Threads interface. spawn_thread packs
 * the name and body into a heap Start record and hands it to thread_main, which owns and frees it
 * once the body returns; on any failure the error text comes back instead of nullopt.
 */
#include "platform/gtk/system/posix_threads.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace pluvo {
namespace {

struct Start {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* arg) {
    // Taking ownership here frees the record when the body returns, since a detached thread is
    // never joined.
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->body();
    return nullptr;
}

}  // namespace

std::optional<std::string> PosixThreads::spawn_thread(const std::string& name, std::size_t stack_size,
                                                      std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack_size > 0) {
        if (const int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0) {
            pthread_attr_destroy(&attr);
            return std::string("stack size: ") + std::strerror(rc);
        }
    }
    // The record goes on the heap because the new thread may start after this function has
    // returned.
    auto* start = new Start{name, std::move(body)};
    pthread_t tid;
    const int rc = pthread_create(&tid, &attr, thread_main, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // pthread_create failed, so thread_main never ran and the record is still ours to free.
        delete start;
        return std::string("failed to spawn thread ") + name + ": " + std::strerror(rc);
    }
    return std::nullopt;
}

}  // namespace pluvo
