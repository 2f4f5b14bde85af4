#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace pluvo {

// A programming error or a fatal start-up failure ends the whole process at once. Before it
// does, the panic hook appends one entry to the data folder's panic.log:
//   "%F %T panicked at <file>:<line>:<column>:\n<message>\n"
// (without a message: "... panicked at <file>:<line>:<column>\n"). Before the hook is
// installed, or when the log cannot be opened, the report goes to standard error instead.

// The report part of an entry: "panicked at file:line:column" plus ":\n<message>" when there is one.
std::string panic_report(const std::source_location& where, const std::optional<std::string>& message);
// One whole entry for a local time.
std::string panic_entry(const std::tm& local_time, const std::string& report);

// Sends every later panic to `log_path` (computed once, here), replacing the earlier hook.
// An empty path puts back the report to standard error.
void install_panic_hook(std::filesystem::path log_path);

// Appends the entry for `report` to the installed log, or writes it to standard error when
// no hook is installed. Does not end the process.
void report_panic(const std::string& report);

// Reports and ends the process without unwinding.
[[noreturn]] void panic(std::optional<std::string> message,
                        const std::source_location& where = std::source_location::current());

// Makes an exception that escapes to std::terminate a panic with its text.
void install_terminate_handler();

// Runs `body` at a boundary exceptions must not cross (a C callback, a thread's body);
// anything it throws becomes a panic.
template <class F>
void guard_boundary(F&& body, const std::source_location& where = std::source_location::current()) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        panic(std::string(e.what()), where);
    } catch (...) {
        panic(std::string("unknown exception"), where);
    }
}

}  // namespace pluvo
