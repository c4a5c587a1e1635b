#!/bin/sh
# Builds the benchmarks in a Release build of their own and prints, for each,
# the store's time beside its baseline's: the same file mapped and the same
# bytes walked with none of the store's checks.
#   scripts/bench.sh [ROUNDS]      (launches per program under Wine, default 10)
# Repetitions run in random order and the medians are compared, so that a
# slow moment of the machine does not land on one side only. Ratios above
# 1.2 are marked; the script fails only when a benchmark cannot run.
#
# Then, when the program builds for Windows, it times under Wine (on an
# Xvfb display of its own) how long kestova.exe takes to show its dialog
# with an empty, a full (60) and a dense (7,351 records) database, against a
# bare dialog linked the same way, launching them in turn; and it prints the
# stripped sizes of both executables.
set -eu
rounds=${1:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target store_bench -j "$(nproc)" >/dev/null

csv=$build/store_bench.csv
"$build/tests/bench/store_bench" --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv >"$csv" 2>"$build/store_bench.log" ||
  {
    tail -n 20 "$build/store_bench.log" >&2
    exit 1
  }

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

# ---- Under Wine ------------------------------------------------------------

mingw=$root/build/bench-mingw
if ! command -v wine >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "wine: skipped (wine or Xvfb is not installed)"
  exit 0
fi
cmake -S "$root" -B "$mingw" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null 2>&1 || true
if ! cmake --build "$mingw" --target bare_dialog launch_timer -j "$(nproc)" >/dev/null 2>&1; then
  echo "wine: skipped (the bare dialog does not build)"
  exit 0
fi
if ! cmake --build "$mingw" --target kestova -j "$(nproc)" >/dev/null 2>&1; then
  echo "wine: skipped (kestova.exe is not built yet)"
  exit 0
fi
kestova=$mingw/app/kestova.exe
bare=$mingw/tests/bench/bare_dialog/bare_dialog.exe
timer=$mingw/tests/bench/bare_dialog/launch_timer.exe

stripped_size() {
  i686-w64-mingw32-strip -o "$mingw/stripped.exe" "$1"
  wc -c <"$mingw/stripped.exe"
  rm -f "$mingw/stripped.exe"
}
echo
printf "%-16s %10s\n" executable "stripped bytes"
printf "%-16s %10s\n" kestova.exe "$(stripped_size "$kestova")"
printf "%-16s %10s\n" bare_dialog.exe "$(stripped_size "$bare")"

# The empty database is made by the program itself on its unmeasured first
# launch; the others come from the native benchmark's own writer.
data=$mingw/wine-data
rm -rf "$data"
mkdir -p "$data/empty" "$data/full" "$data/dense"
(cd "$data/full" && "$build/tests/bench/store_bench" --write-full-database)
(cd "$data/dense" && "$build/tests/bench/store_bench" --write-dense-database)

export WINEPREFIX=$mingw/wineprefix
. "$root/scripts/wine-env.sh"

xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT INT TERM

# A display of this run's own.
if ! start_xvfb 150 199 "$mingw/xvfb.log"; then
  echo "wine: skipped (no free X display)"
  exit 0
fi
xvfb_pid=$XVFB_PID

ensure_wine_prefix
# Kept up between launches, as a desktop session keeps it.
wineserver -p </dev/null >/dev/null 2>&1

win() { winepath -w "$1" 2>/dev/null; }
timing=$mingw/launch-times.txt
timeout 1200 wine "$timer" "$rounds" \
  bare "$(win "$data/empty")" "$(win "$bare")" \
  empty "$(win "$data/empty")" "$(win "$kestova")" \
  full "$(win "$data/full")" "$(win "$kestova")" \
  dense "$(win "$data/dense")" "$(win "$kestova")" </dev/null >"$timing"

echo
echo "Under Wine, from launch until the dialog is visible ($rounds launches each, in turn):"
awk '
  { median[$1] = $2; low[$1] = $3; high[$1] = $4; order[++n] = $1 }
  END {
    printf "%-26s %9s %9s %9s %8s\n", "program", "median ms", "min ms", "max ms", "vs bare"
    name["bare"] = "bare dialog"; name["empty"] = "kestova.exe, empty"
    name["full"] = "kestova.exe, 60 records"; name["dense"] = "kestova.exe, 7,351 records"
    for (i = 1; i <= n; i++) {
      p = order[i]
      printf "%-26s %9.1f %9.1f %9.1f %8.2f\n", name[p], median[p], low[p], high[p], median[p] / median["bare"]
    }
    printf "\nrows per second while loading (time beyond the empty database):\n"
    for (i = 1; i <= 2; i++) {
      p = i == 1 ? "full" : "dense"; rows = i == 1 ? 60 : 7351
      extra = median[p] - median["empty"]
      if (extra > 0)
        printf "  %5d records: %8.1f ms more, %10.0f rows/s\n", rows, extra, rows * 1000 / extra
      else
        printf "  %5d records: no measurable time beyond the empty database\n", rows
    }
  }' "$timing"
