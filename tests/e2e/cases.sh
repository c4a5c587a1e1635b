#!/bin/bash
# What the cases share, sourced by e2e.sh inside the case's own empty
# folder; the cases themselves are in the files sourced at the end. A case
# is a function case_NAME; it fails through `fail`, skips through `skip`,
# and every program it starts goes into `started` so that it is ended when
# the case ends.
#
# What e2e.sh provides before it sources this file:
#   repo            the top folder of the sources
#   prefix          the shared Wine prefix (WINEPREFIX, DISPLAY are exported)
#   exe, driver     kestova.exe and e2e-driver.exe
#   plantdb         plantdb.exe
#   shots           where the screenshot case leaves its picture (may be empty)
#   work            the case's own folder, the current folder at the start
#   started         array: Unix pids ended when the case ends
#   at_end          a command run first when the case ends (empty: none)
#   mount_here ARGS...  mount, unmounted when the case ends
#   fail, skip, SKIP_STATUS   from tests/lib.sh, with become_unprivileged
#   note, wait_until          reporting and bounded waiting
#   DRIVER_TIMEOUT_MS, STEP_LIMIT  bounds of the driver and of one step
# The helpers here set pid (launch), status (program_exit), first and
# first_win (start_first_with_fern) and wine_as (own_wine) for the cases
# to read.
: "${repo:?}" "${prefix:?}" "${exe:?}" "${driver:?}" "${plantdb?}" "${shots?}" "${work:?}"
: "${DRIVER_TIMEOUT_MS:?}" "${STEP_LIMIT:?}" "${at_end?}"

readonly PROGRAM_LIMIT=180 # seconds any one start of the program may live

# The program's messages, one for each cause, as the driver reports them:
# a line break as the two characters \n. Every text about a file that
# cannot be used as it is begins with the paragraph TEXT_CORRUPT; a case
# that expects TEXT_CORRUPT alone at the start or at an add is given that
# paragraph (first_paragraph), whatever follows it.
readonly TEXT_CORRUPT="The Database is Corrupt"
# shellcheck disable=SC2034 # for the case files of the store and the session
readonly TEXT_CORRUPT_CHAIN="$TEXT_CORRUPT\n\nData.txt is damaged. The records before the damage \
are shown, and nothing can be added to this file. To keep every record that can still be read, \
close Kestova and run \"plantdb salvage Data.txt Saved.txt\" in this folder; then keep Data.txt \
elsewhere and rename Saved.txt to Data.txt."
# shellcheck disable=SC2034 # for the case files of the store and the session
readonly TEXT_OLD_CHAIN_DAMAGED="$TEXT_CORRUPT\n\nData.txt holds older records behind its \
header, which the list does not show, and their chain is damaged, so nothing can be added to \
this file without writing over them. To keep every record that can still be read, close Kestova \
and run \"plantdb salvage Data.txt Saved.txt\" in this folder; then keep Data.txt elsewhere and \
rename Saved.txt to Data.txt."
# shellcheck disable=SC2034 # for the case files of the store and the session
readonly TEXT_NOT_A_DATABASE_KEPT="$TEXT_CORRUPT\n\nData.txt is not a Kestova database, and it \
could not be copied (the disk is full or cannot be written), so it is left as it was and nothing \
can be added. Move Data.txt away, or start Kestova in another folder."
# text_not_a_database COPY: the text for a bad magic whose file was kept
# as COPY.
text_not_a_database() {
  printf '%s' "$TEXT_CORRUPT\n\nData.txt was not a Kestova database, so the list starts empty \
and Data.txt becomes a new database. The old file is kept as it was, as $1 in this folder."
}
readonly TEXT_FULL="The Database is Full: Data.txt holds as many records as a Kestova database \
can (7,351 in a packed file). To go on, start Kestova in another folder, which begins a new list. \
The records here stay in Data.txt; \"plantdb list Data.txt\" writes them all out."
# shellcheck disable=SC2034 # for the case files of the store and the session
readonly TEXT_FULL_LAYOUT="The Database is Full: another program laid out Data.txt in a way \
that Kestova cannot pack in place, so it has no room for another record. To make room, close \
Kestova, run \"plantdb compact Data.txt Compact.txt\" in this folder, keep Data.txt elsewhere \
and rename Compact.txt to Data.txt."
readonly TEXT_IN_USE="The Database is in use by another program, for example another Kestova. \
Close that program, then start Kestova again."
readonly TEXT_READ_ONLY="The Database cannot be changed: this folder, or Data.txt in it, is \
read-only, so no record can be added here. To add records, close Kestova and start it in a \
folder you can write to, with a copy of Data.txt if this folder has one."
readonly TEXT_NO_ROOM="There is no room on the disk for the Database, which needs 1,000,000 \
bytes. Free that much space on the disk that holds this folder, or start Kestova in a folder on \
another disk."
readonly TEXT_NOT_OPENED="The Database could not be opened: Data.txt in this folder is not a \
file that Kestova can open or create. Move away whatever has that name, or start Kestova from \
another folder."
# shellcheck disable=SC2034 # for the case files of the store and the session
readonly TEXT_NOT_SAVED="The record could not be written to the disk, which was removed or \
failed, so it was not added. The list shows what Kestova holds of Data.txt. Put the disk back or \
check it, close Kestova and start it again: the list then shows what the disk holds, and a \
record that is missing can be added again."

# The texts of a refused name, for the box's word ("common" or
# "scientific").
text_unstorable() {
  printf '%s' "The $1 name has a character that the Database cannot store. Nothing was added. \
Replace that character and add the record again."
}
text_invisible() {
  printf '%s' "The $1 name holds a tab or another character that does not show, as pasted text \
can. Nothing was added. Clear the box, type the name and add the record again."
}
text_too_long() {
  printf '%s' "The $1 name is too long for the Database, which keeps 63 bytes of a name; some of \
its characters take two or more. Nothing was added. Shorten the name and add the record again."
}
# text_too_many WORD COUNT: a name of COUNT characters, more than a field keeps.
text_too_many() {
  printf '%s' "The $1 name has $2 characters, and the Database keeps 63 characters of a name. \
Nothing was added. Shorten the name to 63 characters and add the record again."
}
TEXT_COMMON_UNSTORABLE=$(text_unstorable common)
TEXT_SCIENTIFIC_UNSTORABLE=$(text_unstorable scientific)
TEXT_COMMON_INVISIBLE=$(text_invisible common)
TEXT_SCIENTIFIC_INVISIBLE=$(text_invisible scientific)
TEXT_COMMON_TOO_LONG=$(text_too_long common)
TEXT_SCIENTIFIC_TOO_LONG=$(text_too_long scientific)
readonly TEXT_COMMON_UNSTORABLE TEXT_SCIENTIFIC_UNSTORABLE TEXT_COMMON_INVISIBLE \
  TEXT_SCIENTIFIC_INVISIBLE TEXT_COMMON_TOO_LONG TEXT_SCIENTIFIC_TOO_LONG

# first_paragraph COMMAND...: what the command prints, each message cut
# to its first paragraph; its status is the command's.
first_paragraph() {
  local out status
  out=$("$@")
  status=$?
  # shellcheck disable=SC2001 # per line of the output, not the whole
  sed 's/\\n\\n.*//' <<<"$out"
  return $status
}

# Sets `reader` to what reads a box expected to show TEXT ($1): the box's
# first paragraph where TEXT is that paragraph alone, else all of it.
reader_for() {
  reader=()
  if [ "$1" = "$TEXT_CORRUPT" ]; then
    reader=(first_paragraph)
  fi
}

# One line of tab-separated fields, the driver's output format.
t() {
  local IFS=$'\t'
  echo "$*"
}

# xdotool, bounded: a hung X server must not hang the case.
xdo() {
  timeout 10 xdotool "$@"
}

# Empty, or the command that runs Wine another way: as another user, or in
# a prefix of the case's own (see own_wine).
wine_as=()

drv() {
  timeout "$STEP_LIMIT" "${wine_as[@]}" wine "$driver" --timeout "$DRIVER_TIMEOUT_MS" "$@"
}

# drv_field N ARGS...: field N of what drv ARGS prints, or a failure where
# drv fails; piped into cut, its status would be cut's, and a driver that
# failed would pass as an empty field.
drv_field() {
  local field=$1 out
  shift
  out=$(drv "$@") || return 1
  cut -f"$field" <<<"$out"
}

# expect WANT COMMAND...: the command must succeed and print exactly WANT.
expect() {
  local want=$1 got
  shift
  got=$("$@")
  local status=$?
  if [ $status -ne 0 ] || [ "$got" != "$want" ]; then
    diff -u <(printf '%s\n' "$want") <(printf '%s\n' "$got") >&2
    fail "'$*' (status $status) did not print what was expected"
  fi
}

# Starts the program straight from Wine, in the current folder, so that its
# exit status reaches us. Sets $pid to the Unix pid of the start.
launch() {
  timeout "$PROGRAM_LIMIT" "${wine_as[@]}" wine "$exe" </dev/null >>"$work/program.log" 2>&1 &
  pid=$!
  started+=("$pid")
}

ended() {
  local process_state
  process_state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [ "$process_state" = Z ]
}

# Waits, bounded, for a start of the program to end; sets $status.
program_exit() {
  wait_until 150 ended "$1" || fail "the program ($1) did not end"
  wait "$1"
  status=$?
}

expect_exit_zero() {
  program_exit "$1"
  [ "$status" -eq 0 ] || fail "the program ended with status $status, not 0"
}

# rows C1 S1 C2 S2 ...: the driver's listing of these rows, top first.
rows() {
  t rows $(($# / 2))
  while [ $# -gt 0 ]; do
    t row "$1" "$2"
    shift 2
  done
}

# A node line of dumpdb: offset, inUse, link, names.
node() {
  t node "$@"
}

# What dumpdb prints for a file this program wrote with the given records
# (common and scientific name pairs, oldest first).
stored() {
  t size 1000000
  if [ $# -eq 0 ]; then
    t header 0x4B657374 77 0
  else
    t header 0x4B657374 77 77
  fi
  t idtext ok
  local k=0 offset n=$(($# / 2))
  if [ $# -gt 0 ]; then
    node 77 1 16528 "" ""
  fi
  while [ $# -gt 0 ]; do
    k=$((k + 1))
    offset=$((77 + 16528 * k))
    node $offset 1 "$([ $k -lt $n ] && echo 16528 || echo 0)" "$1" "$2"
    shift 2
  done
  t stray 0
}

# shown_rows C1 S1 C2 S2 ...: the list's rows for these records, given
# oldest first as the file holds them; the list shows the newest first.
shown_rows() {
  local pairs=("$@") newest_first=() i
  for ((i = ${#pairs[@]} - 2; i >= 0; i -= 2)); do
    newest_first+=("${pairs[i]}" "${pairs[i + 1]}")
  done
  rows "${newest_first[@]}"
}

# Sets `pairs`, which the caller declares local, to the $1 records the
# driver's makedb writes, oldest first: "Plant k", "Planta k".
made_pairs() {
  local k
  pairs=()
  for ((k = 1; k <= $1; k++)); do
    pairs+=("Plant $k" "Planta $k")
  done
}

# The rows of a file the driver's makedb wrote with $1 records.
made_rows() {
  local pairs
  made_pairs "$1"
  shown_rows "${pairs[@]}"
}

# pixels_of IMAGE GEOMETRY: the pixels of the WxH+X+Y part of IMAGE, one
# "R G B" line each.
pixels_of() {
  timeout 30 stream -map rgb -storage-type char -extract "$2" "$1" - | od -An -v -tu1 -w3
}

# count_colour IMAGE GEOMETRY R G B: how many pixels of that part of IMAGE
# are exactly that colour.
count_colour() {
  pixels_of "$1" "$2" |
    awk -v r="$3" -v g="$4" -v b="$5" '$1 == r && $2 == g && $3 == b { n++ } END { print n + 0 }'
}

# The first line a command prints, and its status.
first_line() {
  local out
  out=$("$@") || return
  head -1 <<<"$out"
}

# The lines a command prints that match $1, and the command's status.
lines_matching() {
  local pattern=$1 out
  shift
  out=$("$@") || return
  grep -- "$pattern" <<<"$out"
}

shows_rows() {
  [ "$(first_line drv --timeout 1000 rows 2>/dev/null)" = "$(t rows "$1")" ]
}

# Waits, bounded, until the list shows $1 rows.
wait_rows() {
  wait_until 50 shows_rows "$1"
}

# Clicks the caption's close button with the mouse.
close_by_button() {
  local button x y
  button=$(drv "$@" closebutton) || fail "cannot find the close button"
  read -r _ x y <<<"$button"
  xdo mousemove "$x" "$y" click 1
}

# A start whose message $1 comes before the dialog, once, in a box the
# dialog owns. Leaves the box up.
expect_start_box() {
  local reader
  reader_for "$1"
  expect "$(t box Error "$1"; t owner dialog; t dialogvisible 0)" "${reader[@]}" \
    drv box-before-dialog
}

# The same, and the box then dismissed.
expect_start_message() {
  expect_start_box "$1"
  drv dismiss || fail "cannot dismiss the message"
}

# An add that is refused with message $1 adds no row, neither while the
# box is up nor after it; $2 is the driver's listing of what is shown.
expect_refused_add() {
  local reader
  reader_for "$1"
  expect "$(t box Error "$1")" "${reader[@]}" drv add Rowan "Sorbus aucuparia"
  expect "$2" drv --with-box 1 rows
  drv dismiss || fail "cannot dismiss the message"
  expect "$(t nobox; printf '%s\n' "$2")" drv nobox :: rows
}

# The dialog's X window, given the keyboard focus, in $window.
focus_dialog() {
  window=$(xdo search --onlyvisible --name '^Kestova$')
  [ "$(wc -w <<<"$window")" -eq 1 ] || fail "not one Kestova window on the display: $window"
  xdo windowfocus --sync "$window" || fail "cannot focus the dialog"
}

# Types text key by key into the focused window, at a typist's pace.
type_keys() {
  xdo type --delay 20 -- "$1" || fail "cannot type '$1'"
}

# A second start while the first (Windows pid $1) holds Data.txt: told
# before its dialog shows that another program uses the database, it
# brings the first one's window to the front and ends normally, without a
# dialog of its own.
expect_second_refused() {
  local other=(--not-pid "$1") second
  launch
  second=$pid
  expect "$(t box Error "$TEXT_IN_USE"; t owner dialog; t dialogvisible 0)" \
    drv "${other[@]}" box-before-dialog
  drv "${other[@]}" dismiss || fail "cannot dismiss the message"
  expect_exit_zero "$second"
  expect "$(t foreground "$1")" drv foreground
}

# The first of two copies: started, it adds Fern, and Data.txt as it then
# is is kept as `before`; its Unix pid goes in first and its Windows pid
# in first_win, which the case declares local.
start_first_with_fern() {
  launch
  first=$pid
  expect "$(t added)" drv add Fern "Pteridium aquilinum"
  first_win=$(drv_field 2 pid) || fail "no pid for the first"
  cp Data.txt before
}

# The first copy (Unix pid $1, Windows pid $2), which a second start was
# handed to after it added Fern: it still shows Fern, closes with status
# 0, and Data.txt stores Fern.
expect_first_kept_fern() {
  expect "$(rows Fern "Pteridium aquilinum"; t exit 0)" drv --pid "$2" rows :: close
  expect_exit_zero "$1"
  expect "$(stored Fern "Pteridium aquilinum")" drv dumpdb Data.txt
}

# --- Wine of its own: another user, another prefix ------------------------

# Sets wine_as to "$@" (a command that runs what follows it with the
# other user or prefix) and makes that Wine ready: its prefix, a
# wineserver kept up between the case's steps and gone half a minute after
# its last program even if the case is killed, and Wine's background
# processes, started here so that they hold no output of the case.
own_wine() {
  wine_as=("$@")
  at_end=end_own_wine
  # shellcheck disable=SC2016 # the inner shell expands its own $1
  timeout 120 "${wine_as[@]}" bash -c '. "$1" && ensure_wine_prefix' _ \
    "$own_wine_env" || fail "cannot make the prefix for '${wine_as[*]}'"
  timeout 30 "${wine_as[@]}" wineserver -p30 </dev/null >/dev/null 2>&1
  timeout 120 "${wine_as[@]}" wine "$driver" --timeout 100 nobox </dev/null >/dev/null 2>&1
}
own_wine_env=$repo/scripts/wine-env.sh

# The folder of the other user's own, where there is one.
user_area=''

end_own_wine() {
  # Without the switch these would end the shared server, not this one.
  if [ ${#wine_as[@]} -gt 0 ]; then
    timeout 30 "${wine_as[@]}" wineserver -k
    timeout 30 "${wine_as[@]}" wineserver -w
  fi
  [ -n "$user_area" ] && rm -rf "$user_area"
}

# The cases: using the program, where its file lives, how it looks.
# shellcheck source=tests/e2e/cases_use.sh
. "$repo/tests/e2e/cases_use.sh"
# shellcheck source=tests/e2e/cases_storage.sh
. "$repo/tests/e2e/cases_storage.sh"
# shellcheck source=tests/e2e/cases_look.sh
. "$repo/tests/e2e/cases_look.sh"
# shellcheck source=tests/e2e/cases_plantdb.sh
. "$repo/tests/e2e/cases_plantdb.sh"
# shellcheck source=tests/e2e/cases_edges.sh
. "$repo/tests/e2e/cases_edges.sh"
# shellcheck source=tests/e2e/cases_room.sh
. "$repo/tests/e2e/cases_room.sh"
