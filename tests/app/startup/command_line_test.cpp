/*
 * Tests answer_command_line, which returns nothing when the program should start, and otherwise an
 * answer with an exit code, standard output and a one-line error. The rest of the file checks that
 * program_environment agrees with the manual page's ENVIRONMENT section, with README's Environment
 * list, and with the getenv-style calls found in the sources. Files are read under
 * PLUVO_SOURCE_DIR, or under the current folder when it is unset.
 */
#include "app/startup/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "config/version.h"

namespace pluvo {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    std::vector<std::string_view> args;
    bool starts;
    int exitCode;
    std::string outStart;
    std::string err;
};

// From the cases: arguments are read in order and bare words are passed over. The first --help or
// --version answers with exit 0. An unknown option met before either one answers 2. "--autostart"
// is known only without a value, and short options are unknown.
TEST(CommandLine, AnswersOrStarts) {
    const std::string usage = "Usage: pluvo [--autostart]\n";
    const std::string version = std::string("pluvo ") + PLUVO_VERSION + "\n";
    // Two dashes and 400 x's. The error quotes its first 300 characters and adds "...".
    const std::string longOption = "--" + std::string(400, 'x');
    const Case cases[] = {
        {"no argument", {}, true, 0, "", ""},
        {"the start at sign-in's argument", {"--autostart"}, true, 0, "", ""},
        {"help", {"--help"}, false, 0, usage, ""},
        {"help after --autostart", {"--autostart", "--help"}, false, 0, usage, ""},
        {"version", {"--version"}, false, 0, version, ""},
        {"the first decides", {"--version", "--help"}, false, 0, version, ""},
        {"help, then an unknown option", {"--help", "--bogus"}, false, 0, usage, ""},
        {"unknown option", {"--bogus"}, false, 2, "", "pluvo: unknown option '--bogus' (pluvo --help lists the options)"},
        {"an unknown option before help", {"--bogus", "--help"}, false, 2, "",
         "pluvo: unknown option '--bogus' (pluvo --help lists the options)"},
        {"a short option", {"-h"}, false, 2, "", "pluvo: unknown option '-h' (pluvo --help lists the options)"},
        {"--autostart with a value", {"--autostart=1"}, false, 2, "",
         "pluvo: unknown option '--autostart=1' (pluvo --help lists the options)"},
        {"a toolkit's option", {"--display", ":1"}, false, 2, "",
         "pluvo: unknown option '--display' (pluvo --help lists the options)"},
        {"a bare word is passed over", {"--autostart", "today"}, true, 0, "", ""},
        {"a bare word, then an option", {"today", "--version"}, false, 0, version, ""},
        {"an over-long option is quoted in part", {longOption}, false, 2, "",
         "pluvo: unknown option '--" + std::string(298, 'x') + "...' (pluvo --help lists the options)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = answer_command_line(c.args);
        ASSERT_EQ(!answer.has_value(), c.starts);
        if (!answer) continue;
        EXPECT_EQ(answer->exitCode, c.exitCode);
        // Only the start of out is compared, because help goes on past the usage line; a case that
        // expects no output must have none at all.
        EXPECT_EQ(answer->out.substr(0, c.outStart.size()), c.outStart);
        if (c.outStart.empty()) {
            EXPECT_EQ(answer->out, "");
        }
        EXPECT_EQ(answer->err, c.err);
        EXPECT_EQ(answer->err.find('\n'), std::string::npos) << "one line";
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndPluvosOwnVariables) {
    const std::string help = answer_command_line({"--help"})->out;
    for (const char* option : {"--autostart", "--help", "--version"}) {
        // Each option is looked for indented by two spaces and followed by a space, as a help line
        // lists it.
        EXPECT_NE(help.find(std::string("  ") + option + " "), std::string::npos) << option;
    }
    for (const EnvironmentVariable& v : program_environment()) {
        // Only the program's own PLUVO_ variables must be explained in the help.
        if (v.name.starts_with("PLUVO_")) {
            EXPECT_NE(help.find(std::string(v.name)), std::string::npos) << v.name;
        }
    }
}

fs::path source_dir() {
    const char* source = std::getenv("PLUVO_SOURCE_DIR");
    return source != nullptr ? source : ".";
}

// A file that cannot be opened reads as empty text, which the tests below catch with their
// ASSERTs.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The manual page's ENVIRONMENT section: each variable (the bold line after .TP) with the
// words set in bold in its paragraph.
std::map<std::string, std::set<std::string>> manual_environment() {
    std::istringstream page(read_file(source_dir() / "packaging/pluvo.1"));
    std::map<std::string, std::set<std::string>> found;
    std::string line, current;
    bool inside = false, named = false;
    while (std::getline(page, line)) {
        // Every ".SH" heading opens or closes a section, so only lines under ENVIRONMENT are read.
        if (line.starts_with(".SH ")) {
            inside = line == ".SH ENVIRONMENT";
            continue;
        }
        if (!inside) continue;
        // ".TP" marks the next bold line as a variable's name, not one of its values.
        if (line == ".TP") {
            named = true;
            continue;
        }
        if (!line.starts_with(".B ") && !line.starts_with(".BR ")) continue;
        // Only the first word after the macro is kept, so ".BR NAME ," yields NAME without the
        // punctuation.
        std::string word = line.substr(line.find(' ') + 1);
        word = word.substr(0, word.find(' '));
        if (named) {
            current = word;
            // The name gets an entry even with no bold words, so a variable without values is
            // still listed.
            found[current];
            named = false;
        } else if (!current.empty()) {
            found[current].insert(word);
        }
    }
    return found;
}

TEST(Environment, TheManualPageDescribesTheVariablesTheProgramReads) {
    const auto manual = manual_environment();
    ASSERT_FALSE(manual.empty()) << "no ENVIRONMENT section in packaging/pluvo.1";
    std::set<std::string> listed;
    for (const EnvironmentVariable& v : program_environment()) {
        listed.insert(std::string(v.name));
        SCOPED_TRACE(std::string(v.name));
        const auto it = manual.find(std::string(v.name));
        if (it == manual.end()) {
            ADD_FAILURE() << v.name << " is not in the manual page";
            continue;
        }
        // The values the program tells apart are those the page names, no others.
        if (!v.values.empty()) {
            // When the program tells values apart, the page's bold words must be exactly that set;
            // a variable with no values is only checked for being present.
            EXPECT_EQ(it->second, std::set<std::string>(v.values.begin(), v.values.end()));
        }
    }
    // The other direction: every variable the page names must be one the program reads.
    for (const auto& [name, words] : manual) EXPECT_TRUE(listed.contains(name)) << name << " is not read";
}

TEST(Environment, TheReadmeNamesPluvosOwnVariablesAndNoOthers) {
    const std::string readme = read_file(source_dir() / "README.md");
    const std::size_t start = readme.find("\n## Environment\n");
    ASSERT_NE(start, std::string::npos) << "README.md has no Environment section";
    // The section runs to the next "## " heading or to the end of the file.
    const std::size_t end = readme.find("\n## ", start + 1);
    const std::string section = readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::set<std::string> named;
    // An item is a list line that starts with a backquoted upper-case name.
    const std::regex item(R"(\n- `([A-Z][A-Z0-9_]*)`)");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), item); it != std::sregex_iterator(); ++it) {
        named.insert((*it)[1]);
    }
    std::set<std::string> listed;
    for (const EnvironmentVariable& v : program_environment()) {
        listed.insert(std::string(v.name));
        // Only PLUVO_ variables must appear in README, but every name it lists must be one the
        // program reads.
        if (v.name.starts_with("PLUVO_")) {
            EXPECT_TRUE(named.contains(std::string(v.name))) << v.name;
        }
    }
    for (const std::string& name : named) EXPECT_TRUE(listed.contains(name)) << name << " is not read";
}

// What the sources read: every variable named in a getenv or an environment reader's call.
TEST(Environment, TheListIsWhatTheSourcesRead) {
    std::set<std::string> read;
    std::string sources;
    // Captures the quoted upper-case name passed straight to getenv or env.
    const std::regex call(R"re((?:getenv|env)\("([A-Z][A-Z0-9_]*)"\))re");
    for (const auto& entry : fs::recursive_directory_iterator(source_dir() / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string text = read_file(entry.path());
        sources += text;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
            read.insert((*it)[1]);
        }
    }
    // PLUVO_DATA_DIR is one variable the sources read; without it the folder was wrong and every
    // other check would mislead.
    ASSERT_TRUE(read.contains("PLUVO_DATA_DIR")) << "the sources were not found";
    std::set<std::string> direct;
    for (const EnvironmentVariable& v : program_environment()) {
        // A variable with no readBy must be read by a direct call, and the set of those must equal
        // what the scan found. A variable with a readBy only needs that function to be called
        // somewhere in the sources.
        if (v.readBy.empty()) {
            direct.insert(std::string(v.name));
        } else {
            EXPECT_NE(sources.find(std::string(v.readBy) + "("), std::string::npos) << v.name << " via " << v.readBy;
        }
    }
    EXPECT_EQ(read, direct);
}

}  // namespace
}  // namespace pluvo
