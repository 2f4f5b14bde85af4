#!/usr/bin/env bash
# Memory and CPU of the real program over time, measured from outside under Xvfb (each
# scenario on a display, compositor, session bus and home of its own, one after the other, or
# side by side with -p):
#   hidden     the companions hidden (showIsland and showPet off)
#   island     the island shown, the pet hidden
#   pet        the island shown and the pet resting
#   walk       as pet, with PLUVO_PET_WALK set: the pet paces to and fro
#   still      as pet, with the pet's energy "still": it never walks, it only stands and sits
#   dashboard  companions hidden; the dashboard opened once (a second launch) and closed
#   workrave   Debian's workrave, a lean native break reminder, as a reference (when installed)
# At each sample time it prints, per scenario: PSS and USS (private) per process, PSS per mapping
# kind, and CPU and wakeups per thread over the minute before the sample (20 s for samples
# before 120 s).
# Side by side, the scenarios share library pages, so PSS and USS read lower than alone; run
# as root, each sample also counts the scenario's distinct pages (pages.py), which do not.
# A scenario may be run more than once side by side under names with a run number: pet.1,pet.2.
#
#   bench/process/soak.sh [-p] [-s hidden,island,pet,walk,still,dashboard,workrave] [-t 30,600,3600] [-w SECONDS] [-o DIR]
#
# -w sets the window before each sample (instead of the minute, or 20 s).
# PLUVO_BUILD_DIR selects the build (default build/default). Everything started is ended on
# exit. Figures are printed and also kept in DIR (default a new folder under /tmp).
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${PLUVO_BUILD_DIR:-build/default}
program=$(realpath "$build/pluvo" 2>/dev/null)
closer=$(realpath "$build/tests/desktop/pluvo-close-window" 2>/dev/null)
scenarios=hidden,island,pet,dashboard,workrave
times=30,600,3600
out=""
side_by_side=0
fixed_window=""
while getopts "s:t:w:o:p" opt; do
  case $opt in
    s) scenarios=$OPTARG ;;
    t) times=$OPTARG ;;
    w) fixed_window=$OPTARG ;;
    o) out=$OPTARG ;;
    p) side_by_side=1 ;;
    *) sed -n '2,21p' "$0" >&2; exit 2 ;;
  esac
done
[ -x "$program" ] || { echo "soak: $build/pluvo is missing (build first)" >&2; exit 1; }
for tool in Xvfb xcompmgr dbus-daemon xwininfo node; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing (make deps)" >&2; exit 1; }
done
out=${out:-$(mktemp -d /tmp/pluvo-soak.XXXXXX)}
mkdir -p "$out"
hz=$(getconf CLK_TCK)

started=()
# Ends the scenarios and then their displays, compositors and buses (started inside each
# scenario's subshell, which records them in its folder's `helpers` file).
cleanup() {
  local i pid list
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill -TERM "${started[i]}" 2>/dev/null; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
  for list in "$out"/*/helpers; do
    [ -f "$list" ] || continue
    while read -r pid; do kill -TERM "$pid" 2>/dev/null; done <"$list"
    rm -f "$list"
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display of its own, a compositor and a session bus: start_desktop of the desktop checks.
check_name=soak
source tests/desktop/lib.sh

# The store a scenario starts from: a first run's store with the scenario's settings.
seed_store() {  # seed_store <store path> <island> <pet> [<pet energy>]
  node -e '
    const fs = require("fs");
    const [path, island, pet, energy] = process.argv.slice(1);
    const store = JSON.parse(fs.readFileSync(path, "utf8"));
    Object.assign(store.settings, { onboarded: true, showIsland: island === "1", showPet: pet === "1" });
    if (energy) store.settings.petEnergy = energy;
    fs.writeFileSync(path, JSON.stringify(store));' "$1" "$2" "$3" "${4:-}"
}

launch() {  # launch <scenario>; sets `launched` to the pid of the scenario's main process
  local name=$1 work=$out/$1
  name=${name%%.*}
  mkdir -p "$work/home" "$work/run"
  chmod 700 "$work/run"
  (
    # start_desktop sets DISPLAY and DBUS_SESSION_BUS_ADDRESS here, and lists what it starts
    # in the folder's `helpers` file for cleanup.
    started_file=$work/helpers
    start_desktop
    export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/home/data \
           XDG_CONFIG_HOME=$work/home/config NO_AT_BRIDGE=1 PLUVO_NO_AUTOSTART=1
    unset PLUVO_DATA_DIR PLUVO_DEMO PLUVO_PET_WALK
    [ "$name" = walk ] && export PLUVO_PET_WALK=1
    echo "$DISPLAY" >"$work/display"
    if [ "$name" = workrave ]; then
      exec workrave >"$work/log" 2>&1
    fi
    local store=$XDG_DATA_HOME/app.pluvo.desktop/pluvo.json
    # A first run writes the store; the scenario's settings go into it before the real start.
    "$program" >"$work/first.log" 2>&1 &
    local first=$!
    for _ in $(seq 200); do [ -s "$store" ] && break; sleep 0.1; done
    kill -TERM "$first"; wait "$first"
    case $name in
      hidden|dashboard) seed_store "$store" 0 0 ;;
      island) seed_store "$store" 1 0 ;;
      pet|walk) seed_store "$store" 1 1 ;;
      still) seed_store "$store" 1 1 still ;;
    esac
    if [ "$name" = dashboard ]; then
      (
        sleep 5
        "$program" >/dev/null 2>&1  # a second launch hands over and brings up the dashboard
        sleep 10
        id=$(dashboard_id)
        if [ -n "$id" ] && [ -x "$closer" ]; then "$closer" "$id"; else echo "soak: could not close the dashboard" >&2; fi
      ) &
    fi
    exec "$program" >"$work/log" 2>&1
  ) &
  launched=$!
  started+=($launched)
}


# The scenario's processes: the program (or workrave) and everything it started, without the
# helpers of this script (Xvfb, compositor, bus, the dashboard's opener).
processes() {
  local p
  for p in $(descendants "$1"); do
    case $(cat "/proc/$p/comm" 2>/dev/null) in
      pluvo|WebKit*|workrave*) echo "$p" ;;
    esac
  done
}

thread_ticks() {  # thread_ticks <pids...>: "pid tid comm ticks wakeups" per thread
  local p t
  for p in "$@"; do
    for t in /proc/"$p"/task/*; do
      # Wakeups: the thread's context switches, voluntary (it slept) and not.
      awk -v p="$p" -v t="${t##*/}" -v w="$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$t/status" 2>/dev/null)" '{
        line = $0; sub(/^[0-9]+ \(/, "", line); comm = substr(line, 1, match(line, /\) [A-Z] /) - 1)
        rest = substr(line, RSTART + 2); split(rest, f, " ")
        gsub(/ /, "_", comm); print p, t, comm, f[12] + f[13], w }' "$t/stat" 2>/dev/null
    done
  done
}

report() {  # report <scenario> <pid> <at seconds> <window seconds> [<pids of the scenarios beside>]
  local name=$1 root=$2 at=$3 window=$4 beside=${5:-} pids before after
  pids=$(processes "$root")
  [ -n "$pids" ] || { echo "== $name at ${at} s: not running (see $out/$name/log)"; return; }
  before=$(thread_ticks $pids)
  sleep "$window"
  pids=$(processes "$root")
  after=$(thread_ticks $pids)
  {
    echo "== $name at $((at + window)) s"
    printf '%-22s %8s %10s %10s %8s %10s\n' process pid PSS_MiB USS_MiB CPU_% wakeups/s
    local p total=0 utotal=0 kib ukib
    for p in $pids; do
      kib=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null)
      ukib=$(awk '/^Private_(Clean|Dirty):/ { s += $2 } END { print s + 0 }' "/proc/$p/smaps_rollup" 2>/dev/null)
      total=$((total + ${kib:-0}))
      utotal=$((utotal + ${ukib:-0}))
      printf '%-22s %8s %10.1f %10.1f %8s %10s\n' "$(cat /proc/"$p"/comm 2>/dev/null)" "$p" \
        "$(awk -v k="${kib:-0}" 'BEGIN { print k / 1024 }')" "$(awk -v k="${ukib:-0}" 'BEGIN { print k / 1024 }')" \
        $(join <(echo "$before" | awk -v p="$p" '$1 == p { print $2, $4, $5 }' | sort) \
               <(echo "$after" | awk -v p="$p" '$1 == p { print $2, $4, $5 }' | sort) |
          awk -v hz="$hz" -v w="$window" '{ d += $4 - $2; s += $5 - $3 } END { printf "%.2f %.1f", 100 * d / hz / w, s / w }')
    done
    printf '%-22s %8s %10.1f %10.1f %8s %10s\n' total "" "$(awk -v k="$total" 'BEGIN { print k / 1024 }')" \
      "$(awk -v k="$utotal" 'BEGIN { print k / 1024 }')" \
      $(join <(echo "$before" | awk '{ print $2, $4, $5 }' | sort) <(echo "$after" | awk '{ print $2, $4, $5 }' | sort) |
        awk -v hz="$hz" -v w="$window" '{ d += $4 - $2; s += $5 - $3 } END { printf "%.2f %.1f", 100 * d / hz / w, s / w }')
    if ((EUID == 0)) && command -v python3 >/dev/null; then
      echo "-- as if alone, and each page once (MiB)"
      python3 bench/process/pages.py $pids --beside $(for r in $beside; do processes "$r"; done) | sed 's/^/   /'
    fi
    echo "-- PSS by mapping kind (MiB)"
    for p in $pids; do cat "/proc/$p/smaps" 2>/dev/null; done | awk '
      /^[0-9a-f]+-[0-9a-f]+ / {
        name = $6; for (i = 7; i <= NF; i++) name = name " " $i
        if (name == "") kind = "anonymous"
        else if (name ~ /^\[heap\]/) kind = "heap"
        else if (name ~ /^\[stack/) kind = "stacks"
        else if (name ~ /libwebkit2gtk/) kind = "libwebkit2gtk"
        else if (name ~ /libjavascriptcore/) kind = "javascriptcore"
        else if (name ~ /libLLVM|_dri\.so|libgallium|libGL|libEGL|libgbm|libglapi/) kind = "GL_(Mesa)"
        else if (name ~ /libflite/) kind = "flite"
        else if (name ~ /libgst|gstreamer/) kind = "gstreamer"
        else if (name ~ /\.(ttf|otf|pcf|woff2?)/ || name ~ /fontconfig/) kind = "fonts"
        else if (name ~ /memfd:|\/dev\/shm|SYSV/) kind = "shared_memory"
        else if (name ~ /\.so/) kind = "other_libraries"
        else if (name ~ /\/(pluvo|workrave)$/) kind = "program_image"
        else kind = "other_files"
        next
      }
      /^Pss:/ { pss[kind] += $2 }
      END { for (k in pss) printf "   %-20s %8.1f\n", k, pss[k] / 1024 }' | sort -k2 -rn
    echo "-- CPU % and wakeups/s per thread (busiest 12 of those that woke)"
    join <(echo "$before" | awk '{ print $2, $4, $5 }' | sort) <(echo "$after" | awk '{ print $2, $3, $4, $5 }' | sort) |
      awk -v hz="$hz" -v w="$window" '$6 > $3 { printf "   %-24s %6s %8.3f %8.1f\n", $4, $1, 100 * ($5 - $2) / hz / w, ($6 - $3) / w }' |
      sort -k3,3rn -k4,4rn | head -n 12
  } | tee -a "$out/report-$name.txt"
}

IFS=, read -ra want <<<"$scenarios"
IFS=, read -ra at <<<"$times"
for name in "${want[@]}"; do
  case ${name%%.*} in
    hidden|island|pet|walk|still|dashboard|workrave) ;;
    *) echo "soak: unknown scenario $name" >&2; exit 2 ;;
  esac
done
echo "soak: figures in $out"

# Runs a group of scenarios side by side through every sample time, then ends them.
run_group() {
  local name t window wait_until now reporters
  declare -A root=()
  started=()
  t0=$(date +%s)
  for name in "$@"; do
    if [ "${name%%.*}" = workrave ] && ! command -v workrave >/dev/null; then
      echo "soak: workrave is not installed (apt-get install workrave); skipped"; continue
    fi
    launch "$name"
    root[$name]=$launched
  done
  for t in "${at[@]}"; do
    # A minute's window, 20 s for early samples (the program needs a few seconds to start).
    window=60
    ((t < 120)) && window=20
    [ -n "$fixed_window" ] && window=$fixed_window
    wait_until=$((t0 + t - window))
    now=$(date +%s)
    ((wait_until > now)) && sleep $((wait_until - now))
    reporters=()
    for name in "${!root[@]}"; do
      report "$name" "${root[$name]}" "$((t - window))" "$window" \
        "$(for other in "${!root[@]}"; do [ "$other" = "$name" ] || echo "${root[$other]}"; done)" >"$out/.report-$name" &
      reporters+=($!)
    done
    wait "${reporters[@]}"
    for name in "${!root[@]}"; do cat "$out/.report-$name"; rm -f "$out/.report-$name"; done
  done
  cleanup
}

if ((side_by_side)); then
  run_group "${want[@]}"
else
  for name in "${want[@]}"; do run_group "$name"; done
fi
