#include "platform/gtk/process.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pluvo::gtk {
namespace {

sigset_t exit_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// The parent in /proc/<pid>/stat: the field after the state, past the command's ")".
pid_t parent_of(const char* pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (f == nullptr) return -1;
    char buffer[1024];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    const char* close = std::strrchr(buffer, ')');
    if (close == nullptr) return -1;
    char state = 0;
    int ppid = -1;
    if (std::sscanf(close + 1, " %c %d", &state, &ppid) != 2) return -1;
    return static_cast<pid_t>(ppid);
}

struct Inherited {
    std::vector<pid_t> pids;
};

gboolean reap_some(gpointer data) {
    auto* inherited = static_cast<Inherited*>(data);
    auto& pids = inherited->pids;
    for (std::size_t i = 0; i < pids.size();) {
        const pid_t done = ::waitpid(pids[i], nullptr, WNOHANG);
        if (done == pids[i] || (done < 0 && errno == ECHILD)) {
            pids[i] = pids.back();
            pids.pop_back();
        } else {
            ++i;
        }
    }
    return pids.empty() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Libraries start threads of their own while they load (WebKit's memory scavenger does), and
// a thread that does not block the exit signals would take an early one with the default
// action: the process killed unsaved. The executable's pre-initialisers run before any
// library's, so the block is in place before the first thread exists.
void block_before_libraries_load(int, char**, char**) { block_exit_signals(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const kBlockEarly)(int, char**, char**) =
    &block_before_libraries_load;

}  // namespace

void block_exit_signals() {
    const sigset_t set = exit_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblock_exit_signals() {
    const sigset_t set = exit_signals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

std::vector<pid_t> child_processes() {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
        if (parent_of(entry->d_name) == self) children.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return children;
}

void reap_inherited_children(GMainContext* context) {
    auto* inherited = new Inherited{child_processes()};
    if (reap_some(inherited) == G_SOURCE_REMOVE) {
        delete inherited;
        return;
    }
    GSource* timer = g_timeout_source_new(500);
    g_source_set_callback(timer, reap_some, inherited, [](gpointer data) { delete static_cast<Inherited*>(data); });
    g_source_attach(timer, context);
    g_source_unref(timer);
}

}  // namespace pluvo::gtk
