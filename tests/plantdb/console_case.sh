#!/bin/bash
# What a user sees when plantdb.exe writes to a Windows console: names in
# any script show whole, whatever the console's code page, on standard
# output and on standard error alike. Wine gives a console only with a
# display, so the case starts its own Xvfb.
#   console_case.sh PLANTDB DRIVER EMULATOR...
# Exit 0 passed, 1 failed, 77 skipped (saying why).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$1
driver=$2
shift 2
emulator=("$@")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

command -v Xvfb >/dev/null || {
  echo "SKIP: no Xvfb, and Wine gives no console without a display"
  exit 77
}
work=$(mktemp -d "${TMPDIR:-/tmp}/kestova-plantdb-console-XXXXXXXX")
XVFB_PID=
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/wine-env.sh
. "$here/../../scripts/wine-env.sh"
start_xvfb 150 199 "$work/xvfb.log" || {
  fail "no free X display between :150 and :199"
  exit 1
}
cd "$work" || exit 1

printf '\xc5\x92illet \xce\x95\xce\xbb\xce\xb9\xce\xac \xe6\xa4\x8d\tRosa\n' >names.txt
timeout 120 "${emulator[@]}" "$exe" --codepage 65001 import names.txt a.db 2>err ||
  fail "import: $(cat err)"

# screen CODEPAGE ARGUMENTS...: what the console shows, runs of blanks
# (the tab's stops) as one, in `shown`; plantdb's exit code in `status`.
screen() {
  local codePage=$1
  shift
  rm -f screen.txt
  timeout 120 "${emulator[@]}" "$driver" screen.txt "$codePage" "$exe" "$@" 2>err
  status=$?
  [ "$status" = 100 ] && fail "driver: $(cat err)"
  shown=$(tr -s ' ' <screen.txt 2>/dev/null)
}

for codePage in 437 1252 65001; do
  screen "$codePage" --codepage 65001 list a.db
  [ "$status" = 0 ] || fail "$codePage: list exits $status"
  [ "$shown" = "Œillet Ελιά 植 Rosa" ] || fail "$codePage: the console shows '$shown'"
  screen "$codePage" list Ελιά.db
  [ "$status" = 66 ] || fail "$codePage: list of a missing file exits $status"
  [ "$shown" = "plantdb: cannot open Ελιά.db: No such file or directory" ] ||
    fail "$codePage: the console shows '$shown' for an error"
done

[ "$failures" = 0 ]
