/*
 * Tests how the program tells whether it runs packaged or installed: the sandbox marks judged
 * alone, the same marks read from the environment and from a root directory's .flatpak-info, an
 * answer for the process computed only once, and dpkg file lists matched against the program's own
 * path.
 */
#include "platform/gtk/sensors/packaged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/sensors/linux_sensors.h"
#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

TEST(Packaged, FromTheSandboxMarks) {
    struct Case {
        const char* name;
        const char* flatpak_id;
        const char* snap;
        bool info_file;
        bool packaged;
    };
    // An empty FLATPAK_ID or SNAP counts as unset; only a non-empty value or the info file marks
    // the program packaged.
    const std::vector<Case> cases = {
        {"plain install", nullptr, nullptr, false, false},
        {"flatpak id", "org.example.Water", nullptr, false, true},
        {"flatpak info file only", nullptr, nullptr, true, true},
        {"snap", nullptr, "/snap/water/12", false, true},
        {"empty values are unset", "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(packaged_from(c.flatpak_id, c.snap, c.info_file), c.packaged);
    }
}

TEST(Packaged, ReadsTheEnvironmentAndTheInfoFile) {
    testing::TempDir root;
    {
        // Both variables are cleared first, and each inner block sets one only within its scope,
        // so each check sees a single mark.
        testing::EnvGuard flatpak("FLATPAK_ID", std::nullopt);
        testing::EnvGuard snap("SNAP", std::nullopt);
        EXPECT_FALSE(packaged_environment(root.path()));
        {
            testing::EnvGuard id("FLATPAK_ID", "org.example.Water");
            EXPECT_TRUE(packaged_environment(root.path()));
        }
        {
            testing::EnvGuard in_snap("SNAP", "/snap/water/3");
            EXPECT_TRUE(packaged_environment(root.path()));
        }
        testing::write_file(root.path() / ".flatpak-info", "[Application]\nname=org.example.Water\n");
        EXPECT_TRUE(packaged_environment(root.path()));
    }
}

TEST(Packaged, TheProcessAnswerIsComputedOnce) {
    LinuxSensorsConfig config;
    config.x_display = ":65533";
    const bool first = LinuxSensors(config).packaged();
    EXPECT_EQ(first, process_is_packaged());
    // The environment is turned towards the opposite answer: both marks set if the first answer
    // was no, both cleared if yes; an unchanged result shows the value was kept from the first
    // call.
    testing::EnvGuard snap("SNAP", first ? std::nullopt : std::optional<std::string>("/snap/water/3"));
    testing::EnvGuard flatpak("FLATPAK_ID", first ? std::nullopt : std::optional<std::string>("org.example.Water"));
    EXPECT_EQ(process_is_packaged(), first);
}

TEST(Packaged, InstalledWhenDpkgListsThisVeryFile) {
    testing::TempDir root;
    // A list holds one absolute path per line; only a whole line equal to the program path counts,
    // so a prefix or a relative path does not match, and a package name with a slash is refused
    // even where it would lead to the same list.
    testing::write_file(root.path() / "var/lib/dpkg/info/pluvo.list",
                     "/.\n/usr\n/usr/bin\n/usr/bin/pluvo\n/usr/share/applications/app.pluvo.desktop\n");
    testing::write_file(root.path() / "var/lib/dpkg/info/other.list", "/usr/bin/other\n");
    struct Case {
        const char* name;
        const char* package;
        const char* program;
        bool installed;
    };
    const std::vector<Case> cases{
        {"the package's program", "pluvo", "/usr/bin/pluvo", true},
        {"a copy started by hand", "pluvo", "/home/u/pluvo/build/default/pluvo", false},
        {"a prefix of a listed path", "pluvo", "/usr/bin/pluv", false},
        {"another package's file", "other", "/usr/bin/pluvo", false},
        {"no such package", "absent", "/usr/bin/pluvo", false},
        {"a relative path", "pluvo", "usr/bin/pluvo", false},
        {"a package name with a slash", "../info/pluvo", "/usr/bin/pluvo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed_by_dpkg(root.path(), c.package, c.program), c.installed);
    }
}

// The test binary is in no dpkg list, so both the sensors' answer and the process-wide one are
// false.
TEST(Packaged, TheTestProgramIsNoInstalledPackage) {
    LinuxSensorsConfig config;
    config.x_display = ":65533";
    EXPECT_FALSE(LinuxSensors(config).installed_by_package_manager());
    EXPECT_FALSE(process_installed_by_package_manager());
}

}  // namespace
}  // namespace pluvo
