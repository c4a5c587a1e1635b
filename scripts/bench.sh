#!/bin/sh
# Times the store, and the program's start under Wine, each against a floor
# that does the same work without the store's own logic.
#   scripts/bench.sh [ROUNDS]      (launches of each program, default 100)
#
# The store natively (the bench preset, build/bench): its open, load and
# append beside a baseline that maps the same file and walks the same bytes
# with none of the store's checks. Repetitions run in random order and the
# medians are compared, so that a slow moment of the machine does not land
# on one side only. Ratios above 1.2 are marked.
#
# Then (the mingw preset, build/mingw), on an Xvfb display of its own, how
# long kestova.exe takes from launch until its dialog is visible with an
# empty database, a full one (60 records) and a dense foreign file, each
# against the floor (tests/bench/bare_dialog/: the program without its
# store) showing the same rows, launching them in turn, in a new order each
# round. It prints the stripped sizes of both executables.
#
# Fails when anything cannot be configured, built or run, and when in any
# of the three cases kestova.exe takes more than 1.05 times as long as its
# floor (the median, over the rounds, of the ratio of a round's two
# launches). Without wine or Xvfb the part under Wine is skipped, saying so.
set -eu
usage() {
  echo "usage: scripts/bench.sh [ROUNDS]" >&2
  exit 64
}
[ $# -le 1 ] || usage
rounds=${1:-100}
case $rounds in
  '' | *[!0-9]* | 0*) usage ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
mingw=$root/build/mingw
limit=1.05

# Runs a step with its output in a log; on failure shows the log's end and
# fails the script.
step() {
  log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    printf "bench.sh: failed: %s\n" "$*" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

mkdir -p "$build"
cd "$root"
step "$build/bench-configure.log" cmake --preset bench
step "$build/bench-build.log" cmake --build "$build" --target store_bench plantdb -j "$(nproc)"

csv=$build/store_bench.csv
store_bench() {
  "$build/tests/bench/store_bench" --benchmark_repetitions=10 \
    --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv >"$csv"
}
step "$build/store_bench.log" store_bench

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

if ! command -v wine >/dev/null || ! command -v Xvfb >/dev/null; then
  echo
  echo "The start under Wine is skipped: wine or Xvfb is not installed."
  exit 0
fi
mkdir -p "$mingw"
step "$mingw/bench-configure.log" cmake --preset mingw
step "$mingw/bench-build.log" cmake --build "$mingw" --target bare_dialog launch_timer kestova \
  -j "$(nproc)"
kestova=$mingw/app/kestova.exe
floor=$mingw/tests/bench/bare_dialog/bare_dialog.exe
timer=$mingw/tests/bench/bare_dialog/launch_timer.exe

stripped_size() {
  i686-w64-mingw32-strip -o "$mingw/stripped.exe" "$1"
  wc -c <"$mingw/stripped.exe"
  rm -f "$mingw/stripped.exe"
}
echo
printf "%-16s %10s\n" executable "stripped bytes"
printf "%-16s %10s\n" kestova.exe "$(stripped_size "$kestova")"
printf "%-16s %10s\n" bare_dialog.exe "$(stripped_size "$floor")"

# The empty database is made by the program itself on its unmeasured first
# launch; the others come from the native benchmark's own writer.
data=$mingw/bench-data
rm -rf "$data"
mkdir -p "$data/empty" "$data/full" "$data/dense"
(cd "$data/full" && step "$data/full.log" "$build/tests/bench/store_bench" --write-full-database)
(cd "$data/dense" && step "$data/dense.log" "$build/tests/bench/store_bench" --write-dense-database)

# The number of records in a file, after checking that its texts are those
# the floor hands its dialog: with other texts the floor's list would be
# given other lengths, and the comparison would not be fair.
records_of() {
  "$build/plantdb/plantdb" list "$1" >"$1.list" ||
    {
      echo "bench.sh: plantdb cannot list $1" >&2
      exit 1
    }
  awk -F '\t' '
    $0 != "Common plant " NR "\tPlantae scientifica " NR { bad = NR; exit }
    END { if (bad) exit 1; print NR }' "$1.list" ||
    {
      echo "bench.sh: $1 does not hold the texts that the floor shows (see $1.list)" >&2
      exit 1
    }
}
full_rows=$(records_of "$data/full/Data.txt")
dense_rows=$(records_of "$data/dense/Data.txt")

# A prefix of the benchmark's own: ending its server at the end ends
# nothing of a test run's.
export WINEPREFIX="$mingw/bench-wineprefix"
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"

xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

if ! start_xvfb 150 199 "$mingw/bench-xvfb.log"; then
  echo "bench.sh: no X display could be started (see $mingw/bench-xvfb.log)" >&2
  exit 1
fi
xvfb_pid=$XVFB_PID

ensure_wine_prefix
# Kept up between launches, as a desktop session keeps it.
wineserver -p </dev/null >/dev/null 2>&1

win() { winepath -w "$1" 2>/dev/null; }
timing=$mingw/bench-launch-times.txt
# A bound for a Wine that hangs: far more than six launches a round take.
time_launches() {
  timeout $((300 + rounds * 30)) wine "$timer" "$rounds" "$@" </dev/null >"$timing"
}
step "$mingw/bench-launch.log" time_launches \
  floor "$(win "$data/empty")" "$(win "$floor")" "" \
  floor_full "$(win "$data/empty")" "$(win "$floor")" "$full_rows" \
  floor_dense "$(win "$data/empty")" "$(win "$floor")" "$dense_rows" \
  empty "$(win "$data/empty")" "$(win "$kestova")" "" \
  full "$(win "$data/full")" "$(win "$kestova")" "" \
  dense "$(win "$data/dense")" "$(win "$kestova")" ""

echo
echo "Under Wine, from launch until the dialog is visible ($rounds launches each, in turn):"
# A case's ratio to its floor is the median, over the rounds, of the two
# launches' ratio in the same round: the machine's load drifts over seconds,
# and a pair launched a moment apart shares it.
awk -v full="$full_rows" -v dense="$dense_rows" -v limit="$limit" '
  function count(n) {
    return n >= 1000 ? int(n / 1000) "," sprintf("%03d", n % 1000) : n
  }
  function median_of(v, k,   i, j, x) {
    for (i = 2; i <= k; i++) {
      x = v[i]
      for (j = i - 1; j >= 1 && v[j] > x; j--)
        v[j + 1] = v[j]
      v[j + 1] = x
    }
    return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
  }
  function compare(what, p, against, f, checked,   i, r, ratios) {
    for (i = 1; i <= rounds; i++)
      ratios[i] = time[p, i] / time[f, i]
    r = median_of(ratios, rounds)
    printf "%-16s %-26s %6.3f%s\n", what, against, r,
           checked ? (r > limit ? "  OVER " limit : "") : "  (the list'"'"'s own cost; not checked)"
    if (checked && r > limit) over = over "\n  " what " " against
  }
  {
    median[$1] = $2; low[$1] = $3; high[$1] = $4; order[++n] = $1
    rounds = NF - 4
    for (i = 5; i <= NF; i++)
      time[$1, i - 4] = $i
  }
  END {
    name["floor"] = "floor, no rows"
    name["floor_full"] = "floor, " count(full) " rows"
    name["floor_dense"] = "floor, " count(dense) " rows"
    name["empty"] = "kestova.exe, empty"
    name["full"] = "kestova.exe, " count(full) " records"
    name["dense"] = "kestova.exe, " count(dense) " records"
    printf "%-28s %9s %9s %9s\n", "program", "median ms", "min ms", "max ms"
    for (i = 1; i <= n; i++) {
      p = order[i]
      printf "%-28s %9.1f %9.1f %9.1f\n", name[p], median[p], low[p], high[p]
    }
    printf "\nkestova.exe against its floor (median of the rounds'"'"' ratios, at most %s):\n", limit
    compare("empty database", "empty", "vs the floor, no rows", "floor", 1)
    compare(count(full) " records", "full", "vs the floor, " count(full) " rows", "floor_full", 1)
    compare(count(dense) " records", "dense", "vs the floor, " count(dense) " rows", "floor_dense", 1)
    compare(count(dense) " records", "dense", "vs the floor, no rows", "floor", 0)
    list = median["floor_dense"] - median["floor"]
    printf "\nthe list takes %.1f ms for %s rows (%.1f us a row)\n", list, count(dense),
           list * 1000 / dense
    if (over != "") {
      printf "bench.sh: kestova.exe starts more than %s times as slowly as its floor:%s\n",
             limit, over > "/dev/stderr"
      exit 1
    }
  }' "$timing"
