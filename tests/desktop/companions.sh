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
source tests/desktop/lib.sh
desktop_init companions "$stand_in" "$recorder"

# ---- a display of our own, its compositor and session bus ----
start_desktop
unset PLUVO_DEMO

# Another program's window under the whole screen; it records the presses it gets.
"$recorder" 0 0 1920 1080 >"$work/presses" 2>"$work/recorder.err" &
started+=($!)
wait_for 50 grep -qx ready "$work/presses" || { echo "companions: the recorder did not start" >&2; exit 1; }

# A panel takes the bottom 40 pixels of the screen, as the desktop announces.
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1920, 1040"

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

echo "companions: the shortcut's first press opens the shown island"
xdotool mousemove 300 700
sleep 0.5
xdotool key ctrl+alt+w
check "the island opens" wait_for 30 screen_is 960 120 "$green"
cp "$work/screen.png" "$shots/island-shortcut.png"
check "... and no drink is logged" stays 10 drinks_are "111"

echo "companions: dragging the island to the left edge"
xdotool mousemove 960 100
sleep 0.5
xdotool mousemove 300 700
sleep 1
island_at() { xwininfo -root -children | grep "(\"pluvo\" \"Pluvo\")" | grep -q " $1 "; }
side_is() { node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
                     process.exit(d.settings.islandSide === process.argv[2] ? 0 : 1);' "$data/pluvo.json" "$1" 2>/dev/null; }
xdotool mousemove 867 15
sleep 0.3
xdotool mousedown 1
check "a press on the grip grows the island over the work area" wait_for 30 island_at "1920x1040+0+0"
xdotool mousemove 400 500
sleep 0.3
xdotool mousemove 40 540
sleep 0.3
import -window root "$shots/island-carried.png"
xdotool mouseup 1
check "the drop at the left edge puts it there, centred in the work area" wait_for 30 island_at "232x256+0+392"
check "... and stores the side" wait_for 30 side_is left
import -window root "$shots/island-left-side.png"

kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
check "it ends on SIGTERM" bash -c "! kill -0 $pid 2>/dev/null"
check "no panic was logged" test ! -e "$data/panic.log"

echo "companions: the pet, and the scale from Xft.dpi"
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	144"
data2=$work/data2
mkdir -p "$data2"
node -e 'const fs = require("fs");
         fs.writeFileSync(process.argv[1], JSON.stringify({ version: 1,
           settings: { onboarded: true, showIsland: true, showPet: true, petEnergy: "still" } }));' \
  "$data2/pluvo.json"
PLUVO_DATA_DIR=$data2 "$stand_in" >"$work/run2.log" 2>&1 &
pid=$!
started+=($pid)
pet_geometry() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / 450x495\+/ { split($0, a, ")"); split(a[2], g, " "); print g[1]; exit }'; }
pet_shown() { local g; g=$(pet_geometry); [ -n "$g" ] && [ "$(map_state "$(xwininfo -root -children | awk '/ 450x495\+/ { print $1; exit }')")" = IsViewable ]; }
check "at 144 DPI the island window is 720 x 273 at (600, 0)" wait_for 200 island_at "720x273+600+0"
check "the walking pet's window is shown, 450 x 495 at that scale" wait_for 200 pet_shown
sleep 2
geometry=$(pet_geometry)
px=$(echo "$geometry" | cut -d+ -f2)
py=$(echo "$geometry" | cut -d+ -f3)
echo "  the pet window: $geometry"
import -window root "$shots/pet-resting.png"
xdotool mousemove $((px + 10)) $((py + 10)) click 1
check "a press in the pet window's empty corner reaches the window below" wait_for 30 pressed_at $((px + 10)) $((py + 10))
xdotool mousemove $((px + 225)) $((py + 450))
sleep 0.3
xdotool click 1
check "a press on the pet's body does not" stays 10 bash -c "! grep -q 'press $((px + 225)) $((py + 450))' '$work/presses'"
xdotool mousemove 10 10
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
check "it ends on SIGTERM" bash -c "! kill -0 $pid 2>/dev/null"
check "no panic was logged" test ! -e "$data2/panic.log"

if ((failures)); then
  echo "companions: $failures check(s) failed"
  tail -n 20 "$work/run.log"
  exit 1
fi
echo "companions: all checks passed"
