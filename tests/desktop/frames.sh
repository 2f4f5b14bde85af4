#!/usr/bin/env bash
# Every frame the screen shows of the companions is whole: captures of the composited screen (the
# root window as the compositor paints it) while the real program's pet is thrown, dragged in
# circles and to an edge's glow and back, holds its menu card open, and retreats from a lean-out
# at the top, left and right edges, and while the island blinks. A frame counts the
# pixels that differ from the background and compares them with one pet standing still (or the
# tucked pill): a copy left behind lights up more, a frame drawn before the page painted lights
# up nothing.
#   tests/desktop/frames.sh            uses build/default
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
frames=$build/tests/desktop/pluvo-frames
probe=$build/tests/desktop/pluvo-desktop-probe
damage=$build/tests/desktop/pluvo-damage
source tests/desktop/lib.sh
desktop_init frames "$program" "$frames" "$probe" "$damage" "$build/tests/desktop/pluvo-pointer-window"
start_desktop
unset PLUVO_DEMO PLUVO_PET_WALK

captures=60   # per case
pause_ms=40   # between captures, besides the capture itself

pet_line() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / (300x330|372x224|224x372|1920x1080)\+/ { print; exit }'; }
pet_at() { pet_line | grep -q " $1 "; }
pet_id() { pet_line | awk '{ print $1 }'; }
feet_x() { pet_line | awk '{ split($(NF - 1), g, /[x+]/); if (g[1] == 300) print g[3] + 150 }'; }
# (A pet near the left wall has its window partly left of the screen: a negative x.)
on_floor_between() { local x; x=$(feet_x); pet_at '300x330+-\?[0-9]*+750' && [ -n "$x" ] && [ "$x" -ge "$1" ] && [ "$x" -le "$2" ]; }
lit() { "$frames" 1 0 | awk '{ print $3 }'; }               # lit pixels on the screen now
least_lit() { "$frames" "$1" 50 | awk 'NR == 1 || $3 < m { m = $3 } END { print m + 0 }'; }
most_lit() { "$frames" "$1" 50 | awk '$3 > m { m = $3 } END { print m + 0 }'; }
lit_above() { [ "$(lit)" -gt "$1" ]; }
lit_below() { [ "$(lit)" -lt "$1" ]; }
stop() {
  kill -TERM "$1"
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null
}
# store <folder> <json of settings>: an onboarded store with the island off and these settings.
# This version's release news counts as seen: it would open the dashboard or lean the pet out.
version=$(sed -n 's/^project(pluvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
store() {
  rm -rf "$1"; mkdir -p "$1"
  node -e 'require("fs").writeFileSync(process.argv[1], JSON.stringify({ version: 1,
             settings: Object.assign({ onboarded: true, showIsland: false, petHandle: true, seenVersion: process.argv[3] }, JSON.parse(process.argv[2])) }));' \
    "$1/pluvo.json" "$2" "$version"
}
start() {  # start <log>; sets pid
  PLUVO_DATA_DIR=$data "$program" >"$work/$1" 2>&1 &
  pid=$!
  started+=($pid)
}

# ---- the cases: each moves the pet while the frames are taken ----
# grab_at <x> <y>: the pointer goes there, and the button goes down as soon as the pet's window
# takes input (its input region changes once the hit test has seen the pointer over the pet);
# a pointer resting there for 380 ms would open its menu card.
grab_at() { "$probe" "$(pet_id)" move "$1" "$2" >/dev/null; xdotool mousedown 1; sleep 0.1; }
press_pet() { grab_at "$(feet_x)" 1040; }
# Carried slowly along the floor to the middle and let go there, away from every edge's glow.
to_middle() {
  local x; x=$(feet_x)
  grab_at "$x" 1040
  for i in $(seq 20); do xdotool mousemove $((x + (960 - x) * i / 20)) 1040; sleep 0.03; done
  sleep 0.3; xdotool mouseup 1
}
throw() {   # from the floor, up and to the right at about 2000 pixels a second
  local x; x=$(feet_x)
  press_pet
  for i in $(seq 15); do xdotool mousemove $((x + i * 15)) $((1040 - i * 25)); sleep 0.01; done
  xdotool mouseup 1
}
circles() { # carried in circles of 150 pixels for 5 s, up from the floor and back down
  local x; x=$(feet_x)
  press_pet
  node -e 'const x = +process.argv[1]; for (let i = 0; i <= 160; i++) { const a = i / 16 * Math.PI;
             console.log(Math.round(x + 150 * Math.sin(a)), Math.round(890 - 150 * Math.cos(a))); }' "$x" |
    while read -r x y; do xdotool mousemove "$x" "$y"; sleep 0.03; done
  xdotool mousemove "$x" 1040; sleep 0.1
  xdotool mouseup 1
}
to_edge() { # carried to the left edge, where its glow lights the edge, held there, and back
  local x; x=$(feet_x)
  press_pet
  for i in $(seq 12); do xdotool mousemove $((x + (40 - x) * i / 12)) $((1040 - 300 * i / 12)); sleep 0.03; done
  sleep 0.5
  for i in $(seq 12); do xdotool mousemove $((40 + (x - 40) * i / 12)) 740; sleep 0.03; done
  sleep 0.5
  xdotool mouseup 1
}
retreat() { # a press away from the pet ends the lean-out (the pet looks at the button every 50 ms)
  xdotool mousemove 960 540 mousedown 1; sleep 0.2; xdotool mouseup 1
}

# capture <case> <action> [<frames> <pause ms>]: takes the frames while the action runs; leaves
# $work/<case>.frames and the moment of the action (ms after the first frame) in $acted.
capture() {
  mkdir -p "$work/$1"
  "$frames" "${3:-$captures}" "${4:-$pause_ms}" "$work/$1" >"$work/$1.frames" &
  local capturer=$! t0
  t0=$(date +%s%3N)
  sleep 0.3
  acted=$(($(date +%s%3N) - t0))
  "$2"
  wait "$capturer"
}
# judge <case> <ceiling> <floor> [<after ms> <ceiling after>]: every frame lights more than floor
# and at most ceiling pixels (after the given moment, at most the second ceiling), and what it
# lights does not lie wholly in the screen's top-left corner (300 x 330, and a shadow's margin):
# no case puts the pet there, but the small window's last frame drawn at the corner of the
# window over the work area would.
judge() {
  local name=$1 bad
  bad=$(awk -v hi="$2" -v lo="$3" -v at="${4:-999999}" -v hi2="${5:-0}" '
    { limit = $2 > at ? hi2 : hi }
    $3 <= lo || $3 > limit || $4 + $6 <= 310 && $5 + $7 <= 340 { n++; list = list " " $1 "(" $3 "@" $4 "," $5 ")" }
    END { print n + 0 ":" list }' "$work/$name.frames")
  echo "  ($name: $(awk '{ printf "%s ", $3 }' "$work/$name.frames"))"
  rm -rf "$shots/frames-$name"
  if [ "${bad%%:*}" != 0 ]; then
    mkdir -p "$shots/frames-$name"
    for f in ${bad#*:}; do cp "$work/$name/frame-${f%%(*}.ppm" "$shots/frames-$name/" 2>/dev/null; done
    echo "  frames out of bounds (index(lit@x,y)):${bad#*:}; kept in $shots/frames-$name"
  fi
  check "$name: ${bad%%:*} of $(wc -l <"$work/$name.frames") frames show more than one pet, none, or one in the corner" test "${bad%%:*}" = 0
}

data=$work/data

# ---- the walking pet: thrown and dragged ----
echo "frames: the walking pet"
store "$data" '{ "showPet": true, "petEnergy": "still" }'
start run1.log
check "the pet stands at its first place" wait_for 300 pet_at 300x330+1692+750
check "its page draws it" wait_for 200 lit_above 500

to_middle
check "it stands in the middle of the floor" wait_for 100 on_floor_between 600 1300
# The pointer leaves the pet, so no menu card opens (or one that opened closes).
xdotool mousemove 200 200
check "no card is open" wait_for 100 lit_below 20000
sleep 2   # a landing's squash is over
one=$(least_lit 5)
echo "  (one pet standing: $one lit pixels)"
check "one pet is drawn" test "$one" -gt 500

# Poses differ (arms up, squashed, tilted): half as much again is room for any one of them, and
# still less than two pets.
for row in "throw throw" "drag circles"; do
  set -- $row
  capture "$1" "$2"
  judge "$1" $((one * 3 / 2)) $((one / 4))
  check "$1: the pet left the floor while the frames were taken" \
    awk '$3 > 0 && $5 < 850 { up = 1 } END { exit !up }' "$work/$1.frames"
  check "$1: the pet is back on the floor" wait_for 100 on_floor_between 0 1920
  # A throw may fly to a wall: the next case starts in the middle again.
  on_floor_between 300 1600 || to_middle
  check "$1: ... away from the edges" wait_for 100 on_floor_between 300 1600
  xdotool mousemove 200 200
  check "$1: no card is open" wait_for 100 lit_below $((one * 2))
  sleep 2
done

# Near the edge the window takes the work area for the glow, and keeps it until the pet has
# dropped back to the floor, where it is the pet's own again: no frame on the way is empty or has
# the pet in the corner. The glow lights up to a strip 300 pixels deep along the edge.
capture edge to_edge
judge edge $((300 * 1080 + one * 3 / 2)) $((one / 4))
check "edge: the glow was drawn while the frames were taken" \
  awk '$3 > 20000 && $4 == 0 { glow = 1 } END { exit !glow }' "$work/edge.frames"
check "edge: the pet is back on the floor" wait_for 100 on_floor_between 300 1600

check "it ends on SIGTERM" stop "$pid"

# ---- a card held open: the pointer rests on the pet where it first stands ----
# With frames handed over only where they changed, a card vanished at the pet's next small change.
echo "frames: a card held open"
store "$data" '{ "showPet": true, "petEnergy": "still" }'
start run-card.log
check "card: the pet stands at its first place" wait_for 300 pet_at 300x330+1692+750
check "card: its page draws it" wait_for 200 lit_above 500
alone=$(least_lit 5)
hover_on "$(pet_id)" "$(feet_x)" 1040
check "the pointer on the pet opens its card" wait_for 100 lit_above $((alone * 5))
sleep 1   # the card's pop is over
card=$(most_lit 5)
echo "  (the pet with its card: $card lit pixels)"
hold() { sleep 3; }
capture card hold
# Every frame shows the card: far more than the pet alone lights.
judge card $((card * 5 / 4)) $((alone * 5))
xdotool mousemove 200 200
check "card: it closes once the pointer leaves" wait_for 100 lit_below $((alone * 2))
check "card: it ends on SIGTERM" stop "$pid"

# ---- the island through a blink ----
# With frames handed over only where they changed, the island was wiped at its first blink. Its
# character blinks every 3.5 to 7 s, unless sleepy (before 7 and from 22 o'clock): the checks run
# at 20 o'clock.
echo "frames: the island through a blink"
store "$data" '{ "showPet": false, "showIsland": true }'
start run-island.log
island_id() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / [0-9]+x[0-9]+\+[0-9]+\+0 / { print $1; exit }'; }
check "the island is drawn" wait_for 300 lit_above 500
xdotool mousemove 200 700
sleep 2
island=$(least_lit 5)
echo "  (the island: $island lit pixels)"
# 120 frames at least 65 ms apart span more than the longest wait between two blinks.
"$damage" "$(island_id)" 8 >"$work/island.drawn" &
counter=$!
capture island true 120 65
wait "$counter"
judge island $((island * 3 / 2)) $((island / 2))
check "island: it was drawn anew (a blink) while the frames were taken" awk '{ exit !($1 > 0) }' "$work/island.drawn"
check "island: it ends on SIGTERM" stop "$pid"

# ---- lean-outs at the edges: after the retreat only the pill shows ----
# A press away from the pet ends a lean-out; it slides back in 0.34 s. After a second, every
# frame shows the pill and nothing of the character or its card.
for side in top left right; do
  echo "frames: a lean-out at the $side edge"
  store "$data" '{ "showPet": false, "petPeek": true, "petSide": "'"$side"'", "petSpot": 0.5,
                   "hotkey": true, "shortcut": "Control+Alt+KeyW" }'
  start "run-$side.log"
  check "$side: the pill is drawn" wait_for 300 lit_above 50
  sleep 1
  pill=$(most_lit 5)
  xdotool key ctrl+alt+w
  # The character and its card light up some fifty pills.
  check "$side: the shortcut leans the pet out with its card" wait_for 100 lit_above $((pill * 50))
  sleep 1   # the card's pop is over
  out=$(most_lit 5)
  echo "  (the pill: $pill lit pixels; leaning out with its card: $out)"
  capture "$side" retreat
  judge "$side" $((out * 5 / 4)) $((pill / 2)) $((acted + 1000)) $((pill * 3 / 2))
  check "$side: it ends on SIGTERM" stop "$pid"
done
check "no panic was logged" test ! -e "$data/panic.log"

desktop_report
