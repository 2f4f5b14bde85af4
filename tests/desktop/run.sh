#!/usr/bin/env bash
# The real program under Xvfb, with a compositor and a session bus of its own, driven and
# checked from outside: the store file, the X window tree, screenshots, signals and exit codes.
#   tests/desktop/run.sh            uses build/default
#   PLUVO_BUILD_DIR=build/x tests/desktop/run.sh
#   PLUVO_DESKTOP_PROGRAM_ONLY=1 ...  only this script's checks, not the tray's, the companions'...
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${PLUVO_BUILD_DIR:-build/default}
program=$build/pluvo
grab_keys=$build/tests/desktop/pluvo-grab-keys
source tests/desktop/lib.sh
desktop_init desktop "$program" "$grab_keys"

# ---- 0. no display: one line, exit 1, nothing left behind ----
echo "desktop: without an X display"
free_display=
for n in $(seq 600 699); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then free_display=":$n"; break; fi
done
# no_display <case> <expected stderr> [DISPLAY=...]: DISPLAY unset unless given
no_display() {
  local name=$1 said=$2 code home=$work/nodisplay-$1
  shift 2
  mkdir -p "$home/run"
  env -u DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u WAYLAND_DISPLAY HOME="$home" \
    XDG_RUNTIME_DIR="$home/run" "$@" timeout 60 "$program" >"$home.out" 2>"$home.err"
  code=$?
  check "$name: it exits with 1 (it gave $code)" test "$code" = 1
  check "$name: standard error is the one line \"$said\"" test "$(cat "$home.err")" = "$said"
  check "$name: nothing on standard output" test ! -s "$home.out"
  check "$name: no lock, socket or data folder is left" test -z "$(find "$home" -mindepth 1 ! -path "$home/run")$(ls -A "$home/run")"
}
no_display "DISPLAY unset" "no X display: DISPLAY is not set"
no_display "DISPLAY empty" "no X display: DISPLAY is empty" DISPLAY=
no_display "DISPLAY naming no server" "no X display: cannot open DISPLAY=\"$free_display\"" DISPLAY="$free_display"

# ---- the command line: answered before anything is made, display or not ----
echo "desktop: the command line"
# command_line <case> <exit code> <first line out> <all of stderr> <args...>
command_line() {
  local name=$1 want=$2 first=$3 said=$4 code home=$work/cmdline-$5
  shift 4
  mkdir -p "$home/run"
  env -u DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u WAYLAND_DISPLAY HOME="$home" \
    XDG_RUNTIME_DIR="$home/run" timeout 60 "$program" "$@" >"$home.out" 2>"$home.err"
  code=$?
  check "$name: it exits with $want (it gave $code)" test "$code" = "$want"
  check "$name: standard output begins \"$first\"" test "$(head -n1 "$home.out")" = "$first"
  check "$name: standard error is \"$said\"" test "$(cat "$home.err")" = "$said"
  check "$name: no lock, socket or data folder is left" test -z "$(find "$home" -mindepth 1 ! -path "$home/run")$(ls -A "$home/run")"
}
cl_version=$(sed -n 's/^project(pluvo VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
command_line "--help" 0 "Usage: pluvo [--autostart]" "" --help
command_line "--version" 0 "pluvo $cl_version" "" --version
command_line "an unknown option" 2 "" "pluvo: unknown option '--bogus' (pluvo --help lists the options)" --bogus
command_line "--autostart, as before" 1 "" "no X display: DISPLAY is not set" --autostart
command_line "a bare word, passed over" 1 "" "no X display: DISPLAY is not set" today

# ---- the display, the compositor, the session bus ----
start_desktop
unset PLUVO_DATA_DIR PLUVO_DEMO

# ---- helpers on the program's windows ----
# Lines of our top-level windows: "<id> <width>x<height>".
our_windows() { xwininfo -root -children | awk '/\("pluvo" "Pluvo"\)/ { split($0, a, ")"); split(a[2], g, " "); split(g[1], s, "+"); print $1, s[1] }'; }
window_of_size() { our_windows | awk -v s="$1" '$2 == s { print $1; exit }'; }
map_state() { xwininfo -id "$1" | awk '/Map State:/ { print $3 }'; }
window_viewable() { local id; id=$(window_of_size "$1"); [ -n "$id" ] && [ "$(map_state "$id")" = IsViewable ]; }
window_hidden() { local id; id=$(window_of_size "$1"); [ -n "$id" ] && [ "$(map_state "$id")" = IsUnMapped ]; }
window_exists() { [ -n "$(window_of_size "$1")" ]; }
store_valid() {
  node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
           if (!(d.version >= 1 && d.settings && d.day)) process.exit(1);' "$1" 2>/dev/null
}
# The dashboard's page has painted something besides its background.
dashboard_painted() {
  local id; id=$(window_of_size 1000x680); [ -n "$id" ] || return 1
  import -window "$id" "$work/dash.png" 2>/dev/null || return 1
  [ "$(convert "$work/dash.png" -format '%[fx:standard_deviation > 0.01]' info: 2>/dev/null)" = 1 ]
}
exited_with() {  # exited_with <pid> <code>: waits for the process (it is our child)
  local pid=$1 code
  for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"; code=$?
  [ "$code" = "$2" ]
}
# The web processes of the program end with it.
children_gone() { local c; for c in "$@"; do kill -0 "$c" 2>/dev/null && return 1; done; return 0; }

# ---- 1. start-up, store, hidden companions, screenshot, SIGTERM ----
echo "desktop: start-up with its own data folder"
data=$work/data
PLUVO_DATA_DIR=$data "$program" >"$work/run1.log" 2>&1 &
pid=$!
started+=($pid)
check "the store is written" wait_for 200 store_valid "$data/pluvo.json"
check "the island window is shown at its edge" wait_for 100 window_viewable 480x182
check "the pet window exists" wait_for 100 window_exists 300x330
check "the welcome flow opens the dashboard" wait_for 100 window_viewable 1000x680
check "the dashboard page is painted" wait_for 200 dashboard_painted
import -window root "$shots/screenshot.png"
echo "  screenshot: $shots/screenshot.png"
children=$(pgrep -P "$pid" | tr '\n' ' ')
check "SIGTERM ends it with code 0" bash -c "kill -TERM $pid"
check "... and it exits" exited_with "$pid" 0
check "the store is intact" store_valid "$data/pluvo.json"
check "no temporary store file is left" test ! -e "$data/pluvo.json.tmp"
check "no panic was logged" test ! -e "$data/panic.log"
# shellcheck disable=SC2086
check "its web processes end with it" wait_for 100 children_gone $children

# The first copy's hand-off socket (its name carries a hash of the data folder).
guard_socket_present() { compgen -G "$home/run/app.pluvo.desktop-*.sock" >/dev/null && [ -S "$(compgen -G "$home/run/app.pluvo.desktop-*.sock" | head -n1)" ]; }
guard_socket_gone() { ! compgen -G "$home/run/app.pluvo.desktop-*.sock" >/dev/null; }
# The signals the process blocks (hex mask from /proc), to send one in its first moments.
# The main thread takes them back once its loop runs (a moment that a loaded machine can miss);
# the threads started before that, the libraries' included, keep them blocked for good.
blocks_term() {
  local task m
  for task in /proc/"$1"/task/*; do
    [ "${task##*/}" = "$1" ] && continue
    m=$(awk '/^SigBlk:/ { print $2 }' "$task/status" 2>/dev/null)
    [ -n "$m" ] && (( (16#$m >> 14) & 1 )) && return 0
  done
  return 1
}
onboarded_store() {  # onboarded_store <destination file>
  mkdir -p "$(dirname "$1")"
  node -e 'const fs = require("fs"); const store = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
           store.settings.onboarded = true; fs.writeFileSync(process.argv[2], JSON.stringify(store));' \
    "$data/pluvo.json" "$1"
}

# ---- 3. one instance per session: a second launch brings up the first one's dashboard ----
echo "desktop: a second launch"
home=$work/home
mkdir -p "$home/run" "$home/data/app.pluvo.desktop" && chmod 700 "$home/run"
# No welcome flow: the dashboard stays closed until the second launch asks for it.
node -e 'const fs = require("fs"); const store = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
         store.settings.onboarded = true; fs.writeFileSync(process.argv[2], JSON.stringify(store));' \
  "$data/pluvo.json" "$home/data/app.pluvo.desktop/pluvo.json"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
"$program" >"$work/run3.log" 2>&1 &
pid=$!
started+=($pid)
check "the first instance takes the guard" wait_for 200 guard_socket_present
check "its windows exist" wait_for 100 window_exists 300x330
no_dashboard() { ! window_viewable 1000x680; }
check "no dashboard at first" no_dashboard
# As start at sign-in launches it, while it runs already.
timeout 30 "$program" --autostart >"$work/run4.log" 2>&1
check "the second launch ends with code 0" test $? = 0
check "the first instance brings up its dashboard" wait_for 200 window_viewable 1000x680
check "the first instance still runs" kill -0 "$pid"
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0
check "its store is intact" store_valid "$home/data/app.pluvo.desktop/pluvo.json"
check "the guard is given back" guard_socket_gone

# ---- 4. the global shortcut: a press logs the middle glass of water ----
echo "desktop: the global shortcut"
data4=$work/data4
mkdir -p "$data4"
# Onboarded, so a press is not the welcome flow's; the island is off, so the press logs a drink
# instead of opening the island's picker.
shortcut_store "$data/pluvo.json" "$data4/pluvo.json"
# "<count> <ml> <kind>" of the day's entries, the last one's amount and kind.
entries() {
  node -e 'const e = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).day.entries;
           const l = e[e.length - 1] || {}; console.log(e.length, l.ml, l.kind);' "$1" 2>/dev/null
}
entries_are() { [ "$(entries "$1")" = "$2" ]; }
# Setup starts the engine thread right after it registered the shortcut.
engine_running() { grep -qx pluvo-engine /proc/"$1"/task/*/comm 2>/dev/null; }
PLUVO_DATA_DIR=$data4 "$program" >"$work/run5.log" 2>&1 &
pid=$!
started+=($pid)
check "its windows exist" wait_for 200 window_exists 300x330
check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
check "no drink at first" entries_are "$data4/pluvo.json" "0 undefined undefined"
xdotool key ctrl+alt+w
check "a press logs 250 ml of water" wait_for 100 entries_are "$data4/pluvo.json" "1 250 water"
sleep 1   # past the repeat window, so the next press counts as a new one
xdotool keydown ctrl+alt+w; sleep 2; xdotool keyup ctrl+alt+w
check "holding the keys for two seconds logs one drink" wait_for 100 entries_are "$data4/pluvo.json" "2 250 water"
check "... and no more" stays 10 entries_are "$data4/pluvo.json" "2 250 water"
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0

echo "desktop: the shortcut held by another program"
"$grab_keys" >"$work/grab.out" 2>"$work/grab.err" &
grabber=$!
started+=($grabber)
check "another program grabs Control+Alt+W" wait_for 50 grep -qx grabbed "$work/grab.out"
PLUVO_DATA_DIR=$data4 "$program" >"$work/run6.log" 2>&1 &
pid=$!
started+=($pid)
check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
xdotool key ctrl+alt+w
check "the other program's keys log nothing" stays 20 entries_are "$data4/pluvo.json" "2 250 water"
kill -TERM "$grabber"
wait "$grabber" 2>/dev/null
xdotool key ctrl+alt+w
check "the shortcut was not registered: once the keys are free a press still logs nothing" \
  stays 20 entries_are "$data4/pluvo.json" "2 250 water"
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0

# ---- 5. one writer per data folder, however the program is launched ----
echo "desktop: later launches never run beside the first copy"
# A fresh user: no runtime folder, no ~/.cache, nothing under ~/.local yet but the store.
fresh=$work/fresh
onboarded_store "$fresh/.local/share/app.pluvo.desktop/pluvo.json"
# (env execs the program, so $! is the program itself)
as_fresh_user=(env -u XDG_RUNTIME_DIR -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$fresh")
"${as_fresh_user[@]}" "$program" >"$work/run7.log" 2>&1 &
pid=$!
started+=($pid)
check "the first copy starts without a runtime folder" wait_for 200 window_exists 300x330
check "it takes the lock beside its store" test -f "$fresh/.local/share/app.pluvo.desktop/pluvo.lock"
check "its hand-off socket is in a private folder of the data folder" \
  bash -c "[ \"\$(stat -c %a '$fresh/.local/share/app.pluvo.desktop/run')\" = 700 ] && compgen -G '$fresh/.local/share/app.pluvo.desktop/run/*.sock' >/dev/null"
# launch_ends <code> <name> <stderr pattern or ""> <command...>: the launch ends with that code
# and says what it should, in one line.
launch_ends() {
  local want=$1 name=$2 pattern=$3; shift 3
  timeout 30 "$@" >"$work/later.out" 2>"$work/later.err"
  local code=$?
  check "$name: the later launch ends with $want (it gave $code)" test "$code" = "$want"
  if [ -n "$pattern" ]; then
    check "$name: it says why on standard error, in one line" \
      bash -c "grep -q '$pattern' '$work/later.err' && [ \"\$(wc -l <'$work/later.err')\" = 1 ]"
  else
    check "$name: it says nothing" test ! -s "$work/later.err"
  fi
  check "$name: the first copy still runs" kill -0 "$pid"
}
# later <name> <stderr pattern or ""> <command...>: the launch ends with 0.
later() { launch_ends 0 "$@"; }
later "no runtime folder" "" "${as_fresh_user[@]}" "$program"
check "no runtime folder: the first copy brings up its dashboard" wait_for 200 window_viewable 1000x680
later "another runtime folder" "" "${as_fresh_user[@]}" XDG_RUNTIME_DIR="$work/elsewhere" "$program"
# A hand-off that fails: the user did not get the dashboard asked for.
launch_ends 1 "arguments too long to hand over" "too long to hand over" "${as_fresh_user[@]}" "$program" "$(head -c 70000 /dev/zero | tr '\0' x)"
kill -STOP "$pid"
launch_ends 1 "the first copy stopped" "could not be reached (it did not answer); this launch ends" "${as_fresh_user[@]}" "$program"
kill -CONT "$pid"
later "the same folder as its own data folder" "already running on" \
  env PLUVO_DATA_DIR="$fresh/.local/share/app.pluvo.desktop" "$program"
# The session-wide guard needs no file: a later launch still reaches the first copy.
rm -f "$fresh"/.local/share/app.pluvo.desktop/run/*.sock
later "the socket file removed" "" "${as_fresh_user[@]}" "$program"
kill -HUP "$pid"
check "SIGHUP ends it as its quit does, with code 0" exited_with "$pid" 0
check "its store is intact" store_valid "$fresh/.local/share/app.pluvo.desktop/pluvo.json"
check "no temporary store file is left" test ! -e "$fresh/.local/share/app.pluvo.desktop/pluvo.json.tmp"
# The other way round: a plain launch meets a copy started on the same folder as its own.
PLUVO_DATA_DIR="$fresh/.local/share/app.pluvo.desktop" "$program" >"$work/run12.log" 2>&1 &
pid=$!
started+=($pid)
check "a copy on the folder as its own data folder starts" wait_for 200 window_exists 300x330
later "a plain launch on a copy with its own data folder" "with a data folder of its own (PLUVO_DATA_DIR)" \
  "${as_fresh_user[@]}" "$program"
kill -TERM "$pid"
check "it ends on SIGTERM" exited_with "$pid" 0

echo "desktop: one copy on a read-only data folder"
# Each launch in a mount namespace of its own where the data folder is a read-only bind mount.
ro_home=$work/ro-home
ro_data=$ro_home/.local/share/app.pluvo.desktop
onboarded_store "$ro_data/pluvo.json"
ro_store=$(md5sum <"$ro_data/pluvo.json")
read_only=(unshare -m --propagation private sh -c 'mount --bind -o ro "$1" "$1" && shift && exec "$@"' sh "$ro_data")
as_ro_user=(env -u XDG_RUNTIME_DIR -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$ro_home")
if "${read_only[@]}" sh -c '! touch "$1/probe" 2>/dev/null' sh "$ro_data"; then
  # (unshare, sh and env exec the program, so $! is the program itself)
  "${read_only[@]}" "${as_ro_user[@]}" "$program" >"$work/run11.log" 2>&1 &
  pid=$!
  started+=($pid)
  check "the first copy starts on the read-only folder" wait_for 200 window_exists 300x330
  later "a read-only data folder" "" "${read_only[@]}" "${as_ro_user[@]}" "$program"
  check "a read-only data folder: the first copy brings up its dashboard" wait_for 200 window_viewable 1000x680
  kill -TERM "$pid"
  check "it ends on SIGTERM (with code 1: its changes could not be saved)" exited_with "$pid" 1
  check "the read-only store is untouched" test "$(md5sum <"$ro_data/pluvo.json")" = "$ro_store"
else
  echo "  skipped: no mount namespace of our own here"
fi

echo "desktop: signals from the very start"
export HOME=$home XDG_RUNTIME_DIR=$home/run
"$program" >"$work/run8.log" 2>&1 &
pid=$!
started+=($pid)
check "the signals are blocked before anything else runs" wait_for 100 blocks_term "$pid"
kill -TERM "$pid"
check "a SIGTERM in its first moments still ends it with code 0" exited_with "$pid" 0
check "the guard is given back" guard_socket_gone
"$program" >"$work/run9.log" 2>&1 &
pid=$!
started+=($pid)
check "the first instance takes the guard" wait_for 200 guard_socket_present
check "its windows exist" wait_for 100 window_exists 300x330
# A local client that trickles a byte now and then into the hand-off socket.
node -e 'const s = require("net").connect(process.argv[1]); s.on("error", () => process.exit(0));
         setInterval(() => s.write("x"), 300); setTimeout(() => process.exit(0), 30000);' \
  "$(compgen -G "$home/run/app.pluvo.desktop-*.sock" | head -n1)" &
trickler=$!
started+=($trickler)
sleep 0.5
hup_sent=$(date +%s%N)
kill -HUP "$pid"
check "SIGHUP ends it with code 0" exited_with "$pid" 0
check "... at once, however a client trickles" test $(( ($(date +%s%N) - hup_sent) / 1000000 )) -lt 3000
kill -TERM "$trickler" 2>/dev/null
check "and gives the guard back" guard_socket_gone
check "its store is intact" store_valid "$home/data/app.pluvo.desktop/pluvo.json"

# ---- 6. saves that fail ----
echo "desktop: saves that fail say so"
data9=$work/data9
onboarded_store "$data9/pluvo.json"
# A folder where the temporary file goes: every save fails, also as root.
mkdir -p "$data9/pluvo.json.tmp/keep"
PLUVO_DATA_DIR=$data9 "$program" >"$work/run10.log" 2>&1 &
pid=$!
started+=($pid)
check "standard error says that saving fails" wait_for 200 grep -q "^pluvo: cannot save $data9/pluvo.json" "$work/run10.log"
check "its windows exist" wait_for 100 window_exists 300x330
sleep 2
check "... once, not on every retry" test "$(grep -c '^pluvo: cannot save' "$work/run10.log")" = 1
kill -TERM "$pid"
check "an exit with the last save failed ends with code 1" exited_with "$pid" 1
check "... and says so" grep -q "^pluvo: ending with the last save failed" "$work/run10.log"

# ---- 7. what other programs do to it ----
echo "desktop: windows destroyed by another program"
data13=$work/data13
# destroyed <window size> <its name or ""> <exit code>: another X client destroys that window.
destroyed() {
  local size=$1 name=$2 code=$3 id
  rm -rf "$data13"
  # A first start: the island, the pet and the welcome flow's dashboard all there.
  PLUVO_DATA_DIR=$data13 "$program" >"$work/run13-$size.log" 2>&1 &
  pid=$!
  started+=($pid)
  check "$size: its window is there" wait_for 200 window_exists "$size"
  check "$size: the store is written" wait_for 200 store_valid "$data13/pluvo.json"
  check "$size: setup has come past the shortcut" wait_for 200 engine_running "$pid"
  id=$(window_of_size "$size")
  xdotool windowclose "$id"
  if [ -n "$name" ]; then
    check "$size: it ends with code $code" exited_with "$pid" "$code"
    check "$size: it says so in one line" \
      test "$(grep -c "^pluvo: the $name window was destroyed by another program; Pluvo ends\$" "$work/run13-$size.log")" = 1
  else
    check "$size: it runs on" stays 20 kill -0 "$pid"
    kill -TERM "$pid"
    check "$size: it ends on SIGTERM with code 0" exited_with "$pid" "$code"
  fi
  check "$size: no X error ended it" bash -c "! grep -q 'X Window System error' '$work/run13-$size.log'"
  check "$size: its store is intact" store_valid "$data13/pluvo.json"
}
destroyed 480x182 island 1
destroyed 300x330 pet 1
destroyed 1000x680 "" 0

echo "desktop: a close request to the island and the pet"
# What a taskbar's or a script's close sends: WM_DELETE_WINDOW. Only Settings hide them.
data15=$work/data15
rm -rf "$data15"
onboarded_store "$data15/pluvo.json"
entry_count_is() { [ "$(entries "$1" | cut -d' ' -f1)" = "$2" ]; }
PLUVO_DATA_DIR=$data15 "$program" >"$work/run15.log" 2>&1 &
pid=$!
started+=($pid)
check "the island is shown" wait_for 200 window_viewable 480x182
check "the pet window exists" wait_for 100 window_exists 300x330
check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
island=$(window_of_size 480x182)
pet=$(window_of_size 300x330)
"$build/tests/desktop/pluvo-close-window" "$island"
"$build/tests/desktop/pluvo-close-window" "$pet"
check "the island stays shown" stays 20 window_viewable 480x182
check "both are the same windows as before" test "$(window_of_size 480x182) $(window_of_size 300x330)" = "$island $pet"
# With the island shown, the first press opens its picker and the second logs.
xdotool key ctrl+alt+w
sleep 1
xdotool key ctrl+alt+w
check "the shortcut still logs a drink" wait_for 100 entry_count_is "$data15/pluvo.json" 1
check "it runs on" kill -0 "$pid"
kill -TERM "$pid"
check "it ends on SIGTERM with code 0" exited_with "$pid" 0

echo "desktop: the connection to the X display cut"
data16=$work/data16
# cut_off <case> [saves fail]: xkill on the pet window ends Pluvo's connection to the display.
cut_off() {
  local name=$1 failing=${2:-}
  rm -rf "$data16"
  mkdir -p "$data16"
  shortcut_store "$data/pluvo.json" "$data16/pluvo.json"
  # A folder where the temporary file goes: every save fails, also as root.
  [ -n "$failing" ] && mkdir -p "$data16/pluvo.json.tmp/keep"
  PLUVO_DATA_DIR=$data16 "$program" >"$work/run16-$name.log" 2>&1 &
  pid=$!
  started+=($pid)
  check "$name: its windows exist" wait_for 200 window_exists 300x330
  check "$name: setup has come past the shortcut" wait_for 200 engine_running "$pid"
  xdotool key ctrl+alt+w
  if [ -z "$failing" ]; then
    check "$name: a press logs a drink" wait_for 100 entries_are "$data16/pluvo.json" "1 250 water"
  else
    check "$name: its saves fail" wait_for 100 grep -q "^pluvo: cannot save" "$work/run16-$name.log"
  fi
  xkill -id "$(window_of_size 300x330)" >/dev/null 2>&1
  check "$name: it ends with code 1" exited_with "$pid" 1
  check "$name: it says so in one line" \
    said_times "$work/run16-$name.log" "^pluvo: the connection to the X display was lost; Pluvo ends\$" 1
  if [ -z "$failing" ]; then
    check "$name: its store holds the drink" entries_are "$data16/pluvo.json" "1 250 water"
    check "$name: nothing else is said" test "$(wc -l <"$work/run16-$name.log")" = 1
  else
    check "$name: it says that the changes not saved are lost" \
      said_times "$work/run16-$name.log" "^pluvo: ending with the last save failed: changes not in $data16/pluvo.json are lost\$" 1
  fi
}
cut_off "xkill"
cut_off "xkill, saves failing" failing

echo "desktop: a crash restart keeps the process's name"
data17=$work/data17
rm -rf "$data17"
onboarded_store "$data17/pluvo.json"
# The companions' web process: with no dashboard open, the one web process among its children.
web_processes() { local c; for c in $(pgrep -P "$1"); do [ "$(cat /proc/"$c"/comm 2>/dev/null)" = WebKitWebProces ] && echo "$c"; done; }
PLUVO_DATA_DIR=$data17 "$program" >"$work/run17.log" 2>&1 &
pid=$!
started+=($pid)
check "the island is shown" wait_for 200 window_viewable 480x182
check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
web=$(web_processes "$pid")
check "one web process serves the companions" test "$(echo "$web" | wc -w)" = 1
# A page that dies in its first minute does not restart the program.
sleep 61
kill -KILL $web
# The same process (an exec keeps its id) with a new web process for its companions.
started_again() { local now; now=$(web_processes "$pid"); [ -n "$now" ] && [ "$now" != "$web" ] && window_viewable 480x182; }
check "the program starts again" wait_for 300 started_again
check "its process name is pluvo" test "$(cat /proc/"$pid"/comm)" = pluvo
check "its executable is the program's own file" test "$(readlink /proc/"$pid"/exe)" = "$(readlink -f "$program")"
check "its argv[0] is as it was started" test "$(tr '\0' '\n' </proc/"$pid"/cmdline | head -n1)" = "$program"
kill -TERM "$pid"
check "it ends on SIGTERM with code 0" exited_with "$pid" 0

echo "desktop: the session bus closes"
"${private_bus[@]}" --print-address=3 --print-pid=4 3>"$work/bus2" 4>"$work/bus2.pid" >/dev/null 2>&1 &
bus2=$!
started+=($bus2)
wait_for 50 test -s "$work/bus2"
rm -rf "$data13"
onboarded_store "$data13/pluvo.json"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus2") PLUVO_DATA_DIR=$data13 "$program" >"$work/run14.log" 2>&1 &
pid=$!
started+=($pid)
check "its windows exist" wait_for 200 window_exists 300x330
check "setup has come past the shortcut" wait_for 200 engine_running "$pid"
kill -TERM "$bus2"
check "the bus gone, it ends with code 1" exited_with "$pid" 1
check "... and says so in one line" test "$(grep -c '^pluvo: the session bus has closed' "$work/run14.log")" = 1
check "its store is intact" store_valid "$data13/pluvo.json"

# ---- 8. no compositing manager: said once, naming what to install ----
echo "desktop: a display without a compositing manager"
Xvfb -displayfd 6 -screen 0 1280x800x24 -nolisten tcp 6>"$work/display-bare" 2>"$work/xvfb-bare.log" &
started+=($!)
check "a second display starts, with no compositing manager" wait_for 100 grep -q '[0-9]' "$work/display-bare"
no_compositor_line='^display: no compositing manager runs, .*install and start one (for instance Debian.s picom)'
said_no_compositor() { grep -q "$no_compositor_line" "$1"; }
not_said() { ! grep -q 'compositing manager' "$1"; }
onboarded_store "$work/data-bare/pluvo.json"
onboarded_store "$work/data-composited/pluvo.json"
DISPLAY=:$(head -n1 "$work/display-bare") PLUVO_DATA_DIR=$work/data-bare "$program" >"$work/run-bare.log" 2>&1 &
bare=$!
started+=($bare)
PLUVO_DATA_DIR=$work/data-composited "$program" >"$work/run-composited.log" 2>&1 &
pid=$!
started+=($pid)
check "without one, it says so and names what to install" wait_for 150 said_no_compositor "$work/run-bare.log"
check "... in one line, once" stays 40 said_times "$work/run-bare.log" 'compositing manager' 1
check "with one, its island is shown" wait_for 200 window_viewable 480x182
check "... and it says nothing of it" stays 40 not_said "$work/run-composited.log"
kill -TERM "$bare" "$pid"
check "without one, it ends on SIGTERM" exited_with "$bare" 0
check "with one, too" exited_with "$pid" 0

if [ -n "${PLUVO_DESKTOP_PROGRAM_ONLY:-}" ]; then desktop_report; exit; fi
source tests/desktop/tray.sh

tests/desktop/dashboard.sh "$program" "$work" "$shots" || failures=$((failures + 1))
# ---- 8. the companions: the island's place, click-through, hover, reminders, settings ----
tests/desktop/companions.sh || failures=$((failures + 1))
tests/desktop/pet.sh || failures=$((failures + 1))
# What a screen reader hears: every text the pages draw is in the accessibility tree.
PLUVO_BUILD_DIR=$build tests/desktop/a11y.sh || failures=$((failures + 1))
# Every frame of a thrown, dragged or retreating pet shows it once: no copy, no empty frame.
PLUVO_BUILD_DIR=$build tests/desktop/frames.sh || failures=$((failures + 1))
# ---- 9. the desktop followed live: pointer, scale, monitors, stacking ----
PLUVO_BUILD_DIR=$build tests/desktop/hit_test.sh || failures=$((failures + 1))
PLUVO_BUILD_DIR=$build tests/desktop/dashboard_reopen.sh || failures=$((failures + 1))
PLUVO_BUILD_DIR=$build tests/desktop/wayland.sh || failures=$((failures + 1))
# Real KDE Plasma and GNOME compositors, portals and shortcut services, as Debian has them.
PLUVO_BUILD_DIR=$build tests/desktop/wayland_desktops.sh || failures=$((failures + 1))

desktop_report
