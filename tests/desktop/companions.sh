#!/usr/bin/env bash
# The island in the real program under Xvfb with a compositor: its place, click-through beside
# the pill, hover, a press on its drink button, the dashboard's test reminder and the showIsland
# setting from the tray's menu, checked from outside (xwininfo, another program's window, the
# store file, screenshots).
#   tests/desktop/companions.sh            uses build/default
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
recorder=$build/tests/desktop/pluvo-click-recorder
close_window=$build/tests/desktop/pluvo-close-window
source tests/desktop/lib.sh
desktop_init companions "$program" "$recorder" "$close_window" "$build/tests/desktop/pluvo-pointer-window"
command -v trayer >/dev/null || { echo "companions: trayer is not installed" >&2; exit 1; }

# ---- a display of our own, its compositor and session bus ----
start_desktop
unset PLUVO_DEMO

# Another program's window under the whole screen; it records the presses it gets.
"$recorder" 0 0 1920 1080 >"$work/presses" 2>"$work/recorder.err" &
started+=($!)
wait_for 100 grep -qx ready "$work/presses" || { echo "companions: the recorder did not start" >&2; exit 1; }

# A panel takes the bottom 40 pixels of the screen, as the desktop announces.
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1920, 1040"

# A tray at the top right, for the tray menu's "Show Pluvo at the top".
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 40 \
  --tint 0x303030 --transparent true --alpha 0 >"$work/trayer.log" 2>&1 &
started+=($!)

# Onboarded, this version's news seen (no news panel), island shown, no walking pet (the pet's
# own checks are elsewhere). The home folder is ours, so a second launch reaches this copy.
version=$(sed -n 's/^project(pluvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
home=$work/home
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
data=$home/data/app.pluvo.desktop
mkdir -p "$data"
node -e 'const fs = require("fs");
         fs.writeFileSync(process.argv[1], JSON.stringify({ version: 1,
           settings: { onboarded: true, seenVersion: process.argv[2], showIsland: true, islandSide: "top", showPet: false, petPeek: false } }));' \
  "$data/pluvo.json" "$version"
"$program" >"$work/run.log" 2>&1 &
pid=$!
started+=($pid)

island_line() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / 480x182\+/ { print; exit }'; }
island_id() { island_line | awk '{ print $1 }'; }
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ { print $3 }'; }
island_viewable() { local id; id=$(island_id); [ -n "$id" ] && [ "$(map_state "$id")" = IsViewable ]; }
island_unmapped() { local id; id=$(island_id); [ -n "$id" ] && [ "$(map_state "$id")" = IsUnMapped ]; }
# The open island: its "Cheers!" button is blue at (1160, 134).
island_open() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  local r g b; IFS=, read -r r g b < <(pixel "$work/screen.png" 1160 134)
  [ -n "${b:-}" ] && ((b > 200 && r < 100))
}
island_closed() { island_viewable && ! island_open; }
drinks() { node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
                    console.log(d.day.entries.map((e) => e.ml).join(" "));' "$data/pluvo.json" 2>/dev/null; }
drinks_are() { [ "$(drinks)" = "$1" ]; }
pressed_at() { grep -qx "press $1 $2" "$work/presses"; }

echo "companions: the island at its edge"
check "the island is shown" wait_for 200 island_viewable
check "at the top centre of the 1920 x 1080 screen, 480 x 182" bash -c "xwininfo -root -children | grep -q '480x182+720+0'"
check "the store is written with no drinks" wait_for 100 drinks_are ""
# The collapsed pill: dark over the white window below.
pill_drawn() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  [ "$(convert "$work/screen.png" -crop 180x25+870+5 +repage -format '%[fx:mean < 0.3]' info: 2>/dev/null)" = 1 ]
}
check "its page draws the pill" wait_for 200 pill_drawn
cp "$work/screen.png" "$shots/island-collapsed.png"

echo "companions: clicks beside the pill reach the window below"
xdotool mousemove 760 120 click 1
check "the other program got the press at (760, 120)" wait_for 100 pressed_at 760 120
xdotool mousemove 1150 20 click 1
check "... and at (1150, 20), right of the pill" wait_for 100 pressed_at 1150 20
check "the page got neither" stays 10 drinks_are ""

echo "companions: hovering the pill opens it"
xdotool mousemove 960 15
check "the island draws its open panel" wait_for 100 island_open
cp "$work/screen.png" "$shots/island-hovered.png"
press_on "$(island_id)" 1130 134 && xdotool mouseup 1
check "a press on its \"Cheers!\" reaches the page (it logs 150 ml)" wait_for 100 drinks_are "150"
check "... not the window below" bash -c "! grep -q 'press 1130 134' '$work/presses'"

echo "companions: a test reminder peeks"
# The dashboard's "Test reminder" (at (692..832, 30..62) in it) shows a real reminder: with no
# walking pet, on the island. The dashboard opens on a second launch and is moved out of the
# island's way; the island is closed first, so only the reminder can open it.
xdotool mousemove 300 700
check "leaving the island closes it" wait_for 100 island_closed
timeout 30 "$program" >"$work/run-second.log" 2>&1
check "a second launch brings up the dashboard" wait_for 200 bash -c "xwininfo -root -children | grep -q ' 1000x680+'"
dashboard=$(xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / 1000x680\+/ { print $1; exit }')
xdotool windowmove "$dashboard" 200 300
button_drawn() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  [ "$(pixel "$work/screen.png" 888 346)" = 11,13,16 ] && [ "$(pixel "$work/screen.png" 896 346)" = 28,35,44 ] &&
    [ "$(pixel "$work/screen.png" 1028 346)" = 28,35,44 ] && [ "$(pixel "$work/screen.png" 1036 346)" = 11,13,16 ]
}
check "the dashboard shows its Today page" wait_for 200 button_drawn
press_on "$dashboard" 962 346 && xdotool mouseup 1
check "the island draws the reminder" wait_for 100 island_open
cp "$work/screen.png" "$shots/island-peek.png"
"$close_window" "$dashboard"
check "the dashboard closes" wait_for 100 bash -c "! xwininfo -root -children | grep -q ' 1000x680+'"

echo "companions: leaving closes it again"
hover_on "$(island_id)" 960 100
xdotool mousemove 300 700
check "the pointer over it and away, the island closes" wait_for 100 island_closed
import -window root "$shots/island-left.png"
xdotool mousemove 760 120 click 1
check "beside the pill the press goes through again" wait_for 100 bash -c "[ \$(grep -c 'press 760 120' '$work/presses') = 2 ]"

echo "companions: the showIsland setting"
# The tray's menu, from the keyboard: upwards from nothing chosen, "Quit Pluvo", "Open Pluvo…",
# "Show Pluvo on the desktop", "Show Pluvo at the top".
tray_host() { xwininfo -root -children | awk '/\("panel" "trayer"\)/ { print $1; exit }'; }
tray_icon() { xwininfo -id "$(tray_host)" -tree 2>/dev/null | awk '/\("pluvo" "pluvo"\)/ { print $1; exit }'; }
icon_embedded() { [ -n "$(tray_icon)" ]; }
viewable_count() {
  local n=0 id
  for id in $(xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ { print $1 }'); do
    [ "$(map_state "$id")" = IsViewable ] && n=$((n + 1))
  done
  echo "$n"
}
menu_shown() { [ "$(viewable_count)" -gt "$1" ]; }
toggle_island() {
  local before; before=$(viewable_count)
  xdotool mousemove --window "$(tray_icon)" 16 16 click 3
  wait_for 100 menu_shown "$before" || echo "  (the tray menu did not show)"
  xdotool key Up Up Up Up Return
}
check "the tray shows its jar" wait_for 200 icon_embedded
toggle_island
check "showIsland off hides the island" wait_for 100 island_unmapped
check "... and stores it" wait_for 100 bash -c "node -e 'process.exit(JSON.parse(require(\"fs\").readFileSync(process.argv[1], \"utf8\")).settings.showIsland === false ? 0 : 1)' '$data/pluvo.json'"
toggle_island
check "... and on again shows it" wait_for 100 island_viewable
check "... in the same place" bash -c "xwininfo -root -children | grep -q '480x182+720+0'"

echo "companions: the shortcut's first press opens the shown island"
xdotool mousemove 300 700
check "the island is closed" wait_for 100 island_closed
xdotool key ctrl+alt+w
check "the island opens" wait_for 100 island_open
cp "$work/screen.png" "$shots/island-shortcut.png"
check "... and no drink is logged" stays 10 drinks_are "150"

echo "companions: dragging the island to the left edge"
hover_on "$(island_id)" 960 100
xdotool mousemove 300 700
check "the pointer over it and away, it closes" wait_for 100 island_closed
island_at() { xwininfo -root -children | grep "(\"pluvo\" \"Pluvo\")" | grep -q " $1 "; }
side_is() { node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
                     process.exit(d.settings.islandSide === process.argv[2] ? 0 : 1);' "$data/pluvo.json" "$1" 2>/dev/null; }
# The grip: the dots at the pill's left end.
press_on "$(island_id)" 876 15
xdotool mousemove 886 25
check "a press on the grip and a move grow the island over the work area" wait_for 100 island_at "1920x1040+0+0"
xdotool mousemove 400 500
xdotool mousemove 40 540
import -window root "$shots/island-carried.png"
xdotool mouseup 1
check "the drop at the left edge puts it there, centred in the work area" wait_for 100 island_at "232x256+0+392"
check "... and stores the side" wait_for 100 side_is left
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
           settings: { onboarded: true, seenVersion: process.argv[2], showIsland: true, showPet: true, petEnergy: "still" } }));' \
  "$data2/pluvo.json" "$version"
PLUVO_DATA_DIR=$data2 "$program" >"$work/run2.log" 2>&1 &
pid=$!
started+=($pid)
pet_geometry() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / 450x495\+/ { split($0, a, ")"); split(a[2], g, " "); print g[1]; exit }'; }
pet_shown() { local g; g=$(pet_geometry); [ -n "$g" ] && [ "$(map_state "$(xwininfo -root -children | awk '/ 450x495\+/ { print $1; exit }')")" = IsViewable ]; }
check "at 144 DPI the island window is 720 x 273 at (600, 0)" wait_for 200 island_at "720x273+600+0"
check "the walking pet's window is shown, 450 x 495 at that scale" wait_for 200 pet_shown
settled() { local g; g=$(pet_geometry); stays 10 bash -c "xwininfo -root -children | grep -q ' $g '"; }
check "... and stays where it stands" wait_for 100 settled
geometry=$(pet_geometry)
px=$(echo "$geometry" | cut -d+ -f2)
py=$(echo "$geometry" | cut -d+ -f3)
echo "  the pet window: $geometry"
import -window root "$shots/pet-resting.png"
xdotool mousemove $((px + 10)) $((py + 10)) click 1
check "a press in the pet window's empty corner reaches the window below" wait_for 100 pressed_at $((px + 10)) $((py + 10))
pet_id=$(xwininfo -root -children | awk '/ 450x495\+/ { print $1; exit }')
press_on "$pet_id" $((px + 225)) $((py + 450)) && xdotool mouseup 1
check "a press on the pet's body does not" stays 10 bash -c "! grep -q 'press $((px + 225)) $((py + 450))' '$work/presses'"
xdotool mousemove 10 10
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
check "it ends on SIGTERM" bash -c "! kill -0 $pid 2>/dev/null"
check "no panic was logged" test ! -e "$data2/panic.log"

desktop_report
