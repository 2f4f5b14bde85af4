#!/usr/bin/env bash
# The program at rest (island shown, pet resting: soak.sh's "pet") beside the reference process
# (Debian's workrave) on a display of its own, several runs: CPU and wakeups of the whole program
# (program, web and network processes) against the reference's, each measured from 90 s after
# the start (past the update thread's first check at 60 s) to the run's end, then
# min / median / max over the runs.
# Aims: at most half of the reference's CPU, and at most 5 wakeups a second in total.
#   bench/process/idle_runs.sh [-p] [runs] [seconds]    default: 3 runs of 600 s, one after another;
#                                                      -p: all runs at once, side by side
# PLUVO_BUILD_DIR selects the build. The figures and the reports are kept in a new folder under /tmp.
set -uo pipefail
cd "$(dirname "$0")/../.."
together=0
if [ "${1:-}" = -p ]; then together=1; shift; fi
runs=${1:-3}
seconds=${2:-600}
((seconds > 90)) || { echo "idle_runs: a run needs more than 90 s" >&2; exit 2; }
command -v workrave >/dev/null || { echo "idle_runs: workrave is not installed (apt-get install workrave)" >&2; exit 1; }
out=$(mktemp -d /tmp/pluvo-idle-runs.XXXXXX)
echo "idle_runs: $runs run(s) of $seconds s$( ((together)) && echo ', side by side'); reports in $out"

# "CPU_% wakeups/s" of a report's last total line.
totals() { awk '/^total / { cpu = $4; wake = $5 } END { print cpu, wake }' "$1"; }

window=$((seconds - 90))
if ((together)); then
  names=$(for i in $(seq "$runs"); do printf 'pet.%s,workrave.%s,' "$i" "$i"; done)
  bench/process/soak.sh -p -s "${names%,}" -t "$seconds" -w "$window" -o "$out/all" >"$out/all.log" 2>&1
  for i in $(seq "$runs"); do
    echo "$i $(totals "$out/all/report-pet.$i.txt") $(totals "$out/all/report-workrave.$i.txt")"
  done >"$out/figures"
else
  for i in $(seq "$runs"); do
    bench/process/soak.sh -p -s pet,workrave -t "$seconds" -w "$window" -o "$out/run$i" >"$out/run$i.log" 2>&1
    echo "$i $(totals "$out/run$i/report-pet.txt") $(totals "$out/run$i/report-workrave.txt")" | tee -a "$out/figures"
  done
fi

awk '
  function stats(col,   n, i, j, t, v) {
    n = 0
    for (i = 1; i <= NR; i++) v[++n] = val[i, col]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return sprintf("%8.3f %8.3f %8.3f", v[1], (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2), v[n])
  }
  { val[NR, 1] = $2; val[NR, 2] = $3; val[NR, 3] = $4; val[NR, 4] = $5; val[NR, 5] = ($4 > 0 ? $2 / $4 : 0)
    printf "run %s: pluvo %.3f %% CPU, %.1f wakeups/s; workrave %.3f %% CPU, %.1f wakeups/s\n", $1, $2, $3, $4, $5 }
  END {
    printf "%-28s %8s %8s %8s\n", "", "min", "median", "max"
    printf "%-28s %s\n", "pluvo CPU % of one core", stats(1)
    printf "%-28s %s\n", "pluvo wakeups/s", stats(2)
    printf "%-28s %s\n", "workrave CPU % of one core", stats(3)
    printf "%-28s %s\n", "workrave wakeups/s", stats(4)
    printf "%-28s %s\n", "pluvo CPU / workrave CPU", stats(5)
    print "aims: pluvo CPU / workrave CPU at most 0.5; pluvo wakeups/s at most 5"
  }' "$out/figures" | tee "$out/summary"
