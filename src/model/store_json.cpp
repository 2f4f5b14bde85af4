/*
 * Reads and writes the store's JSON form. Reading walks an already parsed JsonValue with a Reader
 * that tracks the key and index path, so that the first error names where it happened. Each record
 * is read through read_record, which accepts either an object with named keys or an array of
 * positional values; an unknown key, or an unknown drink kind, is remembered as skipped instead of
 * failing. Enum values map to names by their position in the name tables, in both directions.
 * Writing emits every field in the same order as the field tables, and read_store(text, skipped)
 * parses text and hands back the first skipped item for its caller to act on.
 */
#include "model/store_json.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/utf8.h"

namespace pluvo {
namespace {

// The position in each table is the enum's numeric value: name_of indexes by it and read_enum
// casts the found index back. Reordering or inserting a name changes what already-written files
// mean.
constexpr std::array<std::string_view, 7> kDrinkKindNames{"water", "tea",       "coffee", "juice",
                                                          "milk",  "sparkling", "other"};
constexpr std::array<std::string_view, 4> kSideNames{"left", "right", "top", "bottom"};
constexpr std::array<std::string_view, 2> kUnitNames{"ml", "oz"};
constexpr std::array<std::string_view, 3> kNudgeNames{"gentle", "normal", "persistent"};
constexpr std::array<std::string_view, 2> kRemindModeNames{"smart", "interval"};
constexpr std::array<std::string_view, 3> kPetEnergyNames{"still", "calm", "playful"};

template <class E, std::size_t N>
std::string_view name_of(E e, const std::array<std::string_view, N>& names) {
    // A value outside the table yields "unknown" instead of indexing past the end.
    const auto i = static_cast<std::size_t>(e);
    return i < N ? names[i] : std::string_view("unknown");
}

// ---- Reading ----

// How a value looks, for error texts. Long strings are cut: a message should point at
// the problem, not carry a megabyte of the file along.
std::string describe(const JsonValue& v) {
    switch (v.type()) {
        case JsonValue::Type::null: return "null";
        case JsonValue::Type::boolean: return *v.if_bool() ? "boolean `true`" : "boolean `false`";
        case JsonValue::Type::integer: {
            const JsonValue::Integer& i = *v.if_integer();
            // `fits` false means the magnitude could not be held; the sign says which end it
            // overflowed.
            if (!i.fits) return i.negative ? "integer below -2^63" : "integer above 2^64-1";
            // A negative zero prints without the minus sign, so it reads as integer `0`.
            return std::string("integer `") + (i.negative && i.magnitude != 0 ? "-" : "") +
                   std::to_string(i.magnitude) + "`";
        }
        case JsonValue::Type::number:
            // value_or only supplies a fallback if as_double gives no value for a number.
            return "floating point `" + format_json_double(v.as_double().value_or(0.0)) + "`";
        case JsonValue::Type::string: {
            // Strings are cut to a prefix of at most 40 bytes, with "..." added when anything was
            // dropped, and are quoted the same way the writer quotes them.
            constexpr std::size_t kShown = 40;
            const std::string& s = *v.if_string();
            std::string out = "string ";
            append_json_string(out, utf8_prefix_bytes(s, kShown));
            if (s.size() > kShown) out += "...";
            return out;
        }
        case JsonValue::Type::array: return "sequence";
        case JsonValue::Type::object: return "map";
    }
    // Reached only if type() returns something outside the cases above.
    return "value";
}

template <std::size_t N>
std::string one_of(const std::array<std::string_view, N>& names) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

// Keeps the path to the value being read so that an error can say where it is
// ("day.entries[3].ml"). Segments point at static field names, so a successful read
// builds no text at all.
class Reader {
public:
    // Exactly one of the two forms is used: `key` when is_index is false, `index` when it is true.
    struct Segment {
        std::string_view key;
        std::size_t index = 0;
        bool is_index = false;
    };

    // Pushes a segment on construction and pops it on destruction, so the path always matches the
    // current nesting, also on an early `return false`. It is not copyable, so each push is paired
    // with exactly one pop.
    class Scope {
    public:
        Scope(Reader& r, std::string_view key) : r_(r) { r_.path_.push_back({key, 0, false}); }
        Scope(Reader& r, std::size_t index) : r_(r) { r_.path_.push_back({{}, index, true}); }
        ~Scope() { r_.path_.pop_back(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Reader& r_;
    };

    // Only the first failure is kept; later calls on the way back up leave it alone. It always
    // returns false, so a reader can end with `return r.fail(...)`. At path day.goalMl a message M
    // becomes "day.goalMl: M"; at the top level it stays just M.
    bool fail(std::string_view message) {
        if (error_.empty()) {
            error_ = where();
            if (!error_.empty()) error_ += ": ";
            error_ += message;
        }
        return false;
    }

    // Something was read past that this program keeps no trace of: a key the record does
    // not have (`name` is the key), or a name read as another (`name` is that name). The
    // first one is remembered, with where it was.
    void skipped(std::string_view name, bool is_key) {
        // Only the first skipped item is recorded; later ones are dropped without building any
        // text.
        if (!skipped_.empty()) return;
        constexpr std::size_t kShown = 40;
        const std::string_view shown = utf8_prefix_bytes(name, kShown);
        const std::string ellipsis = shown.size() < name.size() ? "..." : "";
        std::string at = where();
        if (is_key) {
            // A key read inside "settings" named "colour" is recorded as "settings.colour"; at the
            // top level it is recorded as just "colour".
            skipped_ = (at.empty() ? "" : at + ".") + std::string(shown) + ellipsis;
        } else {
            // A name read as another records the place and the name, e.g. day.entries[2].kind
            // "cocoa".
            skipped_ = at + " \"" + std::string(shown) + ellipsis + "\"";
        }
    }

    const std::string& error() const { return error_; }
    const std::string& skipped() const { return skipped_; }

private:
    // Keys are joined with dots and indices appended in brackets, so the segments day, entries, 3,
    // ml give "day.entries[3].ml".
    std::string where() const {
        std::string out;
        for (const Segment& s : path_) {
            if (s.is_index) {
                out += '[' + std::to_string(s.index) + ']';
            } else {
                if (!out.empty()) out += '.';
                out += s.key;
            }
        }
        return out;
    }

    std::vector<Segment> path_;
    std::string error_;
    std::string skipped_;
};

// "Invalid type" means the JSON kind is wrong (a string where a number belongs); invalid_value
// below means the kind fits but the value does not.
bool invalid_type(Reader& r, const JsonValue& v, std::string_view expected) {
    return r.fail("invalid type: " + describe(v) + ", expected " + std::string(expected));
}

bool invalid_value(Reader& r, const JsonValue& v, std::string_view expected) {
    return r.fail("invalid value: " + describe(v) + ", expected " + std::string(expected));
}

// A value that is not an integer, such as a float or a string, is a type error. An integer for
// which as_u64 gives nothing, or one above T's maximum, is a value error: 300 read as u8 fails
// with "expected u8".
template <class T>
bool read_unsigned(Reader& r, const JsonValue& v, T& out, std::string_view type_name) {
    if (!v.is_integer()) return invalid_type(r, v, type_name);
    const std::optional<uint64_t> n = v.as_u64();
    if (!n || *n > std::numeric_limits<T>::max()) return invalid_value(r, v, type_name);
    out = static_cast<T>(*n);
    return true;
}

bool read_u8(Reader& r, const JsonValue& v, uint8_t& out) { return read_unsigned(r, v, out, "u8"); }
bool read_u16(Reader& r, const JsonValue& v, uint16_t& out) {
    return read_unsigned(r, v, out, "u16");
}
bool read_u32(Reader& r, const JsonValue& v, uint32_t& out) {
    return read_unsigned(r, v, out, "u32");
}

bool read_i64(Reader& r, const JsonValue& v, int64_t& out) {
    if (!v.is_integer()) return invalid_type(r, v, "i64");
    const std::optional<int64_t> n = v.as_i64();
    if (!n) return invalid_value(r, v, "i64");
    out = *n;
    return true;
}

// JSON null clears the optional; anything else must be a valid i64.
bool read_optional_i64(Reader& r, const JsonValue& v, std::optional<int64_t>& out) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    int64_t n = 0;
    if (!read_i64(r, v, n)) return false;
    out = n;
    return true;
}

bool read_bool(Reader& r, const JsonValue& v, bool& out) {
    const bool* b = v.if_bool();
    if (b == nullptr) return invalid_type(r, v, "a boolean");
    out = *b;
    return true;
}

// Whatever as_double converts is taken; a value it gives nothing for is reported as a type error.
bool read_f64(Reader& r, const JsonValue& v, double& out) {
    const std::optional<double> d = v.as_double();
    if (!d) return invalid_type(r, v, "f64");
    out = *d;
    return true;
}

bool read_text(Reader& r, const JsonValue& v, std::string& out) {
    const std::string* s = v.if_string();
    if (s == nullptr) return invalid_type(r, v, "a string");
    out = *s;
    return true;
}

// A string that does not parse, or that names a day that does not exist, is a value error;
// anything that is not a string is a type error.
bool read_date(Reader& r, const JsonValue& v, CivilDate& out) {
    const std::string* s = v.if_string();
    if (s == nullptr) return invalid_type(r, v, "a date");
    const std::optional<CivilDate> d = parse_civil_date(*s);
    if (!d) return invalid_value(r, v, "an existing date written as YYYY-MM-DD");
    out = *d;
    return true;
}

// `lenient` is the index that every unknown name reads as; without it an unknown name is
// an error.
template <class E, std::size_t N>
bool read_enum(Reader& r, const JsonValue& v, const std::array<std::string_view, N>& names,
               std::string_view enum_name, std::optional<E> lenient, E& out) {
    // Two forms are accepted: the bare name "tea" and a one-key map {"tea": null}.
    std::string_view name;
    if (const std::string* s = v.if_string()) {
        name = *s;
    } else if (const JsonValue::Object* o = v.if_object()) {
        // A map with zero keys or with two or more keys is rejected before anything is looked up.
        if (o->size() != 1) {
            return r.fail("invalid type: map with " + std::to_string(o->size()) +
                          " keys, expected enum " + std::string(enum_name));
        }
        if (!o->front().second.is_null()) {
            return r.fail("invalid type: " + describe(o->front().second) +
                          ", expected null as the value of a unit variant of enum " +
                          std::string(enum_name));
        }
        name = o->front().first;
    } else {
        return invalid_type(r, v, "enum " + std::string(enum_name));
    }
    // Linear search; the matching index is the enum value.
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            out = static_cast<E>(i);
            return true;
        }
    }
    // Only read_drink_kind passes a lenient value in this file, so an unknown drink kind reads as
    // `other` and is recorded as skipped. Any other enum with an unknown name fails the read.
    if (lenient) {
        r.skipped(name, false);
        out = *lenient;
        return true;
    }
    // The unknown name in the message is cut to 40 bytes, like strings in describe.
    return r.fail("unknown variant `" + std::string(utf8_prefix_bytes(name, 40)) +
                  "`, expected one of " + one_of(names));
}

// The length must equal N exactly, and each element is read under its index so that errors point
// at it.
template <class T, std::size_t N, class ReadElement>
bool read_fixed_array(Reader& r, const JsonValue& v, std::array<T, N>& out,
                      ReadElement read_element) {
    const JsonValue::Array* a = v.if_array();
    const std::string expected = "an array of length " + std::to_string(N);
    if (a == nullptr) return invalid_type(r, v, expected);
    if (a->size() != N) {
        return r.fail("invalid length " + std::to_string(a->size()) + ", expected " + expected);
    }
    for (std::size_t i = 0; i < N; ++i) {
        Reader::Scope at(r, i);
        if (!read_element(r, (*a)[i], out[i])) return false;
    }
    return true;
}

template <class T, class ReadElement>
bool read_list(Reader& r, const JsonValue& v, std::vector<T>& out, ReadElement read_element) {
    const JsonValue::Array* a = v.if_array();
    if (a == nullptr) return invalid_type(r, v, "a sequence");
    out.clear();
    out.reserve(a->size());
    for (std::size_t i = 0; i < a->size(); ++i) {
        Reader::Scope at(r, i);
        T item;
        if (!read_element(r, (*a)[i], item)) return false;
        out.push_back(std::move(item));
    }
    return true;
}

// `required` is a 64-bit mask, so a record may have at most 64 fields; Settings, the largest, has
// 30.
struct RecordSpec {
    std::string_view name;                  // "struct Settings"
    std::span<const std::string_view> fields;  // declared order
    uint64_t required = 0;                  // bit i: field i must be present
};

// Both record forms. `read_field(index, value)` reads one field into the record; fields
// never seen keep the defaults the record was created with.
template <class ReadField>
bool read_record(Reader& r, const JsonValue& v, const RecordSpec& spec, ReadField read_field) {
    // `seen` collects one bit per field read. It rejects duplicates in the object form and finds
    // missing required fields at the end, in either form.
    const std::size_t n = spec.fields.size();
    uint64_t seen = 0;
    if (const JsonValue::Object* o = v.if_object()) {
        // Each search starts just after the previous match. When keys come in declared order, as
        // write_settings and the other writers emit them, every key matches at k = 0; the modulo
        // wraps the search to cover all n fields.
        std::size_t hint = 0;  // files list keys in declared order, so look there first
        for (const JsonValue::Member& m : *o) {
            std::size_t idx = n;
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t cand = (hint + k) % n;
                if (spec.fields[cand] == m.first) {
                    idx = cand;
                    break;
                }
            }
            // An unknown key is not an error: it is recorded as skipped and its value is never
            // looked at.
            if (idx == n) {  // a key this record does not have
                r.skipped(m.first, true);
                continue;
            }
            hint = idx + 1;
            const uint64_t bit = uint64_t{1} << idx;
            // A repeated key fails instead of silently overwriting the value read first.
            if ((seen & bit) != 0) {
                return r.fail("duplicate field `" + std::string(spec.fields[idx]) + "` in " +
                              std::string(spec.name));
            }
            seen |= bit;
            Reader::Scope at(r, spec.fields[idx]);
            if (!read_field(idx, m.second)) return false;
        }
    } else if (const JsonValue::Array* a = v.if_array()) {
        // The array form is positional: element i is field i. A shorter array leaves the trailing
        // fields at their defaults, while a longer one is an error.
        if (a->size() > n) {
            return r.fail("invalid length " + std::to_string(a->size()) + ", expected " +
                          std::string(spec.name) + " with at most " + std::to_string(n) +
                          " elements");
        }
        for (std::size_t i = 0; i < a->size(); ++i) {
            seen |= uint64_t{1} << i;
            Reader::Scope at(r, spec.fields[i]);
            if (!read_field(i, (*a)[i])) return false;
        }
    } else {
        return invalid_type(r, v, spec.name);
    }
    // Required bits not seen. The lowest index is reported first, so an Entry written as [5]
    // reports the missing `ml`.
    const uint64_t missing = spec.required & ~seen;
    for (std::size_t i = 0; i < n; ++i) {
        if ((missing & (uint64_t{1} << i)) != 0) {
            return r.fail("missing field `" + std::string(spec.fields[i]) + "` of " +
                          std::string(spec.name));
        }
    }
    return true;
}

// The index of each name here is the case number in read_settings' switch, and the switch's
// default case is index 29, shortcut. Adding a field means adding it at the same place in both,
// and in write_settings.
constexpr std::array<std::string_view, 30> kSettingsFields{
    "goalMl",      "unit",          "workStartMin",      "workEndMin",      "workDays",
    "glasses",     "nudge",         "sounds",            "showIsland",      "islandSide",
    "seenVersion", "pauseInCalls",  "pauseInFullscreen", "hideFromCapture", "launchAtLogin",
    "onboarded",   "remindMode",    "intervalMin",       "showPet",         "petPeek",
    "petSide",     "petSpot",       "petHandle",         "quickMl",         "petEnergy",
    "petName",     "skin",          "hat",               "hotkey",          "shortcut"};
constexpr std::array<std::string_view, 3> kEntryFields{"at", "ml", "kind"};
constexpr std::array<std::string_view, 9> kDayFields{
    "date",       "goalMl",      "entries",      "awaySecs", "peeks",
    "lastPeekAt", "snoozeUntil", "meetingUntil", "paused"};
constexpr std::array<std::string_view, 4> kDaySummaryFields{"date", "intakeMl", "goalMl",
                                                             "workDay"};
constexpr std::array<std::string_view, 5> kStoreFields{"version", "settings", "day", "history",
                                                       "rateAsked"};

// No lenient value: an unknown side name fails the read.
bool read_side(Reader& r, const JsonValue& v, Side& out) {
    return read_enum<Side>(r, v, kSideNames, "Side", std::nullopt, out);
}

bool read_drink_kind(Reader& r, const JsonValue& v, DrinkKind& out) {
    return read_enum<DrinkKind>(r, v, kDrinkKindNames, "DrinkKind", DrinkKind::other, out);
}

bool read_settings(Reader& r, const JsonValue& v, Settings& s) {
    // No field is required: a missing one keeps the value from the Settings the reader was given.
    static constexpr RecordSpec spec{"struct Settings", kSettingsFields, 0};
    return read_record(r, v, spec, [&](std::size_t i, const JsonValue& f) {
        switch (i) {
            case 0: return read_u32(r, f, s.goalMl);
            case 1: return read_enum<Unit>(r, f, kUnitNames, "Unit", std::nullopt, s.unit);
            case 2: return read_u16(r, f, s.workStartMin);
            case 3: return read_u16(r, f, s.workEndMin);
            case 4:
                return read_fixed_array(r, f, s.workDays, [](Reader& rr, const JsonValue& e,
                                                             bool& out) {
                    return read_bool(rr, e, out);
                });
            case 5:
                return read_fixed_array(r, f, s.glasses, [](Reader& rr, const JsonValue& e,
                                                            uint32_t& out) {
                    return read_u32(rr, e, out);
                });
            case 6: return read_enum<Nudge>(r, f, kNudgeNames, "Nudge", std::nullopt, s.nudge);
            case 7: return read_bool(r, f, s.sounds);
            case 8: return read_bool(r, f, s.showIsland);
            case 9: return read_side(r, f, s.islandSide);
            case 10: return read_text(r, f, s.seenVersion);
            case 11: return read_bool(r, f, s.pauseInCalls);
            case 12: return read_bool(r, f, s.pauseInFullscreen);
            case 13: return read_bool(r, f, s.hideFromCapture);
            case 14: return read_bool(r, f, s.launchAtLogin);
            case 15: return read_bool(r, f, s.onboarded);
            case 16:
                return read_enum<RemindMode>(r, f, kRemindModeNames, "RemindMode", std::nullopt,
                                             s.remindMode);
            case 17: return read_u16(r, f, s.intervalMin);
            case 18: return read_bool(r, f, s.showPet);
            case 19: return read_bool(r, f, s.petPeek);
            case 20: return read_side(r, f, s.petSide);
            case 21: return read_f64(r, f, s.petSpot);
            case 22: return read_bool(r, f, s.petHandle);
            case 23: return read_u32(r, f, s.quickMl);
            case 24:
                return read_enum<PetEnergy>(r, f, kPetEnergyNames, "PetEnergy", std::nullopt,
                                            s.petEnergy);
            case 25: return read_text(r, f, s.petName);
            case 26: return read_text(r, f, s.skin);
            case 27: return read_text(r, f, s.hat);
            case 28: return read_bool(r, f, s.hotkey);
            default: return read_text(r, f, s.shortcut);
        }
    });
}

bool read_entry(Reader& r, const JsonValue& v, Entry& e) {
    // Mask 0b011: `at` and `ml` are required, while `kind` may be left out.
    static constexpr RecordSpec spec{"struct Entry", kEntryFields, 0b011};
    return read_record(r, v, spec, [&](std::size_t i, const JsonValue& f) {
        switch (i) {
            case 0: return read_i64(r, f, e.at);
            case 1: return read_u32(r, f, e.ml);
            default: return read_drink_kind(r, f, e.kind);
        }
    });
}

bool read_day_summary(Reader& r, const JsonValue& v, DaySummary& row) {
    // All four fields of a summary row are required.
    static constexpr RecordSpec spec{"struct DaySummary", kDaySummaryFields, 0b1111};
    return read_record(r, v, spec, [&](std::size_t i, const JsonValue& f) {
        switch (i) {
            case 0: return read_date(r, f, row.date);
            case 1: return read_u32(r, f, row.intakeMl);
            case 2: return read_u32(r, f, row.goalMl);
            default: return read_bool(r, f, row.workDay);
        }
    });
}

bool read_day(Reader& r, const JsonValue& v, Day& d) {
    // A Day needs no field, so {} reads as the default Day.
    static constexpr RecordSpec spec{"struct Day", kDayFields, 0};
    return read_record(r, v, spec, [&](std::size_t i, const JsonValue& f) {
        switch (i) {
            case 0: return read_date(r, f, d.date);
            case 1: return read_u32(r, f, d.goalMl);
            case 2:
                return read_list(r, f, d.entries, [](Reader& rr, const JsonValue& e, Entry& out) {
                    return read_entry(rr, e, out);
                });
            case 3: return read_u32(r, f, d.awaySecs);
            case 4: return read_u8(r, f, d.peeks);
            case 5: return read_optional_i64(r, f, d.lastPeekAt);
            case 6: return read_optional_i64(r, f, d.snoozeUntil);
            case 7: return read_optional_i64(r, f, d.meetingUntil);
            default: return read_bool(r, f, d.paused);
        }
    });
}

bool read_store(Reader& r, const JsonValue& v, Store& st) {
    // No field is required, so the text {} reads as a default Store.
    static constexpr RecordSpec spec{"struct Store", kStoreFields, 0};
    return read_record(r, v, spec, [&](std::size_t i, const JsonValue& f) {
        switch (i) {
            case 0: return read_u32(r, f, st.version);
            case 1: return read_settings(r, f, st.settings);
            case 2: return read_day(r, f, st.day);
            case 3:
                return read_list(r, f, st.history,
                                 [](Reader& rr, const JsonValue& e, DaySummary& out) {
                                     return read_day_summary(rr, e, out);
                                 });
            default: return read_bool(r, f, st.rateAsked);
        }
    });
}

// Runs one internal reader and turns its outcome into a Result.
template <class T, class Fn>
Result<T> run_reader(const JsonValue& v, Fn fn) {
    // A fresh Reader for each call means an empty path and no earlier error, and T starts
    // value-initialised. What was skipped is not returned from here.
    Reader r;
    T out{};
    if (!fn(r, v, out)) return make_error(r.error());
    return out;
}

// Every character is checked to be a digit before from_chars, which would otherwise accept a
// leading '-'. An out-of-range number gives an error code from from_chars and so also returns
// false.
bool parse_digits(std::string_view text, int64_t& out) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const auto res = std::from_chars(text.data(), text.data() + text.size(), out);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// Left-pads with zeros up to `width` and never truncates: (7, 2) gives "07" and (12345, 4) gives
// "12345". Callers pass a non-negative n.
void append_padded(std::string& out, int64_t n, int width) {
    const std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width) {
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

}  // namespace

std::string_view drink_kind_name(DrinkKind k) { return name_of(k, kDrinkKindNames); }
std::string_view side_name(Side s) { return name_of(s, kSideNames); }
std::string_view unit_name(Unit u) { return name_of(u, kUnitNames); }
std::string_view nudge_name(Nudge n) { return name_of(n, kNudgeNames); }
std::string_view remind_mode_name(RemindMode m) { return name_of(m, kRemindModeNames); }
std::string_view pet_energy_name(PetEnergy e) { return name_of(e, kPetEnergyNames); }

// Year 5 gives "0005", year -44 gives "-0044", and year 12000 gives "+12000". The sign is added
// only outside 0..9999, which is exactly the form parse_civil_date accepts back. The year is
// widened to int64 before negation, so even the lowest int32 year negates without overflow.
std::string format_civil_date(CivilDate date) {
    std::string out;
    const int64_t y = date.year;
    if (y < 0) {
        out += '-';
        append_padded(out, -y, 4);
    } else {
        if (y > 9999) out += '+';
        append_padded(out, y, 4);
    }
    out += '-';
    append_padded(out, date.month, 2);
    out += '-';
    append_padded(out, date.day, 2);
    return out;
}

std::optional<CivilDate> parse_civil_date(std::string_view text) {
    // Year: four digits, or a sign and four or more digits for years outside 0..9999.
    bool negative = false;
    bool signed_year = false;
    // A sign, if present, marks the extended form; it is stripped before the year digits are
    // measured.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        signed_year = true;
        text.remove_prefix(1);
    }
    const std::size_t year_end = text.find('-');
    if (year_end == std::string_view::npos) return std::nullopt;
    const std::string_view year_text = text.substr(0, year_end);
    // An unsigned year needs exactly 4 digits. A signed one needs 4 to 10, enough for any int32
    // magnitude, and a larger one is rejected by the range check below.
    if (signed_year ? (year_text.size() < 4 || year_text.size() > 10) : year_text.size() != 4) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(year_end);
    // What follows the year must be exactly "-MM-DD": 6 characters, with dashes at positions 0 and
    // 3.
    if (rest.size() != 6 || rest[0] != '-' || rest[3] != '-') return std::nullopt;
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    if (!parse_digits(year_text, year) || !parse_digits(rest.substr(1, 2), month) ||
        !parse_digits(rest.substr(4, 2), day)) {
        return std::nullopt;
    }
    if (negative) year = -year;
    // A 10-digit year can still exceed int32; this catches it before the narrowing cast.
    if (year < std::numeric_limits<int32_t>::min() || year > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    // Month and day come from two digits each, so they fit unsigned; whether that day exists in
    // that month and year is left to is_valid_date.
    if (!is_valid_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) {
        return std::nullopt;
    }
    return CivilDate{static_cast<int32_t>(year), static_cast<uint8_t>(month),
                     static_cast<uint8_t>(day)};
}

// Enums are written through the same name tables reading uses, so each written name reads back as
// the same value.
void write_drink_kind(JsonWriter& w, DrinkKind k) { w.value(drink_kind_name(k)); }
void write_side(JsonWriter& w, Side s) { w.value(side_name(s)); }
void write_date(JsonWriter& w, CivilDate date) { w.value(format_civil_date(date)); }

// Keys are written in kSettingsFields order, so read_record's hint matches each key on its first
// try.
void write_settings(JsonWriter& w, const Settings& s) {
    w.begin_object();
    w.key("goalMl").value(s.goalMl);
    w.key("unit").value(unit_name(s.unit));
    w.key("workStartMin").value(s.workStartMin);
    w.key("workEndMin").value(s.workEndMin);
    w.key("workDays").begin_array();
    for (const bool b : s.workDays) w.value(b);
    w.end_array();
    w.key("glasses").begin_array();
    for (const uint32_t g : s.glasses) w.value(g);
    w.end_array();
    w.key("nudge").value(nudge_name(s.nudge));
    w.key("sounds").value(s.sounds);
    w.key("showIsland").value(s.showIsland);
    w.key("islandSide");
    write_side(w, s.islandSide);
    w.key("seenVersion").value(s.seenVersion);
    w.key("pauseInCalls").value(s.pauseInCalls);
    w.key("pauseInFullscreen").value(s.pauseInFullscreen);
    w.key("hideFromCapture").value(s.hideFromCapture);
    w.key("launchAtLogin").value(s.launchAtLogin);
    w.key("onboarded").value(s.onboarded);
    w.key("remindMode").value(remind_mode_name(s.remindMode));
    w.key("intervalMin").value(s.intervalMin);
    w.key("showPet").value(s.showPet);
    w.key("petPeek").value(s.petPeek);
    w.key("petSide");
    write_side(w, s.petSide);
    w.key("petSpot").value(s.petSpot);
    w.key("petHandle").value(s.petHandle);
    w.key("quickMl").value(s.quickMl);
    w.key("petEnergy").value(pet_energy_name(s.petEnergy));
    w.key("petName").value(s.petName);
    w.key("skin").value(s.skin);
    w.key("hat").value(s.hat);
    w.key("hotkey").value(s.hotkey);
    w.key("shortcut").value(s.shortcut);
    w.end_object();
}

void write_entry(JsonWriter& w, const Entry& e) {
    w.begin_object();
    w.key("at").value(e.at);
    w.key("ml").value(e.ml);
    w.key("kind");
    write_drink_kind(w, e.kind);
    w.end_object();
}

// Keys follow kDayFields order; the entries follow in their stored order.
void write_day(JsonWriter& w, const Day& d) {
    w.begin_object();
    w.key("date");
    write_date(w, d.date);
    w.key("goalMl").value(d.goalMl);
    w.key("entries").begin_array();
    for (const Entry& e : d.entries) write_entry(w, e);
    w.end_array();
    w.key("awaySecs").value(d.awaySecs);
    w.key("peeks").value(d.peeks);
    w.key("lastPeekAt").value(d.lastPeekAt);
    w.key("snoozeUntil").value(d.snoozeUntil);
    w.key("meetingUntil").value(d.meetingUntil);
    w.key("paused").value(d.paused);
    w.end_object();
}

void write_day_summary(JsonWriter& w, const DaySummary& row) {
    w.begin_object();
    w.key("date");
    write_date(w, row.date);
    w.key("intakeMl").value(row.intakeMl);
    w.key("goalMl").value(row.goalMl);
    w.key("workDay").value(row.workDay);
    w.end_object();
}

void write_history(JsonWriter& w, std::span<const DaySummary> rows) {
    w.begin_array();
    for (const DaySummary& row : rows) write_day_summary(w, row);
    w.end_array();
}

// Keys are written in kStoreFields order.
void write_store(JsonWriter& w, const Store& store) {
    w.begin_object();
    w.key("version").value(store.version);
    w.key("settings");
    write_settings(w, store.settings);
    w.key("day");
    write_day(w, store.day);
    w.key("history");
    write_history(w, store.history);
    w.key("rateAsked").value(store.rateAsked);
    w.end_object();
}

// Returns the text the writer produced for the whole store.
std::string write_store(const Store& store) {
    JsonWriter w;
    write_store(w, store);
    return w.take();
}

// Same as the overload below, but what was skipped is not reported.
Result<Store> read_store(std::string_view text) { return read_store(text, nullptr); }

// A JSON syntax error is returned as the parser gave it. `*skipped` is set only when the read
// succeeds, and gets the first unknown key or drink kind, or empty text if there was none.
Result<Store> read_store(std::string_view text, std::string* skipped) {
    Result<JsonValue> parsed = parse_json(text);
    if (!parsed) return make_error(parsed.error());
    Reader r;
    Store out;
    if (!read_store(r, parsed.value(), out)) return make_error(r.error());
    if (skipped != nullptr) *skipped = r.skipped();
    return out;
}

// Each public reader checks one value in isolation, with its own fresh path, and does not report
// what was skipped.
Result<Store> read_store(const JsonValue& v) {
    return run_reader<Store>(v, [](Reader& r, const JsonValue& j, Store& out) {
        return read_store(r, j, out);
    });
}

Result<Settings> read_settings(const JsonValue& v) {
    return run_reader<Settings>(v, [](Reader& r, const JsonValue& j, Settings& out) {
        return read_settings(r, j, out);
    });
}

Result<Day> read_day(const JsonValue& v) {
    return run_reader<Day>(
        v, [](Reader& r, const JsonValue& j, Day& out) { return read_day(r, j, out); });
}

Result<Entry> read_entry(const JsonValue& v) {
    return run_reader<Entry>(
        v, [](Reader& r, const JsonValue& j, Entry& out) { return read_entry(r, j, out); });
}

Result<DaySummary> read_day_summary(const JsonValue& v) {
    return run_reader<DaySummary>(v, [](Reader& r, const JsonValue& j, DaySummary& out) {
        return read_day_summary(r, j, out);
    });
}

Result<DrinkKind> read_drink_kind(const JsonValue& v) {
    return run_reader<DrinkKind>(v, [](Reader& r, const JsonValue& j, DrinkKind& out) {
        return read_drink_kind(r, j, out);
    });
}

Result<Side> read_side(const JsonValue& v) {
    return run_reader<Side>(
        v, [](Reader& r, const JsonValue& j, Side& out) { return read_side(r, j, out); });
}

Result<uint32_t> read_u32(const JsonValue& v) {
    return run_reader<uint32_t>(
        v, [](Reader& r, const JsonValue& j, uint32_t& out) { return read_u32(r, j, out); });
}

Result<int64_t> read_i64(const JsonValue& v) {
    return run_reader<int64_t>(
        v, [](Reader& r, const JsonValue& j, int64_t& out) { return read_i64(r, j, out); });
}

Result<bool> read_bool(const JsonValue& v) {
    return run_reader<bool>(
        v, [](Reader& r, const JsonValue& j, bool& out) { return read_bool(r, j, out); });
}

Result<std::string> read_text(const JsonValue& v) {
    return run_reader<std::string>(v, [](Reader& r, const JsonValue& j, std::string& out) {
        return read_text(r, j, out);
    });
}

}  // namespace pluvo
