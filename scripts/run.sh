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
# prefix, which the settings made here (no crash dialog, unmanaged
# windows) are not for.
export WINEPREFIX=${KESTOVA_WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/kestova/wineprefix}
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
ensure_wine_prefix

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb 90 189 "$WINEPREFIX.xvfb.log" || {
    echo "run.sh: no free X display" >&2
    exit 1
  }
  # Wine's helper processes outlive the program by a few seconds; the
  # display goes once they have, or they report its loss.
  trap 'timeout 30 wineserver -w; kill "$XVFB_PID" 2>/dev/null' EXIT
  echo "No display: Kestova runs in a virtual one ($DISPLAY)."
  echo "  Screenshot: import -display $DISPLAY -window root kestova.png"
fi
wine "$build/app/kestova.exe"
