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
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null' EXIT
  export DISPLAY=$display
  echo "No display: Kestova runs in a virtual one ($display)."
  echo "  Screenshot: import -display $display -window root kestova.png"
  sleep 1
fi
wine "$top/build/mingw/app/kestova.exe"
