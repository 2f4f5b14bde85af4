#!/usr/bin/env bash
# What a screen reader hears of the real program under Xvfb: the accessibility tree (AT-SPI, on
# an accessibility bus of our own) of each dashboard page, each welcome step and the island holds
# every text the page draws. The drawn texts come from the page's own DOM, read through WebKit's
# remote inspector, so the check follows the pages as they change. What happens (a drink, an
# undo, the goal, a pause) reaches a reader once, by the events AT-SPI carries and by Orca's
# own words.
#   tests/desktop/a11y.sh            uses build/default
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
other_program=$build/tests/desktop/pluvo-click-recorder
source tests/desktop/lib.sh
desktop_init a11y "$program" "$other_program"
bus_launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$bus_launcher" ] || { echo "a11y: at-spi2-core is not installed" >&2; exit 1; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "a11y: python3-pyatspi is not installed" >&2; exit 1; }

start_desktop
unset PLUVO_DEMO
home=$work/home
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache

# Accessibility on, as a desktop with a screen reader has it: the accessibility bus, found
# through the session bus, and GTK's switch for it (the web views follow GTK).
"$bus_launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
keep_started $!
a11y_bus_up() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_for 100 a11y_bus_up || { echo "a11y: the accessibility bus did not start" >&2; exit 1; }
unset NO_AT_BRIDGE
export GNOME_ACCESSIBILITY=1

free_port() { node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });'; }
# An expression for the page: waits until a selector matches, then a moment for the tree.
until_shown() { echo "new Promise((r) => { const t = setInterval(() => { if (document.querySelector('$1')) { clearInterval(t); setTimeout(r, 400); } }, 50); })"; }
click() { echo "(document.querySelector('$1').click(), $(until_shown "$2"))"; }
# heard <what> <document name> <page file> <script>: every drawn text is in the tree.
heard() {
  local what=$1 doc=$2 file=$3 script=$4
  if ! timeout 60 node --experimental-websocket --no-warnings tests/desktop/page_texts.mjs "$port" "$file" "$script" >"$work/texts.json" 2>"$work/texts.err"; then
    echo "  FAILED: $what: the page's texts could not be read"; sed 's/^/    /' "$work/texts.err" | head -n 5
    failures=$((failures + 1)); return
  fi
  check "$what: a screen reader finds its $(node -p 'require(process.argv[1]).length' "$work/texts.json") texts" \
    timeout 60 /usr/bin/python3 tests/desktop/a11y_tree.py "$doc" "$work/texts.json"
}
pages_listed() { curl -s "http://127.0.0.1:$port/" | grep -q "$1"; }
window_shown() { local id; id=$(xwininfo -root -children | awk -v s="$1" '/\("pluvo" "Pluvo"\)/ && index($0, " " s "+") { print $1; exit }'); [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable; }
# start <demo> <window size> <page file> [<data>]: the program with its own data folder
# (data-<data>, data-<demo> unless given) and the inspector on a port of ours, once that window
# is shown (a page not shown has no boxes to read texts from) and its page is listed.
start() {
  local data=${4:-$1}
  port=$(free_port)
  PLUVO_DEMO=$1 PLUVO_DATA_DIR=$work/data-$data WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:$port "$program" >"$work/run-$data.log" 2>&1 &
  pid=$!
  started+=($pid)
  check "$data: the window is shown" wait_for 300 window_shown "$2"
  check "$data: the inspector lists $3" wait_for 200 pages_listed "localhost/$3"
}
stop() { kill -TERM "$pid"; for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done; wait "$pid" 2>/dev/null; }
# run_in <page file> <script>: runs the script in that page of the running program.
run_in() { timeout 60 node --experimental-websocket --no-warnings tests/desktop/page_texts.mjs "$port" "$1" "$2" >/dev/null 2>"$work/run-in.err"; }
button() { echo "[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '$1').click()"; }

# ---- What a screen reader is told ----
# Everything the program tells AT-SPI, one line each ("live <page>: <text>", "shown <text>",
# a11y_events.py), for the whole check. mark: what came so far is past. told <what> <page>
# <text>... checks that exactly these texts, each once and each both ways a reader hears one
# (an element added to the live region of that page, named by its title, and the program's
# own info bar shown for it), are what came since the mark, and that nothing more follows;
# then marks. The page "-" is none: the page that speaks is hidden, and a hidden page is not
# in the tree.
said=$work/said
: >"$said"
/usr/bin/python3 tests/desktop/a11y_events.py "$said" >"$work/listener.out" 2>"$work/listener.log" &
keep_started $!
wait_for 100 grep -q listening "$work/listener.out" || { echo "a11y: the AT-SPI listener did not start" >&2; exit 1; }
heard_lines=0
mark() { heard_lines=$(wc -l <"$said"); }
news() { tail -n +$((heard_lines + 1)) "$said"; }
expected() {
  local page=$1 t; shift
  for t in "$@"; do
    [ "$page" = - ] || echo "live $page: $t"
    echo "shown $t"
  done
}
news_are() { [ "$(news | sort)" = "$(expected "$@" | sort)" ]; }
told() {
  local what=$1; shift
  if wait_for 100 news_are "$@" && stays 15 news_are "$@"; then
    echo "  ok: $what"
  else
    echo "  FAILED: $what: expected, once each:"; expected "$@" | sed 's/^/    /'
    echo "  came:"; news | sed 's/^/    /'
    failures=$((failures + 1))
  fi
  mark
}
# A screen reader reads the pages it meets; a web view tells of changes in what was read.
echo '[]' >"$work/no-texts.json"
read_pages() { check "$1: its pages are in the tree" timeout 60 /usr/bin/python3 tests/desktop/a11y_tree.py "" "$work/no-texts.json"; }

# today_store <name>: a data folder of that name whose store is onboarded, with the island and
# the pet off (the shortcut then logs at once), reminders every hour of every day (so no hour
# of the run is off hours), a goal of 1 L and 300 ml drunk today. The "dashboard"
# demonstration opens the dashboard on it and keeps the drink.
today_store() {
  mkdir -p "$work/data-$1"
  node -e 'const d = new Date(Date.now() - 4 * 3600 * 1000);
  const date = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  const settings = { onboarded: true, showIsland: false, showPet: false, petPeek: false, goalMl: 1000, hotkey: true,
    shortcut: "Control+Alt+KeyW", workStartMin: 0, workEndMin: 1440, workDays: [true, true, true, true, true, true, true] };
  const day = { date, goalMl: 1000, entries: [{ at: Math.floor(Date.now() / 1000) - 600, ml: 300, kind: "water" }] };
  require("fs").writeFileSync(process.argv[1], JSON.stringify({ version: 1, settings, day }));' "$work/data-$1/pluvo.json"
}
# on_today <name>: the program on such a store, once Today shows its drinks. The pointer moves
# first: the user is not idle (away), whatever the checks before took.
on_today() {
  xdotool mousemove 960 540
  today_store "$1"
  start dashboard 1000x680 index.html "$1"
  run_in index.html "$(until_shown '.today .list-row')"
}
focus_dashboard() { xdotool windowactivate --sync "$(dashboard_id)" >/dev/null 2>&1 || xdotool windowfocus --sync "$(dashboard_id)" >/dev/null 2>&1; }
# Another program, in the bottom right corner, takes the keyboard, and the pointer is over it.
"$other_program" 1700 880 200 180 >"$work/other.out" 2>"$work/other.log" &
keep_started $!
wait_for 50 grep -qx ready "$work/other.out" || { echo "a11y: the other program did not start" >&2; exit 1; }
focus_elsewhere() {
  xdotool mousemove 1800 970
  xdotool windowfocus --sync "$(xwininfo -name click-recorder | awk '/Window id:/ { print $4 }')" >/dev/null 2>&1
}

echo "a11y: the dashboard and the island"
start dashboard 1000x680 index.html
heard "Today" Pluvo index.html "$(until_shown '.today .list-row')"
nav() { click ".nav-pages li:nth-child($1) button" "$2"; }
tab() { click ".tabs [role=tab]:nth-child($1)" "$2"; }
heard "History" Pluvo index.html "$(nav 2 .heat-col)"
heard "Buddy" Pluvo index.html "$(nav 3 .page.buddy)"
heard "Settings, Reminders" Pluvo index.html "$(nav 4 '[aria-label=Until]')"
heard "Settings, Goal & drinks" Pluvo index.html "$(tab 2 .recorder)"
heard "Settings, General" Pluvo index.html "$(tab 3 .news-note)"
heard "the collapsed island" "Pluvo island" island.html "$(until_shown '[data-testid=island]')"
stop

echo "a11y: the open island"
start expanded 480x182 island.html
heard "the open island" "Pluvo island" island.html "$(until_shown '.isl.mode-expanded')"
read_pages expanded
mark
run_in island.html "document.querySelector('.isl-cheers').click()"
told "a drink from the island is said, by the island" "Pluvo island" "+150 ml water"
stop

echo "a11y: what a screen reader is told"
on_today told
read_pages told
mark
told "nothing is said before anything happens" -
focus_dashboard
xdotool key 2
told "a drink by key is said once, by the dashboard" Pluvo "+250 ml water"
xdotool key 2
told "the same drink again is said again" Pluvo "+250 ml water"
run_in index.html "$(button Undo)"
told "an undo is said" Pluvo "Removed +250 ml water"
xdotool key 3
told "the drink that reaches the goal says so" Pluvo "+500 ml water. Goal reached! You're glowing."
run_in index.html "$(button 'Pause today')"
told "a pause is said" Pluvo "Paused for today. No nudges until you resume."
focus_elsewhere
xdotool key ctrl+alt+w
# The island speaks for the program then, its window hidden in this store.
told "a drink by the shortcut in another program is said, by no page of the dashboard" - "+250 ml water"
stop

echo "a11y: the welcome flow"
start onboarding 1000x680 index.html
heard "the first step" Pluvo index.html "$(until_shown '.flow-panel')"
for step in 2 3 4 5; do
  heard "step $step" Pluvo index.html "$(click '.flow-actions .btn' ".flow-dot:nth-child($step).current")"
done
stop

# Orca itself, as Debian 12 has it, with speech-dispatcher's dummy module: no synthesiser (one
# with no device to play on makes speech-dispatcher hang), and the module's sample played to
# ALSA's null device, which takes it at once (a sound server's null sink takes it in real time,
# and the half-minute sample would hold every later line). What Orca says is in its debug log,
# written line by line.
echo "a11y: Orca on Today"
if ! command -v orca >/dev/null || ! command -v speech-dispatcher >/dev/null; then
  echo "  FAILED: Orca and speech-dispatcher are not installed (tools/install-deps.sh --test)"
  failures=$((failures + 1))
else
  mkdir -p "$work/speechd" "$work/orca" "$work/bin"
  printf '%s\n' 'AudioOutputMethod "alsa"' 'AudioALSADevice "null"' 'AddModule "dummy" "sd_dummy" ""' 'DefaultModule dummy' \
    >"$work/speechd/speechd.conf"
  speech-dispatcher --run-single --timeout 0 --config-dir "$work/speechd" >"$work/speechd.log" 2>&1 &
  keep_started $!
  check "speech-dispatcher runs" wait_for 100 test -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock"
  printf '%s\n' 'from orca import debug' 'if debug.debugFile:' '    debug.debugFile.reconfigure(line_buffering=True)' \
    >"$work/orca/orca-customizations.py"
  # Orca will not start beside another Orca of this user, which the desktop running the checks
  # may have; that one listens on another bus and never hears of ours, so ours is not told of it.
  printf '%s\n' '#!/bin/sh' 'exit 1' >"$work/bin/pgrep"
  chmod +x "$work/bin/pgrep"
  PATH=$work/bin:$PATH orca --user-prefs "$work/orca" --debug-file "$work/orca.log" >"$work/orca-run.log" 2>&1 &
  keep_started $!
  orca_says() { [ "$(grep -c "SPEECH OUTPUT: '$1" "$work/orca.log")" = "$2" ]; }
  # Orca says these words, and once only.
  spoken_once() { wait_for 100 orca_says "$1" 1 && stays 20 orca_says "$1" 1; }
  check "Orca starts" wait_for 300 grep -qs "SPEECH OUTPUT: 'Screen reader on" "$work/orca.log"
  on_today orca
  focus_dashboard
  xdotool key 1
  check "Orca says a drink by key once" spoken_once "+150 ml water"
  focus_elsewhere
  xdotool key ctrl+alt+w
  check "Orca says a drink by the shortcut in another program once" spoken_once "+250 ml water"
  stop
fi

desktop_report
