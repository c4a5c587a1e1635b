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
# 16 MB, refused or not. And import's speed: 7,351 CSV rows in at most half
# the time of sqlite3's .import, and a named 1 GB file whose second row is
# bad refused within 0.1 s.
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

# ---- plantdb list, check and compact beside the tools people reach for ----

command -v sqlite3 >/dev/null || {
  echo "bench.sh: sqlite3 is not installed (scripts/setup-debian.sh test installs it)" >&2
  exit 1
}

# The same 7,351 records (as many as a database holds) as a database that
# plantdb import packed, as the CSV that list writes of it, and as a table
# that sqlite3 imported from that CSV.
pdb=$build/plantdb/plantdb
speed=$build/plantdb-speed
rm -rf "$speed"
mkdir -p "$speed"
awk 'BEGIN { for (k = 1; k <= 7351; k++) printf "Common plant %d\tPlantae scientifica %d\n", k, k }' \
  >"$speed/records.txt"
step "$speed/import.log" "$pdb" import "$speed/records.txt" "$speed/Data.txt"
list_csv() { "$pdb" list --csv "$speed/Data.txt" >"$speed/records.csv"; }
step "$speed/list.log" list_csv
step "$speed/sqlite.log" sqlite3 "$speed/records.db" ".import --csv $speed/records.csv plants"
speed_rounds=40
# compact and its anchor each write a new file, so both go through a shell
# that removes it first.
step "$speed/times.log" bash "$root/tests/bench/median_times.sh" "$speed_rounds" \
  list "$pdb|list|--csv|$speed/Data.txt" \
  sqlite3 "sqlite3|-csv|-header|$speed/records.db|SELECT * FROM plants" \
  cat_csv "cat|$speed/records.csv" \
  check "$pdb|check|$speed/Data.txt" \
  cat_db "cat|$speed/Data.txt" \
  compact "sh|-c|rm -f \"\$2\"; exec \"\$1\" compact \"\$0\" \"\$2\"|$speed/Data.txt|$pdb|$speed/c.db" \
  cp_db "sh|-c|rm -f \"\$1\"; exec cp \"\$0\" \"\$1\"|$speed/Data.txt|$speed/c.db"
echo
echo "plantdb on 7,351 records, medians of $speed_rounds rounds in turn (anchors:" \
  "sqlite3 $(sqlite3 --version | cut -d ' ' -f 1), $(cat --version | head -n 1)):"
printf "%-34s %9s %9s %7s %6s\n" comparison "plantdb" anchor ratio goal
awk '
  { us[$1] = $2 }
  function row(what, mine, anchor, goal,   ratio, mark) {
    ratio = us[mine] / us[anchor]
    mark = ""
    if (goal != "-" && ratio > goal) { mark = "  OVER"; bad = 1 }
    printf "%-34s %7d us %7d us %7.2f %6s%s\n", what, us[mine], us[anchor], ratio, goal, mark
  }
  END {
    row("list --csv / sqlite3 -csv", "list", "sqlite3", 0.5)
    row("list --csv / cat of the CSV", "list", "cat_csv", 3)
    row("check / cat of the database", "check", "cat_db", "-")
    row("compact / cp of the database", "compact", "cp_db", "-")
    exit bad + 0
  }' "$speed/times.log" || exit 1

# ---- plantdb import's speed ------------------------------------------------

# import --csv of 7,351 rows beside sqlite3's .import of the same CSV into a
# new file, both writing to the disk, in turn, in a new order each round;
# the medians are compared. Then a named 1 GB file whose second row is bad:
# the encoding is decided while the rows stream by, so the refusal comes at
# once.
import_speed=$build/import-speed
rm -rf "$import_speed"
mkdir -p "$import_speed"
awk 'BEGIN {
  printf "Common Name,Scientific Name\r\n"
  for (i = 1; i <= 7351; i++) printf "Common plant %d,Plantae scientifica %d\r\n", i, i
}' >"$import_speed/rows.csv"
# Each writes a new file, so each goes through a shell that removes it
# first.
step "$import_speed/times.log" bash "$root/tests/bench/median_times.sh" "$speed_rounds" \
  plantdb "sh|-c|rm -f \"\$2\"; exec \"\$1\" import --csv \"\$0\" \"\$2\"|$import_speed/rows.csv|$pdb|$import_speed/plantdb.db" \
  sqlite3 "sh|-c|rm -f \"\$1\"; exec sqlite3 \"\$1\" \".import --csv \$0 plants\"|$import_speed/rows.csv|$import_speed/sqlite.db"
milliseconds() { awk -v name="$1" '$1 == name { printf "%.2f", $2 / 1000 }' "$import_speed/times.log"; }
plantdb_ms=$(milliseconds plantdb)
sqlite_ms=$(milliseconds sqlite3)
ratio=$(awk -v a="$plantdb_ms" -v b="$sqlite_ms" 'BEGIN { printf "%.2f", a / b }')
verdict=ok
if awk -v r="$ratio" 'BEGIN { exit !(r > 0.5) }'; then
  verdict="OVER 0.5"
  status=1
fi
echo
echo "plantdb import beside $(sqlite3 --version | cut -d ' ' -f 1-2 | sed 's/^/sqlite3 /') (medians of $speed_rounds rounds):"
printf "%-40s %10s %10s %7s  %s\n" case "plantdb ms" "anchor ms" ratio verdict
printf "%-40s %10s %10s %7s  %s\n" "import --csv of 7,351 rows, sqlite3 .import" \
  "$plantdb_ms" "$sqlite_ms" "$ratio" "$verdict"

# The bad row comes second; a gigabyte of good rows follows.
{
  printf 'Common Name,Scientific Name\r\nRose,Rosa,red\r\n'
  yes 'Lily,Lilium' | head -c 1000000000
} >"$import_speed/big.csv"
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  if "$build/plantdb/plantdb" import --csv "$import_speed/big.csv" "$import_speed/big.db" 2>"$import_speed/big.err"; then
    echo "bench.sh: import of a file with a bad second row succeeded" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo $((end - start)) >>"$import_speed/big.ns"
done
rm -f "$import_speed/big.csv"
big_ms=$(median "$import_speed/big.ns" | awk '{ printf "%.2f", $1 / 1e6 }')
verdict=ok
if awk -v t="$big_ms" 'BEGIN { exit !(t > 100) }'; then
  verdict="OVER 100 ms"
  status=1
fi
printf "%-40s %10s %10s %7s  %s\n" "a named 1 GB file, its second row bad" "$big_ms" "" "" \
  "$verdict ($(sed 's/^plantdb: [^:]*: //' "$import_speed/big.err"))"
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
  plantdb -j "$(nproc)"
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

# plantdb.exe list under Wine beside the native list of the same file. Each
# is taken less its own start (--version), which under Wine is a launch of
# its own of about a fifth of a second whatever the program does.
step "$mingw/bench-plantdb.log" bash "$root/tests/bench/median_times.sh" "$speed_rounds" \
  wine_list "wine|$mingw/plantdb/plantdb.exe|list|$(win "$speed/Data.txt")" \
  wine_start "wine|$mingw/plantdb/plantdb.exe|--version" \
  native_list "$pdb|list|$speed/Data.txt" \
  native_start "$pdb|--version"
echo
echo "plantdb.exe under $(wine --version), $speed_rounds rounds in turn, each less its start:"
awk '
  { us[$1] = $2 }
  END {
    wine = us["wine_list"] - us["wine_start"]
    native = us["native_list"] - us["native_start"]
    ratio = native > 0 ? wine / native : 0
    over = ratio > 4
    printf "%-34s %7d us %7d us %7.2f %6s%s\n", "list under Wine / native list", wine, native,
      ratio, 4, (over ? "  OVER" : "")
    exit over
  }' "$mingw/bench-plantdb.log"
