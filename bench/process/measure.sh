#!/usr/bin/env bash
# Whole-process figures of the real program under Xvfb (with a compositor and a session bus of
# its own), measured from outside with public tools (/usr/bin/time, /proc, xwininfo, import):
#   - time from start to the first store write;
#   - time from start to the pages loaded (the dashboard of a first start has painted);
#   - total PSS of the program and its web processes with the three pages loaded;
#   - the program's own peak RSS and CPU time (/usr/bin/time).
#   bench/process/measure.sh [runs]       (PLUVO_BUILD_DIR selects the build, default build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
runs=${1:-3}
[ -x /usr/bin/time ] || { echo "measure: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
# The display, compositor, session bus and clean-up of the desktop checks.
source tests/desktop/lib.sh
desktop_init measure "$program"
start_desktop

now_ms() { date +%s%3N; }
pss_kib() {
  local total=0 p v
  for p in $(descendants "$1"); do
    v=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null)
    total=$((total + ${v:-0}))
  done
  echo "$total"
}
dashboard_painted() {
  local id
  id=$(dashboard_id)
  [ -n "$id" ] || return 1
  import -window "$id" "$work/dash.png" 2>/dev/null || return 1
  [ "$(convert "$work/dash.png" -format '%[fx:standard_deviation > 0.01]' info: 2>/dev/null)" = 1 ]
}

printf '%-4s %12s %14s %12s %10s %10s %8s\n' run store_ms pages_ms pss_MiB procs rss_MiB cpu_s
for run in $(seq "$runs"); do
  data=$work/data$run
  t0=$(now_ms)
  PLUVO_DATA_DIR=$data /usr/bin/time -f '%M %U %S' -o "$work/time$run" "$program" >/dev/null 2>&1 &
  pid=$!
  store_ms=""
  pages_ms=""
  for _ in $(seq 3000); do
    if [ -z "$store_ms" ] && [ -e "$data/pluvo.json" ]; then store_ms=$(($(now_ms) - t0)); fi
    if [ -n "$store_ms" ] && dashboard_painted; then pages_ms=$(($(now_ms) - t0)); break; fi
    sleep 0.01
  done
  sleep 3  # the hidden island and pet load beside the dashboard; let them settle
  pss=$(pss_kib "$pid")
  procs=$(descendants "$pid" | wc -l)
  kill -TERM "$(pgrep -P "$pid")" 2>/dev/null
  wait "$pid" 2>/dev/null
  read -r rss user sys <"$work/time$run"
  awk -v r="$run" -v s="${store_ms:-none}" -v p="${pages_ms:-none}" -v pss="$pss" -v n="$procs" \
      -v rss="$rss" -v u="$user" -v y="$sys" \
      'BEGIN { printf "%-4s %12s %14s %12.1f %10s %10.1f %8.2f\n", r, s, p, pss / 1024, n, rss / 1024, u + y }' 
done
echo "aims: pages loaded under 1000 ms under Xvfb; total PSS under 200 MiB"
