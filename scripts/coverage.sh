#!/bin/bash
# Measures the line and branch coverage of the native tests over the
# store (database/) and plantdb (plantdb/), with clang's source-based
# coverage, in a build of its own (build/coverage, from the native preset
# built by clang with coverage instrumentation). Every process a test
# starts or forks writes its own profile, so what children run counts.
#   scripts/coverage.sh
# Prints llvm-cov's table per file and a closing line with the totals;
# the HTML pages, line by line, are in build/coverage/html. A report, not
# a gate: it fails only when it cannot build or measure, or when a test
# fails, since the coverage of a failing run says little.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/coverage
cd "$root"

"$root/scripts/setup-debian.sh" test
tool() {
  command -v "$1-14" || command -v "$1" || {
    echo "coverage.sh: $1 is not installed (scripts/setup-debian.sh test installs llvm-14)" >&2
    exit 1
  }
}
profdata=$(tool llvm-profdata)
cov=$(tool llvm-cov)

flags="-fprofile-instr-generate -fcoverage-mapping"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset native -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DKESTOVA_LINT=OFF -DKESTOVA_TEST_PREFIX=coverage. \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || {
  tail -n 30 "$build/build.log" >&2
  echo "coverage.sh: the build failed (see ${build#"$root"/}/build.log)" >&2
  exit 1
}

# The fuzz target compiles the store once more, with other flags, so its
# profile would not match the store the tests link; the unit tests cover
# the store, and the fuzzer is measured by its own rate.
# Some tests run plantdb as an unprivileged user, whose profiles must land
# somewhere it may write: a folder of this run's own that anyone may add to.
profiles=$(mktemp -d "${TMPDIR:-/tmp}/kestova-coverage.XXXXXX")
trap 'rm -rf "$profiles"' EXIT
chmod 1777 "$profiles"
status=0
LLVM_PROFILE_FILE="$profiles/%p-%m.profraw" \
  ctest --test-dir "$build" -E '[.]fuzz[.]' -j "${CTEST_PARALLEL_LEVEL:-$jobs}" --timeout 600 \
  >"$build/ctest.log" 2>&1 || status=$?
tail -n 3 "$build/ctest.log"

"$profdata" merge -sparse "$profiles"/*.profraw -o "$build/coverage.profdata"
# Every executable of the build that carries coverage data, the fuzz
# target's aside: the test programs and the tools they run.
objects=()
while IFS= read -r file; do
  # Read whole, not piped into grep -q: under pipefail a readelf still
  # writing when grep has found the section would count as a miss.
  if [[ $(readelf -S "$file" 2>/dev/null) == *__llvm_covmap* ]]; then
    if [ ${#objects[@]} -eq 0 ]; then
      objects=("$file")
    else
      objects+=(-object "$file")
    fi
  fi
done < <(find "$build" -type f -perm -u+x ! -path '*/CMakeFiles/*' ! -path '*/tests/fuzz/*' \
  ! -name '*.so*' | sort)
[ ${#objects[@]} -gt 0 ] || {
  echo "coverage.sh: no executable with coverage data in ${build#"$root"/}" >&2
  exit 1
}

sources=("$root/database" "$root/plantdb")
"$cov" report "${objects[@]}" -instr-profile="$build/coverage.profdata" "${sources[@]}" |
  tee "$build/report.txt"
"$cov" show "${objects[@]}" -instr-profile="$build/coverage.profdata" -format=html \
  -output-dir="$build/html" "${sources[@]}" >/dev/null
# TOTAL: regions, missed, %, functions, missed, %, lines, missed, %,
# branches, missed, %.
awk '$1 == "TOTAL" {
  printf "coverage of database/ and plantdb/: lines %s (%d of %d), branches %s (%d of %d)\n",
    $10, $8 - $9, $8, $13, $11 - $12, $11
}' "$build/report.txt"
if [ "$status" -ne 0 ]; then
  echo "coverage.sh: some tests FAILED (see ${build#"$root"/}/ctest.log)" >&2
fi
exit "$status"
