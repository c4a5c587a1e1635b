#!/bin/bash
# Builds Kestova natively, natively under the sanitizers, and for 32-bit
# Windows, fuzzes the store and plantdb's formats for a minute in the
# sanitizer build, and runs every test: the native ones directly, the
# Windows ones under Wine.
# Installs what is missing first. The summary at the end is CTest's, over
# all builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup-debian.sh test

# CMake's and CTest's own variables bound the parallel jobs, when set.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# A build that fails fails the run, but the others and every test that
# could be built still run (make -k), so that the summary shows all there
# is to see.
status=0
unbuilt=()
for preset in native native-asan mingw; do
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs" -- -k; then
    unbuilt+=("$preset")
    status=1
  fi
done

# One CTest run over all builds, so that one summary covers everything.
mkdir -p build
cat > build/CTestTestfile.cmake <<'EOT'
subdirs("native" "native-asan" "mingw")
EOT

# Before the tests, so that CTest's summary closes the output.
scripts/fuzz.sh "${KESTOVA_FUZZ_SECONDS:-60}" || status=$?

if [ ${#unbuilt[@]} -gt 0 ]; then
  echo "test.sh: FAILED to build: ${unbuilt[*]} (see above); what did not build fails below or is missing" >&2
fi
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build && ctest -j "${CTEST_PARALLEL_LEVEL:-$jobs}" --output-on-failure --timeout 600) || status=1

# Wine servers outlive their last program for a while; end ours now.
for prefix in build/*/wineprefix build/*/*-wineprefix; do
  if [ -d "$prefix" ]; then
    WINEPREFIX=$PWD/$prefix wineserver -k 2>/dev/null || true
  fi
done
exit $status
