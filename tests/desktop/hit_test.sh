#!/usr/bin/env bash
# The desktop followed live by the real program under Xvfb (a compositor, no window manager),
# checked from outside: the hit test's first answers to a moved and a warped pointer and its
# thread's sleep while the pointer is still, a window of another program put over the island,
# the scale changed through RESOURCE_MANAGER (no settings daemon), and monitors made and made
# primary with xrandr on a 3840 x 1080 screen.
#   tests/desktop/hit_test.sh            uses build/default
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
recorder=$build/tests/desktop/pluvo-click-recorder
probe=$build/tests/desktop/pluvo-desktop-probe
source tests/desktop/lib.sh
desktop_init hit_test "$program" "$recorder" "$probe"
# At night the characters sleep and draw no blink: a window the core resizes must show its page
# drawn at the new size all the same, without a frame of the page's own to bring it.
at_hour 23
for tool in xrandr xrdb; do
  command -v "$tool" >/dev/null || { echo "hit_test: $tool is not installed" >&2; exit 1; }
done

start_desktop 3840x1080
unset PLUVO_DEMO
# A program's window under the whole screen: white, so the pill's drawn size can be measured.
"$recorder" 0 0 3840 1080 >"$work/presses" 2>"$work/recorder.err" &
started+=($!)
wait_for 50 grep -qx ready "$work/presses" || { echo "hit_test: the recorder did not start" >&2; exit 1; }

data=$work/data
mkdir -p "$data"
# This version's release news counts as seen: the island would open to it at the first tick
# that finds the user there (idle at most 29 s, nothing full-screen), and its card fills the
# window's rows that the pill's share is measured on.
version=$(sed -n 's/^project(pluvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
node -e 'require("fs").writeFileSync(process.argv[1], JSON.stringify({ version: 1,
           settings: { onboarded: true, showIsland: true, islandSide: "top", showPet: false, petPeek: false,
                       seenVersion: process.argv[2] } }));' \
  "$data/pluvo.json" "$version"
PLUVO_DATA_DIR=$data "$program" >"$work/run.log" 2>&1 &
pid=$!
started+=($pid)

island=""
find_island() {
  island=$(xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / 480x182\+/ { print $1; exit }')
  [ -n "$island" ] && xwininfo -id "$island" | grep -q IsViewable
}
geometry() {
  xwininfo -id "$island" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}
island_at() { [ "$(geometry)" = "$1" ]; }
hit_tid=""
find_hit_thread() {
  hit_tid=$(grep -lx pluvo-hit /proc/"$pid"/task/*/comm 2>/dev/null | head -n1 | awk -F/ '{ print $5 }')
  [ -n "$hit_tid" ]
}
# The thread sleeps in its wait for the pointer (not between two passes).
hit_asleep() { grep -q poll "/proc/$pid/task/$hit_tid/wchan" 2>/dev/null; }
switches() { awk '/ctxt_switches/ { s += $2; n++ } END { if (n) print s }' "/proc/$pid/task/$hit_tid/status" 2>/dev/null; }
at_most() { awk -v v="$1" -v limit="$2" 'BEGIN { exit !(v ~ /^[0-9.]+$/ && v <= limit) }'; }

echo "hit_test: the island on one 3840 x 1080 monitor"
check "the island is shown, 480 x 182 at the top centre" wait_for 300 find_island
check "... at (1680, 0)" wait_for 100 island_at "480x182+1680+0"
check "the hit-test thread runs" wait_for 50 find_hit_thread

echo "hit_test: first answers after the pointer moves (XTest) or is warped, the thread asleep before each"
# The collapsed pill spans about x 1818..2022, y 0..34, and takes the pointer where it is drawn.
while read -r how x y limit what; do
  wait_for 100 hit_asleep
  took=$("$probe" "$island" "$how" "$x" "$y")
  check "$what: the island's input changes after $took ms (at most $limit)" at_most "$took" "$limit"
done <<'EOF'
move 1836 15 45 moved onto the grip
move 1000 600 45 moved away
warp 1836 15 500 warped onto the grip
warp 1000 600 500 warped away
EOF

echo "hit_test: the thread sleeps while the pointer is still"
wait_for 100 hit_asleep
before=$(switches)
sleep 10
after=$(switches)
woke=none
[ -n "$before" ] && [ -n "$after" ] && woke=$((after - before))
# Asleep, it hears where the pointer is about twice a second (a warp makes no input event).
check "over 10 s it was switched $woke times (at most 40; a pass every 45 ms would be 444)" at_most "$woke" 40

echo "hit_test: a window of another program put over the island"
while read -r how took; do
  check "$how over the island, it is back on top after $took ms (at most 100)" at_most "$took" 100
done < <("$probe" "$island" cover 1600 0 640 400)

echo "hit_test: Xft.dpi changed in RESOURCE_MANAGER (no settings daemon)"
# The share of the window's width that the dark pill takes on its third row (a white window is
# under it), in thousandths: the same at any scale when the page draws at the window's scale.
pill_share() {
  local g w x
  g=$(geometry)
  w=${g%%x*}
  x=$(echo "$g" | cut -d+ -f2)
  import -window root -crop "${w}x1+${x}+2" +repage "$work/row.png" 2>/dev/null || return 1
  convert "$work/row.png" -colorspace gray txt:- | awk -v w="$w" 'NR > 1 && $2 ~ /^\(/ { split($2, v, /[(,)]/); if (v[2] + 0 < 50) n++ }
    END { printf "%d\n", 1000 * n / w }'
}
drawn_share() { local s; s=$(pill_share); echo "$s" >"$work/share"; [ -n "$s" ] && ((s >= 300 && s <= 500)); }
check "at 96 DPI the pill is drawn" wait_for 50 drawn_share
share96=$(cat "$work/share")
echo "  the pill takes $share96 thousandths of the window's width"
# Drawn at the old scale in the larger window, it would take two thirds of that share.
share_near() { local s; s=$(pill_share); echo "$s" >"$work/share"; [ -n "$s" ] && ((s * 100 >= share96 * 93 && s * 100 <= share96 * 107)); }
printf 'Xft.dpi:\t144\n' | xrdb -nocpp -merge
check "within one engine wait the island window is 720 x 273 at (1560, 0)" wait_for 450 island_at "720x273+1560+0"
check "... and the page draws the pill at the same scale" wait_for 50 share_near
echo "  the pill takes $(cat "$work/share" 2>/dev/null) thousandths of the window's width"
import -window root -crop 720x273+1560+0 "$shots/island-rescaled.png" 2>/dev/null

echo "hit_test: two monitors made with xrandr, the primary moved"
xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null 2>&1
xrandr --setmonitor '*right' 1920/508x1080/286+1920+0 none >/dev/null 2>&1
check "the island goes to the primary one on the right, within one engine wait" wait_for 450 island_at "720x273+2520+0"
# A monitor's primary flag is given as it is made ('*'): both are made again, the left one primary.
xrandr --delmonitor right >/dev/null 2>&1
xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null 2>&1
xrandr --delmonitor left >/dev/null 2>&1
xrandr --setmonitor '*left' 1920/508x1080/286+0+0 screen >/dev/null 2>&1
check "... and to the left one when that becomes the primary" wait_for 450 island_at "720x273+600+0"
xrandr --listmonitors >"$work/monitors" 2>&1

kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
check "it ends on SIGTERM" bash -c "! kill -0 $pid 2>/dev/null"
check "no panic was logged" test ! -e "$data/panic.log"

((failures)) && cat "$work/monitors" 2>/dev/null
desktop_report
