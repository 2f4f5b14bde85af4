#pragma once

#include <string>

#include "platform/shell.h"

namespace pluvo::testing {

// A hidden companion window as setup builds it, enough for the sim shell.
inline WindowSpec companion_spec(const std::string& label) {
    WindowSpec window;
    window.label = label;
    window.page = label + ".html";
    window.visible = false;
    return window;
}

}  // namespace pluvo::testing
