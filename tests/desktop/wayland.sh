#!/usr/bin/env bash
# The real program in a Wayland session: weston's headless backend with XWayland, a session bus
# of our own with fakes for the compositor's idle monitor and the desktop portal's global
# shortcuts. Checked from outside: the X window tree, the store file, the fakes' records
# and the program's standard error.
#   tests/desktop/wayland.sh            uses build/default
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
source tests/desktop/lib.sh
desktop_init wayland "$program"
python=/usr/bin/python3
fakes=tests/desktop/fake_desktop_services.py
for tool in weston Xwayland; do
  command -v "$tool" >/dev/null || { echo "wayland: $tool is not installed" >&2; exit 1; }
done
"$python" -c 'import dbus, dbus.service, gi' 2>/dev/null || { echo "wayland: python3-dbus and python3-gi are not installed" >&2; exit 1; }

# ---- the session: weston with XWayland in a runtime folder of its own ----
export XDG_RUNTIME_DIR=$work/run XDG_SESSION_TYPE=wayland
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# XWayland's socket folder, made by the first X server of the machine.
[ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }
export WAYLAND_DISPLAY=wayland-pluvo
weston --backend=headless-backend.so --xwayland --socket="$WAYLAND_DISPLAY" --width=1920 --height=1080 \
  --idle-time=0 --log="$work/weston.log" >/dev/null 2>&1 &
started+=($!)
# weston picks a free X display number and says which.
x_display() { sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" 2>/dev/null | head -n1; }
x_display_known() { [ -n "$(x_display)" ]; }
wait_for 200 x_display_known || { echo "wayland: weston did not start XWayland" >&2; tail -n 20 "$work/weston.log" >&2; exit 1; }
export DISPLAY=$(x_display)
# XWayland itself starts with its first client.
wait_for 300 xwininfo -root >/dev/null 2>&1 || { echo "wayland: XWayland does not answer" >&2; exit 1; }
export NO_AT_BRIDGE=1 PLUVO_NO_AUTOSTART=1
unset PLUVO_DEMO GDK_BACKEND

# A private session bus with the fakes: <bus file> <fake services arguments...>
start_bus() {
  local file=$1; shift
  "${private_bus[@]}" --print-address=3 3>"$file" >/dev/null 2>&1 &
  started+=($!)
  wait_for 50 test -s "$file"
  if (($#)); then
    "$python" "$fakes" --address "$(head -n1 "$file")" --ready-fd 4 "$@" 4>"$file.ready" 2>"$file.err" &
    started+=($!)
    wait_for 100 grep -sqx ready "$file.ready" || { echo "wayland: the fake services did not start" >&2; exit 1; }
  fi
}

# ---- helpers on the program's windows ----
# Lines of our windows: "<id> <width>x<height>+<x>+<y>", the place relative to the parent (the
# window manager frames the dashboard, not the companions).
our_windows() { xwininfo -root -tree | awk '/\("pluvo" "Pluvo"\)/ { split($0, a, ")"); split(a[2], g, " "); print $1, g[1] }'; }
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ { print $3 }'; }
# viewable_at <width>x<height>+<x>+<y>
viewable_at() { local id; id=$(our_windows | awk -v g="$1" '$2 == g { print $1; exit }'); [ -n "$id" ] && [ "$(map_state "$id")" = IsViewable ]; }
viewable_sized() { local id; id=$(our_windows | awk -v s="$1" 'index($2, s "+") == 1 { print $1; exit }'); [ -n "$id" ] && [ "$(map_state "$id")" = IsViewable ]; }
portal_press() {
  dbus-send --bus="$1" --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
    test.FakePortal.Press >/dev/null 2>&1
}
# What GTK says when it runs on Wayland, or about our windows at all.
no_gtk_complaints() { ! grep -Eq 'CRITICAL|temporary window without parent|need an X11 display' "$1"; }

# ---- 1. the welcome flow: companions at their places, idle time from the compositor ----
echo "wayland: start-up in a Wayland session"
start_bus "$work/bus1" --mutter-idle 1000 --portal --record "$work/calls1"
data=$work/data
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus1") PLUVO_DATA_DIR=$data "$program" >"$work/run1.log" 2>&1 &
pid=$!
started+=($pid)
check "the store is written" wait_for 200 store_valid "$data/pluvo.json"
check "the island is mapped at the top centre, 480 x 182" wait_for 200 viewable_at 480x182+720+0
# It appears at +1692+750 and may set off walking at once: anywhere on the floor is its place.
pet_on_floor() {
  local id; id=$(our_windows | awk '$2 ~ /^300x330\+[0-9]+\+750$/ { print $1; exit }')
  [ -n "$id" ] && [ "$(map_state "$id")" = IsViewable ]
}
check "the pet is mapped on the floor" wait_for 200 pet_on_floor
our_windows | awk '$2 ~ /^300x330/ { print "  (the pet at " $2 ")" }'
check "the welcome flow opens the dashboard" wait_for 200 viewable_sized 1000x680
dashboard_painted() {
  local id; id=$(our_windows | awk 'index($2, "1000x680+") == 1 { print $1; exit }'); [ -n "$id" ] || return 1
  import -window "$id" "$work/dash.png" 2>/dev/null || return 1
  [ "$(convert "$work/dash.png" -format '%[fx:standard_deviation > 0.01]' info: 2>/dev/null)" = 1 ]
}
check "its page is painted" wait_for 200 dashboard_painted
cp "$work/dash.png" "$shots/wayland-dashboard.png" 2>/dev/null
check "the sensors ask the compositor for idle time" wait_for 200 recorded "$work/calls1" GetIdletime
check "the shortcut comes with the portal's session, under our one token" \
  wait_for 100 recorded "$work/calls1" "CreateSession pluvo log-drink CTRL+ALT+w"
check "the shortcut is bound through the portal, the stored keys preferred" \
  wait_for 100 recorded "$work/calls1" "BindShortcuts log-drink CTRL+ALT+w"
kill -TERM "$pid"
check "SIGTERM ends it with code 0" exited_with "$pid" 0
check "no GTK criticals, no Wayland-only warnings" no_gtk_complaints "$work/run1.log"
check "nothing said about idle time or the shortcut" bash -c "! grep -Eq '^(sensors|shortcut):' '$work/run1.log'"

# ---- 2. a portal press logs a drink; an explicit GDK_BACKEND is overridden ----
echo "wayland: the shortcut through the portal"
data2=$work/data2
mkdir -p "$data2"
shortcut_store "$data/pluvo.json" "$data2/pluvo.json"
bus1=$(head -n1 "$work/bus1")
GDK_BACKEND=wayland DBUS_SESSION_BUS_ADDRESS=$bus1 PLUVO_DATA_DIR=$data2 "$program" >"$work/run2.log" 2>&1 &
pid=$!
started+=($pid)
check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
check "no drink at first" entries_are "$data2/pluvo.json" "0 undefined undefined"
# The binding goes on beside the main loop: the press waits until this run has asked for it.
check "this run binds its shortcut too" wait_for 100 said_times "$work/calls1" "BindShortcuts log-drink" 2
check "the portal reports a press" portal_press "$bus1"
check "a portal press logs 250 ml of water, as Ctrl+Alt+W does" wait_for 100 entries_are "$data2/pluvo.json" "1 250 water"
check "GDK_BACKEND=wayland: one line says it is overridden" said_times "$work/run2.log" "GDK_BACKEND=wayland is overridden" 1
check "... and the windows are X11 ones all the same" wait_for 100 viewable_sized 300x330
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0
check "no GTK criticals" no_gtk_complaints "$work/run2.log"

# ---- 3. a desktop without the compositor's services: the X server, and said once ----
echo "wayland: a desktop that offers neither"
start_bus "$work/bus3"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus3") PLUVO_DATA_DIR=$data2 "$program" >"$work/run3.log" 2>&1 &
pid=$!
started+=($pid)
check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
# Debian 12's XWayland has no screen saver extension, and weston no idle notices.
check "one line says pauses and time away cannot be seen" \
  said_times "$work/run3.log" "^sensors: this desktop tells no idle time: natural pauses and time away cannot be seen" 1
check "one line says the X11 grab takes the shortcut" said_times "$work/run3.log" "^shortcut: no desktop portal offers global shortcuts" 1
xdotool key ctrl+alt+w
check "the X11 grab still takes Ctrl+Alt+W typed into an X11 window" wait_for 100 entries_are "$data2/pluvo.json" "2 250 water"
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0
check "no GTK criticals" no_gtk_complaints "$work/run3.log"

# ---- 4. portals that cannot serve the shortcut: the X11 grab, within the answer limit ----
# One never answers CreateSession (a backend that fails); one answers BindShortcuts with code 0
# and nothing bound. The program's windows must not wait for them: the welcome flow's
# dashboard is made and painted on the main loop, so it paints only while the loop turns.
for kind in silent empty; do
  echo "wayland: a portal that cannot serve the shortcut ($kind)"
  start_bus "$work/bus-$kind" --mutter-idle 1000 --portal "$kind" --record "$work/calls-$kind"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus-$kind") PLUVO_DATA_DIR=$work/data-$kind "$program" >"$work/run-$kind.log" 2>&1 &
  pid=$!
  started+=($pid)
  check "the portal is asked with the stored keys" wait_for 200 recorded "$work/calls-$kind" "CreateSession pluvo log-drink CTRL+ALT+w"
  check "the island is mapped" wait_for 200 viewable_at 480x182+720+0
  check "... and the welcome flow's page is painted" wait_for 200 dashboard_painted
  # The limit is 5 s: the line comes well within 10 s of asking.
  check "one line says the X11 grab takes the shortcut" \
    wait_for 100 said_times "$work/run-$kind.log" "^shortcut: the desktop portal .*; the X11 key grab takes the shortcut" 1
  xdotool key ctrl+alt+w
  check "... and it takes Ctrl+Alt+W: 250 ml of water" wait_for 100 entries_are "$work/data-$kind/pluvo.json" "1 250 water"
  kill -TERM "$pid"
  check "it ends on SIGTERM" exited_with "$pid" 0
  check "no GTK criticals" no_gtk_complaints "$work/run-$kind.log"
done

desktop_report
