#!/bin/bash
# The run command must build the program on a machine that has none of the
# test packages. This machine has them all, so they are made unfindable:
# GoogleTest and Google Benchmark are closed to find_package and GoogleTest's
# sources are looked for in a folder that does not exist. The build step is
# the very one run.sh takes (scripts/build-program.sh), in a folder of this
# run's own; it must leave kestova.exe, and its cache may name no test-only
# package or tool, which would mean the run path looked for one.
#   check-run-path.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kestova-run-path.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=$work/build

# Beside the other tests, which run at the same time.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
if ! "$root/scripts/build-program.sh" "$build" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DGOOGLETEST_SOURCE_DIR="$work/absent" >"$work/build.log" 2>&1; then
  tail -n 30 "$work/build.log" >&2
  fail "the program does not build without the test packages"
fi
[ -s "$build/app/kestova.exe" ] || fail "the build left no app/kestova.exe"

# Entries we set ourselves are left out; anything else naming a test
# package or tool was looked up by the configure step.
found=$(grep -v -e '^#' -e '^//' -e '^CMAKE_DISABLE_FIND_PACKAGE_' -e '^GOOGLETEST_SOURCE_DIR:' \
  "$build/CMakeCache.txt" | grep -i -E 'gtest|googletest|gmock|benchmark|clang|xdotool|xvfb|imagemagick|shellcheck|E2E_' || true)
[ -z "$found" ] || fail "the run build looked for test-only packages or tools:
$found"
echo "run path: kestova.exe built, with no test package or tool in reach or looked for"
