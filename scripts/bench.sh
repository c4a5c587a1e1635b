#!/bin/sh
# Builds the benchmarks in a Release build of their own and prints, for each,
# the store's time beside its baseline's: the same file mapped and the same
# bytes walked with none of the store's checks.
#   scripts/bench.sh
# Repetitions run in random order and the medians are compared, so that a
# slow moment of the machine does not land on one side only. Ratios above
# 1.2 are marked; the script fails only when a benchmark cannot run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target store_bench -j "$(nproc)" >/dev/null

csv=$build/store_bench.csv
"$build/tests/bench/store_bench" --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv >"$csv" 2>/dev/null

status=0
awk -F, '
  $1 ~ /_median"$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    side = name; sub(/^.*_/, "", side); sub(/_[^_]*$/, "", name)
    secs[name, side] = $3; units[name, side] = $5; rps[name, side] = $11
    if (!(name in seen)) { seen[name] = 1; order[++n] = name }
  }
  $9 == "true" { failed = failed " " $1 }
  END {
    for (i = 1; i <= n; i++) {
      b = order[i]; s = secs[b, "store"]; p = secs[b, "baseline"]
      ratio = p > 0 ? s / p : 0
      r = rps[b, "store"] == "" ? "-" : sprintf("%.0f", rps[b, "store"])
      mark = (ratio > 1.2) ? "  (over 1.2)" : ""
      printf "%-16s %11.3f %-2s %11.3f %-2s %7.2f  %s%s\n", b, s, units[b, "store"], p,
             units[b, "baseline"], ratio, r, mark
    }
    if (failed != "") { print "benchmarks that failed:" failed > "/dev/stderr"; exit 1 }
  }' "$csv" >"$build/store_bench.table" || status=$?
printf "%-16s %14s %14s %7s  %s\n" benchmark store baseline ratio "store records/s"
sort "$build/store_bench.table"
[ "$status" -eq 0 ] || exit "$status"
