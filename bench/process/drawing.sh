#!/usr/bin/env bash
# The companions' drawing paths side by side, each on a display, compositor and session bus of
# its own (tests/desktop/lib.sh), one after the other, several runs each:
#   idle    the island shown and the pet resting (a still pet), 60 s: CPU of the program and its
#           web processes, their wakeups (context switches of all their threads) a second, and
#           the frames each companion window was drawn with (X damage), with how many of them
#           changed no pixel
#   pss     memory of the three processes in the idle case, as if alone, and as distinct pages
#           (pages.py, needs root); without an accessibility bus, and with one running as in a
#           user's session (pss_a11y, distinct_a11y: the toolkits' bridges to it loaded)
#   card    CPU while the pet's menu card is held open (the pointer over the pet), 15 s
#   drag    CPU while the pet is carried in circles for 10 s, the frames a second its window was
#           drawn with (damage that only moved the window is not a frame: pluvo-damage tells a
#           move by the window's configure notify), the moves a second, and the X server's and
#           the compositor's CPU over that time
#   walk    CPU while the pet paces (PLUVO_PET_WALK), 30 s
#   stale   frames out of bounds in tests/desktop/frames.sh (throw, drag, three edge retreats, the
#           island through a blink, a card held open; 60 captures each), for the first path only
#           (all paths with "stale")
# Paths: chosen (what the program picks: the pet's view hands over only what changed, the other
# views whole frames) and whole (PLUVO_DRAWING=whole: every view hands over whole frames). A path
# may carry variables for the program after a colon, commas between them, e.g.
# chosen:LP_NUM_THREADS=8,JSC_numberOfGCMarkers=4. PLUVO_BUILD_DIR among them runs that path's
# program from another build (main's beside a branch's, in one run: chosen:PLUVO_BUILD_DIR=../main/build/default).
#   bench/process/drawing.sh [runs] [paths] [idle|stale]   (default: 3 "chosen whole")
# With "idle" last, only the idle and memory figures are taken (to compare builds of the pages);
# with "stale", only the frames.
# Prints min/median/max per figure and path, the load average, and the local time the figures
# were taken at: 13 o'clock on any machine, when the characters are awake and blink. The store
# has no work days, so no reminder comes and the figures do not depend on the weekday.
# PLUVO_BUILD_DIR selects the build.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
runs=${1:-3}
paths=${2:-chosen whole}
only=${3:-}
source tests/desktop/lib.sh
desktop_init drawing "$program" "$build/tests/desktop/pluvo-frames" "$build/tests/desktop/pluvo-damage" \
  "$build/tests/desktop/pluvo-pointer-window" "$build/tests/desktop/pluvo-desktop-probe"
at_hour 13
probe=$build/tests/desktop/pluvo-desktop-probe
damage=$build/tests/desktop/pluvo-damage
hz=$(getconf CLK_TCK)
results=$work/results   # lines: <path> <figure> <value>

ticks() {  # ticks <pids...>: their CPU ticks so far, together
  local p total=0 t
  for p in "$@"; do
    t=$(awk '{ line = $0; sub(/^.*\) /, "", line); split(line, f, " "); print f[12] + f[13] }' "/proc/$p/stat" 2>/dev/null)
    total=$((total + ${t:-0}))
  done
  echo "$total"
}
ours() {  # the program and its web processes
  local p c
  echo "$1"
  for c in $(pgrep -P "$1"); do
    case $(cat "/proc/$c/comm" 2>/dev/null) in WebKit*) echo "$c" ;; esac
  done
}
wakeups() {  # wakeups <pids...>: context switches of all their threads so far, together
  local p t total=0
  for p in "$@"; do
    for t in /proc/"$p"/task/*; do
      total=$((total + $(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$t/status" 2>/dev/null || echo 0)))
    done
  done
  echo "$total"
}
cpu_over() {  # cpu_over <seconds> <pids...>: percent of one core
  local s=$1 a b; shift
  a=$(ticks "$@"); sleep "$s"; b=$(ticks "$@")
  awk -v d=$((b - a)) -v hz="$hz" -v s="$s" 'BEGIN { printf "%.2f", 100 * d / hz / s }'
}
# This version's release news counts as seen: it would open the dashboard or lean the pet out.
version=$(sed -n 's/^project(pluvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
store() {  # store <folder> <json of settings>
  rm -rf "$1"; mkdir -p "$1"
  node -e 'require("fs").writeFileSync(process.argv[1], JSON.stringify({ version: 1,
             settings: Object.assign({ onboarded: true, petHandle: true, seenVersion: process.argv[3],
                                       workDays: [false, false, false, false, false, false, false] },
                                     JSON.parse(process.argv[2])) }));' \
    "$1/pluvo.json" "$2" "$version"
}
pet_line() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / 300x330\+/ { print; exit }'; }
pet_feet() { pet_line | awk '{ split($(NF - 1), g, /[x+]/); print g[3] + 150 }'; }
pet_id() { pet_line | awk '{ print $1 }'; }
island_id() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / [0-9]+x[0-9]+\+[0-9]+\+0 / && !/ 300x330\+/ { print $1; exit }'; }
card_closed() { [ "$("$build/tests/desktop/pluvo-frames" 1 0 | awk '{ print $3 }')" -lt 20000 ]; }
loaded() { [ "$(pgrep -P "$1" | wc -l)" -ge 2 ] && [ -n "$(pet_feet)" ]; }
stop() { kill -TERM "$1"; for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done; kill -KILL "$1" 2>/dev/null; wait "$1" 2>/dev/null; }

# The idle case's memory once more with an accessibility bus, as a user's session runs one: GTK
# and the web views load their bridges to it.
a11y_memory() {  # a11y_memory <path>; uses one_run's drawing, program, data and pid
  local launcher=/usr/libexec/at-spi-bus-launcher bus
  [ -x "$launcher" ] || return 0
  "$launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
  bus=$!
  wait_for 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1
  store "$data" '{ "showIsland": true, "showPet": true, "petEnergy": "still" }'
  env -u NO_AT_BRIDGE "${drawing[@]}" PLUVO_DATA_DIR="$data" "$program" >"$work/${1//[^A-Za-z0-9_-]/_}-a11y.log" 2>&1 &
  pid=$!
  wait_for 300 loaded "$pid"
  xdotool mousemove 200 500
  # As long at rest as the idle case's figures were before they were taken.
  sleep 75
  grep -q atk-bridge "/proc/$pid/maps" || echo "drawing: the program did not load the accessibility bridge" >&2
  # shellcheck disable=SC2046
  python3 bench/process/pages.py $(ours "$pid") |
    awk -v p="$1" '$1 == "total" { print p, "pss_a11y", $2; print p, "distinct_a11y", $3 }' >>"$results"
  stop "$pid"
  kill -TERM "$bus" 2>/dev/null; wait "$bus" 2>/dev/null
}

one_run() {  # one_run <path>
  local path=$1 data=$work/data pid x pids vars xserver=${started[0]} compositor=${started[1]} a b wa wb v
  local program=$program
  local -a drawing=()
  [ "${path%%:*}" = whole ] && drawing=(PLUVO_DRAWING=whole)
  if [ "$path" != "${path#*:}" ]; then
    vars=${path#*:}; read -ra extra <<<"${vars//,/ }"
    for v in "${extra[@]}"; do
      case $v in PLUVO_BUILD_DIR=*) program=${v#PLUVO_BUILD_DIR=}/pluvo ;; *) drawing+=("$v") ;; esac
    done
  fi
  # idle, memory, a card and the drag: the island shown, a still pet
  store "$data" '{ "showIsland": true, "showPet": true, "petEnergy": "still" }'
  env "${drawing[@]}" PLUVO_DATA_DIR="$data" "$program" >"$work/${path//[^A-Za-z0-9_-]/_}.log" 2>&1 &
  pid=$!
  wait_for 300 loaded "$pid"
  xdotool mousemove 200 500
  sleep 15
  pids=$(ours "$pid")
  local frames=$work/frames island pet counters
  island=$(island_id); pet=$(pet_id)
  "$damage" "$island" 60 >"$frames.island" &
  counters=$!
  "$damage" "$pet" 60 >"$frames.pet" &
  counters="$counters $!"
  # shellcheck disable=SC2086
  wa=$(wakeups $pids)
  # shellcheck disable=SC2086
  echo "$path idle $(cpu_over 60 $pids)" >>"$results"
  # shellcheck disable=SC2086
  wb=$(wakeups $pids)
  # shellcheck disable=SC2086
  wait $counters
  echo "$path wakeups $(awk -v d=$((wb - wa)) 'BEGIN { printf "%.1f", d / 60 }')" >>"$results"
  # frames a minute at rest, each as "<frames>/<of them changing no pixel>"
  echo "$path rest_island $(awk '{ print $1 "/" $1 - $2 }' "$frames.island")" >>"$results"
  echo "$path rest_pet $(awk '{ print $1 "/" $1 - $2 }' "$frames.pet")" >>"$results"
  if ((EUID == 0)); then
    # shellcheck disable=SC2086
    python3 bench/process/pages.py $pids | awk -v p="$path" '$1 == "total" { print p, "pss", $2; print p, "distinct", $3 }' >>"$results"
  fi
  if [ "$only" = idle ]; then
    stop "$pid"
    if ((EUID == 0)); then a11y_memory "$path"; fi
    return
  fi
  # a card held open: the pointer rests on the pet, and its menu card opens
  x=$(pet_feet)
  hover_on "$pet" "$x" 1040
  sleep 2
  # shellcheck disable=SC2086
  echo "$path card $(cpu_over 15 $pids)" >>"$results"
  xdotool mousemove 200 500
  wait_for 100 card_closed
  sleep 1
  # The button goes down as soon as the pet's window takes the pointer, before a resting pointer
  # opens the card again.
  "$probe" "$pet" move "$x" 1040 >/dev/null; xdotool mousedown 1; sleep 0.1
  local t0 t1 xa xb
  "$damage" "$pet" 6 count >"$frames.drag" &
  counters=$!
  # shellcheck disable=SC2086
  a=$(ticks $pids); xa=$(ticks "$xserver" "$compositor"); t0=$(date +%s%3N)
  # One xdotool for all the moves: starting one per move is slower than the frames on a busy
  # machine.
  # shellcheck disable=SC2046
  xdotool $(node -e 'const x = +process.argv[1]; for (let i = 0; i <= 320; i++) { const t = i / 16 * Math.PI;
             console.log("mousemove", Math.round(x - 300 + 150 * Math.sin(t)), Math.round(600 - 150 * Math.cos(t)), "sleep", 0.02); }' "$x")
  # shellcheck disable=SC2086
  b=$(ticks $pids); xb=$(ticks "$xserver" "$compositor"); t1=$(date +%s%3N)
  xdotool mouseup 1
  wait "$counters"
  awk -v p="$path" -v d=$((b - a)) -v x=$((xb - xa)) -v ms=$((t1 - t0)) -v hz="$hz" 'BEGIN {
    printf "%s drag %.2f\n%s xserver_drag %.2f\n", p, 100 * d / hz / (ms / 1000), p, 100 * x / hz / (ms / 1000) }' >>"$results"
  echo "$path drag_fps $(awk '{ printf "%.1f", $2 / $3 }' "$frames.drag")" >>"$results"
  echo "$path drag_moves $(awk '{ printf "%.1f", $4 / $3 }' "$frames.drag")" >>"$results"
  stop "$pid"
  if ((EUID == 0)); then a11y_memory "$path"; fi
  # walking
  store "$data" '{ "showIsland": false, "showPet": true }'
  env "${drawing[@]}" PLUVO_PET_WALK=1 PLUVO_DATA_DIR="$data" "$program" >"$work/${path//[^A-Za-z0-9_-]/_}-walk.log" 2>&1 &
  pid=$!
  wait_for 300 loaded "$pid"
  sleep 5
  # shellcheck disable=SC2086
  echo "$path walk $(cpu_over 30 $(ours "$pid"))" >>"$results"
  stop "$pid"
}

for run in $(seq "$runs"); do
  for path in $paths; do
    echo "drawing: run $run, $path" >&2
    echo "$path load $(cut -d' ' -f1 /proc/loadavg)" >>"$results"
    if [ "$only" != stale ]; then
      start_desktop
      one_run "$path"
      # Ends this run's display, compositor and bus; the next run starts its own.
      for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill -TERM "${started[i]}" 2>/dev/null; wait "${started[i]}" 2>/dev/null; done
      started=()
    fi
    [ "$only" = idle ] && continue
    # The frames check is the first path's only (the one to keep): the others are variants of it.
    [ "$only" = stale ] || [ "$path" = "${paths%% *}" ] || continue
    stale=$(
      [ "${path%%:*}" = whole ] && export PLUVO_DRAWING=whole
      # shellcheck disable=SC2086
      vars=${path#*:}
      [ "$path" = "$vars" ] || export ${vars//,/ }
      tests/desktop/frames.sh 2>&1 | tee "/tmp/pluvo-drawing-frames-${path//[^A-Za-z0-9_-]/_}-$run.log" |
        awk '/ of [0-9]+ frames show/ { s += $3 } END { print s + 0 }')
    echo "$path stale $stale" >>"$results"
  done
done

echo "taken at a local $(date +%H):xx ($TZ), the machine's own clock at $(TZ=UTC date +%H:%M) UTC"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end; at each run's start: $(awk '$2 == "load" { printf "%s ", $3 }' "$results")"
printf '%-12s' figure; for path in $paths; do printf ' %22s' "$path"; done; echo
for figure in idle wakeups pss distinct pss_a11y distinct_a11y card walk drag drag_fps drag_moves xserver_drag stale rest_island rest_pet; do
  printf '%-12s' "$figure"
  for path in $paths; do
    printf ' %22s' "$(awk -v p="$path" -v f="$figure" '$1 == p && $2 == f { print $3 }' "$results" | sort -g -t/ -k1,1 |
      awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%s / %s / %s", v[1], v[int((NR + 1) / 2)], v[NR] }')"
  done
  echo
done
echo "(idle, card, walk, drag: % of one core for the program and its web processes; wakeups: a"
echo " second, at rest; drag_fps: frames a second of the pet's window while dragged, moves of the"
echo " window not counted; drag_moves: its moves a second; xserver_drag: the X server and compositor"
echo " during the drag; pss: MiB as if alone; distinct: MiB, each page of the three processes counted"
echo " once; pss_a11y, distinct_a11y: the same with an accessibility bus running; stale: frames out of"
echo " bounds in the frames check; rest_island, rest_pet: frames in a minute at rest / of them"
echo " changing no pixel; each min / median / max of $runs)"
