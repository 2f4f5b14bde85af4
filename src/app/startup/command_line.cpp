/*
 * Answers the command line before the program starts and keeps the table of environment variables
 * the program reads. answer_command_line scans the arguments and returns one of three results:
 * nothing for a normal start, the help or version text with exit code 0, or a one-line refusal
 * with code 2. help_text builds the help from a fixed preface plus the program's own entries of
 * kEnvironment. program_environment exposes that same table, so every listing draws on one source.
 */
#include "app/startup/command_line.h"

#include <array>
#include <cstddef>

#include "config/version.h"

namespace pluvo {
namespace {

// The values PLUVO_DEMO tells apart; its entry's meaning text names the same seven, so a new value
// belongs in both.
constexpr std::array<std::string_view, 7> kDemoValues = {"pet",    "peek",      "side",      "throw",
                                                         "expanded", "dashboard", "onboarding"};
constexpr std::array<std::string_view, 2> kDrawingValues = {"whole", "changes"};

// Pluvo's own first, then the desktop's, as the manual page lists them.
constexpr std::array<EnvironmentVariable, 19> kEnvironment = {{
    {"PLUVO_DATA_DIR", "", {}, "keep the data in this folder (copies on other folders run beside it; no update checks)"},
    {"PLUVO_DEMO", "", kDemoValues,
     "play a scripted demonstration: pet, peek, side, throw, expanded, dashboard or onboarding"},
    {"PLUVO_NO_AUTOSTART", "", {}, "leave the start at sign-in entry as it is"},
    {"PLUVO_PET_WALK", "", {}, "the pet walks all the time and never falls asleep"},
    {"PLUVO_DRAWING", "", kDrawingValues, "whole: every view hands over whole frames; changes: only what changed (to compare drawing paths)"},
    {"DISPLAY", "", {}, "the X display the windows open on"},
    {"GDK_BACKEND", "", {}, "overridden: the windows always use GTK's X11 backend"},
    {"XDG_SESSION_TYPE", "", {}, "wayland: a Wayland session, whose compositor is asked for idle time and the shortcut"},
    {"WAYLAND_DISPLAY", "", {}, "set: a Wayland session, as above"},
    {"XDG_DATA_HOME", "g_get_user_data_dir", {}, "the data folder is app.pluvo.desktop inside it"},
    {"XDG_CONFIG_HOME", "", {}, "the start at sign-in entry is autostart/app.pluvo.desktop inside it"},
    {"HOME", "", {}, "where the two folders above are when those variables are not set"},
    {"XDG_RUNTIME_DIR", "", {}, "the folder of the copy's lock and socket and of the tray icon's picture"},
    {"XDG_SESSION_ID", "", {}, "the login session whose lock state is followed"},
    {"DBUS_SESSION_BUS_ADDRESS", "", {}, "the session bus"},
    {"DBUS_SYSTEM_BUS_ADDRESS", "", {}, "the system bus (logind)"},
    {"NO_AT_BRIDGE", "", {}, "set, other than 0: no accessibility bridge, so no line is handed to a screen reader"},
    {"FLATPAK_ID", "", {}, "set: the program runs as a package and never updates itself"},
    {"SNAP", "", {}, "set: as FLATPAK_ID"},
}};

std::string help_text() {
    std::string text =
        "Usage: pluvo [--autostart]\n"
        "A desktop hydration companion: it records what you drink against a daily goal and\n"
        "reminds you to drink at natural pauses, from an island at a screen edge, a pet, a tray\n"
        "icon and a dashboard. One copy runs per data folder; started again, it brings up the\n"
        "running copy's dashboard. It needs an X display.\n"
        "\n"
        "Options:\n"
        "  --autostart  added to the start at sign-in entry; changes nothing\n"
        "  --help       show this help and end\n"
        "  --version    show the version and end\n"
        "\n"
        "Environment:\n";
    for (const EnvironmentVariable& variable : kEnvironment) {
        // Only the program's own variables appear in --help; the desktop's are left to the full
        // listing from program_environment.
        if (!variable.name.starts_with("PLUVO_")) continue;
        std::string line = "  ";
        line += variable.name;
        // Pads the indented name to 22 columns so each meaning lines up: '  PLUVO_DATA_DIR' (16
        // characters) gets six spaces. resize also shortens, so a name longer than 20 characters
        // would lose its tail.
        line.resize(22, ' ');
        line += variable.meaning;
        line += '\n';
        text += line;
    }
    text += "\nThe manual page (man pluvo) says more.\n";
    return text;
}

}  // namespace

// The span views the static table, so it stays valid for the life of the process.
std::span<const EnvironmentVariable> program_environment() { return kEnvironment; }

std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string_view>& args) {
    // The first option that is not --autostart decides. A bare word is no option: the program
    // never had any, so it is passed over, as the running copy passes over a second launch's.
    for (const std::string_view arg : args) {
        // A lone '-' starts with a dash, so it is reported as an unknown option rather than passed
        // over.
        if (arg == "--autostart" || !arg.starts_with("-")) continue;
        if (arg == "--help") return CommandLineAnswer{0, help_text(), ""};
        if (arg == "--version") {
            std::string version = "pluvo ";
            version += PLUVO_VERSION;
            version += '\n';
            return CommandLineAnswer{0, version, ""};
        }
        // Quoted as other refusals are: at most 300 bytes of it.
        constexpr std::size_t kQuoted = 300;
        std::string line = "pluvo: unknown option '";
        // A 301-byte argument is quoted as its first 300 bytes followed by ..., so the refusal
        // stays one bounded line.
        line += arg.substr(0, kQuoted);
        line += arg.size() > kQuoted ? "...'" : "'";
        line += " (pluvo --help lists the options)";
        return CommandLineAnswer{2, "", line};
    }
    // No arguments, or only --autostart and bare words, start the program normally.
    return std::nullopt;
}

}  // namespace pluvo
