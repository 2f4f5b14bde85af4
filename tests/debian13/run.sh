#!/usr/bin/env bash
# The desktop checks about drawing and windows (frames, companions, pet) on Debian 13: in a
# Debian 13 chroot made by debootstrap from Debian's archive, the program is built with that
# release's compiler and libraries and shown by its web engine under an Xvfb of its own.
#   tests/debian13/run.sh
# The chroot and its build are kept in build/debian13 and reused while what the chroot is made
# from (the release, the archive, the package list) stays the same. Making it needs root or
# password-less sudo; the machine's own packages are never touched. Everything mounted for the
# chroot lives in a mount namespace of the suite's own, so it is gone when the suite ends,
# however it ends. The pages are the ones built here (make web): they are the same files on
# every release.
set -uo pipefail
cd "$(dirname "$0")/../.."
source=$PWD

say_fail() { echo "debian13: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || say_fail "cannot make a Debian 13 chroot: it needs root or password-less sudo"
  exec sudo -n --preserve-env=PLUVO_DEBIAN13_MIRROR,PLUVO_DEBIAN13_SECURITY,JOBS "$0" "$@"
fi
for tool in debootstrap chroot unshare mount; do
  command -v "$tool" >/dev/null || say_fail "cannot make a Debian 13 chroot: $tool is not installed"
done
unshare --mount --pid --net --fork true 2>/dev/null ||
  say_fail "cannot make a Debian 13 chroot: no mount, process and network namespaces of its own here (unshare failed)"
[ -f web/dist/index.html ] || say_fail "the pages are not built (make web)"

release=trixie
mirror=${PLUVO_DEBIAN13_MIRROR:-http://deb.debian.org/debian}
security=${PLUVO_DEBIAN13_SECURITY:-http://deb.debian.org/debian-security}
# Debian 13 as its users have it: with its updates, which bring new releases of the web engine.
sources="deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
here=$source/build/debian13
root=$here/root

# The program's own build list, as tools/install-deps.sh gives it, and what the checks and
# bench/process/drawing.sh use.
build_packages=()
eval "$(sed -n '/^build_packages=(/,/^)/p' tools/install-deps.sh)"
((${#build_packages[@]})) || say_fail "no build package list in tools/install-deps.sh"
check_packages=(
  libgtest-dev libgmock-dev libxtst-dev libxdamage-dev nodejs
  xvfb xauth x11-xkb-utils xdotool x11-utils x11-xserver-utils xcompmgr dbus-daemon imagemagick
  procps trayer python3
)
packages=("${build_packages[@]}" "${check_packages[@]}")
# What the chroot is made from; a change makes it anew.
key=$(printf '%s\n' "$sources" "${packages[@]}" | sha256sum | cut -c1-16)

# in_namespace [--offline] <command...>: runs it in a mount and process namespace of its own,
# where the chroot has /proc, /sys, /dev, /dev/shm, a fresh /tmp and the source (read-only) at
# /src. When the command ends, every process it left is ended and every mount is gone with the
# namespace. --offline: in a network namespace of its own too, with no network at all; X servers
# and buses listen on abstract sockets, which are the network namespace's, so the chroot's Xvfb
# can neither take nor answer for a display of the machine's own.
in_namespace() {
  local net=()
  if [ "$1" = --offline ]; then net=(--net); shift; fi
  # unshare ignores SIGTERM and SIGINT while it waits: the suite, stopped, ends it instead.
  unshare --mount --pid "${net[@]}" --fork --kill-child --propagation private bash -c '
    set -e
    root=$1 source=$2; shift 2
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --bind /dev "$root/dev"
    mkdir -p "$root/dev/pts" "$root/dev/shm" "$root/src"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmp "$root/tmp"
    mount --bind "$source" "$root/src"
    mount -o remount,bind,ro "$root/src"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
  ' bash "$root" "$source" "$@" &
  namespace=$!
  wait "$namespace"
  local status=$?
  namespace=
  return "$status"
}
# Stopped, the suite ends the namespace at work (and with it everything in it).
namespace=
trap '[ -n "$namespace" ] && kill -KILL "$namespace" 2>/dev/null; exit 143' TERM INT HUP

mkdir -p "$here"
if [ ! -f "$root/.pluvo-chroot" ] || [ "$(cat "$root/.pluvo-chroot")" != "$key" ]; then
  echo "debian13: making the chroot ($release and its updates, from $mirror)"
  started=$(date +%s)
  # A chroot half made (or made from another list) is removed first; nothing is mounted in it
  # outside the suite's namespace.
  rm -rf --one-file-system "$root" "$root.new"
  # (debootstrap mounts /proc and /sys in the chroot while it works: in a namespace of its own.)
  if ! unshare --mount --propagation private debootstrap --variant=minbase --keyring="$keyring" "$release" "$root.new" "$mirror" >"$here/debootstrap.log" 2>&1; then
    say_fail "cannot make a Debian 13 chroot: debootstrap failed ($(tail -n1 "$here/debootstrap.log"); see build/debian13/debootstrap.log)"
  fi
  # The package list is given to apt whole: it picks the versions of Debian 13 itself.
  root=$root.new
  echo "$sources" >"$root/etc/apt/sources.list"
  if ! in_namespace /bin/sh -c 'export DEBIAN_FRONTEND=noninteractive
      apt-get update -q && apt-get upgrade -y -q && apt-get install -y -q --no-install-recommends "$@" && apt-get clean' \
      sh "${packages[@]}" >"$here/packages.log" 2>&1; then
    say_fail "cannot make a Debian 13 chroot: its packages did not install ($(tail -n1 "$here/packages.log"); see build/debian13/packages.log)"
  fi
  root=$here/root
  echo "$key" >"$root.new/.pluvo-chroot"
  mv "$root.new" "$root"
  echo "debian13: chroot made in $(($(date +%s) - started)) s"
fi

# The engine the checks run on, for the log.
engine=$(chroot "$root" dpkg-query -W -f='${Version}' libwebkit2gtk-4.1-0 2>/dev/null)
echo "debian13: WebKitGTK $engine"

# Built with the default preset's settings into /build of the chroot (kept between runs): the
# program and the checks' helpers only.
in_namespace --offline /bin/bash -c '
  set -e
  cmake --preset default -S /src -B /build -DPLUVO_BENCH=OFF >/build.configure.log 2>&1 ||
    { tail -n 30 /build.configure.log; exit 1; }
  cmake --build /build -j "$1" --target pluvo pluvo-frames pluvo-damage pluvo-desktop-probe \
    pluvo-pointer-window pluvo-click-recorder pluvo-close-window
' bash "${JOBS:-$(nproc)}" || say_fail "the program did not build in the Debian 13 chroot"

# The checks, each with its own display; a failing one does not stop the others.
in_namespace --offline /bin/bash -c '
  cd /src
  export PLUVO_BUILD_DIR=/build
  failures=0
  for check in frames companions pet; do
    tests/desktop/$check.sh || failures=$((failures + 1))
  done
  exit $((failures > 0))
'
