#!/bin/bash
# A listing piped into import under pipefail, as a script would copy a
# database: plain form gives back every byte, even those the code page
# leaves undefined; CSV and JSON cannot carry them, and the pipeline fails
# with list's own code instead of passing for a copy. Runs against one
# build's executable, under the emulator that follows it.
#   codepage_pipe.sh PLANTDB [EMULATOR...]
# Every fault found is reported; the script fails as tests/lib.sh has it.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
exe=$1
shift
run=("$@" "$exe")

work=$(mktemp -d "${TMPDIR:-/tmp}/kestova-plantdb-codepage-XXXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# A name cut inside a character, as at 63 bytes, and one typed in another
# code page, stored by import from their escapes.
printf 'Rose \\xFF\\xFE\tcut \\xE6\\xA4\nok\tRosa\n' >names.txt
timeout 120 "${run[@]}" --codepage 65001 import names.txt a.db 2>err ||
  fail_later "import of the escapes: $(cat err)"

timeout 120 "${run[@]}" --codepage 65001 list a.db |
  timeout 120 "${run[@]}" --codepage 65001 import - b.db 2>err
status=$?
[ "$status" = 0 ] || fail_later "plain: status $status ($(cat err))"
cmp -s a.db b.db || fail_later "plain: b.db differs from a.db"

for format in CSV JSON; do
  flag=--${format,,}
  timeout 120 "${run[@]}" --codepage 65001 list "$flag" a.db 2>list.err |
    timeout 120 "${run[@]}" --codepage 65001 import "$flag" - c.db 2>/dev/null
  status=$?
  [ "$status" = 6 ] || fail_later "$format: pipeline status $status, not 6"
  undefined="code page 65001 leaves undefined, listed as U+FFFD; $format cannot keep them, plain form keeps them as \\xHH"
  expected="plantdb: a.db: record 1: the common name holds bytes (FF FE) that $undefined
plantdb: a.db: record 1: the scientific name holds bytes (E6 A4) that $undefined"
  [ "$(cat list.err)" = "$expected" ] || fail_later "$format: stderr '$(cat list.err)'"
  rm -f c.db
done

end_if_failed
