# The tray under Xvfb, with trayer as the XEmbed tray host (no StatusNotifierItem host runs, so
# the program shows its XEmbed icon). Sourced by run.sh, whose display, bus, helpers and
# failure count it uses.

echo "desktop: the tray"
if ! command -v trayer >/dev/null || [ ! -x "$build/tests/desktop/pluvo-sni-host" ]; then
  echo "  FAILED: trayer is not installed, or pluvo-sni-host is not built"; failures=$((failures + 1))
else
  tray_data=$work/tray-data
  tray_runtime=$work/tray-run
  mkdir -p "$tray_data" && mkdir -m 700 -p "$tray_runtime"
  # Onboarded and this version's news seen, so nothing opens the dashboard by itself; one
  # drink of 750 ml towards 1500.
  version=$(sed -n 's/^project(pluvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  node -e 'const fs = require("fs"); const store = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
           store.settings.onboarded = true; store.settings.seenVersion = process.argv[3];
           store.settings.goalMl = 1500; store.day.goalMl = 1500;
           store.day.entries = [{at: Math.floor(Date.now() / 1000), ml: 750, kind: "water"}];
           fs.writeFileSync(process.argv[2], JSON.stringify(store));' \
    "$data/pluvo.json" "$tray_data/pluvo.json" "$version"

  trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 40 \
    --tint 0x303030 --transparent true --alpha 0 >"$work/trayer.log" 2>&1 &
  started+=($!)
  tray_host() { xwininfo -root -children | awk '/\("panel" "trayer"\)/ { print $1; exit }'; }
  tray_host_runs() { [ -n "$(tray_host)" ]; }
  check "trayer runs" wait_for 50 tray_host_runs

  XDG_RUNTIME_DIR=$tray_runtime PLUVO_DATA_DIR=$tray_data "$program" >"$work/run-tray.log" 2>&1 &
  pid=$!
  started+=($pid)
  # Our icon: a window of class ("pluvo" "pluvo") inside trayer's panel.
  tray_icon() { xwininfo -id "$(tray_host)" -tree 2>/dev/null | awk '/\("pluvo" "pluvo"\)/ { print $1; exit }'; }
  icon_embedded() { [ -n "$(tray_icon)" ]; }
  check "the jar is embedded in the tray" wait_for 200 icon_embedded
  check "its picture is a file in a private runtime folder" \
    wait_for 50 bash -c "ls '$tray_runtime'/pluvo-tray-*/jar-*.png >/dev/null 2>&1 && test \"\$(stat -c %a '$tray_runtime'/pluvo-tray-*)\" = 700"

  # The icon's own pixels: the straw's pink and (no desktop theme known: dark) the white outline,
  # and the blue water half way up.
  count_colour() { convert "$1" txt:- 2>/dev/null | grep -ci "$2"; }
  jar_drawn() {
    local id x y w h
    id=$(tray_icon); [ -n "$id" ] || return 1
    read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                                  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$work/tray-icon.png" 2>/dev/null || return 1
    [ "$(count_colour "$work/tray-icon.png" '#FF6E8C')" -ge 5 ] &&
      [ "$(count_colour "$work/tray-icon.png" '#FFFFFF')" -ge 20 ] &&
      [ "$(count_colour "$work/tray-icon.png" '#3FA8FF')" -ge 40 ]
  }
  check "the jar shows its straw, outline and half a jar of water" wait_for 100 jar_drawn
  import -window root "$shots/tray.png"
  convert "$shots/tray.png" -crop 200x60+1720+0 +repage -scale 400% "$shots/tray-zoom.png" 2>/dev/null
  echo "  screenshot: $shots/tray.png ($shots/tray-zoom.png)"

  tray_entries() {
    node -e 'const e = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).day.entries;
             console.log(e.map(x => x.ml + " " + x.kind).join(","));' "$tray_data/pluvo.json" 2>/dev/null
  }
  tray_entries_are() { [ "$(tray_entries)" = "$1" ]; }
  open_menu() {
    local id; id=$(tray_icon); [ -n "$id" ] || return 1
    xdotool mousemove --window "$id" 16 16 click 3
  }

  # The first enabled entry is "+150 ml"; one step down is "+250 ml".
  open_menu; sleep 0.5
  import -window root "$shots/tray-menu.png"
  xdotool key Down Down Return
  check "the menu's second glass logs 250 ml of water" wait_for 100 tray_entries_are "750 water,250 water"
  check "the jar is still drawn" wait_for 50 jar_drawn

  # The left button's release on the jar opens the dashboard; the right button only the menu.
  dashboard_closed() { ! window_viewable 1000x680; }
  check "the right click opened no dashboard" dashboard_closed
  xdotool mousemove --window "$(tray_icon)" 16 16 click 1
  check "the left click opens the dashboard" wait_for 200 window_viewable 1000x680

  # Upwards from nothing chosen, the last entry: "Quit Pluvo".
  open_menu; sleep 0.5
  xdotool key Up Return
  check "the menu's quit ends the program with code 0" exited_with "$pid" 0
  check "no panic was logged" test ! -e "$tray_data/panic.log"
  tray_folders() { ls -d "$tray_runtime"/pluvo-tray-* 2>/dev/null; }
  no_tray_folder() { [ -z "$(tray_folders)" ]; }
  check "the quit removes the picture's folder" no_tray_folder
  # A process killed outright leaves its folder; the next start removes it.
  XDG_RUNTIME_DIR=$tray_runtime PLUVO_DATA_DIR=$tray_data "$program" >"$work/run-tray2.log" 2>&1 &
  pid=$!
  started+=($pid)
  check "the next start shows the jar again" wait_for 200 icon_embedded
  old_folder=$(tray_folders | head -n1)
  kill -KILL "$pid"
  check "killed outright, it leaves its folder" exited_with "$pid" 137
  check "... the folder is there" test -n "$old_folder" -a -e "$old_folder"
  XDG_RUNTIME_DIR=$tray_runtime PLUVO_DATA_DIR=$tray_data "$program" >"$work/run-tray3.log" 2>&1 &
  pid=$!
  started+=($pid)
  check "the start after shows the jar again" wait_for 200 icon_embedded
  check "... and removes the killed process's folder" test ! -e "$old_folder"
  check "... keeping one of its own" bash -c "test \$(ls -d '$tray_runtime'/pluvo-tray-* | wc -l) = 1"
  kill -TERM "$pid"
  check "it ends on SIGTERM" exited_with "$pid" 0
  check "SIGTERM removes the picture's folder too" no_tray_folder

  # With a StatusNotifierItem host the program is an item of it instead, named by its title,
  # and the host's secondary activation (a middle click) opens the dashboard.
  echo "desktop: the tray as a StatusNotifierItem"
  sni_host=$build/tests/desktop/pluvo-sni-host
  "$sni_host" --activate >"$work/sni.out" 2>"$work/sni.err" &
  host_pid=$!
  started+=($host_pid)
  check "the host takes the watcher's name" wait_for 50 grep -qx watching "$work/sni.out"
  XDG_RUNTIME_DIR=$tray_runtime PLUVO_DATA_DIR=$tray_data "$program" >"$work/run-tray3.log" 2>&1 &
  pid=$!
  started+=($pid)
  check "the program registers its item" wait_for 200 grep -q '^registered ' "$work/sni.out"
  check "its title carries the tooltip's text" wait_for 50 grep -qx 'Title=Pluvo · 1 L of 1.5 L' "$work/sni.out"
  icon_file_named() {
    local name folder
    name=$(sed -n 's/^IconName=//p' "$work/sni.out" | tail -n1)
    folder=$(sed -n 's/^IconThemePath=//p' "$work/sni.out" | tail -n1)
    [ -n "$name" ] && [ -f "$folder/$name.png" ]
  }
  check "its icon is the picture file it names" wait_for 50 icon_file_named
  check "the middle click opens the dashboard" wait_for 200 window_viewable 1000x680
  check "no XEmbed icon meanwhile" bash -c "! xwininfo -root -tree | grep -q '(\"pluvo\" \"pluvo\")'"
  kill -TERM "$host_pid"
  check "when the host goes, the jar moves to the XEmbed tray" wait_for 100 icon_embedded
  kill -TERM "$pid"
  check "it ends on SIGTERM" exited_with "$pid" 0
fi
