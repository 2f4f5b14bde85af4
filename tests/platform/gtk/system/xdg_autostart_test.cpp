/*
 * Tests XdgAutostart against a temporary config folder made for each test: enabling writes an
 * autostart desktop entry, disabling removes it, and the query reads any existing entry to decide
 * whether it counts as on. The fixture points XDG_CONFIG_HOME at a subfolder of its own TempDir
 * through EnvGuard and builds the object under test from the same members. Parameterised suites
 * cover how existing entries are read, how the program path is quoted on the Exec line, and how
 * the config folder is chosen. Other tests cover replacement by rename, folder modes, unreadable
 * entries and refused paths or identifiers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/gtk/system/xdg_autostart.h"
#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

namespace fs = std::filesystem;

// The identifier already ends in .desktop and entry() appends another, so the expected file name
// is app.pluvo.desktop.desktop, as ConfigFolder also checks.
constexpr const char* kId = "app.pluvo.desktop";

using testing::EnvGuard;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A fresh XDG_CONFIG_HOME per test.
class XdgAutostartTest : public ::testing::Test {
protected:
    // Computed from config_, so it does not follow later changes a test makes to XDG_CONFIG_HOME
    // through config_env_.
    fs::path entry() const { return config_ / "autostart" / (std::string(kId) + ".desktop"); }

    // Members initialise in declaration order: root_ needs folder_, config_ needs root_, and
    // config_env_ needs config_. The config folder itself is never created here, so enabling must
    // create it.
    TempDir folder_{"autostart"};
    const fs::path root_ = folder_.path();
    const fs::path config_ = root_ / "config";
    EnvGuard config_env_{"XDG_CONFIG_HOME", config_.string()};
    // Tests that need another program path or identifier build their own XdgAutostart instead of
    // this one.
    XdgAutostart autostart_{kId, "/opt/Pluvo/pluvo"};
};

TEST_F(XdgAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    ASSERT_FALSE(root_.empty());
    auto before = autostart_.start_at_sign_in_enabled();
    ASSERT_TRUE(before.ok()) << before.error();
    EXPECT_FALSE(*before);

    // Success is reported as no error message, that is std::nullopt.
    ASSERT_EQ(autostart_.enable_start_at_sign_in(), std::nullopt);
    EXPECT_EQ(read_file(entry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Pluvo\n"
              "Exec=\"/opt/Pluvo/pluvo\" --autostart\n"
              "X-GNOME-Autostart-enabled=true\n");
    auto after = autostart_.start_at_sign_in_enabled();
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_TRUE(*after);

    ASSERT_EQ(autostart_.disable_start_at_sign_in(), std::nullopt);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(*autostart_.start_at_sign_in_enabled());
    // The second disable finds no file and must still succeed.
    EXPECT_EQ(autostart_.disable_start_at_sign_in(), std::nullopt) << "nothing to remove is fine";
}

struct EntryCase {
    const char* text;
    bool enabled;
};

class ExistingEntry : public XdgAutostartTest, public ::testing::WithParamInterface<EntryCase> {};

// The entry is written by hand, so only the query's reading of the file is exercised.
TEST_P(ExistingEntry, CountsAsEnabledUnlessHiddenOrSwitchedOff) {
    fs::create_directories(entry().parent_path());
    write_file(entry(), GetParam().text);
    auto enabled = autostart_.start_at_sign_in_enabled();
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_EQ(*enabled, GetParam().enabled);
}

// An empty file, a commented-out key, or Hidden=true in another group leaves the entry on;
// Hidden=true in [Desktop Entry] (also with CRLF line ends and spaces around '=') or
// X-GNOME-Autostart-enabled=false turns it off.
INSTANTIATE_TEST_SUITE_P(
    Entries, ExistingEntry,
    ::testing::Values(
        EntryCase{"", true},
        EntryCase{"[Desktop Entry]\nType=Application\nExec=/usr/bin/pluvo --autostart\n", true},
        EntryCase{"[Desktop Entry]\nHidden=true\n", false},
        EntryCase{"[Desktop Entry]\r\nHidden = true\r\n", false},
        EntryCase{"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        EntryCase{"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
        EntryCase{"# Hidden=true\n[Desktop Entry]\nName=Pluvo\n", true},
        EntryCase{"[Desktop Action quit]\nHidden=true\n[Desktop Entry]\nName=Pluvo\n", true}));

// Enabling over an entry that has Hidden=true must leave it counted as on.
TEST_F(XdgAutostartTest, EnableTurnsAHiddenEntryBackOn) {
    fs::create_directories(entry().parent_path());
    write_file(entry(), "[Desktop Entry]\nHidden=true\n");
    ASSERT_EQ(autostart_.enable_start_at_sign_in(), std::nullopt);
    EXPECT_TRUE(*autostart_.start_at_sign_in_enabled());
}

// The entry is replaced by a rename: a reader holding the old file keeps the old text whole,
// and no temporary file is left behind.
TEST_F(XdgAutostartTest, WriteReplacesTheEntryAtomically) {
    fs::create_directories(entry().parent_path());
    write_file(entry(), "[Desktop Entry]\nHidden=true\n");
    const fs::path old_link = root_ / "old-entry";
    // A hard link shares the inode: writing the entry in place would change what old_link reads,
    // while a rename leaves old_link with the old text.
    fs::create_hard_link(entry(), old_link);

    ASSERT_EQ(autostart_.enable_start_at_sign_in(), std::nullopt);
    EXPECT_EQ(read_file(old_link), "[Desktop Entry]\nHidden=true\n");
    EXPECT_NE(read_file(entry()).find("Exec="), std::string::npos);

    // The entry must be the only file left in the autostart folder, so a leftover temporary file
    // fails here.
    int files = 0;
    for (const auto& e : fs::directory_iterator(entry().parent_path())) {
        ++files;
        EXPECT_EQ(e.path(), entry());
    }
    EXPECT_EQ(files, 1);
}

struct ExecCase {
    const char* program;
    const char* exec_line;
};

class ExecQuoting : public XdgAutostartTest, public ::testing::WithParamInterface<ExecCase> {};

// Inside the quotes ", `, $ and \ take a backslash, and the file's own escaping then doubles
// each backslash; % is doubled because it starts a field code.
TEST_P(ExecQuoting, KeepsThePathWhole) {
    XdgAutostart autostart(kId, GetParam().program);
    ASSERT_EQ(autostart.enable_start_at_sign_in(), std::nullopt);
    const std::string text = read_file(entry());
    // The surrounding newlines make the match cover the whole Exec line, not a prefix of it.
    EXPECT_NE(text.find(std::string("\n") + GetParam().exec_line + "\n"), std::string::npos)
        << text;
}

// Worked example: a double quote becomes \\" (one backslash from the Exec quoting, doubled by the
// file's escaping), and a literal backslash becomes four. A single quote needs nothing, and a tab
// character is written as the two characters \t.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExecQuoting,
    ::testing::Values(
        ExecCase{"/home/ann/My Apps/pluvo", R"(Exec="/home/ann/My Apps/pluvo" --autostart)"},
        ExecCase{R"(/home/ann/"quoted" dir/pluvo)",
                 R"(Exec="/home/ann/\\"quoted\\" dir/pluvo" --autostart)"},
        ExecCase{"/opt/it's/pluvo", R"(Exec="/opt/it's/pluvo" --autostart)"},
        ExecCase{"/opt/$HOME/pluvo", R"(Exec="/opt/\\$HOME/pluvo" --autostart)"},
        ExecCase{"/opt/`id`/pluvo", R"(Exec="/opt/\\`id\\`/pluvo" --autostart)"},
        ExecCase{R"(/opt/back\slash/pluvo)", R"(Exec="/opt/back\\\\slash/pluvo" --autostart)"},
        ExecCase{"/opt/100%/pluvo", R"(Exec="/opt/100%%/pluvo" --autostart)"},
        ExecCase{"/opt/tab\there/pluvo", R"(Exec="/opt/tab\there/pluvo" --autostart)"}));

// Relative paths, an empty path and a path that is not valid UTF-8 are all refused, and none
// leaves an entry behind.
TEST_F(XdgAutostartTest, RefusesAProgramPathItCannotWrite) {
    for (const char* program : {"pluvo", "bin/pluvo", "", "/opt/\xff/pluvo"}) {
        XdgAutostart autostart(kId, program);
        EXPECT_NE(autostart.enable_start_at_sign_in(), std::nullopt) << program;
    }
    EXPECT_FALSE(fs::exists(entry()));
}

// Something is there but cannot be read as the entry: the answer is an error, not "off".
TEST_F(XdgAutostartTest, QueryFailsWhenTheEntryCannotBeRead) {
    // A directory at the entry's own path makes both the query and the removal fail.
    fs::create_directories(entry());  // a folder where the entry should be
    EXPECT_FALSE(autostart_.start_at_sign_in_enabled().ok());
    EXPECT_NE(autostart_.disable_start_at_sign_in(), std::nullopt);
    fs::remove(entry());

    // Next, a plain file where the autostart folder should be: the query's error must name the
    // entry path, and enable cannot create the folder.
    fs::remove(entry().parent_path());
    write_file(entry().parent_path(), "not a folder");
    auto answer = autostart_.start_at_sign_in_enabled();
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find(entry().string()), std::string::npos) << answer.error();
    EXPECT_NE(autostart_.enable_start_at_sign_in(), std::nullopt);
}

TEST_F(XdgAutostartTest, QueryFailsWhenTheEntryIsUnreadable) {
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not stop root";
    fs::create_directories(entry().parent_path());
    write_file(entry(), "[Desktop Entry]\n");
    // Mode 0 leaves the file present but unreadable, which must be an error rather than "off".
    chmod(entry().c_str(), 0);
    EXPECT_FALSE(autostart_.start_at_sign_in_enabled().ok());
}

struct FolderCase {
    std::optional<std::string> xdg_config_home;  // relative to the test folder when not absolute
    const char* expected;                        // relative to the test folder
};

class ConfigFolder : public XdgAutostartTest, public ::testing::WithParamInterface<FolderCase> {};

// XDG_CONFIG_HOME counts only when it is an absolute path; otherwise ~/.config.
TEST_P(ConfigFolder, FollowsTheBaseDirectoryRules) {
    EnvGuard home("HOME", (root_ / "home").string());
    auto value = GetParam().xdg_config_home;
    // A leading '+' marks a value to be made absolute inside the test folder, whose path is only
    // known at run time.
    if (value && !value->empty() && value->front() == '+')
        value = (root_ / value->substr(1)).string();
    config_env_.set("XDG_CONFIG_HOME", value);
    // The environment was changed after autostart_ was built, so entry_path must read it at the
    // call.
    auto path = autostart_.entry_path();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path,
              (root_ / GetParam().expected / "autostart" / "app.pluvo.desktop.desktop").string());
}

// Unset, empty and relative values all fall back to $HOME/.config.
INSTANTIATE_TEST_SUITE_P(
    Environment, ConfigFolder,
    ::testing::Values(FolderCase{"+cfg", "cfg"},  // "+": an absolute path in the test folder
                      FolderCase{std::nullopt, "home/.config"}, FolderCase{"", "home/.config"},
                      FolderCase{"relative/cfg", "home/.config"}));

TEST_F(XdgAutostartTest, EnableCreatesMissingFoldersPrivately) {
    // Neither a nor b exists yet, so enabling must create the whole chain.
    config_env_.set("XDG_CONFIG_HOME", (root_ / "a" / "b").string());
    ASSERT_EQ(autostart_.enable_start_at_sign_in(), std::nullopt);
    struct stat st {};
    ASSERT_EQ(stat((root_ / "a" / "b" / "autostart").c_str(), &st), 0);
    // The autostart folder it creates must have mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(*autostart_.start_at_sign_in_enabled());
}

// Identifiers that are empty, are "..", or contain a slash cannot name one file inside the
// autostart folder, so entry_path, the query and enable all refuse them.
TEST(XdgAutostart, IdentifierMustNameAFile) {
    for (const char* id : {"", "..", "../pluvo", "a/b"}) {
        XdgAutostart autostart(id, "/opt/pluvo");
        EXPECT_FALSE(autostart.entry_path().ok()) << id;
        EXPECT_FALSE(autostart.start_at_sign_in_enabled().ok()) << id;
        EXPECT_NE(autostart.enable_start_at_sign_in(), std::nullopt) << id;
    }
}

}  // namespace
}  // namespace pluvo
