#!/bin/bash
# Runs Windows unit tests under Wine as an unprivileged user, for the cases
# that root cannot have: Wine run as root opens a file with the read-only
# attribute for writing, so those tests skip in the root's run.
#   run-unprivileged.sh TEST_EXE GTEST_FILTER
# The user runs a copy of the tests in a folder of its own, gone at the
# end. Skips, saying why, where there is no such user or no way to become
# it, or when not run as root: then the ordinary run has these cases
# already.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
tests=$1
filter=$2

[ "$(id -u)" -eq 0 ] || skip "not run as root: the ordinary run covers these cases"
trap end_unprivileged EXIT
become_unprivileged unit "$tests" "$root/scripts/wine-env.sh"
cd "$user_area/work"

status=0
"${as_user[@]}" sh -c '. ../wine-env.sh && ensure_wine_prefix && exec wine "$@"' sh \
  "../$(basename "$tests")" --gtest_filter="$filter" >../output 2>&1 || status=$?
cat ../output
# As this user nothing may skip: a skip here would hide the cases again.
if grep -q '^\[  SKIPPED \]' ../output; then
  fail "cases skipped even as '$UNPRIVILEGED_USER'"
fi
if ! grep -q '^\[  PASSED  \] [1-9]' ../output && [ "$status" -eq 0 ]; then
  fail "no case passed"
fi
exit "$status"
