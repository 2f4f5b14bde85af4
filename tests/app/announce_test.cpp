/*
 * Tests that announce lets exactly one page speak a shared line for the whole program: the focused
 * window's page, otherwise the island. A page's own, unshared lines are always spoken.
 * open_windows sets up the sim shell's windows and focus. speakers_of_one_drink has every open
 * page try to announce one shared drink and collects the pages that were allowed through. Each
 * test then checks the shell's record of spoken lines.
 */
#include "app/announce.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/companion_windows.h"
#include "app/dashboard_window.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::SimApp;
using Labels = std::vector<std::string>;

// The closed-dashboard case removes the first entry, so "dashboard" must stay first.
const Labels kPages{"dashboard", "island", "pet"};

// The program's windows as setup and the user leave them: the companions always, the
// dashboard when it is open; `focused` has the keyboard (nothing: another program has it).
void open_windows(SimApp& sim, bool dashboard, const std::optional<std::string>& focused) {
    // ASSERT_FALSE expects no error text from each open_page_window call.
    ASSERT_FALSE(sim.shell.open_page_window(island_window_spec()));
    ASSERT_FALSE(sim.shell.open_page_window(pet_window_spec()));
    if (dashboard) {
        ASSERT_FALSE(sim.shell.open_page_window(dashboard_window_spec(DashboardSize{})));
    }
    // Focus leaves the program first, so a nullopt focus leaves none of its windows focused.
    sim.shell.focus_elsewhere();
    if (focused) {
        ASSERT_FALSE(sim.shell.focus_window(*focused));
    }
}

// Every open page hears of one drink and asks to say it: the pages the core lets speak.
Labels speakers_of_one_drink(SimApp& sim, const Labels& pages) {
    Labels said;
    for (const std::string& page : pages) {
        if (announce(*sim.app, page, "+250 ml water", true)) said.push_back(page);
    }
    return said;
}

TEST(Announce, OneDrinkIsSaidOnceForTheWholeProgramByTheFocusedPageElseTheIsland) {
    struct Case {
        const char* what;
        bool dashboard;
        std::optional<std::string> focused;
        std::string speaker;
    };
    const std::vector<Case> cases{
        {"the user works in the dashboard", true, "dashboard", "dashboard"},
        {"another program has the keyboard, the dashboard open behind it", true, std::nullopt, "island"},
        {"the dashboard is closed", false, std::nullopt, "island"},
    };
    for (const Case& c : cases) {
        SimApp sim;
        open_windows(sim, c.dashboard, c.focused);
        Labels pages = kPages;
        if (!c.dashboard) pages.erase(pages.begin());
        // The speaker is checked directly and then by its effect: only one page gets true, and
        // only one line is spoken.
        EXPECT_EQ(speaking_page(sim.shell), c.speaker) << c.what;
        EXPECT_EQ(speakers_of_one_drink(sim, pages), Labels{c.speaker}) << c.what;
        EXPECT_EQ(sim.shell.announcements(), Labels{"+250 ml water"}) << c.what;
    }
}

TEST(Announce, EachLineIsSaidAgainTheSameWordsTooAndAPagesOwnLineAlways) {
    SimApp sim;
    open_windows(sim, true, "dashboard");
    EXPECT_EQ(speakers_of_one_drink(sim, kPages), Labels{"dashboard"});
    // A second identical drink is spoken again, so announce does not suppress repeated words.
    EXPECT_EQ(speakers_of_one_drink(sim, kPages), Labels{"dashboard"});
    // The pet's stepper, pressed while the dashboard has the keyboard: the pet's own news.
    EXPECT_TRUE(announce(*sim.app, "pet", "300 ml", false));
    EXPECT_EQ(sim.shell.announcements(), (Labels{"+250 ml water", "+250 ml water", "300 ml"}));
}

TEST(Announce, NothingToSayIsNotSaidAndALongLineIsCut) {
    SimApp sim;
    open_windows(sim, false, std::nullopt);
    for (const char* blank : {"", " ", "\n\t "}) EXPECT_FALSE(announce(*sim.app, "island", blank, false));
    EXPECT_TRUE(sim.shell.announcements().empty());

    // A long line ends at a character boundary: "é" takes two bytes.
    const std::string fits = std::string(kMaxAnnouncementBytes - 2, 'a') + "\xc3\xa9";
    // One more 'a' gives cap + 1 bytes. Cutting at the cap would split "é", so the cut falls
    // before it, leaving cap − 1 'a's.
    const std::string too_long = std::string(kMaxAnnouncementBytes - 1, 'a') + "\xc3\xa9";
    EXPECT_TRUE(announce(*sim.app, "island", fits, false));
    EXPECT_TRUE(announce(*sim.app, "island", too_long, false));
    EXPECT_EQ(sim.shell.announcements(), (Labels{fits, std::string(kMaxAnnouncementBytes - 1, 'a')}));
}

TEST(Announce, ThePageCommandKnowsWhichWindowCalled) {
    SimApp sim;
    open_windows(sim, true, std::nullopt);
    // handle_command reaches the App through the handle, so the handle must be set before any
    // command is sent.
    sim.apps.set(sim.app);
    const auto ask = [&](const char* label, const char* args) {
        return handle_command(sim.apps, PageCommand{label, "announce", args});
    };
    const char* drink = R"({"text":"Removed +250 ml water","shared":true})";
    // With no window focused the island speaks shared lines. The reply text is announce's result
    // written as a JSON boolean.
    EXPECT_EQ(ask("dashboard", drink)->text, "false");
    EXPECT_EQ(ask("island", drink)->text, "true");
    EXPECT_EQ(ask("pet", drink)->text, "false");
    // Without "shared" the line counts as the pet's own, so it is spoken even though the pet is
    // not the speaker.
    EXPECT_EQ(ask("pet", R"({"text":"300 ml"})")->text, "true");
    EXPECT_EQ(sim.shell.announcements(), (Labels{"Removed +250 ml water", "300 ml"}));
}

}  // namespace
}  // namespace pluvo
