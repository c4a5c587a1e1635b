#!/bin/bash
# Builds kestova.exe and runs it under Wine in the current folder, so that
# Data.txt lives there. Installs what is missing first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")

"$here/setup-debian.sh" run
cmake --preset mingw -S "$top" >/dev/null
cmake --build "$top/build/mingw" --target kestova -j "$(nproc)"

export WINEPREFIX=${WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/kestova/wineprefix}
. "$here/wine-env.sh"
ensure_wine_prefix

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb 90 189 "$WINEPREFIX.xvfb.log" || { echo "run.sh: no free X display" >&2; exit 1; }
  trap 'kill $XVFB_PID 2>/dev/null' EXIT
  echo "No display: Kestova runs in a virtual one ($DISPLAY)."
  echo "  Screenshot: import -display $DISPLAY -window root kestova.png"
fi
wine "$top/build/mingw/app/kestova.exe"
