#!/bin/bash
# Builds kestova.exe and runs it under Wine in the current folder, so that
# Data.txt lives there. Installs what is missing first: only what building
# and running the program need, none of the test packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/run

"$root/scripts/setup-debian.sh" run
"$root/scripts/build-program.sh" "$build"

# A prefix of the program's own: WINEPREFIX may name the user's everyday
# prefix, which the settings made here (no crash dialog, windows managed
# or not as the display needs) are not for.
export WINEPREFIX=${KESTOVA_WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/kestova/wineprefix}
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
run_on_desktop "$build/app/kestova.exe"
