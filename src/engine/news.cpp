/*
 * Decides once per release whether to show what is new, and where. The built-in notes are read for
 * their versions on first use; when a note falls after the last seen version and no later than
 * this build, the news step records the place in AppState.newsAt, publishes it, then calls the pet
 * or the dashboard outside the lock.
 */
#include "engine/news.h"

#include <limits>
#include <optional>

#include "engine/commit.h"
#include "engine/pet_command.h"
#include "model/json_value.h"

namespace pluvo {

uint64_t next_version_part(std::string_view piece) {
    // "+7" gives 7, "1-beta" gives 0.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return 0;
    uint64_t value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Checked before multiplying, so value * 10 + digit cannot wrap.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

// Every dot starts a part: "1.2.3" gives {1, 2, 3}, "1..2" gives {1, 0, 2}, "1." gives {1, 0} and
// "" gives {0}.
std::vector<uint64_t> parse_version(std::string_view text) {
    std::vector<uint64_t> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(next_version_part(text.substr(0, dot)));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

namespace {

// A note is read for its version only: the one field the core knows, so the title and the
// items are skipped like any unknown key.
std::optional<std::string> read_note(const JsonValue& note) {
    if (const auto* object = note.if_object()) {
        const std::string* version = nullptr;
        for (const auto& [key, value] : *object) {
            if (key != "version") continue;
            if (version != nullptr) return std::nullopt;  // a known key given twice
            version = value.if_string();
            if (version == nullptr) return std::nullopt;
        }
        if (version == nullptr) return std::nullopt;
        return *version;
    }
    // A note may also be a one-element array holding the version string.
    if (const auto* seq = note.if_array()) {
        if (seq->size() != 1) return std::nullopt;
        if (const auto* version = seq->front().if_string()) return *version;
    }
    return std::nullopt;
}

// The list never changes, so it is read on first use only.
const Result<std::vector<std::string>>& built_in_versions() {
    // A parse error is kept too and returned on every call.
    static const Result<std::vector<std::string>> versions = read_note_versions(NEWS_JSON);
    return versions;
}

}  // namespace

Result<std::vector<std::string>> read_note_versions(std::string_view json) {
    auto parsed = parse_json(json);
    if (!parsed) return make_error(parsed.error());
    const auto* notes = parsed->if_array();
    if (notes == nullptr) return make_error("invalid type: expected a sequence");
    std::vector<std::string> versions;
    versions.reserve(notes->size());
    for (const auto& note : *notes) {
        auto version = read_note(note);
        if (!version) return make_error("invalid value: expected struct Note");
        versions.push_back(std::move(*version));
    }
    return versions;
}

void news_step(App& app) {
    enum class Place { none, island, side, dashboard };
    Place place = Place::none;
    {
        StateGuard guard = lock_state(app);
        AppState& state = app.state;
        Settings& settings = state.store.settings;
        // Marks this release seen without saving; the change waits in the state for the next save.
        if (!settings.onboarded) {
            // Whoever is still in the welcome flow has nothing to catch up on.
            if (settings.seenVersion != APP_VERSION) settings.seenVersion = APP_VERSION;
            return;
        }
        const Readings& s = state.readings;
        // Only at an attentive moment (input within 29 s, not locked, in a call or fullscreen) and
        // only while no place is set and this release is unseen.
        if (s.locked || s.inCall || s.fullscreen || s.idleSecs > 29 || state.newsAt ||
            settings.seenVersion == APP_VERSION) {
            return;
        }
        const auto& versions = built_in_versions();
        if (!versions) return;
        const auto seen = parse_version(settings.seenVersion);
        const auto current = parse_version(APP_VERSION);
        bool due = false;
        for (const auto& v : *versions) {
            const auto parsed = parse_version(v);
            // A note from a later release than this build does not make the news due.
            if (seen < parsed && parsed <= current) {
                due = true;
                break;
            }
        }
        // seenVersion stays; newsAt keeps later ticks from placing the news again.
        if (!due) return;
        if (state.islandShown) {
            place = Place::island;
            state.newsAt = "island";
        } else if (state.petMode == PetMode::peekOnly) {
            place = Place::side;
            state.newsAt = "side";
        } else {
            place = Place::dashboard;
            state.newsAt = "dashboard";
        }
        save_and_publish(app, state);
    }
    // The island gets no call here; only its newsAt is set and published.
    if (place == Place::side) {
        send_pet_command(app, pet_command::SidePeek{});
    } else if (place == Place::dashboard) {
        app.dashboard.open(app);
    }
}

}  // namespace pluvo
