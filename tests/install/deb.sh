#!/usr/bin/env bash
# The Debian package of the Release build: built, checked by lintian, installed with apt on
# this machine, started from /usr/bin under Xvfb with a fresh home (a packaged program: no
# update thread; its start at sign-in names /usr/bin/pluvo), then removed with nothing of it
# left under /usr. A copy of the same program file started by hand keeps its updater. Needs
# root (or sudo without a password): it installs and removes the package `pluvo` system-wide,
# and so refuses to start where a pluvo package is installed already (it never replaces or
# removes one it did not install).
#   tests/install/deb.sh            packages build/release
#   PLUVO_BUILD_DIR=build/x tests/install/deb.sh
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1

build=${PLUVO_BUILD_DIR:-build/release}
# Before anything else: dpkg must know no pluvo package, in any state.
status=$(dpkg-query -W -f='${db:Status-Status}' pluvo 2>/dev/null)
if [ -n "$status" ] && [ "$status" != not-installed ]; then
  echo "deb: pluvo $(dpkg-query -W -f='${Version}' pluvo) is $status on this machine; this check would replace and then remove it, so it stops here and leaves it alone" >&2
  exit 1
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "deb: installing a package needs root or sudo without a password" >&2; exit 1; }
  as_root=(sudo -n)
fi
for tool in cpack dpkg-deb dpkg-shlibdeps apt-get lintian hardening-check; do
  command -v "$tool" >/dev/null || { echo "deb: $tool is not installed (tools/install-deps.sh --test)" >&2; exit 1; }
done
source tests/desktop/lib.sh
desktop_init deb "$build/pluvo"

apt_get() {
  # Other work on the machine may hold dpkg's lock for a while: wait for it, don't fail.
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"
}
installed() { dpkg-query -W -f='${Status}' pluvo 2>/dev/null | grep -q "install ok installed"; }
known() { dpkg-query -W -f='${db:Status-Status}' pluvo 2>/dev/null | grep -qv '^not-installed$'; }
# Whatever happens, the package this check installed does not stay on the machine.
ours=false
deb_cleanup() {
  if $ours && known; then apt_get purge pluvo >"$work/purge-cleanup.log" 2>&1; fi
  desktop_cleanup
}
trap deb_cleanup EXIT
# require <what> <command...>: a check the rest depends on; when it fails, the check ends here.
require() {
  local before=$failures
  check "$@"
  if ((failures > before)); then
    echo "deb: stopped: what follows needs \"$1\""
    for f in "$work"/*.log; do [ -s "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done
    exit 1
  fi
}

# ---- 1. the package ----
# Packaged under the umask Debian 13 gives its users (0002), and again under 0022: the modes
# are the package's own, so the two are the same file.
echo "deb: building the package under umask 0002 and 0022"
rm -rf "$build/package"
(umask 0022 && cd "$build" && cpack -G DEB) >"$work/cpack-0022.log" 2>&1
require "cpack builds it under umask 0022" test $? = 0
mv "$build/package" "$work/package-0022"
(umask 0002 && cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1
require "cpack builds it under umask 0002" test $? = 0
deb=$(compgen -G "$build/package/pluvo_*.deb" | head -n1)
require "the package file is there" test -n "$deb"
deb=$(realpath "$deb")
check "it is the same file under umask 0002 as under 0022" cmp "$deb" "$work/package-0022/${deb##*/}"
modes_of() { dpkg-deb -c "$1" | awk '{ print $1 }' | sort | uniq -c | tr -s ' ' | tr '\n' ';'; }
standard_modes() { ! dpkg-deb -c "$1" | awk '{ print $1 }' | grep -qvxE 'drwxr-xr-x|-rw-r--r--|-rwxr-xr-x'; }
check "its folders are 0755 and its files 0644 or 0755 ($(modes_of "$deb"))" standard_modes "$deb"
echo "  package: $deb ($(stat -c %s "$deb") bytes)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "  Depends: $depends"
depends_found() { local d; for d in libwebkit2gtk-4.1-0 libgtk-3-0 libc6; do grep -q "$d" <<<"$depends" || return 1; done; }
check "its dependencies were found from the libraries it links" depends_found
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
check "it holds the program in /usr/bin" grep -qx './usr/bin/pluvo' <<<"$contents"
check "it holds the menu entry" grep -qx './usr/share/applications/app.pluvo.desktop.desktop' <<<"$contents"
# A native package's changelog, the copyright file and the manual page, where Debian looks.
for doc in ./usr/share/doc/pluvo/changelog.gz ./usr/share/doc/pluvo/copyright ./usr/share/man/man1/pluvo.1.gz; do
  check "it holds $doc" grep -qx "$doc" <<<"$contents"
done
lintian --fail-on error,warning --display-level '>=info' "$deb" >"$work/lintian.log" 2>&1
lintian_code=$?
check "lintian finds no error or warning ($(grep -c '^[EW]:' "$work/lintian.log") tags)" test "$lintian_code" = 0
check "lintian finds no hardening gap ($(grep -c ' hardening-' "$work/lintian.log") tags)" \
  bash -c '! grep -q " hardening-" "$1"' - "$work/lintian.log"
sed 's/^/    /' "$work/lintian.log"
dpkg-deb -x "$deb" "$work/unpacked"
# Built with Debian's hardening: a position-independent program with the stack protector,
# fortified C library calls and read-only relocations bound at start. Control-flow protection
# shows in a program only when every object linked into it has it, and Debian 12's C library
# start file (Scrt1.o) has not: no program linked there can show it, so it is not asked there.
cf_check=()
if ! readelf -n "$(gcc -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'x86 feature: IBT'; then
  cf_check=(--nocfprotection)
fi
hardening-check "${cf_check[@]}" "$work/unpacked/usr/bin/pluvo" >"$work/hardening.log" 2>&1
check "hardening-check ${cf_check[*]} passes on the packaged program" test $? = 0
sed 's/^/    /' "$work/hardening.log"
# Built anywhere, the program names its sources relative to the project, not by this folder.
check "the program holds no path of the folder it was built in" \
  bash -c '! grep -qaF "$1/" "$2"' - "$PWD" "$work/unpacked/usr/bin/pluvo"

# ---- 2. installed with apt ----
echo "deb: installing it with apt"
ours=true
apt_get install "$deb" >"$work/install.log" 2>&1
require "apt installs it" test $? = 0
require "dpkg knows it" installed
files=$(dpkg-query -L pluvo 2>/dev/null)
require "the program is in /usr/bin" test -x /usr/bin/pluvo
check "the menu entry starts /usr/bin/pluvo" grep -qx 'Exec=/usr/bin/pluvo' /usr/share/applications/app.pluvo.desktop.desktop
check "the menu entry is valid" desktop-file-validate /usr/share/applications/app.pluvo.desktop.desktop
check "the installed program answers --version with the package's version" \
  test "$(env -u DISPLAY /usr/bin/pluvo --version)" = "pluvo $(dpkg-deb -f "$deb" Version)"

# ---- 3. the installed program under Xvfb, with a fresh home ----
start_desktop
unset PLUVO_DATA_DIR PLUVO_DEMO PLUVO_NO_AUTOSTART
window_of_size() { xwininfo -root -children | awk -v s=" $1+" '/\("pluvo" "Pluvo"\)/ && index($0, s) { print $1; exit }'; }
viewable() { local id; id=$(window_of_size "$1"); [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; }
has_thread() { grep -qx "$2" /proc/"$1"/task/*/comm 2>/dev/null; }
lacks_thread() { ! has_thread "$@"; }
exited() { for _ in $(seq 150); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done; ! kill -0 "$1" 2>/dev/null; }
# start_fresh <home> <program>: a user who never ran Pluvo; sets $pid.
start_fresh() {
  mkdir -p "$1"
  env -u XDG_RUNTIME_DIR -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$1" "$2" >"$1.log" 2>&1 &
  pid=$!
  started+=("$pid")
}
autostart_exec() { sed -n 's/^Exec=//p' "$1/.config/autostart/app.pluvo.desktop" 2>/dev/null; }
exec_is() { [ "$(autostart_exec "$1")" = "$2" ]; }

echo "deb: the installed program"
home=$work/home
start_fresh "$home" /usr/bin/pluvo
check "its island is mapped" wait_for 300 viewable 480x182
# The welcome flow opens after setup decided about the update thread.
check "its welcome flow opens" wait_for 300 viewable 1000x680
check "its engine runs" has_thread "$pid" pluvo-engine
check "it runs no update thread" lacks_thread "$pid" pluvo-update
check "start at sign-in (on by default) names /usr/bin/pluvo" wait_for 100 exec_is "$home" '"/usr/bin/pluvo" --autostart'
kill -TERM "$pid"
check "it ends on SIGTERM" exited "$pid"

echo "deb: a copy of the same file started by hand"
mkdir -p "$work/by-hand"
cp /usr/bin/pluvo "$work/by-hand/pluvo"
home2=$work/home2
start_fresh "$home2" "$work/by-hand/pluvo"
check "its welcome flow opens" wait_for 300 viewable 1000x680
check "it keeps its update thread" has_thread "$pid" pluvo-update
check "start at sign-in names the copy" wait_for 100 exec_is "$home2" "\"$work/by-hand/pluvo\" --autostart"
# Ended well before the update thread's first check, a minute after start: no traffic.
kill -TERM "$pid"
check "it ends on SIGTERM" exited "$pid"

# ---- 4. removed ----
echo "deb: removing it"
apt_get purge pluvo >"$work/purge.log" 2>&1
check "apt removes it" test $? = 0
no_package() { ! installed; }
check "dpkg no longer knows it" no_package
left=()
while IFS= read -r f; do
  [ -n "$f" ] && [ ! -d "$f" ] && [ -e "$f" ] && left+=("$f")
done <<<"$files"
check "none of its files is left (${#left[@]}: ${left[*]:-none})" test ${#left[@]} = 0
check "no file named for it is left under /usr" \
  test -z "$(find /usr/bin /usr/share/applications /usr/share/metainfo /usr/share/icons/hicolor -name '*pluvo*' 2>/dev/null)"

if ((failures)); then
  echo "deb: $failures check(s) failed"
  for f in "$work"/*.log; do echo "--- $f"; tail -n 20 "$f"; done
  exit 1
fi
echo "deb: all checks passed"
