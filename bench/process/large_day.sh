#!/usr/bin/env bash
# A day of 100,000 drinks beside an everyday day (6 drinks), in the real program under Xvfb
# (compositor and session bus of its own), measured from outside:
#   - the dashboard painted, from the launch that asks for it (a second launch) to its page
#     showing more than its background (target: within 1 s with 100,000 drinks);
#   - a key's drink on disk: from key 2 pressed in the dashboard to the store file replaced,
#     five presses (target: within 100 ms);
#   - idle CPU of the program with its web processes, the dashboard open and closed (target:
#     within 10 % of the everyday day's).
#   bench/process/large_day.sh [seconds of each idle window] [drinks]   (PLUVO_BUILD_DIR selects the build)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
seconds=${1:-60}
drinks=${2:-100000}
# The display, compositor, session bus and clean-up of the desktop checks.
source tests/desktop/lib.sh
desktop_init large-day "$program"
start_desktop
unset PLUVO_DATA_DIR PLUVO_DEMO

# Nanoseconds on the CPU of every thread of the program and its web processes.
tree_ns() {
  local p
  for p in $(descendants "$1"); do cat /proc/"$p"/task/*/schedstat 2>/dev/null; done | awk '{ t += $1 } END { printf "%.0f", t }'
}
window_of_size() {
  xwininfo -root -children | awk -v s="$1" '/\("pluvo" "Pluvo"\)/ { split($0, a, ")"); split(a[2], g, " "); split(g[1], z, "+"); if (z[1] == s) { print $1; exit } }'
}
dashboard_painted() {
  local id; id=$(window_of_size 1000x680); [ -n "$id" ] || return 1
  [ "$(xwininfo -id "$id" | awk '/Map State:/ { print $3 }')" = IsViewable ] || return 1
  import -window "$id" "$work/dash.png" 2>/dev/null || return 1
  [ "$(convert "$work/dash.png" -format '%[fx:standard_deviation > 0.01]' info: 2>/dev/null)" = 1 ]
}
# CPU of the program and its web processes over the window, in % of one core.
idle_cpu() {
  local p0 p1 t0 t1
  p0=$(tree_ns "$1"); t0=$(date +%s%N)
  sleep "$seconds"
  p1=$(tree_ns "$1"); t1=$(date +%s%N)
  awk -v p=$((p1 - p0)) -v ns=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * p / ns }'
}

# An onboarded store whose current day holds <n> drinks of <ml> logged since the day's start,
# over the goal in both cases, so neither day has reminders due. The pet is hidden: its idle
# animations, whenever they fall in a window, would drown what is measured here.
make_store() {
  node -e '
    const [file, n, ml] = [process.argv[1], Number(process.argv[2]), Number(process.argv[3])];
    const now = Date.now() / 1000;
    const business = new Date((now - 4 * 3600) * 1000);
    const p = (x) => String(x).padStart(2, "0");
    const date = `${business.getFullYear()}-${p(business.getMonth() + 1)}-${p(business.getDate())}`;
    const start = new Date(business.getFullYear(), business.getMonth(), business.getDate(), 4, 0).getTime() / 1000;
    const kinds = ["water", "tea", "coffee", "juice", "milk", "sparkling", "other"];
    const span = Math.max(1, now - 60 - start);
    const entries = Array.from({ length: n }, (_, i) => ({ at: Math.floor(start + (span * i) / n), ml, kind: kinds[i % 7] }));
    require("fs").mkdirSync(require("path").dirname(file), { recursive: true });
    require("fs").writeFileSync(file, JSON.stringify({ version: 1,
      settings: { onboarded: true, seenVersion: "0.5.8", launchAtLogin: false, goalMl: 2000, showPet: false },
      day: { date, goalMl: 2000, entries } }));' "$1" "$2" "$3"
}

run_case() {  # run_case <name> <drinks> <ml each>
  local name=$1 n=$2 home=$work/$1
  rm -rf "$home"
  export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
  mkdir -p "$home/run" && chmod 700 "$home/run"
  local store=$XDG_DATA_HOME/app.pluvo.desktop/pluvo.json
  make_store "$store" "$n" "$3"
  "$program" >"$work/$name.log" 2>&1 &
  local pid=$!
  started+=($pid)
  for _ in $(seq 600); do [ -n "$(window_of_size 300x330)" ] && break; sleep 0.1; done
  sleep 15  # pages loaded, first engine ticks done
  local closed; closed=$(idle_cpu "$pid")

  local t0 t1 painted=""
  t0=$(date +%s%N)
  "$program" --open >/dev/null 2>&1
  for _ in $(seq 1200); do dashboard_painted && { painted=1; break; }; sleep 0.02; done
  t1=$(date +%s%N)
  local open_ms=$(( (t1 - t0) / 1000000 ))
  [ -n "$painted" ] || open_ms="never (over 24 s)"
  sleep 3

  # Key 2 in the dashboard, timed to the store file's replacement.
  local id; id=$(window_of_size 1000x680)
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id" 2>/dev/null
  sleep 1
  local disk_ms
  disk_ms=$(python3 - "$store" "$id" <<'PY'
import os, statistics, subprocess, sys, time
store, window = sys.argv[1], sys.argv[2]
took = []
for _ in range(5):
    before = os.stat(store).st_ino
    t0 = time.monotonic()
    subprocess.run(["xdotool", "key", "--window", window, "2"], check=False)
    while time.monotonic() - t0 < 10 and os.stat(store).st_ino == before:
        time.sleep(0.001)
    took.append(round((time.monotonic() - t0) * 1000))
    time.sleep(0.5)
print(f"median {statistics.median(took)} of {took}")
PY
)
  sleep 5
  local open; open=$(idle_cpu "$pid")
  local count
  count=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).day.entries.length)' "$store")
  kill -TERM "$pid"; wait "$pid" 2>/dev/null
  printf '%-10s %8s drinks (%s in the store after the keys)\n' "$name" "$n" "$count"
  printf '  dashboard painted after the launch that opens it: %s ms\n' "$open_ms"
  printf '  key 2 to the drink on disk (5 presses):           %s ms\n' "$disk_ms"
  printf '  idle CPU, dashboard closed / open (%% of a core):  %s / %s\n' "$closed" "$open"
}

echo "large day: ${seconds} s idle windows, load $(cut -d' ' -f1-3 /proc/loadavg)"
runs=${PLUVO_RUNS:-1}
for _ in $(seq "$runs"); do
  run_case everyday 6 500
  run_case large "$drinks" 30
done
echo "targets: painted within 1000 ms; on disk within 100 ms; idle CPU within 10 % of the everyday day's"
