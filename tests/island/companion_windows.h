#pragma once

#include <string>

#include "platform/shell.h"

namespace pluvo::testing {

// A hidden companion window as setup builds it, enough for the sim shell.
inline WindowSpec companion_spec(const std::string& label) {
    WindowSpec spec;
    spec.label = label;
    spec.page = label + ".html";
    spec.visible = false;
    return spec;
}

}  // namespace pluvo::testing
