// The pages' tests run on two files the core writes, kept in web/test/fixtures so that the
// pages' suites need no C++ build:
//   snapshot.json     the snapshot every page test starts from, as the core writes it;
//   core-limits.json  the limits the core keeps, which the pages' fake core must keep too.
// These tests fail when a committed file differs from what the core writes now. To write
// them anew (then run the pages' tests, which check the fake core against the limits):
//   PLUVO_WRITE_PAGE_FIXTURES=1 ctest --preset default -R PageFixtures

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "app/commands.h"
#include "app/log_drink.h"
#include "config/version.h"
#include "engine/news.h"
#include "engine/snapshot.h"
#include "model/json_writer.h"
#include "model/records.h"
#include "model/store_json.h"
#include "support/files.h"

namespace pluvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRegenerate =
    "PLUVO_WRITE_PAGE_FIXTURES=1 ctest --preset default -R PageFixtures";

// The pages' tests' base day: a Tuesday in the active hours, two drinks (500 of 1500 ml), a
// little behind pace, no reminder planned, the welcome flow done. It is a record, not a day
// run through the engine: the pages' tests change what each of them is about (the week, a
// reminder, the platform, ...) over it, and the engine's own rules are tested beside it. The
// settings are the core's defaults; the layout is the one this program sends, on "linux", so
// the pages' tests read word for word the texts a user sees.
StateSnapshot base_snapshot() {
    const CivilDate date{2025, 3, 4};
    const int64_t midnight = days_from_civil(date) * 86400;

    StateSnapshot s;
    s.date = date;
    s.entries = {{midnight + 10 * 3600, 300, DrinkKind::water}, {midnight + 11 * 3600, 200, DrinkKind::tea}};
    s.entryCount = 2;
    s.intakeMl = 500;
    s.lastSipAt = s.entries.back().at;
    s.settings = default_settings();
    s.settings.onboarded = true;
    s.goalMl = s.settings.goalMl;
    s.progress = static_cast<double>(s.intakeMl) / s.goalMl;
    s.expectedMl = 600;
    s.shortfallMl = 100;
    s.thirst = 0.2;
    s.mood = Mood::idle;
    s.inWorkHours = true;
    s.layout.platform = "linux";
    s.layout.collapsed = {190, 36};
    s.layout.peek = {320, 64};
    s.layout.expanded = {460, 170};
    return s;
}

// The bounds normalise_settings holds a number field to, read off the core's own repair.
template <class Field>
void write_bounds(JsonWriter& w, const char* name, Field field) {
    Settings lo;
    Settings hi;
    field(lo) = 0;
    field(hi) = std::numeric_limits<uint32_t>::max();
    lo = normalise_settings(lo);
    hi = normalise_settings(hi);
    w.key(name).begin_array().value(field(lo)).value(field(hi)).end_array();
}

std::string core_limits() {
    JsonWriter w;
    w.begin_object();
    w.key("minDrinkMl").value(stored_drink_ml(0));
    w.key("maxDrinkMl").value(stored_drink_ml(std::numeric_limits<uint32_t>::max()));
    w.key("drankSourceChars").value(kDrankSourceChars);
    w.key("historyDays").value(kMaxHistoryDays);
    w.key("snoozeMinutes").value(kMaxSnoozeMinutes);
    w.key("meetingMinutes").value(kMaxMeetingMinutes);
    write_bounds(w, "goalMl", [](Settings& s) -> uint32_t& { return s.goalMl; });
    write_bounds(w, "glassMl", [](Settings& s) -> uint32_t& { return s.glasses[0]; });
    write_bounds(w, "quickMl", [](Settings& s) -> uint32_t& { return s.quickMl; });
    // The active hours: the latest start, and the shortest span an end before it is stretched to.
    Settings late;
    late.workStartMin = std::numeric_limits<uint16_t>::max();
    w.key("workStartMaxMin").value(normalise_settings(late).workStartMin);
    Settings backwards;
    backwards.workStartMin = 540;
    backwards.workEndMin = 0;
    backwards = normalise_settings(backwards);
    w.key("workSpanMin").value(backwards.workEndMin - backwards.workStartMin);
    w.key("drinkKinds").begin_array();
    for (auto k = static_cast<uint8_t>(DrinkKind::water); k <= static_cast<uint8_t>(DrinkKind::other); ++k) {
        w.value(drink_kind_name(static_cast<DrinkKind>(k)));
    }
    w.end_array();
    w.key("version").value(APP_VERSION);
    w.end_object();
    return w.take();
}

fs::path web_file(const fs::path& name) {
    const char* source = std::getenv("PLUVO_SOURCE_DIR");
    return fs::path(source != nullptr ? source : ".") / "web" / name;
}

fs::path fixture(const char* name) { return web_file(fs::path("test") / "fixtures" / name); }

// Compares the committed file with `text` (plus a final newline), or writes it when asked to.
void check_fixture(const char* name, const std::string& text) {
    const fs::path path = fixture(name);
    const std::string expected = text + "\n";
    const char* write = std::getenv("PLUVO_WRITE_PAGE_FIXTURES");
    if (write != nullptr && std::string(write) == "1") testing::write_file(path, expected);
    ASSERT_TRUE(fs::exists(path)) << path << " is missing; write it with: " << kRegenerate;
    const std::string committed = testing::read_file(path);
    if (committed == expected) return;
    // One line of JSON: show where they part, not both whole.
    std::size_t at = 0;
    while (at < committed.size() && at < expected.size() && committed[at] == expected[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    ADD_FAILURE() << path << " is not what the core writes; write it anew with: " << kRegenerate
                  << ", then run the pages' tests.\nThey differ from byte " << at << ":\n  committed: ..."
                  << committed.substr(from, 100) << "\n  the core:  ..." << expected.substr(from, 100);
}

TEST(PageFixtures, SnapshotIsWhatTheCoreWrites) {
    check_fixture("snapshot.json", write_snapshot(base_snapshot()));
}

TEST(PageFixtures, LimitsAreTheCoresLimits) {
    check_fixture("core-limits.json", core_limits());
}

// The version is set once, in CMakeLists.txt; the pages' package files and the newest release
// note name it too, and a release must not go out with them apart.
TEST(PageFixtures, ThePagesFilesCarryTheProgramsVersion) {
    const auto read_json = [](const char* name) { return nlohmann::json::parse(testing::read_file(web_file(name))); };
    const nlohmann::json package = read_json("package.json");
    const nlohmann::json lock = read_json("package-lock.json");
    const nlohmann::json news = read_json("src/shared/news.json");
    const struct {
        const char* where;
        nlohmann::json value;
    } places[] = {
        {"web/package.json", package.value("version", "")},
        {"web/package-lock.json", lock.value("version", "")},
        {"web/package-lock.json, its own package", lock["packages"][""].value("version", "")},
        {"web/src/shared/news.json, the newest note", news.at(0).value("version", "")},
    };
    for (const auto& place : places) {
        EXPECT_EQ(place.value, PLUVO_VERSION) << place.where << " does not carry the version set in CMakeLists.txt";
    }
}

}  // namespace
}  // namespace pluvo
