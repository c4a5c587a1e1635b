#!/bin/bash
# plantdb --version prints the project's version, and --help offers it.
#   version_option.sh VERSION PLANTDB [EMULATOR...]
set -uo pipefail
version=$1
exe=$2
shift 2
run=("$@" "$exe")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every form a user may type, wherever it stands before "--"; the first
# that asks for help or the version wins over everything else.
for args in "--version" "list --version" "--csv --version missing.txt"; do
  # shellcheck disable=SC2086 # each case is a list of words
  out=$("${run[@]}" $args 2>err)
  status=$?
  [ "$status" -eq 0 ] || fail "plantdb $args: exit $status, stderr: $(cat err)"
  [ "$out" = "plantdb $version" ] || fail "plantdb $args printed '$out', not 'plantdb $version'"
  [ ! -s err ] || fail "plantdb $args wrote to stderr: $(cat err)"
done
rm -f err

# After "--" it is an operand like any other.
"${run[@]}" list -- --version >/dev/null 2>&1
status=$?
[ "$status" -ne 0 ] || fail "plantdb list -- --version took --version as the option"

"${run[@]}" --help | grep -q -- '--version' || fail "plantdb --help does not mention --version"

[ "$failures" -eq 0 ] || exit 1
echo "plantdb --version: plantdb $version"
