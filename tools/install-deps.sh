#!/usr/bin/env bash
# Installs what building and testing Pluvo needs on Debian 12, skipping what is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build g++ pkg-config clang libclang-rt-14-dev
  nlohmann-json3-dev libbrotli-dev libcairo2-dev libcurl4-openssl-dev libsodium-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libx11-xcb-dev libxss-dev libxext-dev libxi-dev libxtst-dev libpulse-dev pulseaudio pulseaudio-utils libxrandr-dev
  libwayland-dev wayland-protocols
  libgtest-dev libgmock-dev libbenchmark-dev
  tzdata chromium xvfb xdotool x11-utils x11-xserver-utils dbus-x11 xcompmgr imagemagick procps time
  webkit2gtk-driver x11-xkb-utils
  minisign openssl
  trayer
  desktop-file-utils appstream dpkg-dev
  weston xwayland python3-dbus python3-gi
  at-spi2-core python3-pyatspi
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde mutter
)

# One query for the whole list, so that a run with everything there stays quick.
declare -A installed=()
while read -r status name; do
  if [ "$status" = ii ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then missing+=("$p"); fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "install-deps: Node.js 20 or newer is needed for the pages (found: $(node --version 2>/dev/null || echo none))" >&2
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
