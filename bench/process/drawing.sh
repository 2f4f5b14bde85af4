#!/usr/bin/env bash
# The companions' drawing paths side by side, each on a display, compositor and session bus of
# its own (tests/desktop/lib.sh), one after the other, several runs each:
#   walk    CPU of the program and its web processes while the pet paces (PLUVO_PET_WALK), 30 s
#   drag    the same while the pet is carried in circles for 10 s; also the X server's and the
#           compositor's CPU over that time
#   idle    the island shown and the pet resting (a still pet), 30 s
#   pss     memory of the three processes in the idle case, as if alone (pages.py, needs root)
#   stale   frames out of bounds in tests/desktop/frames.sh (throw, drag, three edge retreats;
#           60 captures each)
# Paths: repaint (no compositing, each partial draw followed by a whole repaint) and composited
# (WebKit's GL compositing; on a machine without a GPU its layers are painted on the CPU); the
# program picks one per machine (PLUVO_DRAWING unset), which this script names too.
#   bench/process/drawing.sh [runs] [paths] [idle|stale]   (default: 3 "repaint composited")
# With "idle" last, only the idle and memory figures are taken (to compare builds of the pages);
# with "stale", only the frames.
# Prints min/median/max per figure and path. PLUVO_BUILD_DIR selects the build.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
runs=${1:-3}
paths=${2:-repaint composited}
only=${3:-}
source tests/desktop/lib.sh
desktop_init drawing "$program" "$build/tests/desktop/pluvo-frames"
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
             settings: Object.assign({ onboarded: true, petHandle: true, seenVersion: process.argv[3] }, JSON.parse(process.argv[2])) }));' \
    "$1/pluvo.json" "$2" "$version"
}
pet_feet() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / 300x330\+/ { split($(NF - 1), g, /[x+]/); print g[3] + 150; exit }'; }
loaded() { [ "$(pgrep -P "$1" | wc -l)" -ge 2 ] && [ -n "$(pet_feet)" ]; }
stop() { kill -TERM "$1"; for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done; kill -KILL "$1" 2>/dev/null; wait "$1" 2>/dev/null; }

one_run() {  # one_run <path>
  local path=$1 data=$work/data pid x pids xserver=${started[0]} compositor=${started[1]} a b
  local -a drawing=()
  [ "$path" = chosen ] || drawing=(PLUVO_DRAWING="$path")
  # idle, memory and drag: the island shown, a still pet
  store "$data" '{ "showIsland": true, "showPet": true, "petEnergy": "still" }'
  env "${drawing[@]}" PLUVO_DATA_DIR="$data" "$program" >"$work/$path.log" 2>&1 &
  pid=$!
  wait_for 300 loaded "$pid"
  sleep 8
  pids=$(ours "$pid")
  # shellcheck disable=SC2086
  echo "$path idle $(cpu_over 30 $pids)" >>"$results"
  if ((EUID == 0)); then
    # shellcheck disable=SC2086
    echo "$path pss $(python3 bench/process/pages.py $pids | awk '$1 == "total" { print $2 }')" >>"$results"
  fi
  if [ "$only" = idle ]; then stop "$pid"; return; fi
  x=$(pet_feet)
  xdotool mousemove "$x" 1040; sleep 0.3; xdotool mousedown 1; sleep 0.1
  local t0 t1 xa xb
  # shellcheck disable=SC2086
  a=$(ticks $pids); xa=$(ticks "$xserver" "$compositor"); t0=$(date +%s%3N)
  node -e 'const x = +process.argv[1]; for (let i = 0; i <= 320; i++) { const t = i / 16 * Math.PI;
             console.log(Math.round(x - 300 + 150 * Math.sin(t)), Math.round(600 - 150 * Math.cos(t))); }' "$x" |
    while read -r mx my; do xdotool mousemove "$mx" "$my"; sleep 0.02; done
  # shellcheck disable=SC2086
  b=$(ticks $pids); xb=$(ticks "$xserver" "$compositor"); t1=$(date +%s%3N)
  xdotool mouseup 1
  awk -v p="$path" -v d=$((b - a)) -v x=$((xb - xa)) -v ms=$((t1 - t0)) -v hz="$hz" 'BEGIN {
    printf "%s drag %.2f\n%s xserver_drag %.2f\n", p, 100 * d / hz / (ms / 1000), p, 100 * x / hz / (ms / 1000) }' >>"$results"
  stop "$pid"
  # walking
  store "$data" '{ "showIsland": false, "showPet": true }'
  env "${drawing[@]}" PLUVO_PET_WALK=1 PLUVO_DATA_DIR="$data" "$program" >"$work/$path-walk.log" 2>&1 &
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
    if [ "$only" != stale ]; then
      start_desktop
      one_run "$path"
      # Ends this run's display, compositor and bus; the next run starts its own.
      for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill -TERM "${started[i]}" 2>/dev/null; wait "${started[i]}" 2>/dev/null; done
      started=()
    fi
    [ "$only" = idle ] && continue
    if [ "$path" = chosen ]; then unset PLUVO_DRAWING; else export PLUVO_DRAWING=$path; fi
    stale=$(tests/desktop/frames.sh 2>&1 | tee "/tmp/pluvo-drawing-frames-$path-$run.log" |
            awk '/ of 60 frames show/ { s += $3 } END { print s + 0 }')
    unset PLUVO_DRAWING
    echo "$path stale $stale" >>"$results"
  done
done

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
printf '%-12s' figure; for path in $paths; do printf ' %22s' "$path"; done; echo
for figure in walk drag idle pss stale xserver_drag; do
  printf '%-12s' "$figure"
  for path in $paths; do
    printf ' %22s' "$(awk -v p="$path" -v f="$figure" '$1 == p && $2 == f { print $3 }' "$results" | sort -g |
      awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%s / %s / %s", v[1], v[int((NR + 1) / 2)], v[NR] }')"
  done
  echo
done
echo "(walk, drag, idle: % of one core for the program and its web processes; xserver_drag: the X"
echo " server and compositor during the drag; pss: MiB as if alone; stale: frames out of bounds in"
echo " 300 captures; each min / median / max of $runs)"
