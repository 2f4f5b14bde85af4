#!/usr/bin/env bash
# The dashboard of the real program, checked from outside: a first start opens it on the
# welcome flow, and PLUVO_DEMO=dashboard opens it on Today with the sample drinks.
# Called by tests/desktop/run.sh with its display, compositor and session bus:
#   tests/desktop/dashboard.sh <program> <work folder> <screenshot folder>
set -uo pipefail
program=$1 work=$2 shots=$3
failures=0
pids=()
finish() { local p; for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; }
trap finish EXIT

# check, wait_for, pixel and dashboard_id; the rest of the shared set-up is run.sh's.
source "$(dirname "$0")/lib.sh"
dashboard_shown() {
  local id; id=$(dashboard_id); [ -n "$id" ] && xwininfo -id "$id" | grep -q "IsViewable"
}
shoot() {  # shoot <png>: the dashboard window
  local id; id=$(dashboard_id); [ -n "$id" ] && import -window "$id" "$1" 2>/dev/null
}
# The welcome flow's wallpaper is blue down to the bottom corner.
flow_shown() {
  shoot "$work/flow.png" || return 1
  local r g b; IFS=, read -r r g b < <(pixel "$work/flow.png" 990 670)
  [ -n "${b:-}" ] && ((b > 150 && b > r + 60))
}
# A step of the flow, past the intro: its panel is dark in the lower middle.
flow_step_shown() {
  shoot "$work/flow.png" || return 1
  local r g b; IFS=, read -r r g b < <(pixel "$work/flow.png" 500 640)
  [ -n "${b:-}" ] && ((r < 40 && g < 40 && b < 50))
}
# The dashboard: the dark page, the navigation column a shade lighter, and more painted on it.
today_shown() {
  shoot "$work/today.png" || return 1
  local r g b; IFS=, read -r r g b < <(pixel "$work/today.png" 600 670)
  [ "$r $g $b" = "11 13 16" ] || return 1
  IFS=, read -r r g b < <(pixel "$work/today.png" 100 400)
  [ "$r $g $b" = "15 19 24" ] || return 1
  [ "$(convert "$work/today.png" -format '%[fx:standard_deviation > 0.05]' info: 2>/dev/null)" = 1 ]
}
entries() {
  node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
           console.log(d.day.entries.length, d.day.entries.reduce((n, e) => n + e.ml, 0), d.settings.onboarded);' "$1" 2>/dev/null
}
setting_is() {  # setting_is <store> <key> <value as JSON>
  node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
           process.exit(JSON.stringify(d.settings[process.argv[2]]) === process.argv[3] ? 0 : 1);' "$@" 2>/dev/null
}
entries_are() { [ "$(entries "$1")" = "$2" ]; }
ends() {  # ends <pid>: SIGTERM, and the process exits with 0
  kill -TERM "$1"
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  wait "$1"
}

echo "desktop: the dashboard on a first start"
data=$work/dash-first
PLUVO_DATA_DIR=$data "$program" >"$work/dash-first.log" 2>&1 &
pid=$!
pids+=($pid)
check "the dashboard opens" wait_for 200 dashboard_shown
check "it shows the welcome flow" wait_for 100 flow_shown
check "the intro gives way to the first step" wait_for 100 flow_step_shown
cp "$work/flow.png" "$shots/dashboard-welcome.png" 2>/dev/null && echo "  screenshot: $shots/dashboard-welcome.png"
check "nothing is logged and the flow is not done" entries_are "$data/pluvo.json" "0 0 false"
# Enter leaves the first step, which sends the flow's working settings: the suggested goal too.
xdotool key Return
check "Enter moves on and the suggested 1900 ml goal is stored" wait_for 100 setting_is "$data/pluvo.json" goalMl 1900
check "it ends on SIGTERM" ends "$pid"

echo "desktop: the dashboard demo"
data=$work/dash-demo
PLUVO_DEMO=dashboard PLUVO_DATA_DIR=$data "$program" >"$work/dash-demo.log" 2>&1 &
pid=$!
pids+=($pid)
check "the sample drinks are stored (650 ml)" wait_for 200 entries_are "$data/pluvo.json" "3 650 true"
check "the demo opens the dashboard" wait_for 100 dashboard_shown
check "it shows Today, not the welcome flow" wait_for 100 today_shown
cp "$work/today.png" "$shots/dashboard-today.png" 2>/dev/null && echo "  screenshot: $shots/dashboard-today.png"
xdotool windowactivate --sync "$(dashboard_id)" >/dev/null 2>&1 || xdotool windowfocus --sync "$(dashboard_id)" >/dev/null 2>&1
xdotool key 2
check "key 2 on Today logs the middle glass" wait_for 100 entries_are "$data/pluvo.json" "4 900 true"
check "it ends on SIGTERM" ends "$pid"

((failures == 0))
