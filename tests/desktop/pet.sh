#!/usr/bin/env bash
# The pet in the real program under Xvfb with a compositor: where it first stands and its walk
# with PLUVO_PET_WALK; then, on the stand-in pages (whose pet grabs on a press and paints flat
# colours), a throw that bounces and lands, a reminder that calls it to the pointer, a gentle
# drop at the left edge that docks it and peeks back, and the tucked handle dragged to the top.
# Checked from outside: xwininfo, the store file, screenshots.
#   tests/desktop/pet.sh            uses build/default
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
stand_in=$build/tests/desktop/pluvo-stand-in
source tests/desktop/lib.sh
desktop_init pet "$program" "$stand_in"

# ---- a display of our own (no panel: the work area is the whole 1920 x 1080 screen) ----
start_desktop
unset PLUVO_DEMO PLUVO_PET_WALK

# The pet window: the program's one window whose size is one the pet gives it.
pet_line() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / (300x330|372x224|1920x1080)\+/ { print; exit }'; }
pet_id() { pet_line | awk '{ print $1 }'; }
pet_geometry() { pet_line | awk '{ print $(NF - 1) }'; }   # WxH+X+Y
pet_at() { [ "$(pet_geometry)" = "$1" ]; }
pet_viewable() { local id; id=$(pet_id); [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; }
pet_x() { pet_geometry | awk -F'[x+]' '$1 == 300 { print $3 }'; }
drawn_pixels() { convert "$1" -fill white +opaque black -format '%[fx:int(mean * w * h + 0.5)]' info: 2>/dev/null; }
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info: 2>/dev/null; }
screen_is() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  [ "$(pixel "$work/screen.png" "$1" "$2")" = "$3" ]
}
blue=0,116,217
green=46,204,64
# A store with the walking pet only: no island, no welcome flow, a still pet (it never starts
# an idle walk, so it stays where it was put).
fresh_store() {
  rm -rf "$1"; mkdir -p "$1"
  node -e 'require("fs").writeFileSync(process.argv[1], JSON.stringify({ version: 1,
             settings: { onboarded: true, showIsland: false, showPet: true, petEnergy: "still", petHandle: true } }));' \
    "$1/pluvo.json"
}
setting() { node -e 'const s = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).settings;
                     console.log(process.argv.slice(2).map((k) => s[k]).join(" "));' "$@" 2>/dev/null; }
stop() {
  kill -TERM "$1"
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null
}
# Drags with the primary button from the pointer's place through <steps> moves of <dx>,<dy>,
# <pause> seconds apart, holds still for <hold> seconds and lets go.
drag() {  # drag <x> <y> <steps> <dx> <dy> <pause> <hold>
  local x=$1 y=$2 i
  xdotool mousemove "$x" "$y"; sleep 0.3
  xdotool mousedown 1; sleep 0.2
  for i in $(seq "$3"); do xdotool mousemove $((x + i * $4)) $((y + i * $5)); sleep "$6"; done
  sleep "$7"
  xdotool mouseup 1
}

# ---- 1. the real program: first place and the walk ----
echo "pet: the real program"
data=$work/data
fresh_store "$data"
PLUVO_DATA_DIR=$data "$program" >"$work/run1.log" 2>&1 &
pid=$!
started+=($pid)
# Feet 78 pixels left of the right edge, on the floor.
check "the pet stands on the work area's floor, 78 from its right edge" wait_for 200 pet_at 300x330+1692+750
echo "  (at $(pet_geometry))"
check "... and is shown" wait_for 50 pet_viewable
sleep 1
import -window root "$shots/pet-first-show.png"
check "a still pet stays there" pet_at 300x330+1692+750
# A page that moves its content must leave nothing where the content was: a window capture shows
# the clear pixels of a transparent window black, so a carried pet drawn once lights up about as
# many pixels as the pet standing still, and a trail of copies many times more.
import -window "$(pet_id)" "$work/pet-still.png"
still=$(drawn_pixels "$work/pet-still.png")
xdotool mousemove 1842 1000; sleep 0.3
xdotool mousedown 1; sleep 0.2
for i in $(seq 20); do xdotool mousemove $((1842 - i * 30)) $((1000 - i * 20)); sleep 0.05; done
sleep 0.5
check "carried, it moves over the work area" pet_at 1920x1080+0+0
import -window "$(pet_id)" "$shots/pet-carried.png"
carried=$(drawn_pixels "$shots/pet-carried.png")
xdotool mouseup 1
echo "  (pixels drawn: $still standing, $carried carried)"
check "it is drawn where it is carried" test "${carried:-0}" -ge $((${still:-0} / 2)) -a "${still:-0}" -gt 0
check "... and nowhere it was on the way" test "${carried:-0}" -le $((${still:-0} * 2))
check "it ends on SIGTERM" stop "$pid"

echo "pet: PLUVO_PET_WALK"
fresh_store "$data"
PLUVO_PET_WALK=1 PLUVO_DATA_DIR=$data "$program" >"$work/run2.log" 2>&1 &
pid=$!
started+=($pid)
check "the pet appears at its first place" wait_for 200 pet_viewable
x0=$(pet_x)
sleep 3
x1=$(pet_x)
import -window root "$shots/pet-walking.png"
# 40 units a second, taken in steps of at most 0.05 s every 66 ms: about 30 pixels a second.
check "it walks left, towards the middle of the floor ($x0 -> $x1 in 3 s)" \
  test -n "$x0" -a -n "$x1" -a "$((x0 - x1))" -ge 45 -a "$((x0 - x1))" -le 135
check "... on the floor" bash -c "[ \"\$(xwininfo -root -children | grep -c '300x330+[0-9]*+750 ')\" = 1 ]"
check "it ends on SIGTERM" stop "$pid"

echo "pet: let go at the top edge, the pointer resting"
# Carried to the top edge and let go with the pointer left where it let go, outside the docked
# window: the pet docks and leans out to say hello, and the hello ends by itself (after 6 s on
# the page's clock), not at the core's 90 s limit. The lean-out and its card light up many
# times the pixels of the tucked pill.
fresh_store "$data"
PLUVO_DATA_DIR=$data "$program" >"$work/run-hello.log" 2>&1 &
pid=$!
started+=($pid)
check "the pet stands at its first place" wait_for 200 pet_at 300x330+1692+750
sleep 1
drag 1842 1000 30 -31 -33 0.03 0.5
leaning() { import -window "$(pet_id)" "$work/hello.png" 2>/dev/null && [ "$(drawn_pixels "$work/hello.png")" -gt 15000 ]; }
tucked_again() { import -window "$(pet_id)" "$work/hello.png" 2>/dev/null && [ "$(drawn_pixels "$work/hello.png")" -lt 15000 ]; }
check "it docks at the top edge" wait_for 50 bash -c "xwininfo -root -children | grep -qE ' 372x224\+[0-9]+\+0 '"
check "... and leans out to say hello" wait_for 50 leaning
seen=$(date +%s%N)
check "the hello ends by itself with the pointer resting outside" wait_for 150 tucked_again
took=$((($(date +%s%N) - seen) / 1000000))
echo "  (the hello showed for about $took ms after it was first seen)"
check "... after the hello's own time, not the 3.5 s of a pointer leaving" test "$took" -ge 4000
check "it ends on SIGTERM" stop "$pid"

# ---- 2. the stand-in pages: throw, dock, peek, handle ----
echo "pet: thrown"
fresh_store "$data"
PLUVO_DATA_DIR=$data "$stand_in" >"$work/run3.log" 2>&1 &
pid=$!
started+=($pid)
check "the pet stands at its first place" wait_for 200 pet_at 300x330+1692+750
check "its page draws it there" wait_for 100 screen_is 1842 1000 "$blue"
# Up and to the left at about 2500 pixels a second, let go while still moving.
drag 1842 1000 20 -20 -25 0.01 0
check "carried over the work area while it flies" pet_at 1920x1080+0+0
check "it lands on the floor again" wait_for 60 bash -c "xwininfo -root -children | grep -q ' 300x330+[0-9]*+750 '"
x=$(pet_x)
check "somewhere else ($x)" test -n "$x" -a "${x:-1692}" != 1692
check "it bounced on the way (its page saw a bounce before the landing)" \
  wait_for 30 screen_is $((x + 150)) 1000 "$green"
cp "$work/screen.png" "$shots/pet-thrown.png"

echo "pet: a reminder calls it"
# Pressed on the pet with the right button, let go at (300, 500): the stand-in asks for a test
# reminder, which the walking pet (the island is off) answers by walking to the pointer and
# stopping 70 pixels short of it, on its own side.
sleep 2   # a dizzy landing lasts 1.5 s; a call reaches only a pet that stands, sits or walks
x=$(pet_x)
xdotool mousemove $((x + 150)) 1040; sleep 0.3
xdotool mousedown 3; sleep 0.2; xdotool mousemove 300 500; sleep 0.2; xdotool mouseup 3
check "the pet walks to the pointer" wait_for 150 pet_at 300x330+220+750
echo "  (at $(pet_geometry))"

echo "pet: dropped gently at the left edge"
x=$(pet_x)
feet=$((x + 150))
# Slowly to 20 pixels from the left edge, held still, let go.
drag "$feet" 1000 20 $(((20 - feet) / 20)) -10 0.03 0.4
check "it slides off and peeks back from the left edge, docked" \
  wait_for 50 bash -c "xwininfo -root -children | grep -qE ' 372x224\+0\+[0-9]+ '"
check "... shown" wait_for 20 pet_viewable
check "the side is stored, and the pet turned into the edge peek" \
  wait_for 30 bash -c "[ \"\$(node -e 'const s = JSON.parse(require(\"fs\").readFileSync(process.argv[1], \"utf8\")).settings;
    console.log(s.petSide, s.showPet, s.petPeek)' '$data/pluvo.json')\" = 'left false true' ]"
sleep 0.5
import -window root "$shots/pet-docked.png"

echo "pet: the tucked handle"
# A press elsewhere sends the peek back; with petHandle on, the handle stays at the edge.
xdotool mousemove 1000 300 mousedown 1; sleep 0.2; xdotool mouseup 1
sleep 1
check "the handle stays at the left edge" bash -c "xwininfo -root -children | grep -qE ' 372x224\+0\+[0-9]+ '"
top=$(pet_geometry | awk -F'[x+]' '{ print $4 }')
along=$((top + 112))   # the handle's middle, on the docked window's middle line
drag 12 "$along" 20 20 $(((5 - along) / 20)) 0.02 0.2
check "dragged to the top edge, it is stored there" \
  wait_for 30 bash -c "[ \"\$(node -e 'const s = JSON.parse(require(\"fs\").readFileSync(process.argv[1], \"utf8\")).settings;
    console.log(s.petSide)' '$data/pluvo.json')\" = top ]"
check "... and tucked at the top" wait_for 20 bash -c "xwininfo -root -children | grep -qE ' 372x224\+[0-9]+\+0 '"
import -window root "$shots/pet-handle-top.png"
check "it ends on SIGTERM" stop "$pid"
check "no panic was logged" test ! -e "$data/panic.log"

if ((failures)); then
  echo "pet: $failures check(s) failed"
  for f in "$work"/run*.log; do echo "--- $f"; tail -n 20 "$f"; done
  exit 1
fi
echo "pet: all checks passed"
