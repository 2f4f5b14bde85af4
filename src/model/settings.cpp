#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "model/records.h"
#include "model/saturate.h"
#include "model/utf8.h"

namespace pluvo {
namespace {

constexpr std::size_t kPetNameMaxScalars = 20;
constexpr std::size_t kLookMaxBytes = 24;
constexpr std::size_t kShortcutMaxBytes = 48;
constexpr double kDefaultPetSpot = 0.62;

template <class T>
T clamp_between(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void cut_to_bytes(std::string& text, std::size_t max_bytes) {
    text.resize(utf8_prefix_bytes(text, max_bytes).size());
}

}  // namespace

Settings default_settings() { return Settings{}; }

Settings normalise_settings(Settings s) {
    s.goalMl = clamp_between<uint32_t>(s.goalMl, 500, 6000);

    s.workStartMin = std::min<uint16_t>(s.workStartMin, 1380);
    // The lower bound is at most 1410 after the start's repair, so it never crosses 1440.
    const auto end_floor = static_cast<uint16_t>(s.workStartMin + 30);
    if (s.workEndMin < end_floor) {
        s.workEndMin = end_floor;
    } else if (s.workEndMin > 1440) {
        s.workEndMin = 1440;
    }

    for (uint32_t& glass : s.glasses) glass = clamp_between<uint32_t>(glass, 30, 1500);
    s.intervalMin = clamp_between<uint16_t>(s.intervalMin, 15, 240);

    if (!std::isfinite(s.petSpot)) {
        s.petSpot = kDefaultPetSpot;
    } else if (s.petSpot < 0.0) {
        s.petSpot = 0.0;
    } else if (s.petSpot > 1.0) {
        s.petSpot = 1.0;
    }

    s.quickMl = clamp_between<uint32_t>(s.quickMl, 30, 1500);

    // The island only knows two edges.
    if (s.islandSide != Side::left) s.islandSide = Side::top;

    // The prefix is deliberately not trimmed again: a name cut after a space keeps it.
    const std::string_view name =
        utf8_prefix_scalars(trim_unicode_white_space(s.petName), kPetNameMaxScalars);
    s.petName = name.empty() ? std::string(kDefaultPetName) : std::string(name);

    cut_to_bytes(s.skin, kLookMaxBytes);
    cut_to_bytes(s.hat, kLookMaxBytes);

    if (trim_unicode_white_space(s.shortcut).empty() || s.shortcut.size() > kShortcutMaxBytes) {
        s.shortcut = kDefaultShortcut;
    }
    return s;
}

uint64_t day_intake(const Day& day) {
    // Cannot wrap: it would take over four billion entries. A plain sum lets the compiler
    // vectorise the loop, which a day of very many drinks runs several times per tick.
    uint64_t total = 0;
    for (const Entry& e : day.entries) total += e.ml;
    return total;
}

}  // namespace pluvo
