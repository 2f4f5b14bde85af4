#!/usr/bin/env bash
# Runs every suite; fails when any fails. Expects `make build build-asan build-release` to have run.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
step() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

step "core tests" ctest --preset default
step "core tests (ASan+UBSan)" ctest --preset asan
step "core tests (Release -O3)" ctest --preset release

if [ -f web/package.json ]; then
  step "pages: type check" bash -c 'cd web && npm run --silent typecheck'
  step "pages: unit tests" bash -c 'cd web && npm run --silent test'
  step "pages: chromium" bash -c 'cd web && npm run --silent test:browser'
  step "pages: webkitgtk" bash -c 'cd web && npm run --silent test:webkit'
fi

if [ -x tools/run-fuzz.sh ]; then
  step "fuzzing (bounded)" tools/run-fuzz.sh
fi

if [ -x tests/desktop/run.sh ]; then
  step "desktop program under Xvfb" tests/desktop/run.sh
fi

step "Debian package: install, run, remove" tests/install/deb.sh

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
