#!/usr/bin/env bash
# tools/install-deps.sh looks at Node.js before it installs anything: where there is none new
# enough and Debian's is not either, it stops with one line naming the command that installs
# one, having asked apt for nothing but its lists. Run on stand-ins for node, npm, apt-get,
# apt-cache, dpkg-query and sudo, with a PATH that sees nothing else of the machine's.
#   install_deps_test.sh <path of tools/install-deps.sh>
set -uo pipefail
script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/bin"
cp "$script" "$tree/tools/install-deps.sh"
for tool in bash env dirname id dpkg awk grep cmp cp cat chmod; do
  ln -s "$(command -v "$tool")" "$tree/bin/$tool"
done

# A Node.js of a given version (with npm when asked), as node and npm answer.
make_node() {
  printf '#!/bin/sh\ncase "$1" in -p) echo %s ;; --version) echo v%s ;; esac\n' "$1" "$1" >"$tree/bin/node"
  chmod +x "$tree/bin/node"
}
make_npm() { printf '#!/bin/sh\nexit 0\n' >"$tree/bin/npm"; chmod +x "$tree/bin/npm"; }
# apt-get logs its arguments; installing nodejs or npm puts Debian's in place.
cat >"$tree/bin/apt-get" <<STUB
#!/bin/bash
echo "\$*" >>"$tree/apt.log"
for a in "\$@"; do
  case \$a in
    nodejs) printf '#!/bin/sh\\ncase "\$1" in -p) echo %s ;; --version) echo v%s ;; esac\\n' "\$(cat "$tree/candidate")" "\$(cat "$tree/candidate")" >"$tree/bin/node"; chmod +x "$tree/bin/node" ;;
    npm) printf '#!/bin/sh\\nexit 0\\n' >"$tree/bin/npm"; chmod +x "$tree/bin/npm" ;;
  esac
done
STUB
cat >"$tree/bin/apt-cache" <<STUB
#!/bin/sh
echo "nodejs:"; echo "  Candidate: \$(cat "$tree/candidate")"
STUB
# dpkg-query: every listed package installed, or none; Debian's nodejs when "debian-node" exists.
cat >"$tree/bin/dpkg-query" <<STUB
#!/bin/bash
if [[ "\$*" == *'\${Status}'*nodejs* ]]; then [ -e "$tree/debian-node" ] && echo "install ok installed"; exit 0; fi
[ -e "$tree/all-installed" ] || exit 1
for a in "\$@"; do [[ \$a == -* ]] || echo "ii \$a"; done
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$tree/bin/sudo"
chmod +x "$tree/bin/"{apt-get,apt-cache,dpkg-query,sudo}

failures=0
# expect <case> <exit status> <apt-get calls, one per line, "" for none> <text stderr holds>
#   with the machine set up by the words in $setup: node=<v>, npm, candidate=<v>, debian-node,
#   all-installed
expect() {
  local name=$1 want=$2 calls=$3 said=$4 status out
  rm -f "$tree/bin/node" "$tree/bin/npm" "$tree/apt.log" "$tree/debian-node" "$tree/all-installed"
  echo none >"$tree/candidate"
  for word in $setup; do
    case $word in
      node=*) make_node "${word#node=}" ;;
      npm) make_npm ;;
      candidate=*) echo "${word#candidate=}" >"$tree/candidate" ;;
      *) touch "$tree/$word" ;;
    esac
  done
  out=$(PATH="$tree/bin" "$tree/bin/bash" "$tree/tools/install-deps.sh" 2>&1 >/dev/null); status=$?
  local got; got=$(sed -E 's/ (-y|-q|--no-install-recommends)//g' "$tree/apt.log" 2>/dev/null | sed -E '
    s/^install(.*)? nodejs npm$/install ... nodejs npm/; t
    s/^install(.*)? npm$/install ... npm/; t
    s/^install .*/install .../')
  if [ "$status" -ne "$want" ] || [ "$got" != "$calls" ] || [[ "$out" != *"$said"* ]] ||
     [ "$(printf '%s' "$out" | grep -c '')" -gt 1 ]; then
    echo "FAILED: $name: exit $status (want $want); apt-get calls:"; echo "${got:-(none)}"
    echo "(want:)"; echo "${calls:-(none)}"; echo "stderr: $out"; echo "(want it to hold, in one line: $said)"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}
debian_12="sudo apt install npm && sudo npm install -g node@22"

setup="candidate=18.19.0" expect "no Node.js, Debian's too old: nothing installed" 1 "update" "$debian_12"
setup="node=18.19.0 npm candidate=18.19.0 debian-node" \
  expect "Debian 12's Node.js and npm: nothing installed" 1 "update" "$debian_12"
setup="node=20.18.1 npm candidate=18.19.0" expect "a Node.js just too old" 1 "update" "found: v20.18.1"
setup="candidate=20.19.2" expect "no Node.js, Debian's new enough: it is installed with the rest" 0 \
  $'update\ninstall ... nodejs npm' ""
setup="node=20.19.2 candidate=20.19.2 debian-node all-installed" \
  expect "Debian's Node.js without npm: npm is installed" 0 $'update\ninstall ... npm' ""
setup="node=22.1.0 npm all-installed" expect "everything there: apt is not asked" 0 "" ""

exit $((failures > 0))
