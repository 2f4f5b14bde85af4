#!/usr/bin/env bash
# Installs what building Pluvo needs on Debian 12 or 13, skipping what is there:
#   tools/install-deps.sh          the program and its package (make run, make deb)
#   tools/install-deps.sh --test   and the test toolchain (make test)
set -euo pipefail
cd "$(dirname "$0")/.."

# The program's own build, and its Debian package.
build_packages=(
  build-essential cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libbrotli-dev libcairo2-dev libcurl4-openssl-dev libsodium-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libx11-xcb-dev libxss-dev libxext-dev libxi-dev libpulse-dev libxrandr-dev
  libwayland-dev wayland-protocols
  dpkg-dev file
)

# The suites, the sanitizer and fuzz builds, the benchmarks.
test_packages=(
  clang libclang-rt-dev libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev
  tzdata chromium xvfb xdotool libxdamage-dev x11-utils x11-xserver-utils dbus-x11 xcompmgr imagemagick procps time
  webkit2gtk-driver x11-xkb-utils pulseaudio pulseaudio-utils
  minisign openssl
  trayer
  desktop-file-utils appstream lintian devscripts
  weston xwayland python3-dbus python3-gi
  at-spi2-core python3-pyatspi orca speech-dispatcher
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde mutter
  debootstrap
)

packages=("${build_packages[@]}")
case "${1:-}" in
  --test) packages+=("${test_packages[@]}") ;;
  "") ;;
  *) echo "install-deps: unknown option $1 (tools/install-deps.sh [--test])" >&2; exit 2 ;;
esac

# The pages' tools (vite, vitest) need Node.js 20.19 or newer with npm. Debian's nodejs and npm
# are installed where there is no Node.js and Debian's is new enough (Debian 13; Debian 12's is
# Node.js 18). Where neither holds, nothing is installed: one line says what to do first.
node_needed=20.19
node_on_debian_12="sudo apt install npm && sudo npm install -g node@22"
node_ok() {
  command -v node >/dev/null && command -v npm >/dev/null &&
    dpkg --compare-versions "$(node -p process.versions.node)" ge "$node_needed"
}
node_version() { node --version 2>/dev/null || echo none; }

# One query for the whole list, so that a run with everything there stays quick.
declare -A installed=()
while read -r status name; do
  if [ "$status" = ii ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then missing+=("$p"); fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if ((${#missing[@]})) || ! node_ok; then "${sudo_cmd[@]}" apt-get update -q; fi

# Node.js before anything is installed.
if ! node_ok; then
  debian_node=$(apt-cache policy nodejs 2>/dev/null | awk '/Candidate:/ { print $2 }')
  if ! command -v node >/dev/null && dpkg --compare-versions "$debian_node" ge "$node_needed" 2>/dev/null; then
    missing+=(nodejs npm)
  elif command -v node >/dev/null && ! command -v npm >/dev/null &&
       dpkg --compare-versions "$(node -p process.versions.node)" ge "$node_needed" &&
       dpkg-query -W -f='${Status}' nodejs 2>/dev/null | grep -q "ok installed"; then
    missing+=(npm)  # Debian's Node.js comes without it
  else
    echo "install-deps: the pages need Node.js $node_needed or newer with npm (found: $(node_version); Debian's: ${debian_node:-none}), so nothing was installed; on Debian 12 install it first with: $node_on_debian_12 (Node.js 22 from the npm registry, in /usr/local), then run make again" >&2
    exit 1
  fi
fi

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! node_ok; then
  echo "install-deps: the pages need Node.js $node_needed or newer with npm (found: $(node_version)); on Debian 12 install it with: $node_on_debian_12, then run make again" >&2
  exit 1
fi

# The pages' packages, exactly as locked.
if [ -f web/package-lock.json ]; then
  stamp=web/node_modules/.pluvo-lock
  if [ ! -f "$stamp" ] || ! cmp -s web/package-lock.json "$stamp"; then
    (cd web && npm ci --no-audit --no-fund)
    cp web/package-lock.json "$stamp"
  fi
fi
