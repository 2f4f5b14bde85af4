/*
 * Tests how the Linux sensors decide whether the program runs packaged in a sandbox and whether a
 * package manager installed it. packaged_from and listed_by_dpkg get explicit inputs and a
 * temporary root. packaged_environment reads the environment, which ScopedEnv sets and restores,
 * plus an info file under the given root. The process-wide answers must match what LinuxSensors
 * reports, and the packaged one must stay fixed after the environment changes.
 */
#include "platform/gtk/sensors/packaged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "linux_sensors/test_processes.h"
#include "platform/gtk/sensors/linux_sensors.h"

namespace pluvo {
namespace {

// Any one mark is enough, and an empty FLATPAK_ID or SNAP counts the same as an unset one.
TEST(Packaged, FromTheSandboxMarks) {
    struct Case {
        const char* name;
        const char* flatpak_id;
        const char* snap;
        bool info_file;
        bool packaged;
    };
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

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied into a string, because the pointer getenv returns belongs to the
    // environment that setenv then changes.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Restores the saved value, or unsets the variable if it had none, so a variable that was
    // absent before stays absent.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Not copyable, so each scope restores its variable exactly once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Kept as a pointer, so the name passed in must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Both variables are cleared first so the host's own environment cannot make the first check true.
// Each nested scope sets one variable and undoes it on leaving, and the info file is checked only
// after both are gone again.
TEST(Packaged, ReadsTheEnvironmentAndTheInfoFile) {
    test::TempDir root;
    {
        ScopedEnv flatpak("FLATPAK_ID", nullptr);
        ScopedEnv snap("SNAP", nullptr);
        EXPECT_FALSE(packaged_environment(root.path()));
        {
            ScopedEnv id("FLATPAK_ID", "org.example.Water");
            EXPECT_TRUE(packaged_environment(root.path()));
        }
        {
            ScopedEnv in_snap("SNAP", "/snap/water/3");
            EXPECT_TRUE(packaged_environment(root.path()));
        }
        // With both variables unset, the file .flatpak-info at the root alone makes the answer
        // true.
        test::write_file(root.path() + "/.flatpak-info", "[Application]\nname=org.example.Water\n");
        EXPECT_TRUE(packaged_environment(root.path()));
    }
}

// The first answer is read, then the environment is flipped toward the opposite answer.
// process_is_packaged must still give the first value, so it does not read the environment again.
TEST(Packaged, TheProcessAnswerIsComputedOnce) {
    LinuxSensorsConfig config;
    config.x_display = ":65533";
    const bool first = LinuxSensors(config).packaged();
    EXPECT_EQ(first, process_is_packaged());
    ScopedEnv snap("SNAP", first ? nullptr : "/snap/water/3");
    ScopedEnv flatpak("FLATPAK_ID", first ? nullptr : "org.example.Water");
    EXPECT_EQ(process_is_packaged(), first);
}

// The package's list file under var/lib/dpkg/info must hold the program path as a whole line. A
// prefix of a listed path, a relative path, a path in another package's list, or a missing list
// gives false. A package name containing a slash is refused even though it would lead back to the
// same list file.
TEST(Packaged, InstalledWhenDpkgListsThisVeryFile) {
    test::TempDir root;
    test::write_file(root.path() + "/var/lib/dpkg/info/pluvo.list",
                     "/.\n/usr\n/usr/bin\n/usr/bin/pluvo\n/usr/share/applications/app.pluvo.desktop\n");
    test::write_file(root.path() + "/var/lib/dpkg/info/other.list", "/usr/bin/other\n");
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

// Both the sensors and the process-wide answer must give false for this test program, which no
// package lists.
TEST(Packaged, TheTestProgramIsNoInstalledPackage) {
    LinuxSensorsConfig config;
    config.x_display = ":65533";
    EXPECT_FALSE(LinuxSensors(config).installed_by_package_manager());
    EXPECT_FALSE(process_installed_by_package_manager());
}

}  // namespace
}  // namespace pluvo
