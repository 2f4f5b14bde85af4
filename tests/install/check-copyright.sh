#!/usr/bin/env bash
# The package's copyright file names every component compiled into the program: each one the
# build lists in <build dir>/packaging/compiled-in.txt (what CMake finds that brings no shared
# library of the system's, and what generated code is made from), and each package the pages
# depend on, are named by a Files paragraph of packaging/copyright, in its Files or Comment.
#   tests/install/check-copyright.sh <build dir>
set -uo pipefail
build=${1:?usage: check-copyright.sh <build dir>}
cd "$(dirname "$0")/../.." || exit 1
list=$build/packaging/compiled-in.txt
[ -s "$list" ] || { echo "check-copyright: $list is missing or empty (configure the build first)"; exit 1; }

# The Files and Comment lines of each Files paragraph, one paragraph a line.
named=$(awk 'BEGIN { RS = ""; FS = "\n" }
  /^Files:/ { line = ""; for (i = 1; i <= NF; i++) if ($i ~ /^(Files|Comment):/ || ($i ~ /^ / && keep)) {
                line = line " " $i; keep = 1 } else keep = 0
              print line }' packaging/copyright)

components=()
while IFS= read -r c; do
  [ -z "$c" ] && continue
  if [ "$c" = web/package.json ]; then
    while IFS= read -r dep; do components+=("web/node_modules/$dep/"); done < <(
      node -e 'for (const d of Object.keys(require(process.argv[1]).dependencies ?? {})) console.log(d)' "$PWD/web/package.json")
  else
    components+=("$c")
  fi
done <"$list"

failures=0
for c in "${components[@]}"; do
  if grep -qF -- "$c" <<<"$named"; then
    echo "  ok: packaging/copyright names $c"
  else
    echo "  FAILED: packaging/copyright names no component $c, which is compiled into the program"
    failures=$((failures + 1))
  fi
done
if ((failures)); then echo "check-copyright: $failures component(s) not named"; exit 1; fi
echo "check-copyright: all ${#components[@]} components named"
