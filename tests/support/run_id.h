#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace pluvo::testing {

// One name per test run, shared with the death tests' child processes (which inherit it), so
// a child writes where its parent looks.
inline std::string run_id() {
    if (const char* id = std::getenv("PLUVO_TEST_RUN_ID")) return id;
    const std::string id = std::to_string(::getpid());
    ::setenv("PLUVO_TEST_RUN_ID", id.c_str(), 0);
    return id;
}

}  // namespace pluvo::testing
