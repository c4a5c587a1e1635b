#!/bin/bash
# plantdb --version prints the project's version, and --help offers it.
#   version_option.sh VERSION PLANTDB [EMULATOR...]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
version=$1
exe=$2
shift 2
run=("$@" "$exe")

# Every form a user may type, wherever it stands before "--"; the first
# that asks for help or the version wins over everything else.
for args in "--version" "list --version" "--csv --version missing.txt"; do
  # shellcheck disable=SC2086 # each case is a list of words
  out=$("${run[@]}" $args 2>err)
  status=$?
  [ "$status" -eq 0 ] || fail_later "plantdb $args: exit $status, stderr: $(cat err)"
  [ "$out" = "plantdb $version" ] || fail_later "plantdb $args printed '$out', not 'plantdb $version'"
  [ ! -s err ] || fail_later "plantdb $args wrote to stderr: $(cat err)"
done
rm -f err

# After "--" it is an operand like any other.
"${run[@]}" list -- --version >/dev/null 2>&1
status=$?
[ "$status" -ne 0 ] || fail_later "plantdb list -- --version took --version as the option"

# Read whole before it is searched: grep -q stops at the first match, and
# a plantdb still writing would then find its output closed.
help=$("${run[@]}" --help)
status=$?
[ "$status" -eq 0 ] || fail_later "plantdb --help: exit $status"
grep -q -- '--version' <<<"$help" || fail_later "plantdb --help does not mention --version"

end_if_failed
echo "plantdb --version: plantdb $version"
