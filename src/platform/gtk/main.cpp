// The Pluvo program on the Linux desktop.
#include "app/run.h"
#include "config/assets.h"
#include "platform/clock.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/sensors/linux_sensors.h"
#include "platform/threads.h"

// Function-local statics, not locals, so the shell and the platform objects live until the process
// ends rather than only until main returns.
int main(int argc, char** argv) {
    static pluvo::gtk::GtkShell shell(argc, argv);
    static pluvo::SystemClock clock;
    static pluvo::PosixThreads threads;
    static pluvo::LinuxSensors sensors;

    // The platform only points at the statics above and owns none of them.
    pluvo::Platform platform;
    platform.clock = &clock;
    platform.threads = &threads;
    platform.sensors = &sensors;
    pluvo::run(shell, platform, pluvo::embedded_asset_table(), pluvo::process_env());
}
