#!/usr/bin/env bash
# The real program under Xvfb, with a compositor and a session bus of its own, driven and
# checked from outside: the store file, the X window tree, screenshots, signals and exit codes.
#   tests/desktop/run.sh            uses build/default
#   PLUVO_BUILD_DIR=build/x tests/desktop/run.sh
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
stand_in=$build/tests/desktop/pluvo-stand-in
grab_keys=$build/tests/desktop/pluvo-grab-keys
for exe in "$program" "$stand_in" "$grab_keys"; do
  [ -x "$exe" ] || { echo "desktop: $exe is missing (build first)" >&2; exit 1; }
done
for tool in Xvfb xcompmgr dbus-daemon xwininfo import convert node xdotool; do
  command -v "$tool" >/dev/null || { echo "desktop: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pluvo-desktop.XXXXXX)
shots=$build/tests/desktop
mkdir -p "$shots"
started=()   # every process this script starts, ended in reverse order
failures=0

cleanup() {
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[i]}
    kill -TERM "$pid" 2>/dev/null
  done
  for pid in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failures=$((failures + 1)); fi
}

# Polls a condition for up to <tenths> tenths of a second.
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  "$@"
}

# ---- the display, the compositor, the session bus ----
display=""
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "desktop: no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
started+=($!)
export DISPLAY=$display
wait_for 100 xwininfo -root >/dev/null 2>&1 || { echo "desktop: Xvfb did not start" >&2; exit 1; }
xcompmgr >"$work/xcompmgr.log" 2>&1 &
started+=($!)
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
started+=($!)
wait_for 50 test -s "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export NO_AT_BRIDGE=1 PLUVO_NO_AUTOSTART=1
unset PLUVO_DATA_DIR PLUVO_DEMO

# ---- helpers on the program's windows ----
# Lines of our top-level windows: "<id> <width>x<height>".
our_windows() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ { split($0, a, ")"); split(a[2], g, " "); split(g[1], s, "+"); print $1, s[1] }'; }
window_of_size() { our_windows | awk -v s="$1" '$2 == s { print $1; exit }'; }
map_state() { xwininfo -id "$1" | awk '/Map State:/ { print $3 }'; }
window_viewable() { local id; id=$(window_of_size "$1"); [ -n "$id" ] && [ "$(map_state "$id")" = IsViewable ]; }
window_hidden() { local id; id=$(window_of_size "$1"); [ -n "$id" ] && [ "$(map_state "$id")" = IsUnMapped ]; }
store_valid() {
  node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
           if (!(d.version >= 1 && d.settings && d.day)) process.exit(1);' "$1" 2>/dev/null
}
pixel() {  # pixel <png> <x> <y> -> "r,g,b"
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info: 2>/dev/null
}
is_green() { local p; p=$(pixel "$1" "$2" "$3"); [ "$p" = "46,204,64" ]; }
# The dashboard's page has painted something besides its background.
dashboard_painted() {
  local id; id=$(window_of_size 1000x680); [ -n "$id" ] || return 1
  import -window "$id" "$work/dash.png" 2>/dev/null || return 1
  [ "$(convert "$work/dash.png" -format '%[fx:standard_deviation > 0.01]' info: 2>/dev/null)" = 1 ]
}
exited_with() {  # exited_with <pid> <code>: waits for the process (it is our child)
  local pid=$1 code
  for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"; code=$?
  [ "$code" = "$2" ]
}
# The web processes of the program end with it.
children_gone() { local c; for c in "$@"; do kill -0 "$c" 2>/dev/null && return 1; done; return 0; }

# ---- 1. start-up, store, hidden companions, screenshot, SIGTERM ----
echo "desktop: start-up with its own data folder"
data=$work/data
PLUVO_DATA_DIR=$data "$program" >"$work/run1.log" 2>&1 &
pid=$!
started+=($pid)
check "the store is written" wait_for 200 store_valid "$data/pluvo.json"
check "the island window exists, hidden" wait_for 100 window_hidden 240x40
check "the pet window exists, hidden" wait_for 100 window_hidden 136x124
check "the welcome flow opens the dashboard" wait_for 100 window_viewable 1000x680
check "the dashboard page is painted" wait_for 200 dashboard_painted
import -window root "$shots/screenshot.png"
echo "  screenshot: $shots/screenshot.png"
children=$(pgrep -P "$pid" | tr '\n' ' ')
check "SIGTERM ends it with code 0" bash -c "kill -TERM $pid"
check "... and it exits" exited_with "$pid" 0
check "the store is intact" store_valid "$data/pluvo.json"
check "no temporary store file is left" test ! -e "$data/pluvo.json.tmp"
check "no panic was logged" test ! -e "$data/panic.log"
# shellcheck disable=SC2086
check "its web processes end with it" wait_for 100 children_gone $children

# ---- 2. the bridge and the policy, on the stand-in pages ----
echo "desktop: a page's command answered through the bridge"
data2=$work/data2
PLUVO_DATA_DIR=$data2 "$stand_in" >"$work/run2.log" 2>&1 &
pid=$!
started+=($pid)
check "the store is written" wait_for 200 store_valid "$data2/pluvo.json"
bridge_answered() {
  local id; id=$(window_of_size 1000x680); [ -n "$id" ] || return 1
  import -window "$id" "$work/probe.png" 2>/dev/null || return 1
  is_green "$work/probe.png" 500 142 && is_green "$work/probe.png" 500 218
}
check "the core answered the page, and the policy blocked an unlisted inline script" wait_for 200 bridge_answered
cp "$work/probe.png" "$shots/bridge.png" 2>/dev/null
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0

# ---- 3. one instance per session: a second launch brings up the first one's dashboard ----
echo "desktop: a second launch"
home=$work/home
mkdir -p "$home/run" "$home/data/app.pluvo.desktop" && chmod 700 "$home/run"
# No welcome flow: the dashboard stays closed until the second launch asks for it.
node -e 'const fs = require("fs"); const store = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
         store.settings.onboarded = true; fs.writeFileSync(process.argv[2], JSON.stringify(store));' \
  "$data/pluvo.json" "$home/data/app.pluvo.desktop/pluvo.json"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
"$program" >"$work/run3.log" 2>&1 &
pid=$!
started+=($pid)
check "the first instance takes the guard" wait_for 200 test -S "$home/run/app.pluvo.desktop.sock"
check "its windows exist, hidden" wait_for 100 window_hidden 136x124
no_dashboard() { ! window_viewable 1000x680; }
check "no dashboard at first" no_dashboard
timeout 30 "$program" --from-second-launch >"$work/run4.log" 2>&1
check "the second launch ends with code 0" test $? = 0
check "the first instance brings up its dashboard" wait_for 200 window_viewable 1000x680
check "the first instance still runs" kill -0 "$pid"
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0
check "its store is intact" store_valid "$home/data/app.pluvo.desktop/pluvo.json"
check "the guard is given back" test ! -e "$home/run/app.pluvo.desktop.sock"

# ---- 4. the global shortcut: a press logs the middle glass of water ----
echo "desktop: the global shortcut"
data4=$work/data4
mkdir -p "$data4"
# Onboarded, so a press is not the welcome flow's; the island is not placed yet, so it stays
# hidden and the press logs a drink.
node -e 'const fs = require("fs"); const store = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
         store.settings.onboarded = true; store.settings.hotkey = true;
         store.settings.shortcut = "Control+Alt+KeyW"; store.day.entries = [];
         fs.writeFileSync(process.argv[2], JSON.stringify(store));' \
  "$data/pluvo.json" "$data4/pluvo.json"
# "<count> <ml> <kind>" of the day's entries, the last one's amount and kind.
entries() {
  node -e 'const e = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).day.entries;
           const l = e[e.length - 1] || {}; console.log(e.length, l.ml, l.kind);' "$1" 2>/dev/null
}
entries_are() { [ "$(entries "$1")" = "$2" ]; }
# Holds for the whole of <tenths> tenths of a second.
stays() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" || return 1; sleep 0.1; done
}
# Setup starts the engine thread right after it registered the shortcut.
engine_running() { grep -qx pluvo-engine /proc/"$1"/task/*/comm 2>/dev/null; }
PLUVO_DATA_DIR=$data4 "$program" >"$work/run5.log" 2>&1 &
pid=$!
started+=($pid)
check "its windows exist, hidden" wait_for 200 window_hidden 136x124
check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
check "no drink at first" entries_are "$data4/pluvo.json" "0 undefined undefined"
xdotool key ctrl+alt+w
check "a press logs 250 ml of water" wait_for 100 entries_are "$data4/pluvo.json" "1 250 water"
sleep 1   # past the repeat window, so the next press counts as a new one
xdotool keydown ctrl+alt+w; sleep 2; xdotool keyup ctrl+alt+w
check "holding the keys for two seconds logs one drink" wait_for 100 entries_are "$data4/pluvo.json" "2 250 water"
check "... and no more" stays 10 entries_are "$data4/pluvo.json" "2 250 water"
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0

echo "desktop: the shortcut held by another program"
"$grab_keys" >"$work/grab.out" 2>"$work/grab.err" &
grabber=$!
started+=($grabber)
check "another program grabs Control+Alt+W" wait_for 50 grep -qx grabbed "$work/grab.out"
PLUVO_DATA_DIR=$data4 "$program" >"$work/run6.log" 2>&1 &
pid=$!
started+=($pid)
check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
xdotool key ctrl+alt+w
check "the other program's keys log nothing" stays 20 entries_are "$data4/pluvo.json" "2 250 water"
kill -TERM "$grabber"
wait "$grabber" 2>/dev/null
xdotool key ctrl+alt+w
check "the shortcut was not registered: once the keys are free a press still logs nothing" \
  stays 20 entries_are "$data4/pluvo.json" "2 250 water"
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0

PLUVO_BUILD_DIR=$build tests/desktop/dashboard_reopen.sh || failures=$((failures + 1))

if ((failures)); then
  echo "desktop: $failures check(s) failed"
  for f in "$work"/run*.log; do echo "--- $f"; tail -n 20 "$f"; done
  exit 1
fi
echo "desktop: all checks passed"
