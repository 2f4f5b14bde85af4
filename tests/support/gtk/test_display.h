#pragma once

#include <optional>
#include <string>

namespace pluvo::testing {

// A private Xvfb server for this test program, with GTK initialised on it. Started on the
// first call and stopped when the program's tests end. nullopt (with the reason in
// `why_not`) when no server can be started here.
std::optional<std::string> test_display(std::string* why_not);

}  // namespace pluvo::testing
