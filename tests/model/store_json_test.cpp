/*
 * Checks the store's JSON form from both directions. It pins the exact bytes `write_store`
 * produces, including key order, number formats and string escaping, and checks that `read_store`
 * turns those bytes back into an equal `Store`. A table of small documents states the reader's
 * rules: which values are accepted, which are refused, and what error text names the failing path.
 * The last tests call the lower helpers directly: `read_settings`, `read_drink_kind`,
 * `write_history`, `write_side`, and the civil-date formatter and parser. The field-only documents
 * built by the `with_*` helpers read as defaults for everything else.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "model/store_json.h"

namespace pluvo {
namespace {

// What a new store looks like on disk, spelled out from the record tables rather than
// produced by the writer under test.
const char* const kDefaultStoreText =
    R"({"version":1,"settings":{"goalMl":1500,"unit":"ml","workStartMin":540,"workEndMin":1080,)"
    R"("workDays":[true,true,true,true,true,false,false],"glasses":[150,250,500],)"
    R"("nudge":"normal","sounds":false,"showIsland":true,"islandSide":"top","seenVersion":"",)"
    R"("pauseInCalls":true,"pauseInFullscreen":true,"hideFromCapture":false,)"
    R"("launchAtLogin":true,"onboarded":false,"remindMode":"smart","intervalMin":45,)"
    R"("showPet":true,"petPeek":false,"petSide":"right","petSpot":0.62,"petHandle":true,)"
    R"("quickMl":150,"petEnergy":"calm","petName":"Pluvo","skin":"classic","hat":"none",)"
    R"("hotkey":true,"shortcut":"Control+Alt+KeyW"},)"
    R"("day":{"date":"2000-01-01","goalMl":1500,"entries":[],"awaySecs":0,"peeks":0,)"
    R"("lastPeekAt":null,"snoozeUntil":null,"meetingUntil":null,"paused":false},)"
    R"("history":[],"rateAsked":false})";

// The whole default store must come out as one compact line, with keys in declared order, absent
// optional times as `null`, and the float `petSpot` as `0.62`, matching the hand-written text byte
// for byte.
TEST(StoreJson, NewStoreIsWrittenInTheCompactDeclaredForm) {
    EXPECT_EQ(write_store(Store{}), kDefaultStoreText);
}

// Reading the hand-written default text must give an equal default `Store`, so the writer and
// reader agree on every default value.
TEST(StoreJson, NewStoreTextReadsBackAsANewStore) {
    const Result<Store> r = read_store(kDefaultStoreText);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), Store{});
}

// Sets every field away from its default and pushes values to their limits, so a round trip shows
// no field is dropped, clamped or reformatted. The limits include the `int64_t` ends for `at`, the
// largest `uint32_t` for `ml` and `awaySecs`, 255 peeks, and a leap day.
Store rich_store() {
    Store s;
    s.version = 7;
    s.settings.unit = Unit::oz;
    s.settings.workDays = {false, true, false, true, false, true, true};
    s.settings.glasses = {30, 1500, 333};
    s.settings.nudge = Nudge::persistent;
    s.settings.islandSide = Side::left;
    s.settings.seenVersion = "0.5.8";
    s.settings.remindMode = RemindMode::interval;
    s.settings.petSide = Side::bottom;
    s.settings.petEnergy = PetEnergy::playful;
    // Mixes multibyte UTF-8 with a double quote, a backslash, a slash and a tab, so the escaping
    // test can see which of these the writer escapes and which it writes raw.
    s.settings.petName = "Dr\xC3\xB6pf \xF0\x9F\x92\xA7 \"quoted\" back\\slash/solidus\ttab";
    // The NUL is appended as a `char` because a NUL inside a literal would end the `const char*`
    // that builds a `std::string`, and the text after it would be lost.
    s.settings.skin = std::string("ctl\x01\x1b\x7f") + '\0' + "end";
    s.settings.shortcut = "Control+Shift+KeyD";
    s.day.date = {2024, 2, 29};
    s.day.goalMl = 0;
    // A negative time, both `int64_t` ends and `4294967295` for `ml` show that `at` is signed
    // 64-bit and `ml` is unsigned 32-bit with no range check on write.
    s.day.entries = {{1709193600, 250, DrinkKind::water},
                     {-1, 4294967295U, DrinkKind::sparkling},
                     {INT64_MAX, 1, DrinkKind::other},
                     {INT64_MIN, 0, DrinkKind::milk}};
    s.day.awaySecs = 4294967295U;
    s.day.peeks = 255;
    s.day.lastPeekAt = -5;
    // One optional time is absent and the others are set, so the writer must handle `null` and
    // numbers side by side in the same object.
    s.day.snoozeUntil = std::nullopt;
    s.day.meetingUntil = 1709200000;
    s.day.paused = true;
    // The second row has zero intake and zero goal on a date before 2000, so zeros and old dates
    // must survive the round trip.
    s.history = {{{2024, 2, 27}, 1800, 2000, true}, {{1999, 12, 31}, 0, 0, false}};
    s.rateAsked = true;
    return s;
}

// Pairs a `double` with the exact text the writer must produce for it.
struct SpotCase {
    double spot;
    const char* text;
};

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const SpotCase& c, std::ostream* os) {
    *os << c.text;
}

class PetSpotRoundTrip : public testing::TestWithParam<SpotCase> {};

// Each spot is written, found as `"petSpot":<text>,` in the output, read back equal, and written
// again to the same bytes.
TEST_P(PetSpotRoundTrip, ReadsBackEqualAndWritesTheSameBytes) {
    Store s = rich_store();
    s.settings.petSpot = GetParam().spot;
    const std::string first = write_store(s);
    // The trailing comma forces the whole number to match. Without it, `"0.6"` would also be found
    // inside `"0.62"`.
    EXPECT_NE(first.find(std::string("\"petSpot\":") + GetParam().text + ","), std::string::npos)
        << first;
    const Result<Store> back = read_store(first);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), s);
    // `-0.0 == 0.0`, so the equality check above cannot see a lost sign. Only `signbit` shows that
    // negative zero came back negative.
    EXPECT_EQ(std::signbit(back->settings.petSpot), std::signbit(s.settings.petSpot));
    // Writing the read-back store must give identical bytes, so repeated saves never drift.
    EXPECT_EQ(write_store(back.value()), first);
}

// `1.0` keeps its `.0` and negative zero keeps its sign. Small values take exponent form, as in
// `1e-7`. `0.1 + 0.2` needs all 17 significant digits, `0.30000000000000004`, to read back as the
// same `double`.
INSTANTIATE_TEST_SUITE_P(Spots, PetSpotRoundTrip,
                         testing::Values(SpotCase{0.62, "0.62"}, SpotCase{1.0, "1.0"},
                                         SpotCase{1e-7, "1e-7"}, SpotCase{-0.0, "-0.0"},
                                         SpotCase{0.1 + 0.2, "0.30000000000000004"}));

TEST(StoreJson, TextsAreEscapedMinimally) {
    const std::string text = write_store(rich_store());
    EXPECT_NE(text.find(R"("petName":"Dr)"
                        "\xC3\xB6pf \xF0\x9F\x92\xA7"
                        R"( \"quoted\" back\\slash/solidus\ttab")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("skin":"ctl\u0001\u001b)"
                        "\x7f"
                        R"(\u0000end")"),
              std::string::npos)
        << text;
    // Dates are written zero-padded as `YYYY-MM-DD`, so month 2 becomes `02`.
    EXPECT_NE(text.find(R"("date":"2024-02-29")"), std::string::npos);
    // A set optional time is written as a plain integer, even a negative one such as -5, and an
    // absent one as `null`, with the three keys in this order.
    EXPECT_NE(text.find(R"("lastPeekAt":-5,"snoozeUntil":null,"meetingUntil":1709200000)"),
              std::string::npos);
}

using Check = std::function<void(const Store&)>;

// One reader case: the input text, whether it must succeed, and either the error fragment to find
// or a check to run on the result.
struct ReadCase {
    const char* name;
    std::string text;
    bool ok;
    const char* error_part;  // for failures: a part of the error text, naming where
    // Runs only when the read succeeds. It receives the parsed store.
    Check check;
};

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// Each helper wraps members in the smallest document that reaches one part of the store, so every
// other field is left out and must read as its default.
std::string with_settings(const std::string& members) { return R"({"settings":{)" + members + "}}"; }
std::string with_day(const std::string& members) { return R"({"day":{)" + members + "}}"; }
std::string with_entry(const std::string& entry) { return with_day(R"("entries":[)" + entry + "]"); }
std::string with_row(const std::string& row) { return R"({"history":[)" + row + "]}"; }

// The default check does nothing, so a case built without one only asserts that the read succeeds.
ReadCase good(const char* name, std::string text, Check check = [](const Store&) {}) {
    return ReadCase{name, std::move(text), true, "", std::move(check)};
}
// A failing case never runs its check. Only the error text is compared.
ReadCase bad(const char* name, std::string text, const char* error_part) {
    return ReadCase{name, std::move(text), false, error_part, [](const Store&) {}};
}

class StoreReader : public testing::TestWithParam<ReadCase> {};

// On failure the test only looks for `error_part` inside the error text, so a case can pin just
// the path, such as `settings.goalMl`, just the reason, such as `u32`, or both.
TEST_P(StoreReader, ReadsByTheRules) {
    const ReadCase& c = GetParam();
    const Result<Store> r = read_store(c.text);
    if (c.ok) {
        ASSERT_TRUE(r.ok()) << r.error();
        c.check(r.value());
    } else {
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.error_part), std::string::npos)
            << "error: " << r.error() << "\nwanted: " << c.error_part;
    }
}

// Missing keys take their defaults, and the store or any record may also be a positional array.
// Integers refuse fractions, exponents, `null`, strings and out-of-range values, but in-range
// values are not clamped: a goal of 7000 and a spot of -12.5 are kept. Enums accept a string or a
// one-key object whose value is `null`. An unknown drink name becomes `other`, but any other enum
// with an unknown name is an error. A repeated known key is an error while unknown keys may
// repeat. Keys compare case-sensitively after escapes are decoded. Even a skipped unknown value is
// refused past a nesting limit, here 200 levels.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreReader,
    testing::Values(
        good("emptyObject", "{}", [](const Store& s) { EXPECT_EQ(s, Store{}); }),
        good("emptyArray", "[]", [](const Store& s) { EXPECT_EQ(s, Store{}); }),
        good("whiteSpaceAround", " \r\n\t{}\n "),
        bad("emptyText", "", "parse error"),
        bad("onlyWhiteSpace", "  \n", "parse error"),
        bad("secondValue", "{}{}", "parse error"),
        bad("trailingCharacter", "{}x", "parse error"),
        bad("notARecord", "5", "expected struct Store"),
        good("goalAboveLimitReadsAsIs", with_settings(R"("goalMl":7000)"),
             [](const Store& s) { EXPECT_EQ(s.settings.goalMl, 7000U); }),
        bad("goalNegative", with_settings(R"("goalMl":-1)"), "settings.goalMl: invalid value"),
        bad("goalWithFraction", with_settings(R"("goalMl":1.0)"), "settings.goalMl: invalid type"),
        bad("goalWithExponent", with_settings(R"("goalMl":1e3)"), "settings.goalMl"),
        bad("goalNull", with_settings(R"("goalMl":null)"), "settings.goalMl: invalid type: null"),
        bad("goalString", with_settings(R"("goalMl":"1500")"), "settings.goalMl"),
        bad("goalPast32Bits", with_settings(R"("goalMl":4294967296)"), "expected u32"),
        bad("goalPast64Bits", with_settings(R"("goalMl":99999999999999999999999)"), "u32"),
        bad("startPastU16", with_settings(R"("workStartMin":65536)"), "expected u16"),
        good("peeks255", with_day(R"("peeks":255)"),
             [](const Store& s) { EXPECT_EQ(s.day.peeks, 255); }),
        bad("peeks256", with_day(R"("peeks":256)"), "day.peeks: invalid value"),
        good("goalZeroDayStays", with_day(R"("goalMl":0)"),
             [](const Store& s) { EXPECT_EQ(s.day.goalMl, 0U); }),
        bad("islandSideMiddle", with_settings(R"("islandSide":"middle")"),
            "settings.islandSide: unknown variant"),
        bad("sideWrongCase", with_settings(R"("petSide":"Left")"), "settings.petSide"),
        good("unitAsOneKeyObject", with_settings(R"("unit":{"oz":null})"),
             [](const Store& s) { EXPECT_EQ(s.settings.unit, Unit::oz); }),
        bad("unitObjectWithValue", with_settings(R"("unit":{"oz":1})"), "settings.unit"),
        bad("unitObjectTwoKeys", with_settings(R"("unit":{"oz":null,"ml":null})"),
            "settings.unit"),
        bad("unitAsNumber", with_settings(R"("unit":1)"), "settings.unit: invalid type"),
        bad("nudgeAsNumber", with_settings(R"("nudge":0)"), "settings.nudge"),
        good("unknownDrinkIsOther", with_entry(R"({"at":1,"ml":2,"kind":"lemonade"})"),
             [](const Store& s) { EXPECT_EQ(s.day.entries.at(0).kind, DrinkKind::other); }),
        good("unknownDrinkObjectIsOther", with_entry(R"({"at":1,"ml":2,"kind":{"Tea":null}})"),
             [](const Store& s) { EXPECT_EQ(s.day.entries.at(0).kind, DrinkKind::other); }),
        good("drinkObjectForm", with_entry(R"({"at":1,"ml":2,"kind":{"tea":null}})"),
             [](const Store& s) { EXPECT_EQ(s.day.entries.at(0).kind, DrinkKind::tea); }),
        bad("drinkAsNumber", with_entry(R"({"at":1,"ml":2,"kind":1})"), "day.entries[0].kind"),
        bad("drinkNull", with_entry(R"({"at":1,"ml":2,"kind":null})"), "day.entries[0].kind"),
        good("entryWithoutKindIsWater", with_entry(R"({"at":1,"ml":2})"),
             [](const Store& s) { EXPECT_EQ(s.day.entries.at(0).kind, DrinkKind::water); }),
        bad("entryWithoutMl", with_entry(R"({"at":1})"), "missing field `ml`"),
        bad("entryWithoutAt", with_entry(R"({"ml":1})"), "missing field `at`"),
        bad("secondEntryWrong", with_entry(R"({"at":1,"ml":2},{"at":1,"ml":-2})"),
            "day.entries[1].ml"),
        good("entryAsArray", with_entry(R"([5,250,"coffee"])"),
             [](const Store& s) {
                 // The array form of an entry is read by position as `at`, `ml`, `kind`. The extra
                 // parentheses keep the braced initializer's commas from splitting the macro
                 // arguments.
                 EXPECT_EQ(s.day.entries.at(0), (Entry{5, 250, DrinkKind::coffee}));
             }),
        good("shortEntryArray", with_entry("[5,250]"),
             [](const Store& s) { EXPECT_EQ(s.day.entries.at(0).kind, DrinkKind::water); }),
        bad("entryArrayTooShort", with_entry("[5]"), "missing field `ml`"),
        bad("entryArrayTooLong", with_entry(R"([5,250,"tea",1])"), "invalid length 4"),
        bad("atPastI64", with_entry(R"({"at":9223372036854775808,"ml":1})"), "expected i64"),
        good("atAtI64Ends", with_entry(R"({"at":-9223372036854775808,"ml":1})"),
             [](const Store& s) { EXPECT_EQ(s.day.entries.at(0).at, INT64_MIN); }),
        bad("rowWithoutWorkDay", with_row(R"({"date":"2024-01-01","intakeMl":1,"goalMl":2})"),
            "missing field `workDay`"),
        good("rowAsArray", with_row(R"(["2024-01-01",1,2,true])"),
             [](const Store& s) {
                 // A history row array is read by position as date, intake, goal and work day. All
                 // four must be present, as the object form without `workDay` fails.
                 EXPECT_EQ(s.history.at(0), (DaySummary{{2024, 1, 1}, 1, 2, true}));
             }),
        good("settingsAsArrayOfFive", R"({"settings":[2000,"oz",600,1000,[true,true,true,true,true,true,true]]})",
             [](const Store& s) {
                 // A five-element array fills the first five settings in declared order and leaves
                 // the rest at their defaults. The default text has 30 settings, so the 31-element
                 // case below is refused with `invalid length 31`.
                 Settings want;
                 want.goalMl = 2000;
                 want.unit = Unit::oz;
                 want.workStartMin = 600;
                 want.workEndMin = 1000;
                 want.workDays = {true, true, true, true, true, true, true};
                 EXPECT_EQ(s.settings, want);
             }),
        bad("settingsAsArrayOf31",
            R"({"settings":[1500,"ml",540,1080,[true,true,true,true,true,false,false],)"
            R"([150,250,500],"normal",false,true,"top","",true,true,false,true,false,)"
            R"("smart",45,true,false,"right",0.62,true,150,"calm","Pluvo","classic","none",)"
            R"(true,"Control+Alt+KeyW",1]})",
            "settings: invalid length 31"),
        bad("twoGlasses", with_settings(R"("glasses":[1,2])"), "an array of length 3"),
        bad("fourGlasses", with_settings(R"("glasses":[1,2,3,4])"), "settings.glasses"),
        bad("glassNegative", with_settings(R"("glasses":[1,-2,3])"), "settings.glasses[1]"),
        bad("sixWorkDays", with_settings(R"("workDays":[true,true,true,true,true,true])"),
            "an array of length 7"),
        bad("workDayNumber", with_settings(R"("workDays":[1,1,1,1,1,0,0])"),
            "settings.workDays[0]"),
        good("unknownKeySkipped", with_settings(R"("fromTheFuture":{"x":[1,{"y":null}]},"goalMl":900)"),
             [](const Store& s) { EXPECT_EQ(s.settings.goalMl, 900U); }),
        good("unknownKeyTwiceIsFine", with_settings(R"("extra":1,"extra":2)")),
        bad("knownKeyTwice", with_settings(R"("goalMl":1500,"goalMl":1500)"),
            "duplicate field `goalMl`"),
        bad("storeKeyTwice", R"({"rateAsked":true,"rateAsked":true})", "duplicate field `rateAsked`"),
        good("keyCompareAfterEscapes", with_settings(R"("goal\u004dl":900)"),
             [](const Store& s) { EXPECT_EQ(s.settings.goalMl, 900U); }),
        good("keysAreCaseSensitive", with_settings(R"("GoalMl":900)"),
             [](const Store& s) { EXPECT_EQ(s.settings.goalMl, 1500U); }),
        good("optionalTimeNull", with_day(R"("lastPeekAt":null)"),
             [](const Store& s) { EXPECT_EQ(s.day.lastPeekAt, std::nullopt); }),
        bad("nullThenValue", with_day(R"("lastPeekAt":null,"lastPeekAt":5)"),
            "duplicate field `lastPeekAt`"),
        bad("optionalTimeFraction", with_day(R"("snoozeUntil":5.5)"), "day.snoozeUntil"),
        bad("nullForRequiredList", with_day(R"("entries":null)"), "day.entries: invalid type"),
        bad("nullForBool", R"({"rateAsked":null})", "rateAsked: invalid type: null"),
        bad("numberForBool", with_day(R"("paused":0)"), "day.paused"),
        bad("numberForText", with_settings(R"("petName":5)"), "settings.petName"),
        good("leapDay", with_day(R"("date":"2024-02-29")"),
             [](const Store& s) { EXPECT_EQ(s.day.date, (CivilDate{2024, 2, 29})); }),
        bad("noLeapDay", with_day(R"("date":"2023-02-29")"), "day.date: invalid value"),
        bad("noLeapDayIn2100", with_day(R"("date":"2100-02-29")"), "day.date: invalid value"),
        good("leapDayIn2000", with_day(R"("date":"2000-02-29")"),
             [](const Store& s) { EXPECT_EQ(s.day.date, (CivilDate{2000, 2, 29})); }),
        bad("monthThirteen", with_day(R"("date":"2024-13-01")"), "day.date"),
        bad("singleDigitMonth", with_day(R"("date":"2024-1-05")"), "day.date"),
        bad("dateWithTime", with_day(R"("date":"2024-01-05T00:00")"), "day.date"),
        bad("dateAsNumber", with_day(R"("date":20240105)"), "day.date"),
        good("yearWithSign", with_day(R"("date":"+12345-06-07")"),
             [](const Store& s) { EXPECT_EQ(s.day.date, (CivilDate{12345, 6, 7})); }),
        good("petSpotInteger", with_settings(R"("petSpot":1)"),
             [](const Store& s) { EXPECT_EQ(s.settings.petSpot, 1.0); }),
        good("petSpotOutOfRangeReadsAsIs", with_settings(R"("petSpot":-12.5)"),
             [](const Store& s) { EXPECT_EQ(s.settings.petSpot, -12.5); }),
        good("petSpotBeyond64Bits", with_settings(R"("petSpot":100000000000000000000000000000)"),
             [](const Store& s) { EXPECT_EQ(s.settings.petSpot, 1e29); }),
        bad("petSpotText", with_settings(R"("petSpot":"0.5")"), "settings.petSpot"),
        good("versionKept", R"({"version":4294967295})",
             [](const Store& s) { EXPECT_EQ(s.version, 4294967295U); }),
        good("storeAsArray",
             R"([2,[900],["2024-03-01",1000,[[10,20,"tea"]]],[["2024-02-29",5,6,false]],true])",
             [](const Store& s) {
                 // The store array is read as version, settings, day, history and `rateAsked`. The
                 // nested day array `["2024-03-01",1000,[...]]` gives date, goal and entries, and
                 // the settings array `[900]` sets only the goal.
                 EXPECT_EQ(s.version, 2U);
                 EXPECT_EQ(s.settings.goalMl, 900U);
                 EXPECT_EQ(s.day.date, (CivilDate{2024, 3, 1}));
                 EXPECT_EQ(s.day.entries.at(0), (Entry{10, 20, DrinkKind::tea}));
                 EXPECT_EQ(s.history.at(0).intakeMl, 5U);
                 EXPECT_TRUE(s.rateAsked);
             }),
        bad("historyNotAList", R"({"history":{}})", "history: invalid type: map"),
        bad("dayAsString", R"({"day":"today"})", "expected struct Day"),
        bad("deepUnknownValue", R"({"x":)" + std::string(200, '[') + std::string(200, ']') + "}",
            "nesting")),
    [](const testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

// The unknown name `lemonade` is not kept. After reading it as `other`, the next write produces
// `"kind":"other"`.
TEST(StoreJson, UnknownDrinkIsWrittenBackAsOther) {
    const Result<Store> r = read_store(with_entry(R"({"at":1,"ml":2,"kind":"lemonade"})"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_NE(write_store(r.value()).find(R"({"at":1,"ml":2,"kind":"other"})"), std::string::npos);
}

// Unknown keys are dropped on read, so a store that carried one writes back as exactly the default
// text.
TEST(StoreJson, UnknownKeyIsDroppedAtTheNextWrite) {
    const Result<Store> r = read_store(with_settings(R"("fromTheFuture":true)"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(write_store(r.value()), kDefaultStoreText);
}

// `read_settings` takes an already-parsed value. `[1200,"oz"]` fills `goalMl` and `unit` by
// position, `quickMl` keeps its default of 150, and a bare string is refused as not a `Settings`.
TEST(StoreJson, SettingsArgumentReadsFromAParsedValue) {
    const Result<JsonValue> arg = parse_json(R"([1200,"oz"])");
    ASSERT_TRUE(arg.ok());
    const Result<Settings> s = read_settings(arg.value());
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->goalMl, 1200U);
    EXPECT_EQ(s->unit, Unit::oz);
    EXPECT_EQ(s->quickMl, 150U);

    const Result<Settings> bad_arg = read_settings(JsonValue("all of them"));
    ASSERT_FALSE(bad_arg.ok());
    EXPECT_NE(bad_arg.error().find("expected struct Settings"), std::string::npos);
}

// Known names map to their kinds, while wrong case and the empty string fall back to `other`. The
// object form is accepted only with a `null` value. A number, `null`, or an object with a non-null
// value is an error.
TEST(StoreJson, DrinkKindArgument) {
    struct Case {
        JsonValue arg;
        std::optional<DrinkKind> kind;  // nullopt: an error
    };
    const Case cases[] = {
        {JsonValue("tea"), DrinkKind::tea},
        {JsonValue("sparkling"), DrinkKind::sparkling},
        {JsonValue("other"), DrinkKind::other},
        {JsonValue("Tea"), DrinkKind::other},
        {JsonValue(""), DrinkKind::other},
        {JsonValue(JsonValue::Object{{"milk", JsonValue()}}), DrinkKind::milk},
        {JsonValue(JsonValue::Object{{"milk", JsonValue(true)}}), std::nullopt},
        {JsonValue(2), std::nullopt},
        {JsonValue(), std::nullopt},
    };
    for (const Case& c : cases) {
        const Result<DrinkKind> r = read_drink_kind(c.arg);
        // Only success or failure is compared for every case. The kind is compared only when both
        // the read and the expectation succeed.
        EXPECT_EQ(r.ok(), c.kind.has_value());
        if (r.ok() && c.kind) {
            EXPECT_EQ(r.value(), *c.kind);
        }
    }
    JsonWriter w;
    // The drink-kind writer emits one bare JSON string with no key, ready to be placed as a value.
    write_drink_kind(w, DrinkKind::sparkling);
    EXPECT_EQ(w.str(), "\"sparkling\"");
}

// The writers can be called inside an array the caller has opened. The `JsonWriter` puts the comma
// between the history array and the side string, and each history row is written in object form.
TEST(StoreJson, HistoryAndSideWriters) {
    JsonWriter w;
    w.begin_array();
    write_history(w, std::vector<DaySummary>{{{2024, 1, 2}, 1, 2, true}});
    write_side(w, Side::bottom);
    w.end_array();
    EXPECT_EQ(w.str(), R"([[{"date":"2024-01-02","intakeMl":1,"goalMl":2,"workDay":true}],"bottom"])");
}

// Year 0, years above 9999 and negative years must each survive formatting followed by parsing.
TEST(StoreJson, DatesOutsideFourDigitYearsRoundTrip) {
    for (const CivilDate d : {CivilDate{0, 1, 1}, CivilDate{9999, 12, 31}, CivilDate{10000, 1, 1},
                              CivilDate{-1, 2, 28}, CivilDate{-44, 3, 15}}) {
        const std::string text = format_civil_date(d);
        EXPECT_EQ(parse_civil_date(text), d) << text;
    }
    // A negative year keeps its sign and is padded to four digits, so year -1 becomes `-0001`.
    EXPECT_EQ(format_civil_date({-1, 2, 28}), "-0001-02-28");
    // A year past 9999 is written with a leading `+`, so year 10000 becomes `+10000`.
    EXPECT_EQ(format_civil_date({10000, 1, 1}), "+10000-01-01");
}

}  // namespace
}  // namespace pluvo
