#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pluvo::testing {

// A private Xvfb server for this test program, with GTK initialised on it. Started on the
// first call and stopped when the program's tests end. nullopt (with the reason in
// `why_not`) when no server can be started here.
std::optional<std::string> test_display(std::string* why_not);

// Runs a program (looked up in PATH) to its end with the test display; its exit status, or
// nullopt when it could not be started.
std::optional<int> run_program(const std::vector<std::string>& argv);

// True when `name` is found in PATH.
bool have_program(const std::string& name);

}  // namespace pluvo::testing
