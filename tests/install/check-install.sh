#!/usr/bin/env bash
# `cmake --install` into a temporary prefix puts down what a desktop looks for, and both of
# the freedesktop validators accept the menu entry and the AppStream description.
#   tests/install/check-install.sh <build dir>
set -uo pipefail
build=${1:?usage: check-install.sh <build dir>}
for tool in desktop-file-validate appstreamcli identify; do
  command -v "$tool" >/dev/null || { echo "check-install: $tool is not installed (tools/install-deps.sh --test)" >&2; exit 1; }
done
# A prefix with a blank in it: the menu entry must still name the program exactly.
prefix=$(mktemp -d "/tmp/pluvo install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failures=$((failures + 1)); fi
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1
check "cmake --install succeeds" test $? = 0
cat "$prefix.log"; rm -f "$prefix.log"

entry=$prefix/share/applications/app.pluvo.desktop.desktop
metainfo=$prefix/share/metainfo/app.pluvo.desktop.metainfo.xml
check "the program is in bin" test -x "$prefix/bin/pluvo"
check "the menu entry is installed" test -f "$entry"
check "the AppStream description is installed" test -f "$metainfo"
check "desktop-file-validate accepts the menu entry" desktop-file-validate "$entry"
# Pedantic, and clean but for one remark: the description names its developer both ways, as
# <developer> (AppStream 1.0) and <developer_name> (before 1.0), and each version notes the
# form it does not take.
appstreamcli validate --pedantic --no-net "$metainfo" >"$prefix.appstream" 2>&1
appstream_code=$?
sed 's/^/    /' "$prefix.appstream"
remarks=$(grep -E '^[EWIP]: ' "$prefix.appstream" | grep -Ev ': (unknown-tag developer|developer-name-tag-deprecated)$')
rm -f "$prefix.appstream"
check "appstreamcli validate --pedantic accepts the description with no other remark" test "$appstream_code" = 0 -a -z "$remarks"
# What this AppStream reads of it (its catalog form) names the developer.
appstreamcli convert "$metainfo" "$prefix.yml" >/dev/null 2>&1
check "this AppStream ($(appstreamcli --version | sed 's/.*version: //')) reads who develops Pluvo" grep -q 'Pluvo developers' "$prefix.yml"
rm -f "$prefix.yml"
version=$(sed -n 's/^project(pluvo VERSION \([^ ]*\) .*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
check "its newest release is this version ($version), dated" grep -Eq "^ *<release version=\"${version//./\\.}\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\">" "$metainfo"
for tag in '<project_license>' '<url type="homepage">' '<developer id='; do
  check "it has $tag" grep -qF "$tag" "$metainfo"
done

# Exec names the installed program, quoted, and carries no field code.
exec_line=$(grep '^Exec=' "$entry")
check "Exec names the installed program" test "$exec_line" = "Exec=\"$prefix/bin/pluvo\""
no_field_code() { [[ $exec_line != *%* ]]; }
check "Exec has no field code" no_field_code
for key in Name Comment Icon Categories StartupNotify; do
  check "the entry has $key" grep -q "^$key=." "$entry"
done
check "the icon is named for the application" grep -qx 'Icon=app.pluvo.desktop' "$entry"

for size in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/app.pluvo.desktop.png
  check "the ${size}x${size} icon is ${size} pixels square" \
    test "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}"
done
# The drop is drawn, not an empty square: transparent corners, an opaque middle.
icon=$prefix/share/icons/hicolor/64x64/apps/app.pluvo.desktop.png
check "the icon shows the drop" \
  test "$(convert "$icon" -format '%[fx:int(255*p{0,0}.a)],%[fx:int(255*p{32,44}.a)]' info: 2>/dev/null)" = "0,255"

# Nothing but these files: no test program or helper is installed.
check "only the program, its entry, its icons, its description, its manual and its documents are installed" \
  test "$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')" = \
  "$(printf '%s\n' ./bin/pluvo ./share/applications/app.pluvo.desktop.desktop ./share/metainfo/app.pluvo.desktop.metainfo.xml \
      ./share/man/man1/pluvo.1.gz ./share/doc/pluvo/changelog.gz ./share/doc/pluvo/copyright \
      ./share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256,512x512}/apps/app.pluvo.desktop.png | sort | tr '\n' ' ')"

if ((failures)); then echo "check-install: $failures check(s) failed"; exit 1; fi
echo "check-install: all checks passed"
