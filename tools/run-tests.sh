#!/usr/bin/env bash
# Runs the named suites, or every suite when none is named; fails when any fails or cannot run.
#   tools/run-tests.sh [core] [asan] [release] [web] [fuzz] [desktop] [desktop-asan] [deb] [debian13]
# Each expects its build: core and desktop `make build`, asan and desktop-asan `make build-asan`, release
# `make build-release`, web `make web`; fuzz builds its own; deb packages the release build
# (it installs and removes the package on this machine: root or password-less sudo); debian13
# builds in a Debian 13 chroot of its own, from `make web`'s pages (root or password-less sudo).
set -uo pipefail
cd "$(dirname "$0")/.."

SUITES=(core asan release web fuzz desktop desktop-asan deb debian13)

failed=()
step() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

# A suite that is not there fails: a missing or broken checkout must never read as a pass.
missing() {
  echo "=== $1: FAILED ($2)"
  failed+=("$1")
}

script_step() {
  local name=$1 script=$2
  if [ ! -e "$script" ]; then missing "$name" "$script is missing"
  elif [ ! -x "$script" ]; then missing "$name" "$script is not executable"
  else step "$name" "$script"
  fi
}

run_suite() {
  case $1 in
    core) step "core tests" ctest --preset default --no-tests=error ;;
    asan) step "core tests (ASan+UBSan)" ctest --preset asan --no-tests=error ;;
    release) step "core tests (Release -O3)" ctest --preset release --no-tests=error ;;
    web)
      if [ ! -f web/package.json ]; then missing "pages" "web/package.json is missing"; return; fi
      step "pages: type check" bash -c 'cd web && npm run --silent typecheck'
      step "pages: unit tests" bash -c 'cd web && npm run --silent test'
      step "pages: chromium" bash -c 'cd web && npm run --silent test:browser'
      step "pages: webkitgtk" bash -c 'cd web && npm run --silent test:webkit'
      ;;
    fuzz) script_step "fuzzing (bounded)" tools/run-fuzz.sh ;;
    desktop) script_step "desktop program under Xvfb" tests/desktop/run.sh ;;
    # The program's own checks once more on the sanitizer build (the companions', the frames'
    # and the pointer's checks time what they see, which that build is too slow for).
    desktop-asan)
      PLUVO_BUILD_DIR=build/asan PLUVO_DESKTOP_PROGRAM_ONLY=1 \
        script_step "desktop program under Xvfb (ASan+UBSan)" tests/desktop/run.sh ;;
    deb) script_step "Debian package: install, run, remove" tests/install/deb.sh ;;
    debian13) script_step "drawing and windows on Debian 13 (chroot)" tests/debian13/run.sh ;;
  esac
}

everything=false
(($#)) || { everything=true; set -- "${SUITES[@]}"; }
for name in "$@"; do
  if [[ " ${SUITES[*]} " != *" $name "* ]]; then
    echo "run-tests: no suite named '$name' (the suites: ${SUITES[*]})" >&2
    exit 2
  fi
done
for name in "$@"; do run_suite "$name"; done

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
if $everything; then echo "all suites passed"; else echo "passed: $*"; fi
