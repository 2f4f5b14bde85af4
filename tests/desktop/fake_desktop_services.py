#!/usr/bin/python3
"""Stand-ins for what a Wayland desktop offers on the session bus, for the tests.

  --mutter-idle 1000,310000       org.gnome.Mutter.IdleMonitor answers these idle times (ms) in turn,
  --screensaver-idle 2000         org.freedesktop.ScreenSaver's GetSessionIdleTime likewise; the last repeats
  --slow-start [SECONDS]          ... and each answers its first question that late (half a
                                  second unless said), as a compositor busy with a starting session
  --portal [KIND]                 org.freedesktop.portal.Desktop offers GlobalShortcuts, and
                                  binds: binds what BindShortcuts asks for (the default)
                                  refuses: refuses every binding (response 1, as a user's "cancel")
                                  empty: answers BindShortcuts with code 0 and no shortcut bound
                                  silent: never answers CreateSession (a backend that fails)
                                  with-session: binds the shortcuts that CreateSession's options
                                    carry and lists them in its answer; BindShortcuts binds nothing
                                    and opens the desktop's shortcut settings (recorded)
  --answer-after SECONDS          ... and answers a binding that much later, as a desktop whose
                                  dialog waits for its user
  --record FILE                   one line per call: GetIdletime, GetSessionIdleTime,
                                  CreateSession <session token> [<id> <preferred trigger>],
                                  BindShortcuts <id> <preferred trigger>, OpenSettings, Close
  --ready-fd N                    writes "ready" there once every name is owned

The test interface test.FakePortal on the portal's object: Press() sends Activated and then
Deactivated for the shortcut bound last; PressElsewhere() sends Activated to the same program for
the same shortcut id, but naming a session of another program's.
"""
import argparse
import os
import sys

import dbus
import dbus.bus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PORTAL_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"


class Script:
    def __init__(self, text, slow_start):
        self.values = [int(v) for v in text.split(",")]
        self.late = slow_start  # seconds, 0 for none

    def next(self):
        return self.values.pop(0) if len(self.values) > 1 else self.values[0]

    def answer(self, ok, wrap):
        """Answers with the next value, the first one late under --slow-start."""
        value = wrap(self.next())
        if self.late:
            GLib.timeout_add(int(self.late * 1000), lambda: ok(value) and False)
            self.late = 0
        else:
            ok(value)


def request_path(sender, token):
    return "%s/request/%s/%s" % (PORTAL_PATH, sender[1:].replace(".", "_"), token)


def record(args, line):
    if args.record:
        with open(args.record, "a") as f:
            f.write(line + "\n")


class IdleMonitor(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, "/org/gnome/Mutter/IdleMonitor/Core")
        self.args, self.script = args, Script(args.mutter_idle, args.slow_start)

    @dbus.service.method("org.gnome.Mutter.IdleMonitor", out_signature="t", async_callbacks=("ok", "err"))
    def GetIdletime(self, ok, err):
        record(self.args, "GetIdletime")
        self.script.answer(ok, dbus.UInt64)


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.args, self.script = args, Script(args.screensaver_idle, args.slow_start)

    @dbus.service.method("org.freedesktop.ScreenSaver", out_signature="u", async_callbacks=("ok", "err"))
    def GetSessionIdleTime(self, ok, err):
        record(self.args, "GetSessionIdleTime")
        self.script.answer(ok, dbus.UInt32)

    @dbus.service.method("org.freedesktop.ScreenSaver", out_signature="b")
    def GetActive(self):
        return False


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.path, self.portal = path, portal

    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        record(self.portal.args, "Close")
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, PORTAL_PATH)
        self.bus, self.args = bus, args
        self.sessions = {}  # path -> (owner, [bound shortcut ids])
        self.last = None

    def respond(self, sender, token, code, results, after=0.0):
        """after: seconds to wait before answering."""
        path = request_path(sender, token)
        message = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
        message.set_destination(sender)
        message.append(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
        # After the method's own reply, as a real portal answers.
        send = lambda: self.bus.send_message(message) and False
        if after:
            GLib.timeout_add(int(after * 1000), send)
        else:
            GLib.idle_add(send)
        return dbus.ObjectPath(path)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    def bind(self, session, shortcuts):
        """Binds the shortcuts in the session; their list as the answer carries it."""
        ids = [str(s[0]) for s in shortcuts]
        self.sessions[session] = (self.sessions[session][0], ids)
        self.last = session
        return dbus.Array([(i, dbus.Dictionary({"trigger_description": "Ctrl+Alt+W"}, signature="sv"))
                           for i in ids], signature="(sa{sv})")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        token = str(options["session_handle_token"])
        shortcuts = options.get("shortcuts", [])
        record(self.args, " ".join(["CreateSession", token] + ["%s %s" % (i, p.get("preferred_trigger", "-"))
                                                                  for i, p in shortcuts]))
        path = "%s/session/%s/%s" % (PORTAL_PATH, sender[1:].replace(".", "_"), token)
        self.sessions[path] = (sender, [])
        Session(self.bus, path, self)
        results = {"session_handle": dbus.String(path)}
        if self.args.portal == "with-session":
            results["shortcuts"] = self.bind(path, shortcuts)
        if self.args.portal == "silent":
            return dbus.ObjectPath(request_path(sender, options["handle_token"]))  # no Response ever
        return self.respond(sender, options["handle_token"], 0, results)

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        for shortcut_id, props in shortcuts:
            record(self.args, "BindShortcuts %s %s" % (shortcut_id, props.get("preferred_trigger", "-")))
        after = self.args.answer_after
        if self.args.portal == "refuses" or session not in self.sessions:
            return self.respond(sender, options["handle_token"], 1, {}, after)
        if self.args.portal in ("empty", "with-session"):
            if self.args.portal == "with-session":
                record(self.args, "OpenSettings")
            return self.respond(sender, options["handle_token"], 0, {"shortcuts": dbus.Array([], signature="(sa{sv})")},
                                after)
        return self.respond(sender, options["handle_token"], 0, {"shortcuts": self.bind(session, shortcuts)}, after)

    def emit(self, member, session, shortcut_id, named=None):
        """named: the session the signal names, when not the one it is bound in."""
        owner = self.sessions[session][0]
        message = dbus.lowlevel.SignalMessage(PORTAL_PATH, SHORTCUTS, member)
        message.set_destination(owner)
        message.append(dbus.ObjectPath(named or session), shortcut_id, dbus.UInt64(0),
                       dbus.Dictionary({}, signature="sv"))
        self.bus.send_message(message)

    def bound_last(self):
        if self.last not in self.sessions:
            raise dbus.exceptions.DBusException("nothing is bound")
        return self.sessions[self.last][1]

    @dbus.service.method("test.FakePortal")
    def Press(self):
        for shortcut_id in self.bound_last():
            self.emit("Activated", self.last, shortcut_id)
            self.emit("Deactivated", self.last, shortcut_id)

    @dbus.service.method("test.FakePortal")
    def PressElsewhere(self):
        for shortcut_id in self.bound_last():
            self.emit("Activated", self.last, shortcut_id, "%s/session/1_999/another_program" % PORTAL_PATH)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--mutter-idle")
    parser.add_argument("--screensaver-idle")
    parser.add_argument("--slow-start", nargs="?", type=float, const=0.5, default=0.0)
    parser.add_argument("--portal", nargs="?", const="binds",
                        choices=["binds", "refuses", "empty", "silent", "with-session"])
    parser.add_argument("--answer-after", type=float, default=0.0)
    parser.add_argument("--record")
    parser.add_argument("--ready-fd", type=int)
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(args.address)
    keep = []
    if args.mutter_idle:
        keep += [IdleMonitor(bus, args), dbus.service.BusName("org.gnome.Mutter.IdleMonitor", bus)]
    if args.screensaver_idle:
        keep += [ScreenSaver(bus, args), dbus.service.BusName("org.freedesktop.ScreenSaver", bus)]
    if args.portal:
        keep += [Portal(bus, args), dbus.service.BusName("org.freedesktop.portal.Desktop", bus)]
    if args.ready_fd is not None:
        os.write(args.ready_fd, b"ready\n")
        os.close(args.ready_fd)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del keep


if __name__ == "__main__":
    sys.exit(main())
