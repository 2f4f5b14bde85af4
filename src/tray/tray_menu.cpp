/*
 * Builds the tray's menu and icon, answers the user's choices, and keeps both in step with
 * published snapshots. build_tray makes every row and records the changing ones in a TrayHolder.
 * It publishes the holder under the tray lock only after every step has succeeded. The handlers
 * look up the App through the registry each time they run. refresh_tray compares a compact summary
 * of what the menu and icon show with what it last applied, and calls the tray only for
 * differences. The pause item's last shown wording is kept so that choosing it does what it said.
 */
#include "tray/tray_menu.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/commit.h"
#include "engine/derived_state.h"
#include "platform/clock.h"
#include "tray/format_volume.h"
#include "tray/tray_icon.h"

namespace pluvo {

namespace {

constexpr int64_t kHourSecs = 3600;
constexpr const char* kPauseText = "Pause for today";
constexpr const char* kResumeText = "Resume reminders";

// Clamps because format_volume takes a uint32_t; a larger total reads as UINT32_MAX ml.
uint32_t saturate_ml(uint64_t ml) {
    return ml > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ml);
}

// Only deadlines still in the future count: a snooze ending exactly at now no longer holds.
bool held_now(const Day& day, int64_t now) {
    return day.paused || (day.snoozeUntil && *day.snoozeUntil > now) ||
           (day.meetingUntil && *day.meetingUntil > now);
}

// What the pause item said when the menu was last shown; nothing before the tray exists.
std::optional<bool> pause_item_shows_resume(App& app) {
    // Reads the holder under the tray lock. It returns nullopt until build_tray has published the
    // holder, and the caller then falls back to the day's deadlines.
    MutexLock lock(app.tray_mutex);
    if (!app.tray) return std::nullopt;
    return app.tray->pauseShowsResume;
}

void toggle_companion(App& app, bool Settings::*flag) {
    // Copies the settings under the state lock and releases the lock before the action runs, so
    // the action is called with no lock held. Toggling the copy and handing it over replaces the
    // whole settings value.
    StateGuard guard = lock_state(app);
    Settings settings = app.state.store.settings;
    guard.unlock();
    settings.*flag = !(settings.*flag);
    app.actions.update_settings(app, std::move(settings));
}

// For example, 1250 of 2000 ml in millilitres reads "1.2 L of 2 L".
std::string amount_text(const StateSnapshot& s) {
    return format_volume(s.settings, saturate_ml(s.intakeMl)) + " of " +
           format_volume(s.settings, s.goalMl);
}

// Counts any deadline that is set, without comparing it with the clock, unlike held_now.
bool is_held(const StateSnapshot& s) {
    return s.paused || s.snoozeUntil.has_value() || s.meetingUntil.has_value();
}

// Joins every value the menu shows into one string, such as "1.2 L of 2 L|[150, 250,
// 500]|false|true|false|3". A single string compare then tells whether anything visible changed.
std::string change_text(const StateSnapshot& s, const std::string& amount, bool held) {
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    const auto& g = s.settings.glasses;
    return amount + "|[" + std::to_string(g[0]) + ", " + std::to_string(g[1]) + ", " +
           std::to_string(g[2]) + "]|" + flag(held) + "|" + flag(s.settings.showIsland) + "|" +
           flag(s.settings.showPet) + "|" + std::to_string(s.entryCount);
}

}  // namespace

uint8_t tray_fill_level(double progress) {
    // NaN fails every comparison, so it is caught before the clamp and reads as empty.
    if (std::isnan(progress)) return 0;
    // For example, progress 0.46 gives 5.52, which rounds to level 6.
    return static_cast<uint8_t>(std::lround(std::clamp(progress, 0.0, 1.0) * 12.0));
}

bool system_light_theme(const Platform& platform) {
    // There is no tray in a headless run, and that case reads as dark.
    return platform.tray != nullptr && platform.tray->system_light_theme();
}

std::optional<std::string> build_tray(App& app, Tray& tray, const AppHandle& apps) {
    struct Row {
        enum Kind { plain, check, separator } kind;
        const char* id;
        const char* text;
        bool enabled;
    };
    static constexpr Row kRows[] = {
        {Row::plain, "header", "Pluvo", false},
        {Row::separator, "", "", true},
        {Row::plain, "log0", "+150 ml", true},
        {Row::plain, "log1", "+250 ml", true},
        {Row::plain, "log2", "+500 ml", true},
        {Row::plain, "undo", "Undo last drink", true},
        {Row::separator, "", "", true},
        {Row::plain, "snooze", "Snooze for 1 hour", true},
        {Row::plain, "meeting", "In a meeting (1 hour)", true},
        {Row::plain, "pause", kPauseText, true},
        {Row::separator, "", "", true},
        {Row::check, "island", "Show Pluvo at the top", true},
        {Row::check, "pet", "Show Pluvo on the desktop", true},
        {Row::plain, "open", "Open Pluvo\u2026", true},
        {Row::separator, "", "", true},
        {Row::plain, "quit", "Quit Pluvo", true},
    };

    // The holder stays local until every item, the menu and the icon are made. An early error
    // return therefore leaves app.tray as it was.
    auto holder = std::make_shared<TrayHolder>();
    std::vector<MenuEntry> entries;
    for (const Row& row : kRows) {
        // Check items start checked. The first refresh corrects them, because the holder's empty
        // lastMenuText never equals a summary, which always contains '|'.
        Result<MenuEntry> made = row.kind == Row::separator ? tray.make_separator()
                                 : row.kind == Row::check
                                     ? tray.make_check_item(row.id, row.text, row.enabled, true)
                                     : tray.make_menu_item(row.id, row.text, row.enabled);
        if (!made) return made.error();
        entries.push_back(*made);
        // Separators have the empty id, so they match none of these and are only placed in the
        // menu.
        const std::string id = row.id;
        if (id == "header") holder->headerItem = *made;
        if (id == "log0") holder->logItems[0] = *made;
        if (id == "log1") holder->logItems[1] = *made;
        if (id == "log2") holder->logItems[2] = *made;
        if (id == "undo") holder->undoItem = *made;
        if (id == "pause") holder->pauseItem = *made;
        if (id == "island") holder->islandItem = *made;
        if (id == "pet") holder->petItem = *made;
    }
    // The menu is made after all entries, in the table's display order.
    Result<TrayMenu> menu = tray.make_menu(entries);
    if (!menu) return menu.error();

    // The handlers hold no App (the App holds the tray): they find the registered one when the
    // user acts.
    const AppHandle* registry = &apps;
    TrayIconSpec request;
    request.id = "pluvo";
    // The first picture is empty and not thirsty; the first refresh redraws it because lastIcon
    // starts as never drawn.
    request.image = draw_tray_icon(0.0, false, system_light_theme(app.platform));
    request.tooltip = "Pluvo";
    request.menu = *menu;
    request.menuOnLeftClick = false;
    request.secondaryActivateItem = "open";
    request.onMenu = [registry](const std::string& id) {
        if (std::shared_ptr<App> a = registry->get()) handle_tray_menu(*a, id);
    };
    request.onIconEvent = [registry](const TrayIconEvent& event) {
        if (std::shared_ptr<App> a = registry->get()) handle_tray_icon_event(*a, event);
    };
    Result<TrayIcon> icon = tray.build_tray_icon(std::move(request));
    if (!icon) return icon.error();
    holder->trayIcon = *icon;

    {
        // The view pointer is set under the state lock and the holder under the tray lock. The two
        // locks are taken one after the other and never nested here.
        StateGuard guard = lock_state(app);
        app.trayView = &tray_view();
    }
    MutexLock lock(app.tray_mutex);
    app.tray = std::move(holder);
    return std::nullopt;
}

TrayView& tray_view() {
    class MenuAndIcon final : public TrayView {
    public:
        void refresh(App& app, const StateSnapshot& snapshot) override { refresh_tray(app, snapshot); }
    };
    // A function-local static gives one shared view for the whole process.
    static MenuAndIcon view;
    return view;
}

void handle_tray_menu(App& app, const std::string& id) {
    Clock& clock = *app.platform.clock;
    if (id == "log0" || id == "log1" || id == "log2") {
        // The digit after "log" selects the glass: "log2" uses glasses[2].
        const std::size_t i = static_cast<std::size_t>(id[3] - '0');
        StateGuard guard = lock_state(app);
        const uint32_t ml = app.state.store.settings.glasses[i];
        guard.unlock();
        app.actions.log_drink(app, ml, DrinkKind::water, "tray");
    } else if (id == "undo") {
        // An empty day makes undo do nothing. The menu disables the item in that case, but a stale
        // click still arrives here.
        commit(app, [](AppState& state) {
            auto& entries = state.store.day.entries;
            if (!entries.empty()) entries.pop_back();
        });
    } else if (id == "snooze" || id == "meeting") {
        commit(app, [&](AppState& state) {
            // The deadline is one hour from now. Choosing the item again moves it forward rather
            // than adding another hour.
            const int64_t deadline = clock.local_now().unix + kHourSecs;
            Day& day = state.store.day;
            (id == "snooze" ? day.snoozeUntil : day.meetingUntil) = deadline;
        });
    } else if (id == "pause") {
        // The shown wording is read before the commit, so the choice follows what the user saw.
        // For example, if "Resume reminders" was shown and the snooze has since expired, choosing
        // the item still resumes.
        const std::optional<bool> shown = pause_item_shows_resume(app);
        commit(app, [&](AppState& state) {
            Day& day = state.store.day;
            const bool resume = shown ? *shown : held_now(day, clock.local_now().unix);
            if (resume) {
                // Resume clears the pause and both deadlines; pause only sets the flag and leaves
                // any deadlines as they were.
                day.paused = false;
                day.snoozeUntil.reset();
                day.meetingUntil.reset();
            } else {
                day.paused = true;
            }
        });
    } else if (id == "island") {
        toggle_companion(app, &Settings::showIsland);
    } else if (id == "pet") {
        toggle_companion(app, &Settings::showPet);
    } else if (id == "open") {
        app.dashboard.open(app);
    } else if (id == "quit") {
        // Without a shell, quit does nothing.
        if (app.platform.shell != nullptr) app.platform.shell->exit_program(0);
    }
}

void handle_tray_icon_event(App& app, const TrayIconEvent& event) {
    if (event.kind == TrayIconEventKind::click && event.button == TrayButton::left &&
        event.state == TrayButtonState::up) {
        app.dashboard.open(app);
    }
}

void refresh_tray(App& app, const StateSnapshot& snapshot) {
    // The tray lock is held for the whole refresh, so the holder's diff fields and the tray calls
    // stay consistent with each other.
    MutexLock lock(app.tray_mutex);
    if (!app.tray || app.platform.tray == nullptr) return;
    TrayHolder& holder = *app.tray;
    Tray& tray = *app.platform.tray;

    const bool thirsty = snapshot.mood == Mood::thirsty;
    const bool light = system_light_theme(app.platform);
    // Storing the fill level rather than the progress limits redraws: progress 0.50 and 0.53 both
    // give level 6 and draw once. Because thirsty starts at 2, the first refresh always draws.
    const TrayIconInputs inputs{static_cast<uint8_t>(thirsty), tray_fill_level(snapshot.progress),
                                static_cast<uint8_t>(light)};
    if (holder.lastIcon != inputs) {
        holder.lastIcon = inputs;
        // The exact progress, not the level: the water shows where the day stands now.
        (void)tray.set_tray_icon(holder.trayIcon,
                                 draw_tray_icon(snapshot.progress, thirsty, light));
    }

    const bool held = is_held(snapshot);
    const std::string amount = amount_text(snapshot);
    std::string change = change_text(snapshot, amount, held);
    // If the summary is unchanged, the tooltip and menu are skipped entirely.
    if (change == holder.lastMenuText) return;
    holder.lastMenuText = std::move(change);

    // A failed update leaves that item as it was until the next change.
    const Settings& settings = snapshot.settings;
    (void)tray.set_tray_tooltip(holder.trayIcon, "Pluvo \u00b7 " + amount);
    (void)tray.set_menu_item_text(holder.headerItem, "Today: " + amount);
    // The three log items take their sizes from the settings in index order, for example "+250
    // ml".
    for (std::size_t i = 0; i < holder.logItems.size(); ++i) {
        // Appended in place: GCC 12 at -O3 warns of overlapping copies in "+" + std::string&&.
        std::string text = "+";
        text += format_volume(settings, settings.glasses[i]);
        (void)tray.set_menu_item_text(holder.logItems[i], text);
    }
    (void)tray.set_menu_item_enabled(holder.undoItem, !snapshot.entries.empty());
    // A failed set returns an error text, so pauseShowsResume keeps its old value, which matches
    // the wording still on screen.
    if (!tray.set_menu_item_text(holder.pauseItem, held ? kResumeText : kPauseText))
        holder.pauseShowsResume = held;
    (void)tray.set_menu_item_checked(holder.islandItem, settings.showIsland);
    (void)tray.set_menu_item_checked(holder.petItem, settings.showPet);
}

}  // namespace pluvo
