#!/usr/bin/env bash
# tools/run-tests.sh fails a suite it cannot run (script missing or not executable, pages
# missing) and an unknown suite name, and passes a suite whose script passes.
#   run_tests_test.sh <path of tools/run-tests.sh>
set -uo pipefail
script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/tests/desktop"
cp "$script" "$tree/tools/run-tests.sh"

failures=0
# expect <exit status> <text the output must hold> <suite names...>
expect() {
  local want=$1 text=$2; shift 2
  local out status
  out=$("$tree/tools/run-tests.sh" "$@" 2>&1); status=$?
  if [ "$status" -ne "$want" ] || [[ "$out" != *"$text"* ]]; then
    echo "run-tests.sh $*: exit $status (want $want), output:"; echo "$out"; echo "(want it to hold: $text)"
    failures=$((failures + 1))
  fi
}

expect 1 "tests/desktop/run.sh is missing" desktop
expect 1 "tools/run-fuzz.sh is missing" fuzz
expect 1 "web/package.json is missing" web
expect 2 "no suite named 'pages'" pages

printf '#!/bin/sh\nexit 0\n' > "$tree/tests/desktop/run.sh"
expect 1 "tests/desktop/run.sh is not executable" desktop
chmod +x "$tree/tests/desktop/run.sh"
expect 0 "passed: desktop" desktop
expect 1 "FAILED: fuzzing (bounded)" desktop fuzz

printf '#!/bin/sh\nexit 3\n' > "$tree/tests/desktop/run.sh"
expect 1 "FAILED: desktop program under Xvfb" desktop

exit $((failures > 0))
