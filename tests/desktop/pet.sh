#!/usr/bin/env bash
# The pet in the real program under Xvfb with a compositor: where it first stands and its walk
# with PLUVO_PET_WALK; then, handled with the pointer as a person does, a reminder that calls it
# to the pointer, a throw that lands, a gentle drop at the left edge that docks it and peeks
# back, and the tucked handle dragged to the top.
# Checked from outside: xwininfo, the store file, screenshots.
#   tests/desktop/pet.sh            uses build/default
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
source tests/desktop/lib.sh
desktop_init pet "$program" "$build/tests/desktop/pluvo-pointer-window" "$build/tests/desktop/pluvo-close-window"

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
# Carried, the pet's own window goes with it off the floor (near an edge, and the dragged handle
# anywhere, the window covers the work area instead).
carried() { pet_at 1920x1080+0+0 || pet_geometry | awk -F'[x+]' '$1 == 300 && $4 != 750 { ok = 1 } END { exit !ok }'; }
# carried_to <x> <y>: the pet's own window, its feet (the middle of its bottom) within 40 pixels
# of the point.
carried_to() {
  pet_geometry | awk -F'[x+]' -v x="$1" -v y="$2" '$1 == 300 { dx = $3 + 150 - x; dy = $4 + 330 - y
    ok = dx * dx + dy * dy <= 1600 } END { exit !ok }'
}
# After a press on the pet: the pointer moves a few pixels to and fro until the pet is carried,
# as a hand keeps pulling until the pet comes along (the press reaches the core through the page).
pull() {  # pull <x> <y> [<direction>: -1 up and left (the default), 1 down and right]
  local i d=${3:--1}
  for i in $(seq 100); do
    xdotool mousemove $(($1 + d * (10 + i % 2 * 8))) $(($2 + d * (10 + i % 2 * 8)))
    carried && return 0
    sleep 0.1
  done
  return 1
}
drawn_pixels() { convert "$1" -fill white +opaque black -format '%[fx:int(mean * w * h + 0.5)]' info: 2>/dev/null; }
# Its page has drawn it (a standing pet lights about 3500 pixels): before that a press reaches a
# page whose scripts may not have run yet, as it would reach nothing a person could see.
pet_drawn_once() { import -window "$(pet_id)" "$work/pet-now.png" 2>/dev/null && [ "$(drawn_pixels "$work/pet-now.png")" -gt 1000 ]; }
page=11,13,16      # the dashboard's background
button=28,35,44    # its buttons'
pill=16,21,28      # the tucked handle's inside
# A store with the walking pet only: no island, no welcome flow, this version's news seen, a
# still pet (it never starts an idle walk, so it stays where it was put).
version=$(sed -n 's/^project(pluvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
fresh_store() {
  rm -rf "$1"; mkdir -p "$1"
  node -e 'require("fs").writeFileSync(process.argv[1], JSON.stringify({ version: 1,
             settings: { onboarded: true, seenVersion: process.argv[2], showIsland: false, showPet: true,
                         petEnergy: "still", petHandle: true } }));' \
    "$1/pluvo.json" "$version"
}
setting() { node -e 'const s = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).settings;
                     console.log(process.argv.slice(2).map((k) => s[k]).join(" "));' "$@" 2>/dev/null; }
stop() {
  kill -TERM "$1"
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null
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
check "... and is shown" wait_for 100 pet_viewable
check "a still pet stays there" stays 10 pet_at 300x330+1692+750
import -window root "$shots/pet-first-show.png"
# A page that moves its content must leave nothing where the content was: a window capture shows
# the clear pixels of a transparent window black, so a carried pet drawn once lights up about as
# many pixels as the pet standing still, and a trail of copies many times more.
import -window "$(pet_id)" "$work/pet-still.png"
still=$(drawn_pixels "$work/pet-still.png")
press_on "$(pet_id)" 1842 1000
# The core takes the grab's offset from where the pointer is when the press reaches it through
# the page: pulled until it comes along, so the way below starts from a grab already taken (a
# pull's few pixels at most off the press).
check "pressed and pulled, it comes along" pull 1842 1000
for i in $(seq 20); do xdotool mousemove $((1842 - i * 30)) $((1000 - i * 20)); sleep 0.05; done
# The press 80 pixels above the feet: carried to (1242, 600), its feet are at (1242, 680).
check "carried, its own window goes with it" wait_for 100 carried_to 1242 680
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
t0=$(date +%s%N)
walked() { local x; x=$(pet_x); [ -n "$x" ] && [ -n "$x0" ] && ((x0 - x >= 45)); }
check "it walks left, towards the middle of the floor" wait_for 200 walked
x1=$(pet_x)
ms=$((($(date +%s%N) - t0) / 1000000))
import -window root "$shots/pet-walking.png"
# 40 units a second, taken in steps of at most 0.05 s every 66 ms: about 30 pixels a second, and
# less when the machine is busy (a late step still moves 0.05 s), never more.
check "... at most 45 pixels a second ($x0 -> $x1 in $ms ms)" \
  test -n "$x0" -a -n "$x1" -a "$(((x0 - x1) * 1000))" -le "$((45 * ms))"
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
check "... and is drawn" wait_for 200 pet_drawn_once
press_on "$(pet_id)" 1842 1000
check "pressed and pulled, it is carried" pull 1842 1000
# Up to the top edge, held still there a moment (a drop, not a throw), and let go.
for i in $(seq 30); do xdotool mousemove $((1842 - i * 31)) $((1000 - i * 33)); sleep 0.03; done
sleep 0.5
xdotool mouseup 1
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

# ---- 2. by hand: a reminder's call, a throw, a dock at the edge, the tucked handle ----
# The pointer does what a person's hand does: press on the pet, hold, move, let go. Every step
# waits for what the next one needs: the pet where it should be, the press going to its window.
home=$work/home
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
data=$home/data/app.pluvo.desktop
echo "pet: by hand"
fresh_store "$data"
"$program" >"$work/run3.log" 2>&1 &
pid=$!
started+=($pid)
check "the pet stands at its first place" wait_for 200 pet_at 300x330+1692+750
check "... and is shown" wait_for 100 pet_viewable
check "... and is drawn" wait_for 200 pet_drawn_once

echo "pet: a reminder calls it"
# The dashboard's "Test reminder" shows a real reminder; with the island off the pet walks to
# the pointer and stops 70 pixels short of it, on its own side. The call walks for at most 8 s,
# and a walk's steps come every 66 ms and move at most 0.05 s each: about 90 pixels a second,
# less when the machine is busy. So the button is put 200 pixels from where the pet stops.
timeout 30 "$program" >"$work/run4.log" 2>&1
dashboard_shown() { local id; id=$(dashboard_id); [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; }
check "a second launch brings up the dashboard" wait_for 200 dashboard_shown
dashboard=$(dashboard_id)
xdotool windowmove "$dashboard" 810 0
# "Test reminder" is at (692..832, 30..62) in the dashboard, right-aligned in its heading.
button_drawn() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  [ "$(pixel "$work/screen.png" 1498 46)" = "$page" ] && [ "$(pixel "$work/screen.png" 1506 46)" = "$button" ] &&
    [ "$(pixel "$work/screen.png" 1638 46)" = "$button" ] && [ "$(pixel "$work/screen.png" 1646 46)" = "$page" ]
}
check "the dashboard shows its Today page, moved to the pet's side" wait_for 200 button_drawn
press_on "$dashboard" 1572 46 && xdotool mouseup 1
check "the pet walks to the pointer" wait_for 300 pet_at 300x330+1492+750
echo "  (at $(pet_geometry))"
import -window root "$shots/pet-called.png"
"$build/tests/desktop/pluvo-close-window" "$dashboard"
check "the dashboard closes" wait_for 100 bash -c "! xwininfo -root -children | grep -q ' 1000x680+'"

echo "pet: thrown"
x=$(pet_x)
feet=$((x + 150))
# Pressed on the pet, pulled up and to the left and let go while still moving, faster than a
# drop: a throw.
press_on "$(pet_id)" "$feet" 1000
check "held and moved, it is carried" pull "$feet" 1000
for i in $(seq 10); do xdotool mousemove $((feet - 10 - i * 40)) $((990 - i * 50)); sleep 0.01; done
xdotool mouseup 1
check "its own window flies with it" carried
# Thrown hard to the left, the pet's window may land partly left of the screen (x < 0): the
# pet's own body is narrower than its window and stays on the work area.
check "it lands on the floor again" wait_for 100 bash -c "xwininfo -root -children | grep -qE ' 300x330\+-?[0-9]+\+750 '"
x=$(pet_x)
check "somewhere else ($x)" test -n "$x" -a "${x:-1492}" != 1492
pet_drawn() { import -window "$(pet_id)" "$work/pet-landed.png" 2>/dev/null && [ "$(drawn_pixels "$work/pet-landed.png")" -gt $((${still:-0} / 2)) ]; }
check "its page draws it where it landed" wait_for 100 pet_drawn
import -window root "$shots/pet-thrown.png"

echo "pet: dropped gently at the left edge"
x=$(pet_x)
feet=$((x + 150))
press_on "$(pet_id)" "$feet" 1000
check "held and moved, it is carried" pull "$feet" 1000
# Quickly most of the way, then slowly to 20 pixels from the left edge, so it is let go with
# no speed to throw it: 10 pixels a step is below a throw's speed however fast the steps come.
xdotool mousemove 200 800
for i in $(seq 18); do xdotool mousemove $((200 - i * 10)) 800; sleep 0.05; done
# The glow along the edge it nears takes the whole work area.
check "near the edge, its window covers the work area" wait_for 50 pet_at 1920x1080+0+0
xdotool mouseup 1
check "it slides off and peeks back from the left edge, docked" \
  wait_for 100 bash -c "xwininfo -root -children | grep -qE ' 372x224\+0\+[0-9]+ '"
check "... shown" wait_for 100 pet_viewable
check "the side is stored, and the pet turned into the edge peek" \
  wait_for 100 bash -c "[ \"\$(node -e 'const s = JSON.parse(require(\"fs\").readFileSync(process.argv[1], \"utf8\")).settings;
    console.log(s.petSide, s.showPet, s.petPeek)' '$data/pluvo.json')\" = 'left false true' ]"

echo "pet: the tucked handle"
# Once docked it peeks, its head over the docked window's middle, where it then takes the pointer
# (before, only a handle there would). A press elsewhere sends the peek back: held until it went,
# as the pet thread looks at the button in its own time, and a press already held when the peek
# began does not count. With petHandle on, the handle stays at the edge: a pill 6 pixels in from
# it on the middle line, drawn alone in the docked window, and nothing else of the pet takes the
# pointer.
top=$(pet_geometry | awk -F'[x+]' '{ print $4 }')
along=$((top + 112))
over_pet() { [ "$(pointer_window)" = "$(pet_id)" ]; }
over_nothing() { [ "$(pointer_window)" = none ]; }
xdotool mousemove 40 "$along"
check "it peeks out of the docked window, where the pointer reaches it" wait_for 100 over_pet
# The window takes the pointer as the peek is set up, before the pet thread has shown it and
# looked at the button; a press from then until the page leans the pet out counts as held before
# the peek began, and would not send it back.
check "... and its page leans it out" wait_for 100 leaning
import -window root "$shots/pet-docked.png"
# The middle row of the pill's inside in the column 10 pixels in, on the screen.
handle_along() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  convert "$work/screen.png" -crop "1x224+10+$top" +repage txt:- 2>/dev/null |
    awk -F'[,:]' -v top="$top" -v c="($pill)" '$0 ~ c { y[n++] = $2 } END { if (n >= 20) print top + y[int(n / 2)] }'
}
only_the_handle() {
  import -window "$(pet_id)" "$work/docked.png" 2>/dev/null || return 1
  local n y; n=$(drawn_pixels "$work/docked.png"); y=$(handle_along)
  [ -n "$n" ] && ((n < 1500)) && [ -n "$y" ] && ((y - along <= 3 && along - y <= 3))
}
# Held until its page shows only the handle, 10 s at most: the pixels of a transparent window
# that moved its content can stay behind (a stale frame), so what counts is where the pointer
# goes afterwards.
xdotool mousemove 1000 300 mousedown 1
if wait_for 100 only_the_handle; then drawn=yes; else drawn=no; fi
xdotool mouseup 1
xdotool mousemove 40 "$along"
check "a press elsewhere sends the peek back: where its head was, the pointer reaches what is below" \
  wait_for 100 over_nothing
echo "  (its page showed only the handle while the press was held: $drawn)"
import -window root "$shots/pet-tucked.png"
check "the handle stays at the left edge, in the docked window" bash -c "xwininfo -root -children | grep -qE ' 372x224\+0\+[0-9]+ '"
xdotool mousemove 10 "$along"
check "the handle takes the pointer" wait_for 100 over_pet
press_on "$(pet_id)" 10 "$along"
check "pressed and moved, the handle is carried" pull 10 "$along" 1
for i in $(seq 20); do xdotool mousemove $((28 + i * 20)) $((along + i * (5 - along) / 20)); sleep 0.02; done
xdotool mouseup 1
check "dragged to the top edge, it is stored there" \
  wait_for 100 bash -c "[ \"\$(node -e 'const s = JSON.parse(require(\"fs\").readFileSync(process.argv[1], \"utf8\")).settings;
    console.log(s.petSide)' '$data/pluvo.json')\" = top ]"
check "... and tucked at the top" wait_for 100 bash -c "xwininfo -root -children | grep -qE ' 372x224\+[0-9]+\+0 '"
import -window root "$shots/pet-handle-top.png"
check "it ends on SIGTERM" stop "$pid"
check "no panic was logged" test ! -e "$data/panic.log"

desktop_report
