#!/bin/sh
# Fuzzes the store's image layer, then plantdb's import readers and list
# writers, with libFuzzer under ASan and UBSan for a bounded time shared
# between the two, in the native-asan build (which scripts/test.sh builds
# anyway).
#   scripts/fuzz.sh [SECONDS]      (default 60)
# Prints the number of runs and executions per second. Exits non-zero on any
# finding (crash, sanitizer report, leak, timeout, or a file, record or
# message that differs from what the store must leave); the input that shows
# it is kept in build/native-asan/fuzz/findings and replays with
#   build/native-asan/tests/fuzz/store_fuzz build/native-asan/fuzz/findings/<file>
# (plantdb_fuzz for plantdb's findings, which are named plantdb-...)
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/native-asan
target_dir=$build/tests/fuzz

"$root/scripts/setup-debian.sh" test
# CMake reads the presets from the folder it is started in.
cd "$root"
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan --target store_fuzz store_fuzz_corpus plantdb_fuzz \
  plantdb_fuzz_corpus \
  -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null

# The corpus grows in a directory of this run's own; the generated seeds
# and the kept regressions are only read.
work=$build/fuzz/run
findings=$build/fuzz/findings
rm -rf "$work" "$findings"
mkdir -p "$work/corpus" "$findings"
set -- "$work/corpus" "$target_dir/corpus"
if [ -d "$root/tests/fuzz/regressions" ]; then
  set -- "$@" "$root/tests/fuzz/regressions"
fi

status=0
"$target_dir/store_fuzz" -max_total_time="$((seconds - seconds / 2))" -timeout=10 -max_len=4096 \
  -print_final_stats=1 -dict="$root/tests/fuzz/store.dict" -artifact_prefix="$findings/" \
  "$@" >"$work/fuzz.log" 2>&1 || status=$?

# plantdb's formats, for the other half, with a corpus of their own.
mkdir -p "$work/plantdb-corpus"
set -- "$work/plantdb-corpus" "$target_dir/plantdb-corpus"
if [ -d "$root/tests/fuzz/plantdb-regressions" ]; then
  set -- "$@" "$root/tests/fuzz/plantdb-regressions"
fi
"$target_dir/plantdb_fuzz" -max_total_time="$((seconds / 2))" -timeout=10 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$findings/plantdb-" \
  "$@" >"$work/plantdb-fuzz.log" 2>&1 || status=$?

for log in "$work/fuzz.log" "$work/plantdb-fuzz.log"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz: ${log##*/}: ${runs:-?} runs, ${rate:-?} executions per second"
done

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
  tail -n 40 "$work/fuzz.log" "$work/plantdb-fuzz.log" >&2
  echo "fuzz: FINDING (exit $status); inputs in ${findings#"$root"/}:" >&2
  ls "$findings" >&2
  exit 1
fi
echo "fuzz: no findings"
