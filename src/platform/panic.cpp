#include "platform/panic.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace pluvo {
namespace {

// Written once by setup on the main thread, read by any thread that panics afterwards.
std::mutex g_hook_mutex;
std::shared_ptr<const std::string> g_log_path;

// Source paths relative to the project, as a developer reads them in a report.
std::string_view short_file(std::string_view file) {
    for (std::string_view root : {"/src/", "/config/", "/tests/"}) {
        if (const auto at = file.rfind(root); at != std::string_view::npos) return file.substr(at + 1);
    }
    return file;
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) return;  // a failed write loses the entry; the process still ends
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string panic_report(const std::source_location& where, const std::optional<std::string>& message) {
    std::string report = "panicked at ";
    report += short_file(where.file_name());
    report += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column());
    if (message) report += ":\n" + *message;
    return report;
}

std::string panic_entry(const std::tm& local_time, const std::string& report) {
    char stamp[64];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%F %T", &local_time);
    return std::string(stamp, n) + ' ' + report + '\n';
}

void install_panic_hook(std::filesystem::path log_path) {
    auto path = log_path.empty() ? nullptr : std::make_shared<const std::string>(log_path.string());
    std::lock_guard lock(g_hook_mutex);
    g_log_path = std::move(path);
}

void report_panic(const std::string& report) {
    std::shared_ptr<const std::string> path;
    {
        std::lock_guard lock(g_hook_mutex);
        path = g_log_path;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string entry = panic_entry(local, report);
    if (!path) {
        write_all(STDERR_FILENO, entry);
        return;
    }
    // Each panic opens the file for itself, so entries from several threads stay whole.
    const int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A folder gone or not writable must not swallow the one report of why we ended.
        write_all(STDERR_FILENO, entry);
        return;
    }
    write_all(fd, entry);
    ::close(fd);
}

void panic(std::optional<std::string> message, const std::source_location& where) {
    report_panic(panic_report(where, message));
    std::abort();
}

void install_terminate_handler() {
    std::set_terminate([] {
        std::optional<std::string> message = "terminate called";
        if (auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
                message = "unknown exception";
            }
        }
        report_panic(panic_report(std::source_location::current(), message));
        std::abort();
    });
}

}  // namespace pluvo
