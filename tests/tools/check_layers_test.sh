#!/usr/bin/env bash
# tools/check-layers.sh passes a tree whose includes follow the layer order and fails, naming
# file and line, an include of a higher layer, of a layer beside it, and a file in no layer.
#   check_layers_test.sh <path of tools/check-layers.sh>
set -uo pipefail
script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/model" "$tree/src/engine" "$tree/src/pet" "$tree/src/tray" "$tree/src/platform/sim" "$tree/config"
printf '#pragma once\n' > "$tree/src/model/records.h"
printf '#pragma once\n' > "$tree/src/tray/tray_menu.h"
printf '#pragma once\n' > "$tree/config/app_config.h"
printf '#pragma once\n#include "model/records.h"\n#include "config/app_config.h"\n' > "$tree/src/engine/engine.h"
printf '#include "engine/engine.h"\n#include "generated.h"\n#include <vector>\n' > "$tree/src/pet/pet.cpp"
printf '#include "model/records.h"\n' > "$tree/src/platform/sim/sim_clock.cpp"

failures=0
# expect <exit status> <text the output must hold>
expect() {
  local want=$1 text=$2 out status
  out=$(bash "$script" "$tree" 2>&1); status=$?
  if [ "$status" -ne "$want" ] || [[ "$out" != *"$text"* ]]; then
    echo "check-layers.sh: exit $status (want $want), output:"; echo "$out"; echo "(want it to hold: $text)"
    failures=$((failures + 1))
  fi
}

expect 0 "every include of src/ and config/ follows the order"

printf '#pragma once\n\n#include "engine/engine.h"\n' > "$tree/src/model/day.h"
expect 1 "src/model/day.h:3 includes engine/engine.h, which is above it"
rm "$tree/src/model/day.h"

printf '#include "tray/tray_menu.h"\n' > "$tree/src/pet/pet_idle.cpp"
expect 1 "src/pet/pet_idle.cpp:1 includes tray/tray_menu.h, which is beside it or a backend"
rm "$tree/src/pet/pet_idle.cpp"

printf '#include "pet/pet.h"\n' > "$tree/src/pet/pet.h"
printf '#include "pet/pet.h"\n' > "$tree/src/platform/sim/sim_pet.cpp"
expect 1 "src/platform/sim/sim_pet.cpp:1 includes pet/pet.h, which is beside it or a backend"
rm "$tree/src/platform/sim/sim_pet.cpp"

mkdir -p "$tree/src/garden"
printf '\n' > "$tree/src/garden/bed.cpp"
expect 1 "src/garden/bed.cpp: in no layer"
rm -r "$tree/src/garden"

expect 0 "follows the order"
exit $((failures > 0))
