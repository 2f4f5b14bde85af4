#pragma once

// The outside world as the core reaches it: every backend the core uses, handed in at
// start-up (the gtk backend in the program, the sim backend in tests). Nothing in the core
// finds these through globals. Later subsystems add their interfaces here.
//
// This folder's own files are the interfaces and what both backends and the core share
// beside them: the monitors' geometry (desktop.cpp), key names (key_combination.cpp), local
// time from a unix time (clock.cpp) and the panic hook (panic.cpp). What works only on the
// real machine (its threads, clocks and autostart folder) is the gtk backend's, in gtk/system.

namespace pluvo {

class Clock;
class Threads;
class Shell;
class Sensors;
class GlobalShortcuts;
class StartAtSignIn;
class Tray;
class Desktop;

struct Platform {
    Clock* clock = nullptr;
    Threads* threads = nullptr;
    Shell* shell = nullptr;
    Sensors* sensors = nullptr;
    GlobalShortcuts* shortcuts = nullptr;
    StartAtSignIn* autostart = nullptr;
    Tray* tray = nullptr;
    Desktop* desktop = nullptr;
};

}  // namespace pluvo
