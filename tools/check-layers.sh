#!/usr/bin/env bash
# Fails when a file of the core includes one above it in the layer order below, naming each
# such include as "file:line includes X, which is above it". This table is the one place the
# order is written; the README points here.
#   tools/check-layers.sh [ROOT]   (ROOT: the checkout, by default the one this script is in)
set -uo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2

# The layers, lowest first, each with the layers its files may include besides their own.
#   model, config       the records and the store file; the application context. Beside each
#                       other at the bottom; neither includes the other.
#   platform            the interfaces to the outside world (src/platform/*.h) and the helpers
#                       both backends share.
#   engine              shared state, the business day, derived state, the reminder engine.
#   tray, updater,      side by side above the engine: none of them includes another.
#   island, pet
#   app                 actions, commands and windows; app/startup wires them together.
#   app/startup         start-up: run, setup and the parts a desktop is made of.
#   platform/gtk,       the backends: the interfaces they implement, the model and the context,
#   platform/sim        never the core above the platform, nor each other.
#   main                src/main.cpp, which wires the gtk backend to the app.
declare -A may_include=(
  [model]=""
  [config]=""
  [platform]="model config"
  [engine]="model config platform"
  [tray]="model config platform engine"
  [updater]="model config platform engine"
  [island]="model config platform engine"
  [pet]="model config platform engine"
  [app]="model config platform engine tray updater island pet"
  [app/startup]="model config platform engine tray updater island pet app"
  [platform/gtk]="model config platform"
  [platform/sim]="model config platform"
  [main]="model config platform engine tray updater island pet app app/startup platform/gtk"
)
# Lowest first, for the messages: "above it" or "beside it".
order=(model config platform engine tray updater island pet app app/startup platform/gtk platform/sim main)

# The layer of a path as an include names it (relative to src/, or config/...).
layer_of() {
  case $1 in
    config/*) echo config ;;
    main.cpp) echo main ;;
    app/startup/*) echo app/startup ;;
    platform/gtk/* | platform/sim/*) local rest=${1#platform/}; echo "platform/${rest%%/*}" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

rank_of() {
  local i
  for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}

bad=0
while IFS= read -r -d '' file; do
  rel=${file#./}
  case $rel in src/*) rel=${rel#src/} ;; esac
  from=$(layer_of "$rel")
  if [ -z "${may_include[$from]+set}" ]; then
    echo "$file: in no layer (add its folder to tools/check-layers.sh)"
    bad=1
    continue
  fi
  while IFS=: read -r line target; do
    # Only the project's own files: generated headers and the system's are not layered.
    if [ -e "src/$target" ]; then :
    elif [ -e "$target" ] && [[ $target == config/* ]]; then :
    else continue
    fi
    to=$(layer_of "$target")
    [ "$to" = "$from" ] && continue
    [[ " ${may_include[$from]} " == *" $to "* ]] && continue
    if (($(rank_of "$to") > $(rank_of "$from"))); then where="above it"; else where="beside it or a backend, which it may not include"; fi
    echo "${file#./}:$line includes $target, which is $where ($from may include: ${may_include[$from]:-nothing of the project})"
    bad=1
  done < <(awk '/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
                 if (match($0, /"[^"]*"/)) print FNR ":" substr($0, RSTART + 1, RLENGTH - 2) }' "$file")
done < <(find ./src ./config \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if ((bad)); then
  echo "layers: includes against the order above (tools/check-layers.sh)"
  exit 1
fi
echo "layers: every include of src/ and config/ follows the order"
