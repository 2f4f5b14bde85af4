#pragma once

#include <cstdint>
#include <string>

#include "model/records.h"

namespace pluvo {

// The tray's volume text in the settings' unit: "250 ml", "1.5 L", "2 L", "5.1 oz", "17 oz".
// Litres and ounces below 10 have exactly one decimal, the tie on the exact double going to
// the even digit (1250 ml: "1.2 L"); a litre value's ".0" is dropped, an ounce value's kept
// ("0.0 oz"). Ounces from 10 up are whole, halves rounded away from zero.
std::string format_volume(const Settings& settings, uint32_t ml);

}  // namespace pluvo
