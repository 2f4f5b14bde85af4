#include "support/gtk/test_display.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "support/processes.h"

namespace pluvo::testing {
namespace {

struct Server {
    bool tried = false;
    std::optional<ServerProcess> process;
    std::optional<std::string> display;
    std::string why_not;
};

Server& server() {
    static Server s;
    return s;
}

// Stops the server after the last test, so no Xvfb outlives the test program.
class StopServer : public ::testing::Environment {
public:
    void TearDown() override { server().process.reset(); }
};

[[maybe_unused]] ::testing::Environment* const stop_server =
    ::testing::AddGlobalTestEnvironment(new StopServer);

void start() {
    Server& s = server();
    s.tried = true;
    if (!program_installed("Xvfb")) {
        s.why_not = "Xvfb is not installed";
        return;
    }
    // Xvfb writes its display number once it accepts clients.
    s.process = ServerProcess::start({"Xvfb", "-displayfd", "{fd}", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    if (!s.process) {
        s.why_not = "Xvfb did not start";
        return;
    }
    const std::string display = ":" + s.process->first_line();
    setenv("DISPLAY", display.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    // No accessibility bus and no session bus: nothing may start daemons behind the tests.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pluvo-test-bus", 1);
    if (!gtk_init_check(nullptr, nullptr)) {
        s.why_not = "GTK cannot open " + display;
        return;
    }
    s.display = display;
}

}  // namespace

std::optional<std::string> test_display(std::string* why_not) {
    if (!server().tried) start();
    if (why_not) *why_not = server().why_not;
    return server().display;
}

}  // namespace pluvo::testing
