// Reads idle time the way the program does in a Wayland session, from outside (never installed):
//   pluvo-idle-probe <seconds>
//       prints where idle time is read from and two readings (ms) that many seconds apart:
//       "ext-idle-notify-v1 1004 4006"; "none" where nothing tells idle time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/gtk/sensors/linux_sensors.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pluvo-idle-probe <seconds>\n");
        return 2;
    }
    pluvo::LinuxSensorsConfig config;
    config.wayland_session = true;
    pluvo::LinuxSensors sensors(config);
    if (!sensors.idle_time_known()) {
        std::printf("none\n");
        return 0;
    }
    // The compositor's first notice comes a second after it is asked for.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto first = sensors.idle_millis();
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[1])));
    const auto second = sensors.idle_millis();
    std::printf("%s %llu %llu\n", pluvo::idle_service_name(sensors.idle_service()),
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(second));
    return 0;
}
