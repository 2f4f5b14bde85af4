# Shared by the desktop check scripts: source it, then call desktop_init and start_desktop.
#   desktop_init <name> <exe...>   checks the programs and tools, makes $work, counts $failures,
#                                  ends whatever was added to $started when the script exits, and
#                                  sets the local hour to 20 (at_hour)
#   at_hour <0..23>                the local hour of what starts from here on, on any machine
#   start_desktop [WxH]            a display of our own (1920x1080 unless said), a compositor
#                                  and a session bus
#   check <what> <command...>, wait_for <tenths> <command...>, stays <tenths> <command...>
#   pixel <png> <x> <y>            the colour there as "r,g,b"; screen_is <x> <y> <r,g,b>
#   dashboard_id                   the dashboard window's id, when there is one
#   descendants <pid>              the process and everything below it, one pid a line
#   shortcut_store <from> <to>     a copy of a store, onboarded, with the island off and the
#                                  global shortcut Control+Alt+KeyW on, and no drink today
#   desktop_report                 the verdict; on a failure the tail of each program log, exit 1
#   store_valid <file>, entries_are <file> "<count> <last ml> <last kind>", engine_running <pid>,
#   exited_with <pid> <code>, recorded <file> <line>, said_times <file> <pattern> <count>
#   "${private_bus[@]}" <dbus-daemon args...> &  a session bus that starts no service: only what
#                                  the check puts there answers, whatever the machine has installed

private_bus_config=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)/private_bus.conf
# A command, not a function: started with `&`, $! is the bus itself.
private_bus=(dbus-daemon --config-file="$private_bus_config" --nofork)

store_valid() {
  node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
           if (!(d.version >= 1 && d.settings && d.day)) process.exit(1);' "$1" 2>/dev/null
}
entries() {
  node -e 'const e = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).day.entries;
           const l = e[e.length - 1] || {}; console.log(e.length, l.ml, l.kind);' "$1" 2>/dev/null
}
entries_are() { [ "$(entries "$1")" = "$2" ]; }
engine_running() { grep -qx pluvo-engine /proc/"$1"/task/*/comm 2>/dev/null; }
exited_with() {
  local pid=$1 code
  for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"; code=$?
  [ "$code" = "$2" ]
}
recorded() { grep -qx "$2" "$1" 2>/dev/null; }
said_times() { [ "$(grep -c "$2" "$1")" = "$3" ]; }

# The checks run at an hour they choose, whatever the machine's clock and zone say: a zone a
# whole number of hours from UTC puts the clock there, and the program and its pages (the core
# and JavaScriptCore both read TZ) agree on it. The minutes are the machine's, so a check runs
# at <hour>:00 to <hour>:59; the date is the machine's, a day either side. At 20 o'clock the
# characters are awake (sleepy from 22), the new business day (04:00) is far, and the default
# active hours (09:00 to 18:00) are over on every day of the week: no reminder opens the island
# or brings the pet out in the middle of a check, whatever the weekday.
at_hour() {  # at_hour <0..23>
  local utc ahead
  utc=$(TZ=UTC date +%H)
  ahead=$(( ($1 - 10#$utc + 24) % 24 ))
  ((ahead > 14)) && ahead=$((ahead - 24))   # zones run from UTC-12 to UTC+14
  # Etc/GMT's sign is the other way round: Etc/GMT-3 is three hours ahead of UTC.
  if ((ahead > 0)); then export TZ=Etc/GMT-$ahead; else export TZ=Etc/GMT+$((-ahead)); fi
}

desktop_init() {
  check_name=$1; shift
  at_hour 20
  local exe tool
  for exe in "$@"; do
    [ -x "$exe" ] || { echo "$check_name: $exe is missing (build first)" >&2; exit 1; }
  done
  for tool in Xvfb xcompmgr dbus-daemon xwininfo import convert node xdotool; do
    command -v "$tool" >/dev/null || { echo "$check_name: $tool is not installed" >&2; exit 1; }
  done
  work=$(mktemp -d "/tmp/pluvo-$check_name.XXXXXX")
  shots=$build/tests/desktop
  mkdir -p "$shots"
  started=()
  failures=0
  trap desktop_cleanup EXIT
}

desktop_cleanup() {
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill -TERM "${started[i]}" 2>/dev/null; done
  for pid in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}

shortcut_store() {
  node -e 'const fs = require("fs"); const store = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
           store.settings.onboarded = true; store.settings.hotkey = true; store.settings.showIsland = false;
           store.settings.shortcut = "Control+Alt+KeyW"; store.day.entries = [];
           fs.writeFileSync(process.argv[2], JSON.stringify(store));' "$1" "$2"
}
desktop_report() {
  if ((failures)); then
    echo "$check_name: $failures check(s) failed"
    local f
    # Every program log of the check, not only run*.log: a second launch's or a first run's own
    # log is often where a failure that came once under load shows its cause.
    for f in "$work"/*.log; do
      case ${f##*/} in xvfb.log | xcompmgr.log | bus.log) continue ;; esac
      echo "--- $f"; tail -n 20 "$f"
    done
    exit 1
  fi
  echo "$check_name: all checks passed"
}

check() {
  local what=$1; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failures=$((failures + 1)); fi
}
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  "$@"
}
stays() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" || return 1; sleep 0.1; done
}

# The colour at (x, y) of a picture, as "r,g,b" (0 to 255 each).
pixel() {  # pixel <png> <x> <y>
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info: 2>/dev/null
}
# The colour at a point of the screen is <r,g,b>.
screen_is() {  # screen_is <x> <y> <r,g,b>
  import -window root "$work/screen.png" 2>/dev/null || return 1
  [ "$(pixel "$work/screen.png" "$1" "$2")" = "$3" ]
}
dashboard_id() {
  xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ && / 1000x680\+/ { print $1; exit }'
}
descendants() {
  local p=$1 c
  echo "$p"
  for c in $(pgrep -P "$p"); do descendants "$c"; done
}

# The server picks a free display number and writes it to a file. What it starts goes into
# $started; a script that starts desktops in subshells, where $started does not reach the
# parent, names a file in $started_file that each pid is added to as well.
start_desktop() {
  Xvfb -displayfd 6 -screen 0 "${1:-1920x1080}x24" -nolisten tcp 6>"$work/display" 2>"$work/xvfb.log" &
  keep_started $!
  wait_for 100 grep -q '[0-9]' "$work/display" || { echo "$check_name: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$work/display")
  wait_for 100 xwininfo -root >/dev/null 2>&1 || { echo "$check_name: Xvfb does not answer" >&2; exit 1; }
  xcompmgr >"$work/xcompmgr.log" 2>&1 &
  keep_started $!
  "${private_bus[@]}" --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
  keep_started $!
  wait_for 50 test -s "$work/bus"
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
  export NO_AT_BRIDGE=1 PLUVO_NO_AUTOSTART=1
  # An X11 session, also when the checks are started from a terminal of a Wayland desktop.
  unset WAYLAND_DISPLAY
  export XDG_SESSION_TYPE=x11
}
keep_started() {
  started+=("$1")
  if [ -n "${started_file:-}" ]; then echo "$1" >>"$started_file"; fi
}

pointer_window() { "${build:-build/default}/tests/desktop/pluvo-pointer-window"; }
# hover_on <window id> <x> <y>: the pointer goes to (x, y) and stays until that window takes it
# there (a click-through window takes it only where it draws, after its hit test saw the
# pointer). Needs pluvo-pointer-window built.
hover_on() {
  xdotool mousemove "$2" "$3"
  wait_for 100 bash -c "[ \"\$('${build:-build/default}/tests/desktop/pluvo-pointer-window')\" = '$1' ]" ||
    echo "  (the pointer at ($2, $3) is over $(pointer_window), not over $1)"
}
# press_on <window id> <x> <y>: hover_on, then the primary button goes down, as a hand presses.
press_on() {
  hover_on "$@"
  xdotool mousedown 1
}
