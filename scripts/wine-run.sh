#!/bin/sh
# Runs a Windows program under Wine in a private prefix, made on first use.
#   wine-run.sh [--prefix DIR] PROGRAM [ARGS...]
# The prefix defaults to $WINEPREFIX, else build/wineprefix in the source tree.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--prefix" ]; then
  WINEPREFIX=$2
  shift 2
fi
: "${WINEPREFIX:=$root/build/wineprefix}"
export WINEPREFIX
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
ensure_wine_prefix
exec wine "$@"
