#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/civil_date.h"

namespace pluvo {

// Enumerations: one byte each; the number is the position in the list, JSON uses the name.
enum class DrinkKind : uint8_t { water, tea, coffee, juice, milk, sparkling, other };
enum class Side : uint8_t { left, right, top, bottom };
enum class Unit : uint8_t { ml, oz };
enum class Nudge : uint8_t { gentle, normal, persistent };
enum class RemindMode : uint8_t { smart, interval };
enum class PetEnergy : uint8_t { still, calm, playful };

inline constexpr const char* kDefaultShortcut = "Control+Alt+KeyW";
inline constexpr const char* kDefaultPetName = "Pluvo";
inline constexpr CivilDate kNeverDate{2000, 1, 1};

// Fields in declared order, which is also their JSON order.
struct Settings {
    uint32_t goalMl = 1500;
    Unit unit = Unit::ml;
    uint16_t workStartMin = 540;
    uint16_t workEndMin = 1080;
    std::array<bool, 7> workDays{true, true, true, true, true, false, false};  // Monday first
    std::array<uint32_t, 3> glasses{150, 250, 500};
    Nudge nudge = Nudge::normal;
    bool sounds = false;
    bool showIsland = true;
    Side islandSide = Side::top;
    std::string seenVersion;
    bool pauseInCalls = true;
    bool pauseInFullscreen = true;
    bool hideFromCapture = false;
    bool launchAtLogin = true;
    bool onboarded = false;
    RemindMode remindMode = RemindMode::smart;
    uint16_t intervalMin = 45;
    bool showPet = true;
    bool petPeek = false;
    Side petSide = Side::right;
    double petSpot = 0.62;
    bool petHandle = true;
    uint32_t quickMl = 150;
    PetEnergy petEnergy = PetEnergy::calm;
    std::string petName = kDefaultPetName;
    std::string skin = "classic";
    std::string hat = "none";
    bool hotkey = true;
    std::string shortcut = kDefaultShortcut;

    friend bool operator==(const Settings&, const Settings&) = default;
};

struct Entry {
    int64_t at = 0;
    uint32_t ml = 0;
    DrinkKind kind = DrinkKind::water;

    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Day {
    CivilDate date = kNeverDate;
    uint32_t goalMl = 1500;
    std::vector<Entry> entries;
    uint32_t awaySecs = 0;
    uint8_t peeks = 0;
    std::optional<int64_t> lastPeekAt;
    std::optional<int64_t> snoozeUntil;
    std::optional<int64_t> meetingUntil;
    bool paused = false;

    friend bool operator==(const Day&, const Day&) = default;
};

struct DaySummary {
    CivilDate date;
    uint32_t intakeMl = 0;
    uint32_t goalMl = 0;
    bool workDay = false;

    friend bool operator==(const DaySummary&, const DaySummary&) = default;
};

// The format number this program writes into a new store. A store of a higher number was
// written by a newer program, which may keep there what this one does not know.
inline constexpr uint32_t kStoreVersion = 1;

struct Store {
    uint32_t version = kStoreVersion;
    Settings settings;
    Day day;
    std::vector<DaySummary> history;  // archive order, newest last, at most kMaxHistory rows
    bool rateAsked = false;

    friend bool operator==(const Store&, const Store&) = default;
};

inline constexpr std::size_t kMaxHistory = 400;

Settings default_settings();
// Repairs a record into the limits every stored or applied Settings keeps.
Settings normalise_settings(Settings s);

// Sum of the entries' ml in 64 bits; never wraps.
uint64_t day_intake(const Day& day);

}  // namespace pluvo
