// Any bytes as a store text: reading must never crash, hang or throw, and whatever reads
// must write back to a text that reads to the same Store and writes the same bytes.
// The settings of any store that reads must come out of normalising inside their limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/records.h"
#include "model/store_json.h"
#include "model/utf8.h"

namespace {

// Failures go to stderr and then abort, so the fuzzer records a crash that names the broken
// property instead of an exception.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "store_reader_fuzz: %s\n", what);
        std::abort();
    }
}

// n counts calls to next_scalar, and each call moves pos past one scalar. This gives a length in
// characters rather than bytes: two two-byte letters count as 2, not 4.
std::size_t scalar_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n) pluvo::next_scalar(s, pos);
    return n;
}

void check_limits(const pluvo::Settings& s) {
    check(s.goalMl >= 500 && s.goalMl <= 6000, "goalMl");
    check(s.workStartMin <= 1380, "workStartMin");
    // The work day must last at least 30 minutes and end by 1440. For example, a start of 1380
    // allows an end of 1410 to 1440.
    check(s.workStartMin + 30 <= s.workEndMin && s.workEndMin <= 1440, "workEndMin");
    for (const uint32_t g : s.glasses) check(g >= 30 && g <= 1500, "glasses");
    check(s.quickMl >= 30 && s.quickMl <= 1500, "quickMl");
    check(s.intervalMin >= 15 && s.intervalMin <= 240, "intervalMin");
    check(s.petSpot >= 0.0 && s.petSpot <= 1.0, "petSpot");
    check(s.islandSide == pluvo::Side::left || s.islandSide == pluvo::Side::top, "islandSide");
    // petName's limit of 1 to 20 is in scalars, so 20 multi-byte letters pass even though they use
    // more than 20 bytes.
    const std::size_t name_len = scalar_count(s.petName);
    check(name_len >= 1 && name_len <= 20, "petName length");
    std::size_t pos = 0;
    // Reading the first scalar is in range only because the check above guarantees at least one.
    check(!pluvo::is_unicode_white_space(pluvo::next_scalar(s.petName, pos)), "petName start");
    check(s.skin.size() <= 24 && pluvo::is_valid_utf8(s.skin), "skin");
    check(s.hat.size() <= 24 && pluvo::is_valid_utf8(s.hat), "hat");
    // The shortcut must hold something besides white space, and it may use at most 48 bytes.
    check(s.shortcut.size() <= 48 && !pluvo::trim_unicode_white_space(s.shortcut).empty(),
          "shortcut");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Reading may fail, but a failure must always carry a message.
    const pluvo::Result<pluvo::Store> read = pluvo::read_store(text);
    if (!read.ok()) {
        check(!read.error().empty(), "an error without a text");
        return 0;
    }
    // The text written from a store must be a fixed point: it reads back to an equal Store, and
    // writing that Store gives the same bytes again.
    const std::string first = pluvo::write_store(read.value());
    const pluvo::Result<pluvo::Store> again = pluvo::read_store(first);
    check(again.ok(), "a written store does not read back");
    check(again.value() == read.value(), "a written store reads back different");
    check(pluvo::write_store(again.value()) == first, "writing again changes the bytes");

    // Only the normalised copy has to fall inside the limits, since the settings as read may be
    // out of range.
    pluvo::Store normalised = read.value();
    normalised.settings = pluvo::normalise_settings(normalised.settings);
    check_limits(normalised.settings);
    // A store with normalised settings must also survive a write and a read unchanged.
    const pluvo::Result<pluvo::Store> normalised_back =
        pluvo::read_store(pluvo::write_store(normalised));
    check(normalised_back.ok() && normalised_back.value() == normalised,
          "normalised settings do not round-trip");
    return 0;
}
