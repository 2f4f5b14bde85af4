#include "tray/format_volume.h"

#include <charconv>
#include <cmath>

namespace pluvo {

namespace {

constexpr double kOzPerMl = 0.033814;

// Rounds the exact binary value, ties to even, as printf does in the C locale; to_chars also
// ignores the process locale (GTK sets one in which the decimal mark may be a comma).
std::string fixed(double x, int decimals) {
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace

std::string format_volume(const Settings& settings, uint32_t ml) {
    if (settings.unit == Unit::oz) {
        const double x = ml * kOzPerMl;
        if (x >= 10) {
            return fixed(std::round(x), 0) + " oz";
        }
        return fixed(x, 1) + " oz";
    }
    if (ml <= 999) return std::to_string(ml) + " ml";
    std::string litres = fixed(ml / 1000.0, 1);
    if (litres.size() >= 2 && litres.compare(litres.size() - 2, 2, ".0") == 0)
        litres.resize(litres.size() - 2);
    return litres + " L";
}

}  // namespace pluvo
