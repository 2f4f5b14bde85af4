#!/usr/bin/env bash
# The dashboard closed and opened again, in the real program under Xvfb: closing it (the window
# manager's close message) ends the web process its page ran in while the program stays in the
# background, and the next open builds a working dashboard again; a time typed into a field and
# left there is stored when the window closes, and when the program ends.
#   tests/desktop/dashboard_reopen.sh      (PLUVO_BUILD_DIR selects the build, default build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
closer=$build/tests/desktop/pluvo-close-window
source tests/desktop/lib.sh
desktop_init dashboard "$program" "$closer"

# A display of its own, a compositor and a session bus.
start_desktop
home=$work/home
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config \
       XDG_CACHE_HOME=$home/cache NO_AT_BRIDGE=1 PLUVO_NO_AUTOSTART=1
unset PLUVO_DATA_DIR PLUVO_DEMO
store=$XDG_DATA_HOME/app.pluvo.desktop/pluvo.json

dashboard_viewable() {
  local id; id=$(dashboard_id); [ -n "$id" ] && xwininfo -id "$id" | grep -q "Map State: IsViewable"
}
dashboard_gone() { [ -z "$(dashboard_id)" ]; }
dashboard_painted() {  # dashboard_painted <png>
  local id; id=$(dashboard_id); [ -n "$id" ] || return 1
  import -window "$id" "$1" 2>/dev/null || return 1
  [ "$(convert "$1" -format '%[fx:standard_deviation > 0.01]' info: 2>/dev/null)" = 1 ]
}
web_processes() { local c=0 p; for p in $(pgrep -P "$pid"); do [ "$(cat /proc/"$p"/comm 2>/dev/null)" = WebKitWebProces ] && c=$((c + 1)); done; echo "$c"; }
web_processes_are() { [ "$(web_processes)" = "$1" ]; }
second_launch() { timeout 30 "$program" >>"$work/second.log" 2>&1; }

# A first run writes the store; it is marked onboarded so no welcome flow opens the dashboard.
"$program" >"$work/first.log" 2>&1 &
first=$!
started+=($first)
wait_for 200 test -s "$store"
kill -TERM "$first"; wait "$first" 2>/dev/null
node -e 'const fs = require("fs"); const s = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
         s.settings.onboarded = true; fs.writeFileSync(process.argv[1], JSON.stringify(s));' "$store"

echo "dashboard: closed and opened again"
"$program" >"$work/run.log" 2>&1 &
pid=$!
started+=($pid)
check "the first instance takes the guard" wait_for 200 bash -c "compgen -G '$home/run/app.pluvo.desktop-*.sock' >/dev/null"
check "the companions' pages share one web process" wait_for 200 web_processes_are 1
second_launch
check "a second launch hands over and ends with code 0" test $? = 0
check "the dashboard is on screen" wait_for 200 dashboard_viewable
check "its page is painted" wait_for 200 dashboard_painted "$work/open1.png"
check "its page runs in a web process of its own" wait_for 100 web_processes_are 2
"$closer" "$(dashboard_id)"
check "the close message takes the dashboard away" wait_for 100 dashboard_gone
check "its web process ends with it" wait_for 100 web_processes_are 1
check "the program stays in the background" kill -0 "$pid"
second_launch
check "another launch hands over and ends with code 0" test $? = 0
check "the new dashboard is on screen" wait_for 200 dashboard_viewable
check "its page is painted again" wait_for 200 dashboard_painted "$work/open2.png"
cp "$work/open2.png" "$shots/dashboard-reopened.png" 2>/dev/null
check "the program still runs" kill -0 "$pid"

echo "dashboard: a time typed and left in its field"
start_minute_is() {
  node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
           process.exit(d.settings.workStartMin === Number(process.argv[2]) ? 0 : 1);' "$store" "$1" 2>/dev/null
}
type_start() {  # type_start <digits>: Settings, Reminders, typed after a click on the hour of "From"
  local id; id=$(dashboard_id)
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id" >/dev/null 2>&1
  xdotool key ctrl+4
  sleep 1
  read -r wx wy < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
  xdotool mousemove $((wx + 815)) $((wy + 540)) click 1
  sleep 0.3
  xdotool type "$1"
  sleep 0.3
}
check "the start of the active hours is 9:00" start_minute_is 540
type_start 0730
import -window "$(dashboard_id)" "$shots/dashboard-time-typed.png" 2>/dev/null
"$closer" "$(dashboard_id)"
check "closing the window stores the typed 07:30" wait_for 100 start_minute_is 450
check "... and the window goes" wait_for 100 dashboard_gone
second_launch
check "the dashboard opens once more" wait_for 200 dashboard_painted "$work/open3.png"
type_start 8
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid"
check "SIGTERM with a time typed ends with code 0" test $? = 0
check "... and the typed 08 (the minutes kept) is stored" start_minute_is 510

desktop_report
