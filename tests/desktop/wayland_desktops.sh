#!/usr/bin/env bash
# The real program on real Wayland desktops of Debian 12, each in namespaces of its own (mount
# and network: the compositors take X display :0, its lock in /tmp and its abstract socket), with its own X
# display, runtime folder and session bus, where the desktop's own services are started as
# they are in a session of it:
#   kde     KWin 5.27 (kwin_wayland --virtual --xwayland, which serves kglobalaccel itself) and
#           xdg-desktop-portal-kde: the shortcut goes through the portal, a press is
#           kglobalaccel's invokeShortcut, idle time comes from ext-idle-notify-v1 (its
#           ScreenSaver tells none on Wayland)
#   gnome   mutter 43 headless: its portal serves no global shortcuts, so the X11 grab takes them;
#           idle time from mutter's IdleMonitor
# Each: a press logs 250 ml, no shortcut settings are opened, and the idle time read grows
# while nothing is typed. Needs root (for the namespaces) and the desktops' packages:
#   apt-get install kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde mutter (tools/install-deps.sh)
#   tests/desktop/wayland_desktops.sh [kde] [gnome]     uses build/default
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
probe=$build/tests/desktop/pluvo-idle-probe
desktops=("$@")
((${#desktops[@]})) || desktops=(kde gnome)

# Each desktop in namespaces of its own: this script again, inside them.
if [ -z "${PLUVO_DESKTOP_NAMESPACE:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "wayland-desktops: needs root for its namespaces" >&2; exit 1; }
  status=0
  for desktop in "${desktops[@]}"; do
    PLUVO_DESKTOP_NAMESPACE=1 unshare --mount --net --propagation private "$0" "$desktop" || status=1
  done
  exit "$status"
fi

desktop=${desktops[0]}
# A /tmp of its own: the compositors' XWayland takes the first display whose /tmp/.X<n>-lock
# names no live process, and another check's XWayland beside this one would take :0 from it.
mount -t tmpfs tmpfs /tmp && chmod 1777 /tmp
source tests/desktop/lib.sh
desktop_init "wayland-$desktop" "$program" "$probe"
# What the desktop's bus started (portals, settings daemons) is ours too: everything in this
# network namespace ends with the check.
end_namespace() {
  local me p pids=()
  me=$(readlink /proc/$$/ns/net)
  for p in /proc/[0-9]*; do
    p=${p#/proc/}
    [ "$p" = $$ ] || [ "$(readlink "/proc/$p/ns/net" 2>/dev/null)" != "$me" ] || pids+=("$p")
  done
  ((${#pids[@]})) || return 0
  kill -TERM "${pids[@]}" 2>/dev/null
  for _ in $(seq 30); do kill -0 "${pids[@]}" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "${pids[@]}" 2>/dev/null
}
trap 'desktop_cleanup; end_namespace' EXIT
case $desktop in
  kde) tools=(kwin_wayland /usr/libexec/xdg-desktop-portal /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde) ;;
  gnome) tools=(mutter /usr/libexec/xdg-desktop-portal) ;;
  *) echo "wayland-desktops: no desktop '$desktop' (kde, gnome)" >&2; exit 2 ;;
esac
for tool in "${tools[@]}" dbus-monitor dbus-update-activation-environment; do
  command -v "$tool" >/dev/null || { echo "wayland-$desktop: $tool is not installed" >&2; exit 1; }
done

# ---- the session: private X sockets, runtime and home folders, the desktop's bus ----
mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-pluvo DISPLAY=:0
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The desktop's own bus: its services, the portal among them, are started as they are asked for.
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
started+=($!)
wait_for 50 test -s "$work/bus" || { echo "wayland-$desktop: no session bus" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
# Every portal method call on it, to see which the program makes.
dbus-monitor "type='method_call',interface='org.freedesktop.portal.GlobalShortcuts'" >"$work/portal-calls" 2>/dev/null &
started+=($!)

if [ "$desktop" = kde ]; then
  export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
  # The installed binary carries a file capability, which an exec without it refuses: a copy
  # has none.
  cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
  "$work/kwin_wayland" --virtual --xwayland --socket "$WAYLAND_DISPLAY" --width 1920 --height 1080 \
    >"$work/compositor.log" 2>&1 &
else
  export XDG_CURRENT_DESKTOP=GNOME
  mutter --headless --virtual-monitor 1920x1080 --wayland --wayland-display="$WAYLAND_DISPLAY" \
    >"$work/compositor.log" 2>&1 &
fi
started+=($!)
wait_for 300 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || { echo "wayland-$desktop: the compositor did not start" >&2; tail -n 20 "$work/compositor.log" >&2; exit 1; }
# mutter's XWayland takes only clients with its cookie.
if [ "$desktop" = gnome ]; then
  xauthority() { compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*"; }
  wait_for 100 xauthority >/dev/null || { echo "wayland-gnome: mutter made no XWayland cookie" >&2; exit 1; }
  export XAUTHORITY=$(xauthority | head -n1)
fi
# XWayland starts with its first client.
wait_for 300 xwininfo -root >/dev/null 2>&1 || { echo "wayland-$desktop: XWayland does not answer" >&2; tail -n 20 "$work/compositor.log" >&2; exit 1; }
dbus-update-activation-environment HOME XDG_RUNTIME_DIR XDG_SESSION_TYPE XDG_CURRENT_DESKTOP WAYLAND_DISPLAY DISPLAY \
  ${KDE_FULL_SESSION:+KDE_FULL_SESSION KDE_SESSION_VERSION} ${XAUTHORITY:+XAUTHORITY}
export NO_AT_BRIDGE=1 PLUVO_NO_AUTOSTART=1
unset PLUVO_DEMO GDK_BACKEND

kglobalaccel_has_pluvo() {
  dbus-send --print-reply --dest=org.kde.kglobalaccel /kglobalaccel org.kde.KGlobalAccel.allComponents 2>/dev/null |
    grep -q '"/component/pluvo"'
}
press() {
  if [ "$desktop" = kde ]; then
    dbus-send --print-reply --dest=org.kde.kglobalaccel /component/pluvo org.kde.kglobalaccel.Component.invokeShortcut \
      string:log-drink >/dev/null 2>&1
  else
    xdotool key ctrl+alt+w
  fi
}
idle_grows() {  # idle_grows <service>: two readings 3 s apart from there, the second 2.5 s later
  local service first second
  read -r service first second < <("$probe" 3)
  echo "  ($service: $first ms, then $second ms)"
  [ "$service" = "$1" ] && [ "$second" -ge $((first + 2500)) ]
}

# ---- the program ----
echo "wayland-$desktop: the shortcut and idle time"
export PLUVO_DATA_DIR=$work/data
"$program" >"$work/run.log" 2>&1 &
pid=$!
started+=($pid)
check "the store is written" wait_for 300 store_valid "$PLUVO_DATA_DIR/pluvo.json"
check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
if [ "$desktop" = kde ]; then
  check "kglobalaccel has Pluvo's shortcut" wait_for 150 kglobalaccel_has_pluvo
  check "nothing said about the shortcut or idle time" bash -c "! grep -Eq '^(shortcut|sensors):' '$work/run.log'"
  check "the portal was asked for a session" grep -q 'member=CreateSession' "$work/portal-calls"
  check "the portal is not asked to bind again (which opens its shortcut settings)" \
    bash -c "! grep -q 'member=BindShortcuts' '$work/portal-calls'"
  idle_service=ext-idle-notify-v1
else
  # Its portal serves no global shortcuts (though with another desktop's backend installed,
  # the portal may offer them and fail).
  check "one line says the X11 grab takes the shortcut" \
    wait_for 100 said_times "$work/run.log" "^shortcut: .*; the X11 key grab takes the shortcut" 1
  check "nothing said about idle time" bash -c "! grep -q '^sensors:' '$work/run.log'"
  idle_service=org.gnome.Mutter.IdleMonitor
fi
check "a press logs 250 ml of water" press
check "... in the store" wait_for 100 entries_are "$PLUVO_DATA_DIR/pluvo.json" "1 250 water"
check "the idle time read grows while nothing is typed" idle_grows "$idle_service"
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0

if [ "$desktop" = kde ]; then
  # Plasma's portal binds the shortcut even where another program holds its keys, and its
  # shortcut service then gives Pluvo's none: a press does nothing, but invokeShortcut still
  # fires it, so only what the program says shows it.
  echo "wayland-kde: the keys held by another program"
  accel() { dbus-send --print-reply --dest=org.kde.kglobalaccel /kglobalaccel "org.kde.KGlobalAccel.$1" "${@:2}"; }
  other=(array:string:"pluvo-check-other","take-keys","Another program","Take the keys")
  ctrl_alt_w=$((0x04000000 | 0x08000000 | 0x57))  # Qt's Control, Alt and W
  forget_pluvo() { accel unregister string:pluvo string:log-drink >/dev/null; }
  take_keys() {
    accel doRegister "${other[@]}" >/dev/null || return 1
    accel setShortcut "${other[@]}" array:int32:$ctrl_alt_w uint32:6 | grep -qw "$ctrl_alt_w"
  }
  check "Pluvo's shortcut is forgotten" forget_pluvo
  check "another program takes Control+Alt+W" take_keys
  PLUVO_DATA_DIR=$work/data-taken "$program" >"$work/run-taken.log" 2>&1 &
  pid=$!
  started+=($pid)
  check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
  check "one line says the desktop gave the keys to another program, and where to choose others" \
    wait_for 100 said_times "$work/run-taken.log" \
    "^shortcut: the desktop gave the keys Control+Alt+KeyW to another program, so they log no drink; choose other keys for Pluvo's shortcut in the desktop's settings" 1
  kill -TERM "$pid"
  check "it ends on SIGTERM" exited_with "$pid" 0
fi
desktop_report
