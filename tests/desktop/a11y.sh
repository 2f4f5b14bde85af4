#!/usr/bin/env bash
# What a screen reader hears of the real program under Xvfb: the accessibility tree (AT-SPI, on
# an accessibility bus of our own) of each dashboard page, each welcome step and the island holds
# every text the page draws. The drawn texts come from the page's own DOM, read through WebKit's
# remote inspector, so the check follows the pages as they change.
#   tests/desktop/a11y.sh            uses build/default
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
source tests/desktop/lib.sh
desktop_init a11y "$program"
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
# start <demo> <window size> <page file>: the program with its own data folder and the inspector
# on a port of ours, once that window is shown (a page not shown has no boxes to read texts from)
# and its page is listed.
start() {
  port=$(free_port)
  PLUVO_DEMO=$1 PLUVO_DATA_DIR=$work/data-$1 WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:$port "$program" >"$work/run-$1.log" 2>&1 &
  pid=$!
  started+=($pid)
  check "$1: the window is shown" wait_for 300 window_shown "$2"
  check "$1: the inspector lists $3" wait_for 200 pages_listed "localhost/$3"
}
stop() { kill -TERM "$pid"; for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done; wait "$pid" 2>/dev/null; }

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
stop

echo "a11y: the welcome flow"
start onboarding 1000x680 index.html
heard "the first step" Pluvo index.html "$(until_shown '.flow-panel')"
for step in 2 3 4 5; do
  heard "step $step" Pluvo index.html "$(click '.flow-actions .btn' ".flow-dot:nth-child($step).current")"
done
stop

desktop_report
