#!/bin/sh
# Times the store, and the program's start under Wine, each against a floor
# that does the same work without the store's own logic.
#   scripts/bench.sh [ROUNDS]      (launches of each program, default 100)
#
# The store natively (the bench preset, build/bench): its open, load and
# append beside a baseline that maps the same file and walks the same bytes
# with none of the store's checks; and its adds that flush to the disk (in a
# folder under build/bench, not the temporary folder): one add, one that
# makes room in a full file, one behind 7,000 records, each beside the
# floor of the same flushes alone. Repetitions run in random order and the
# medians are compared, so that a slow moment of the machine does not land
# on one side only. Ratios above 1.2 are marked.
#
# Then plantdb import's peak resident memory (/usr/bin/time) for inputs far
# longer than any record needs, streamed from a pipe: each must stay below
# 16 MB, refused or not.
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
# launches), and when an import's peak memory reaches 16 MB. Without wine or Xvfb the part under Wine is skipped, saying so.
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
awk -F, -f "$root/tests/bench/store_table.awk" "$csv" >"$build/store_bench.table" || status=$?
printf "%-16s %14s %14s %7s  %s\n" benchmark store baseline ratio "store records/s"
sort "$build/store_bench.table"
[ "$status" -eq 0 ] || exit "$status"

# ---- plantdb import's memory ----------------------------------------------

# Bytes of one kind, `count` of them, on standard output.
repeat() {
  head -c "$2" /dev/zero | tr '\0' "$1"
}
csv_header() { printf 'Common Name,Scientific Name\r\n'; }
# memory_case NAME FORMAT PRODUCER: FORMAT is plain, --csv or --json.
memory_case() {
  name=$1
  format=$2
  [ "$format" != plain ] || format=--
  # The producer may be cut off by the refusal; only plantdb's memory
  # counts.
  "$3" 2>/dev/null | /usr/bin/time -f %M -o "$build/import-memory.kb" \
    "$build/plantdb/plantdb" import "$format" - "$build/import-memory.db" \
    >/dev/null 2>"$build/import-memory.err" || true
  rm -f "$build/import-memory.db"
  # time puts a line before the figure when the command fails.
  kb=$(tail -n 1 "$build/import-memory.kb")
  verdict=ok
  if [ "$kb" -ge 16384 ]; then
    verdict="OVER 16 MB"
    status=1
  fi
  printf "%-34s %8s  %-10s %s\n" "$name" "$kb" "$verdict" \
    "$(sed 's/^plantdb: [^:]*: //' "$build/import-memory.err" | cut -c 1-60)"
}
single_line() { repeat a 2000000000; }
csv_commas() {
  csv_header
  repeat , 1000000000
}
csv_field() {
  csv_header
  printf '"'
  repeat x 1000000000
}
csv_blank_lines() {
  csv_header
  repeat '\n' 1000000000
}
json_string() {
  printf '[{"commonName": "'
  repeat x 1000000000
}
json_space() {
  printf '['
  repeat ' ' 1000000000
  printf ']'
}
echo
printf "%-34s %8s  %s\n" "plantdb import of" "peak KB" "verdict and message"
memory_case "a 2 GB single line (plain)" plain single_line
memory_case "header and 1 GB of commas (CSV)" --csv csv_commas
memory_case "header and a 1 GB field (CSV)" --csv csv_field
memory_case "header and 1 GB of blank lines" --csv csv_blank_lines
memory_case "a 1 GB string (JSON)" --json json_string
memory_case "1 GB of spaces in an array (JSON)" --json json_space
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
# A case's ratio to its floor pairs the launches of the same round; the
# table says how.
awk -v full="$full_rows" -v dense="$dense_rows" -v limit="$limit" \
  -f "$root/tests/bench/launch_table.awk" "$timing"
