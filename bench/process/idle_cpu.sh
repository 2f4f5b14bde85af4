#!/usr/bin/env bash
# Idle CPU of the real program under Xvfb (compositor, session bus of its own), the island shown
# and the pet at rest, side by side with a lean native break reminder (workrave) in the same
# session. Counts CPU time from /proc over a window of <seconds> after a settling pause:
#   - the program with its web processes;
#   - its pluvo-hit thread alone;
#   - workrave with its children (when installed).
#   bench/process/idle_cpu.sh [seconds]       (PLUVO_BUILD_DIR selects the build)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${PLUVO_BUILD_DIR:-build/default}
program=${PLUVO_PROGRAM:-$build/pluvo}
seconds=${1:-120}
# The display, compositor, session bus and clean-up of the desktop checks.
source tests/desktop/lib.sh
desktop_init idle_cpu "$program"
start_desktop
export HOME=$work/home
mkdir -p "$HOME"

ticks_of() {  # utime + stime of /proc/<path>/stat
  awk '{ sub(/^[^)]*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0
}
tree_ticks() {
  local total=0 p v
  for p in $(descendants "$1"); do v=$(ticks_of "$p"); total=$((total + ${v:-0})); done
  echo "$total"
}
# Nanoseconds on the CPU of one task (finer than the tick counts above).
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat" 2>/dev/null || echo 0; }
hit_task() { grep -lx pluvo-hit /proc/"$1"/task/*/comm 2>/dev/null | head -n1 | sed 's|/comm$||; s|^/proc/||'; }

data=$work/data
mkdir -p "$data"
node -e 'require("fs").writeFileSync(process.argv[1], JSON.stringify({ version: 1,
           settings: { onboarded: true, showIsland: true, showPet: true, launchAtLogin: false } }));' "$data/pluvo.json"
PLUVO_DATA_DIR=$data "$program" >/dev/null 2>&1 &
pid=$!
started+=($pid)
reminder=""
if command -v workrave >/dev/null; then
  workrave >/dev/null 2>&1 &
  reminder=$!
  started+=($reminder)
fi
xdotool mousemove 300 700 2>/dev/null
sleep 20  # pages loaded, windows placed, first engine ticks done

hz=$(getconf CLK_TCK)
task=$(hit_task "$pid")
m0=$(ticks_of "$pid"); p0=$(tree_ticks "$pid"); h0=$(cpu_ns "$task"); w0=$([ -n "$reminder" ] && tree_ticks "$reminder" || echo 0)
t0=$(date +%s%N)
sleep "$seconds"
m1=$(ticks_of "$pid"); p1=$(tree_ticks "$pid"); h1=$(cpu_ns "$task"); w1=$([ -n "$reminder" ] && tree_ticks "$reminder" || echo 0)
t1=$(date +%s%N)

awk -v m=$((m1 - m0)) -v p=$((p1 - p0)) -v h=$((h1 - h0)) -v w=$((w1 - w0)) -v hz="$hz" -v ns=$((t1 - t0)) -v rem="$reminder" 'BEGIN {
  s = ns / 1e9
  printf "idle over %.0f s (%% of one core)\n", s
  printf "  pluvo with its web processes: %.3f %%\n", 100 * p / hz / s
  printf "  the pluvo process alone:      %.3f %%\n", 100 * m / hz / s
  printf "  its web processes:            %.3f %%\n", 100 * (p - m) / hz / s
  printf "  its pluvo-hit thread:         %.4f %%\n", 100 * h / 1e9 / s
  if (rem != "") printf "  workrave:                     %.3f %%\n", 100 * w / hz / s
}'
echo "aims: pluvo below workrave; pluvo-hit below 0.05 %"
