#!/bin/bash
# What a user sees when plantdb.exe writes to a Windows console: names in
# any script show whole, whatever the console's code page, on standard
# output and on standard error alike. Wine gives a console only with a
# display, so the case starts its own Xvfb, in a prefix of its own whose
# desktop starts with that display.
#   console_case.sh PLANTDB DRIVER PREFIX
# Every fault found is reported; the case fails or skips (saying why) as
# tests/lib.sh has it.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
exe=$1
driver=$2
export WINEPREFIX=$3

command -v Xvfb >/dev/null || skip "no Xvfb, and Wine gives no console without a display"
work=$(mktemp -d "${TMPDIR:-/tmp}/kestova-plantdb-console-XXXXXXXX")
XVFB_PID=
cleanup() {
  wineserver -k 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
ensure_wine_prefix || fail "cannot make the prefix $WINEPREFIX"
# A server left from an earlier run would keep a desktop on a display
# that is gone.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
start_xvfb 150 199 "$work/xvfb.log" || fail "no free X display between :150 and :199"
cd "$work" || exit 1

printf '\xc5\x92illet \xce\x95\xce\xbb\xce\xb9\xce\xac \xe6\xa4\x8d\tRosa\n' >names.txt
timeout 120 wine "$exe" --codepage 65001 import names.txt a.db 2>err ||
  fail "import: $(cat err)"

# screen CODEPAGE ARGUMENTS...: what the console shows, runs of blanks
# (the tab's stops) as one, in `shown`; plantdb's exit code in `status`.
screen() {
  local codePage=$1
  shift
  rm -f screen.txt
  timeout 120 wine "$driver" screen.txt "$codePage" "$exe" "$@" 2>err
  status=$?
  [ "$status" = 100 ] && fail_later "driver: $(cat err)"
  shown=$(tr -s ' ' <screen.txt 2>/dev/null)
}

for codePage in 437 1252 65001; do
  screen "$codePage" --codepage 65001 list a.db
  [ "$status" = 0 ] || fail_later "$codePage: list exits $status"
  [ "$shown" = "Œillet Ελιά 植 Rosa" ] || fail_later "$codePage: the console shows '$shown'"
  screen "$codePage" list Ελιά.db
  [ "$status" = 66 ] || fail_later "$codePage: list of a missing file exits $status"
  [ "$shown" = "plantdb: cannot open Ελιά.db: No such file or directory" ] ||
    fail_later "$codePage: the console shows '$shown' for an error"
done

# On a Japanese system, names typed there (in code page 932) list right
# with no --codepage, since Wine takes the system's code page from the
# locale.
printf '\xe6\xa4\x8d\xe7\x89\xa9 \xe3\x83\x90\xe3\x83\xa9\tRosa\n' >japanese.txt
timeout 120 wine "$exe" --codepage 932 import japanese.txt j.db 2>err ||
  fail "import in 932: $(cat err)"
LC_ALL=ja_JP.UTF-8 screen 437 list j.db
[ "$status" = 0 ] || fail_later "932 system: list exits $status"
[ "$shown" = "植物 バラ Rosa" ] || fail_later "932 system: the console shows '$shown'"

# Typed into the console: names in a script the console's code page lacks,
# each line ended with Enter, and the input with Ctrl+Z at the start of a
# line, then Enter.
printf 'Caf\xc3\xa9\tDahlia\n\xce\x95\xce\xbb\xce\xb9\xce\xac\tOlea\n\x1a\n' >typed.txt
timeout 120 wine "$driver" screen.txt 437 --type typed.txt "$exe" --codepage 65001 import - t.db \
  2>err
status=$?
[ "$status" = 0 ] || fail_later "typed import exits $status ($(cat err); $(cat screen.txt))"
timeout 120 wine "$exe" --codepage 65001 list t.db >t.txt 2>err ||
  fail_later "list of the typed records: $(cat err)"
printf 'Caf\xc3\xa9\tDahlia\n\xce\x95\xce\xbb\xce\xb9\xce\xac\tOlea\n' >expected.txt
cmp -s t.txt expected.txt || fail_later "typed records listed as '$(cat t.txt)'"

end_if_failed
