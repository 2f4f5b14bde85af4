#pragma once

#include <functional>

namespace pluvo::testing {

// Runs the default main loop until `done` holds, blocking between events; whether it holds.
// A ceiling of 60 s only stops a broken server or web process from hanging the test: a
// passing run, even on a loaded machine, never comes near it.
bool run_main_loop_until(const std::function<bool()>& done);

}  // namespace pluvo::testing
