#!/usr/bin/env bash
# The island in the real program under Xvfb with a compositor: its place, click-through beside
# the pill, hover, a press on the pill, a test reminder and the showIsland setting, checked from
# outside (xwininfo, another program's window, the store file, screenshots).
#   tests/desktop/companions.sh            uses build/default
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
stand_in=$build/tests/desktop/pluvo-stand-in
recorder=$build/tests/desktop/pluvo-click-recorder
for exe in "$stand_in" "$recorder"; do
  [ -x "$exe" ] || { echo "companions: $exe is missing (build first)" >&2; exit 1; }
done
for tool in Xvfb xcompmgr dbus-daemon xwininfo import convert node xdotool; do
  command -v "$tool" >/dev/null || { echo "companions: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pluvo-companions.XXXXXX)
shots=$build/tests/desktop
mkdir -p "$shots"
started=()
failures=0

cleanup() {
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill -TERM "${started[i]}" 2>/dev/null; done
  for pid in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

check() {
  local what=$1; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failures=$((failures + 1)); fi
}
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  "$@"
}
stays() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" || return 1; sleep 0.1; done
}

# ---- a display of our own, its compositor and session bus ----
# The server picks a free display number and writes it to the file.
Xvfb -displayfd 6 -screen 0 1920x1080x24 -nolisten tcp 6>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
wait_for 100 grep -q '[0-9]' "$work/display" || { echo "companions: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
xcompmgr >"$work/xcompmgr.log" 2>&1 &
started+=($!)
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
started+=($!)
wait_for 50 test -s "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export NO_AT_BRIDGE=1 PLUVO_NO_AUTOSTART=1
unset PLUVO_DEMO

# Another program's window under the top of the screen; it records the presses it gets.
"$recorder" 0 0 1920 400 >"$work/presses" 2>"$work/recorder.err" &
started+=($!)
wait_for 50 grep -qx ready "$work/presses" || { echo "companions: the recorder did not start" >&2; exit 1; }

# Onboarded, island shown, no walking pet (the pet's own checks are elsewhere).
data=$work/data
mkdir -p "$data"
node -e 'const fs = require("fs");
         fs.writeFileSync(process.argv[1], JSON.stringify({ version: 1,
           settings: { onboarded: true, showIsland: true, islandSide: "top", showPet: false, petPeek: false } }));' \
  "$data/pluvo.json"
PLUVO_DATA_DIR=$data "$stand_in" >"$work/run.log" 2>&1 &
pid=$!
started+=($pid)

island_line() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / 480x182\+/ { print; exit }'; }
island_id() { island_line | awk '{ print $1 }'; }
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ { print $3 }'; }
island_viewable() { local id; id=$(island_id); [ -n "$id" ] && [ "$(map_state "$id")" = IsViewable ]; }
island_unmapped() { local id; id=$(island_id); [ -n "$id" ] && [ "$(map_state "$id")" = IsUnMapped ]; }
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info: 2>/dev/null; }
# The colour at a point of the screen is <r,g,b>.
screen_is() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  [ "$(pixel "$work/screen.png" "$1" "$2")" = "$3" ]
}
green=46,204,64
blue=0,116,217
drinks() { node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
                    console.log(d.day.entries.map((e) => e.ml).join(" "));' "$data/pluvo.json" 2>/dev/null; }
drinks_are() { [ "$(drinks)" = "$1" ]; }
pressed_at() { grep -qx "press $1 $2" "$work/presses"; }

echo "companions: the island at its edge"
check "the island is shown" wait_for 200 island_viewable
check "at the top centre of the 1920 x 1080 screen, 480 x 182" bash -c "xwininfo -root -children | grep -q '480x182+720+0'"
check "the store is written with no drinks" wait_for 100 drinks_are ""
sleep 1
import -window root "$shots/island-collapsed.png"

echo "companions: clicks beside the pill reach the window below"
xdotool mousemove 760 120 click 1
check "the other program got the press at (760, 120)" wait_for 30 pressed_at 760 120
xdotool mousemove 1150 20 click 1
check "... and at (1150, 20), right of the pill" wait_for 30 pressed_at 1150 20
check "the page got neither" stays 10 drinks_are ""

echo "companions: hovering the pill opens it"
xdotool mousemove 960 15
check "the island draws its open panel" wait_for 30 screen_is 960 120 "$green"
cp "$work/screen.png" "$shots/island-hovered.png"
xdotool click 1
check "a press on the open pill reaches the page (it logs 111 ml)" wait_for 30 drinks_are "111"
check "... not the window below" bash -c "! grep -q 'press 960 15' '$work/presses'"

echo "companions: a test reminder peeks"
xdotool click 3
check "the island draws the reminder" wait_for 30 screen_is 960 60 "$blue"
cp "$work/screen.png" "$shots/island-peek.png"

echo "companions: leaving closes it again"
xdotool mousemove 300 700
sleep 1
import -window root "$shots/island-left.png"
xdotool mousemove 760 120 click 1
check "beside the pill the press goes through again" wait_for 30 bash -c "[ \$(grep -c 'press 760 120' '$work/presses') = 2 ]"

echo "companions: the showIsland setting"
xdotool mousemove 960 15
wait_for 30 screen_is 960 120 "$green" >/dev/null
xdotool click 2
check "showIsland off hides the island" wait_for 30 island_unmapped
check "... and on again shows it" wait_for 60 island_viewable
check "... in the same place" bash -c "xwininfo -root -children | grep -q '480x182+720+0'"

kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
check "it ends on SIGTERM" bash -c "! kill -0 $pid 2>/dev/null"
check "no panic was logged" test ! -e "$data/panic.log"

if ((failures)); then
  echo "companions: $failures check(s) failed"
  tail -n 20 "$work/run.log"
  exit 1
fi
echo "companions: all checks passed"
