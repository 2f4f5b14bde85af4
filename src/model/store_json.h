#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/json_value.h"
#include "model/json_writer.h"
#include "model/records.h"
#include "model/result.h"

namespace pluvo {

// ---- Names of the enumerations, as JSON writes them ----

std::string_view drink_kind_name(DrinkKind k);
std::string_view side_name(Side s);
std::string_view unit_name(Unit u);
std::string_view nudge_name(Nudge n);
std::string_view remind_mode_name(RemindMode m);
std::string_view pet_energy_name(PetEnergy e);

// "YYYY-MM-DD"; a year outside 0..9999 gets a sign ("+10000-01-01", "-0001-01-01").
std::string format_civil_date(CivilDate date);
// The written form; the date must exist.
std::optional<CivilDate> parse_civil_date(std::string_view text);

// ---- Writers: compact, keys in declared order, every key, null for an absent time ----

void write_drink_kind(JsonWriter& w, DrinkKind k);
void write_side(JsonWriter& w, Side s);
void write_date(JsonWriter& w, CivilDate date);
void write_settings(JsonWriter& w, const Settings& s);
void write_entry(JsonWriter& w, const Entry& e);
void write_day(JsonWriter& w, const Day& d);
void write_day_summary(JsonWriter& w, const DaySummary& row);
void write_history(JsonWriter& w, std::span<const DaySummary> rows);
void write_store(JsonWriter& w, const Store& store);
std::string write_store(const Store& store);

// ---- Readers ----
//
// A record reads from an object (keys in any order; unknown keys skipped; a known key
// twice is an error) or from an array of its values in declared order (a short array
// leaves the rest to their defaults). Nothing is clamped or repaired here. Error texts
// name where the problem is, e.g. "settings.glasses: invalid length 2, expected an array
// of length 3".

// The whole store text: one JSON value and only JSON white space after it.
Result<Store> read_store(std::string_view text);
// The same, and `skipped` tells the first thing the text held that the Store keeps no trace
// of: a key no record has ("settings.theme") or a drink name read as other
// ("day.entries[3].kind \"lemonade\""); empty when there was none.
Result<Store> read_store(std::string_view text, std::string* skipped);
Result<Store> read_store(const JsonValue& v);
Result<Settings> read_settings(const JsonValue& v);
Result<Day> read_day(const JsonValue& v);
Result<Entry> read_entry(const JsonValue& v);
Result<DaySummary> read_day_summary(const JsonValue& v);
// A name, or an object with that one key and a null value; never a number.
Result<DrinkKind> read_drink_kind(const JsonValue& v);
Result<Side> read_side(const JsonValue& v);
// Integers written without fraction or exponent, inside the type's range.
Result<uint32_t> read_u32(const JsonValue& v);
Result<int64_t> read_i64(const JsonValue& v);
Result<bool> read_bool(const JsonValue& v);
Result<std::string> read_text(const JsonValue& v);

}  // namespace pluvo
