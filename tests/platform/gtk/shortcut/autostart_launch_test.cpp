#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gtk/system/xdg_autostart.h"
#include "support/env_guard.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

namespace fs = std::filesystem;

void store_pid(GDesktopAppInfo*, GPid pid, gpointer data) {
    *static_cast<GPid*>(data) = pid;
}

// A temporary folder that is also XDG_CONFIG_HOME; both undone at the end, whatever happens.
struct LaunchFolder {
    testing::TempDir folder{"launch"};
    const fs::path root = folder.path();
    testing::EnvGuard config{"XDG_CONFIG_HOME", (root / "config").string()};
};

// The entry is read and started by GLib's desktop-entry launcher, the one desktop sessions
// use for autostart: the program at an awkward path must start, with --autostart.
TEST(AutostartEntry, StartsTheProgramWithAutostart) {
    LaunchFolder temp;
    ASSERT_FALSE(temp.root.empty());
    const fs::path& root = temp.root;
    // No % in it: GLib looks for the program before it expands %% back to %, so it cannot
    // start a program whose path has one, however the entry is written.
    const fs::path folder = root / "My \"odd\" $HOME `id` back\\slash 'dir'";
    fs::create_directories(folder);
    const fs::path program = folder / "pluvo";
    const fs::path out = root / "argv.txt";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << out.string() << "'\n";
    }
    fs::permissions(program, fs::perms::owner_all);

    // A launch announces itself on the session bus; there is none to reach in a test.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pluvo-test-bus", 1);
    XdgAutostart autostart("app.pluvo.desktop", program.string());
    ASSERT_EQ(autostart.enable_start_at_sign_in(), std::nullopt);
    auto entry = autostart.entry_path();
    ASSERT_TRUE(entry.ok());

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry->c_str());
    ASSERT_NE(info, nullptr) << "GLib does not accept the entry";
    GPid pid = 0;
    GError* error = nullptr;
    const gboolean launched =
        g_desktop_app_info_launch_uris_as_manager(info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                                  nullptr, nullptr, store_pid, &pid, &error);
    EXPECT_TRUE(launched) << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(info);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(testing::read_file(out), program.string() + "\n--autostart\n");
}

}  // namespace
}  // namespace pluvo
