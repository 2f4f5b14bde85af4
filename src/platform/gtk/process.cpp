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
    for (const pid_t pid : child_processes()) {
        // Watched first: the watch takes SIGCHLD from now on, so a child that ends right after
        // the check below is still collected. GLib collects it and drops the watch; until then
        // nothing runs, however long the child lives (a launcher's own helpers may be ours too).
        GSource* watch = g_child_watch_source_new(pid);
        g_source_set_callback(watch, G_SOURCE_FUNC(+[](GPid, gint, gpointer) {}), nullptr, nullptr);
        g_source_attach(watch, context);
        // One that has ended already is collected here.
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) g_source_destroy(watch);
        g_source_unref(watch);
    }
}

}  // namespace pluvo::gtk
