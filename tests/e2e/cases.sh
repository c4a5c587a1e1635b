#!/bin/bash
# The cases, sourced by e2e.sh inside the case's own empty folder. A case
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
#   fail, skip, note, wait_until   reporting and bounded waiting
#   DRIVER_TIMEOUT_MS, STEP_LIMIT  bounds of the driver and of one step
: "${repo:?}" "${prefix:?}" "${exe:?}" "${driver:?}" "${plantdb?}" "${shots?}" "${work:?}"
: "${DRIVER_TIMEOUT_MS:?}" "${STEP_LIMIT:?}" "${at_end?}"

readonly PROGRAM_LIMIT=180 # seconds any one start of the program may live
readonly BUTTON_TOP=219    # list top 3 + height 210 + a gap of 6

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

# The rows of a file the driver's makedb wrote with $1 records ("Plant k",
# "Planta k").
made_rows() {
  local k pairs=()
  for ((k = 1; k <= $1; k++)); do
    pairs+=("Plant $k" "Planta $k")
  done
  shown_rows "${pairs[@]}"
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

# A start whose message comes before the dialog, once, in a box the
# dialog owns. Leaves the program running, its box dismissed.
expect_start_message() {
  expect "$(t box Error "$1"; t owner dialog; t dialogvisible 0)" drv box-before-dialog
  drv dismiss || fail "cannot dismiss the message"
}

# An add that is refused with message $1 adds no row, neither while the
# box is up nor after it; the rows are those the driver's makedb wrote
# with $2 records.
expect_refused_add() {
  local shown
  shown=$(made_rows "$2")
  expect "$(t box Error "$1")" drv add Rowan "Sorbus aucuparia"
  expect "$shown" drv --with-box 1 rows
  drv dismiss || fail "cannot dismiss the message"
  expect "$(t nobox; printf '%s\n' "$shown")" drv nobox :: rows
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

case_first_start() {
  launch
  expect "$(t dialog; t nobox; rows)" drv dialog :: nobox :: rows
  close_by_button
  expect_exit_zero "$pid"
  expect "$(stored)" drv dumpdb Data.txt
}

case_adds_and_restart() {
  local pairs=(
    "Fern" "Pteridium aquilinum"
    "" ""
    "Fern" "Pteridium aquilinum"
    "Oak" "Quercus robur"
  )
  launch
  expect "$(t added; t added; t added; t added)" drv \
    add "${pairs[0]}" "${pairs[1]}" :: add "${pairs[2]}" "${pairs[3]}" :: \
    add "${pairs[4]}" "${pairs[5]}" :: add "${pairs[6]}" "${pairs[7]}"
  local shown
  shown=$(rows Oak "Quercus robur" Fern "Pteridium aquilinum" "" "" Fern "Pteridium aquilinum")
  # The boxes keep what was typed.
  expect "$shown"$'\n'"$(t text 1002 Oak; t text 1003 "Quercus robur")" \
    drv rows :: get 1002 :: get 1003
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  expect "$(stored "${pairs[@]}")" drv dumpdb Data.txt

  launch
  expect "$shown" drv rows
  expect "$(t added)" drv add Birch "Betula pendula"
  expect "$(rows Birch "Betula pendula" Oak "Quercus robur" Fern "Pteridium aquilinum" "" "" \
    Fern "Pteridium aquilinum")" drv rows
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  expect "$(stored "${pairs[@]}" Birch "Betula pendula")" drv dumpdb Data.txt
}

# Text set from outside (WM_SETTEXT) is not held to the boxes' limit: the
# program reads no more than a name field keeps.
case_long_names() {
  local common scientific
  common=$(printf 'C%.0s' $(seq 70))
  scientific=$(printf 'S%.0s' $(seq 150))
  launch
  expect "$(t limit 1002 63; t limit 1003 63)" drv limit 1002 :: limit 1003
  expect "$(t added)" drv add "$common" "$scientific"
  expect "$(rows "${common:0:63}" "${scientific:0:63}")" drv rows
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  expect "$(stored "${common:0:63}" "${scientific:0:63}")" drv dumpdb Data.txt
}

# Real names of real length, typed key by key and pasted from another
# program's clipboard: far wider than a box shows, so the boxes must scroll
# to take them, and stop at the 63 characters a name field keeps.
case_typed_and_pasted_names() {
  local c41="Northern lady fern of the eastern forests"
  local s63="Athyrium filix-femina (L.) Roth subsp. angustum (Willd.) Lawson"
  local c70="Giant sunflower of the Russian steppes, sown in May and cut in October"
  local s70="Helianthus annuus L. var. macrocarpus (DC.) Cockerell, Russian Mammoth"
  local c80="The male fern, Dryopteris filix-mas, of shady woods, hedge banks and stony scree"
  local s32="Dryopteris filix-mas (L.) Schott"
  { [ ${#c41} -eq 41 ] && [ ${#s63} -eq 63 ] && [ ${#c70} -eq 70 ] && [ ${#s70} -eq 70 ] &&
    [ ${#c80} -eq 80 ]; } || fail "the names are not of the lengths the case is about"
  launch
  drv dialog >/dev/null || fail "no dialog"

  # Focus starts on the button; Tab selects a box's text, which typing
  # then replaces.
  focus_dialog
  xdo key Tab && type_keys "$c41" && xdo key Tab && type_keys "$s63" && xdo key Tab space
  wait_rows 1 || fail "the first typed pair added no row"
  focus_dialog
  xdo key Tab && type_keys "$c70" && xdo key Tab && type_keys "$s70" && xdo key Tab space
  wait_rows 2 || fail "the second typed pair added no row"
  expect "$(t text 1002 "${c70:0:63}"; t text 1003 "${s70:0:63}")" drv get 1002 :: get 1003

  drv clip "$c80" || fail "cannot put the common name on the clipboard"
  focus_dialog
  xdo key Tab ctrl+v || fail "cannot paste"
  drv clip "$s32" || fail "cannot put the scientific name on the clipboard"
  xdo key Tab ctrl+v Tab space || fail "cannot paste"
  wait_rows 3 || fail "the pasted pair added no row"

  local pairs=("$c41" "$s63" "${c70:0:63}" "${s70:0:63}" "${c80:0:63}" "$s32")
  local shown
  shown=$(rows "${pairs[@]:4:2}" "${pairs[@]:2:2}" "${pairs[@]:0:2}")
  expect "$shown" drv rows
  xdo key alt+F4
  expect_exit_zero "$pid"
  expect "$(stored "${pairs[@]}")" drv dumpdb Data.txt
  launch
  expect "$shown"$'\n'"$(t exit 0)" drv rows :: close
  expect_exit_zero "$pid"
}

# Starts on a damaged file: the message comes before the dialog, once,
# and the list stays empty.
expect_corrupt_start() {
  launch
  expect_start_message "The Database is Corrupt"
  expect "$(t dialog; t nobox; rows)" drv dialog :: nobox :: rows
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
}

case_corrupt_magic() {
  drv makedb Data.txt 3 :: poke Data.txt 0 0x21212121 || fail "cannot make the file"
  cp Data.txt before
  expect_corrupt_start
  expect "$(t header 0x4B657374 77 0)" lines_matching '^header' drv dumpdb Data.txt
  # Only the header is rewritten; the old nodes stay where they were.
  cmp -s -i 77 before Data.txt || fail "bytes after the header changed"
}

case_corrupt_head() {
  drv makedb Data.txt 2 :: poke Data.txt 77 0 || fail "cannot make the file"
  cp Data.txt before
  expect_corrupt_start
  cmp -s before Data.txt || fail "the file changed"
}

# A refused add, made with a real click. Its box belongs to the dialog,
# which takes no input while the box is up: more clicks on the button
# stack no boxes, and the close button does not close the window behind
# the box.
case_full() {
  drv makedb Data.txt 60 || fail "cannot make the file"
  cp Data.txt before
  local shown
  shown=$(made_rows 60)
  launch
  expect "$shown" drv rows
  local centre x y covered
  centre=$(drv centre 1001) || fail "cannot find the button"
  read -r _ _ x y covered <<<"$centre"
  xdo mousemove "$x" "$y" click 1 || fail "cannot click the button"
  local one_box
  one_box=$(t boxes 1; t box Error "The Database is Full"; t owner dialog; t dialogenabled 0)
  expect "$(t box Error "The Database is Full")" drv box
  expect "$one_box" drv boxes
  covered=$(drv centre 1001 | cut -f5) || fail "cannot find the button"
  [ "$covered" = underbox=0 ] || fail "the message box covers the button, which the clicks need"
  local i
  for ((i = 0; i < 3; i++)); do
    xdo mousemove "$x" "$y" click 1 || fail "cannot click the button"
    sleep 0.2
  done
  close_by_button --with-box 1
  sleep 0.5
  expect "$one_box" drv boxes
  expect "$(t alive 1)" drv --with-box 1 alive
  expect "$(head -1 <<<"$shown")" first_line drv --with-box 1 rows
  drv dismiss || fail "cannot dismiss the message"
  expect "$(t boxes 0; t dialogenabled 1; printf '%s\n' "$shown")" drv boxes :: rows
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  cmp -s before Data.txt || fail "the file changed"
}

# A second start while the first (Windows pid $1) holds Data.txt: told
# before its dialog shows that the database could not be opened, it shows
# no records, refuses adds and ends normally.
expect_second_refused() {
  local other=(--not-pid "$1") second
  launch
  second=$pid
  expect "$(t box Error "The Database could not be opened"; t owner dialog; t dialogvisible 0)" \
    drv "${other[@]}" box-before-dialog
  drv "${other[@]}" dismiss || fail "cannot dismiss the message"
  expect "$(t nobox; rows)" drv "${other[@]}" nobox :: rows
  expect "$(t box Error "The Database could not be opened")" drv "${other[@]}" add Oak Quercus
  expect "$(rows)" drv "${other[@]}" --with-box 1 rows
  drv "${other[@]}" dismiss || fail "cannot dismiss the message"
  expect "$(t nobox; rows; t exit 0)" drv "${other[@]}" nobox :: rows :: close
  expect_exit_zero "$second"
}

case_second_instance() {
  launch
  local first=$pid first_win
  expect "$(t added)" drv add Fern "Pteridium aquilinum"
  first_win=$(drv pid | cut -f2) || fail "no pid for the first"
  cp Data.txt before
  expect_second_refused "$first_win"
  cmp -s before Data.txt || fail "the second instance changed the first one's file"

  expect "$(rows Fern "Pteridium aquilinum"; t exit 0)" drv --pid "$first_win" rows :: close
  expect_exit_zero "$first"
  expect "$(stored Fern "Pteridium aquilinum")" drv dumpdb Data.txt
}

case_data_is_a_folder() {
  mkdir Data.txt
  launch
  expect_start_message "The Database could not be opened"
  expect_refused_add "The Database could not be opened" 0
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  { [ -d Data.txt ] && [ -z "$(ls -A Data.txt)" ]; } || fail "Data.txt is no longer an empty folder"
}

# --- Wine of its own: another user, another prefix ------------------------

# Root may write any file whatever its mode, and so may Wine run as root:
# it shows a 0444 file as read-only and still opens it for writing. As root
# the read-only case runs Wine as this user, with a home, a prefix and a
# wineserver of its own, since Wine refuses a prefix that another user owns.
readonly UNPRIVILEGED_USER=nobody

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

end_own_wine() {
  # Without the switch these would end the shared server, not this one.
  if [ ${#wine_as[@]} -gt 0 ]; then
    timeout 30 "${wine_as[@]}" wineserver -k
    timeout 30 "${wine_as[@]}" wineserver -w
  fi
  [ -n "$user_area" ] && rm -rf "$user_area"
}

# Runs Wine as UNPRIVILEGED_USER, in a folder of that user's own under the
# system's temporary folder, with a copy of the program and the driver:
# the build tree may lie where that user cannot reach (a clone in a
# private folder). The user's home, prefix and wineserver live there too
# and go with the case.
user_area=''
become_unprivileged() {
  local user=$UNPRIVILEGED_USER uid gid switch
  { uid=$(id -u "$user" 2>/dev/null) && gid=$(id -g "$user" 2>/dev/null); } ||
    skip "no user '$user' to run Wine as"
  if command -v setpriv >/dev/null; then
    switch=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
  elif command -v runuser >/dev/null; then
    switch=(runuser -u "$user" --)
  else
    skip "neither setpriv nor runuser to run Wine as '$user'"
  fi
  user_area=$(mktemp -d "${TMPDIR:-/tmp}/kestova-e2e-$user.XXXXXX") ||
    fail "cannot make a folder for '$user'"
  at_end=end_own_wine
  {
    mkdir "$user_area/home" "$user_area/case" &&
      cp "$exe" "$driver" "$repo/scripts/wine-env.sh" "$user_area/" &&
      chown -R "$uid:$gid" "$user_area"
  } || fail "cannot give '$user' a folder of its own"
  exe=$user_area/$(basename "$exe")
  driver=$user_area/$(basename "$driver")
  own_wine_env=$user_area/wine-env.sh
  cd "$user_area/case" || fail "cannot enter the folder of '$user'"
  local as_user=("${switch[@]}" env HOME="$user_area/home" USER="$user" LOGNAME="$user"
    WINEPREFIX="$user_area/home/wineprefix")
  "${as_user[@]}" test -r "$exe" -a -r "$driver" -a -w . ||
    skip "'$user' cannot reach its own folder under ${TMPDIR:-/tmp}"
  own_wine "${as_user[@]}"
}

# A 0444 Data.txt is read and shown but never written: no message at the
# start, and every add refused.
case_read_only() {
  if [ "$(id -u)" -eq 0 ]; then
    become_unprivileged
  fi
  drv makedb Data.txt 3 || fail "cannot make the file"
  { chmod 444 Data.txt && cp Data.txt before; } || fail "cannot make the file read-only"
  launch
  expect "$(t dialog; t nobox; made_rows 3)" drv dialog :: nobox :: rows
  expect_refused_add "The Database could not be opened" 3
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  cmp -s before Data.txt || fail "the read-only file changed"
}

# The controls below the list hold what the dialog's real font draws: the
# button its caption with room for the focus rectangle, each box a whole
# line, descenders included. Under the prefix's own 96 dpi, and at 144 dpi
# in a prefix of its own (made once beside the shared one and kept).
readonly OTHER_DPI=144
case_fit_to_font() {
  local fits layout
  fits=$(t fit 1001 width ok; t fit 1001 height ok; t fit 1002 height ok; t fit 1003 height ok)
  launch
  expect "$fits" drv fontfit
  layout=$(drv layout) || fail "no layout: $layout"
  check_layout "$layout" "$BUTTON_TOP"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"

  own_wine env WINEPREFIX="$prefix-${OTHER_DPI}dpi"
  timeout 60 "${wine_as[@]}" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
    /t REG_DWORD /d "$OTHER_DPI" /f >/dev/null 2>&1 || fail "cannot set the prefix's dpi"
  launch
  expect "$fits" drv fontfit
  layout=$(drv layout) || fail "no layout: $layout"
  # The template's own places may leave the button below the list already.
  check_layout "$layout" ""
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
}

# --- small disks and read-only media --------------------------------------

# Mounts need root, and a system that lets root mount here (a container
# may not).
need_mounts() {
  [ "$(id -u)" -eq 0 ] || skip "mounting a disk for the case needs root"
  mount_here -t tmpfs -o size=64k tmpfs "$work/probe" 2>/dev/null ||
    skip "this system does not let the case mount a disk (mount -t tmpfs failed)"
}

# A program-made file with the given records, in $1, made in a folder
# of its own so that the program's header is in it.
program_made() {
  local file=$1 folder
  shift
  { folder=$(mktemp -d "$work/made.XXXXXX") && cd "$folder"; } || fail "cannot make a folder"
  launch
  while [ $# -gt 0 ]; do
    expect "$(t added)" drv add "$1" "$2"
    shift 2
  done
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  { cd "$work" && mv "$folder/Data.txt" "$file" && rm -rf "$folder"; } ||
    fail "cannot make the file"
}

# KiB free on the current folder's disk.
free_space() {
  df --output=avail -k . | tail -1 | tr -d ' '
}

# Bytes of the disk the file really takes.
allocated() {
  echo $(($(stat -c '%b * %B' "$1")))
}

readonly SEED=("Fern" "Pteridium aquilinum" "Oak" "Quercus robur" "Birch" "Betula pendula")

# A disk too small for the file's 1,000,000 bytes: the program says at
# the start that the database could not be opened, refuses every add and
# ends normally; a file it made is gone, one that was there keeps its
# length and bytes, and the disk has as much free space as before. The
# file that was there is one the program made, cut short, or copied
# sparsely (its zeros take no disk).
case_small_disk() {
  need_mounts
  program_made seed.db "${SEED[@]}"
  # Up to the end of its third record, as an old or copied file may be.
  head -c 49797 seed.db >short.db || fail "cannot cut the file short"
  local kind
  for kind in new short sparse; do
    note "$kind"
    # 256 KiB: a fourth of what the file needs, more than what the short
    # and the sparse file take.
    mount_here -t tmpfs -o size=256k tmpfs "$work/$kind" || fail "cannot mount a small disk"
    case $kind in
      short) cp short.db "$kind/Data.txt" ;;
      sparse) cp --sparse=always seed.db "$kind/Data.txt" ;;
    esac || fail "cannot put the file on the disk"
    [ "$kind" != sparse ] || [ "$(allocated "$kind/Data.txt")" -lt 200000 ] ||
      fail "the copy is not sparse: $(allocated "$kind/Data.txt") bytes"
    cd "$kind" || fail "cannot enter the disk"
    local free
    free=$(free_space)
    launch
    expect_start_message "The Database could not be opened"
    expect_refused_add "The Database could not be opened" 0
    expect "$(t exit 0)" drv close
    expect_exit_zero "$pid"
    case $kind in
      new)
        [ ! -e Data.txt ] || [ ! -s Data.txt ] ||
          fail "a Data.txt of $(stat -c %s Data.txt) bytes is left"
        ;;
      short) cmp -s ../short.db Data.txt || fail "the short file changed" ;;
      sparse) cmp -s ../seed.db Data.txt || fail "the sparse file changed" ;;
    esac
    [ "$(free_space)" -eq "$free" ] || fail "the disk had $free KiB free, now $(free_space)"
    cd "$work" || fail "cannot leave the disk"
  done
}

# Room for the file at the start, then the disk fills up: the file's space
# was taken when it was opened, so adds are still stored and shown, and
# all of them are there after a restart on the full disk. For a new file
# and for one copied sparsely, whose holes the open must fill.
case_disk_fills() {
  need_mounts
  program_made seed.db "${SEED[@]}"
  local kind before added
  added=("Rowan" "Sorbus aucuparia" "Scots Pine" "Pinus sylvestris" "Yew" "Taxus baccata")
  for kind in new sparse; do
    note "$kind"
    before=()
    [ "$kind" = sparse ] && before=("${SEED[@]}")
    # 1,600 KiB: the file's 980 KiB, and room left for the filler.
    mount_here -t tmpfs -o size=1600k tmpfs "$work/$kind" || fail "cannot mount a disk"
    if [ "$kind" = sparse ]; then
      cp --sparse=always seed.db "$kind/Data.txt" || fail "cannot put the file on the disk"
    fi
    cd "$kind" || fail "cannot enter the disk"
    launch
    expect "$(t dialog; t nobox)" drv dialog :: nobox
    [ "$(allocated Data.txt)" -ge 1000000 ] ||
      fail "the open left the file $(allocated Data.txt) bytes of disk"
    # Fills the disk to its last byte; head ends on the full disk.
    head -c 4M /dev/zero >filler 2>/dev/null
    [ "$(free_space)" -eq 0 ] || fail "the disk did not fill"
    expect "$(t added; t added; t added)" drv add "${added[0]}" "${added[1]}" :: \
      add "${added[2]}" "${added[3]}" :: add "${added[4]}" "${added[5]}"
    local all=("${before[@]}" "${added[@]}")
    expect "$(shown_rows "${all[@]}"; t exit 0)" drv rows :: close
    expect_exit_zero "$pid"
    launch
    expect "$(t nobox; shown_rows "${all[@]}"; t exit 0)" drv nobox :: rows :: close
    expect_exit_zero "$pid"
    expect "$(stored "${all[@]}")" drv dumpdb Data.txt
    cd "$work" || fail "cannot leave the disk"
  done
}

# Data.txt on read-only media (a read-only bind mount): what is there is
# shown and never written, and every add is refused. A file with records
# loads without a message and is still held unshared: a second instance
# sees nothing. A bad magic is reported but not repaired; an empty file is
# an empty list; where there is no file, none can be made.
case_read_only_media() {
  need_mounts
  local kind shown start
  for kind in records bad_magic empty none; do
    note "$kind"
    mkdir -p "source/$kind" || fail "cannot make a folder"
    shown=0 start=''
    case $kind in
      records)
        drv makedb "source/$kind/Data.txt" 3
        shown=3
        ;;
      bad_magic)
        drv makedb "source/$kind/Data.txt" 3 :: poke "source/$kind/Data.txt" 0 0x21212121
        start="The Database is Corrupt"
        ;;
      empty) : >"source/$kind/Data.txt" ;;
      none) start="The Database could not be opened" ;;
    esac || fail "cannot make the file"
    if [ -e "source/$kind/Data.txt" ]; then
      cp "source/$kind/Data.txt" "before-$kind" || fail "cannot keep a copy"
    fi
    { mount_here --bind "source/$kind" "$work/media/$kind" &&
      mount -o remount,bind,ro "$work/media/$kind"; } || fail "cannot mount the folder read-only"
    cd "media/$kind" || fail "cannot enter the media"
    launch
    local first=$pid
    if [ -n "$start" ]; then
      expect_start_message "$start"
    fi
    expect "$(t dialog; t nobox; made_rows "$shown")" drv dialog :: nobox :: rows
    expect_refused_add "The Database could not be opened" "$shown"
    if [ "$kind" = records ]; then
      local first_win
      first_win=$(drv pid | cut -f2) || fail "no pid for the first"
      expect_second_refused "$first_win"
    fi
    expect "$(t exit 0)" drv close
    expect_exit_zero "$first"
    if [ "$kind" = none ]; then
      [ ! -e Data.txt ] || fail "a Data.txt appeared on read-only media"
    else
      cmp -s "../../before-$kind" Data.txt || fail "the file on read-only media changed"
    fi
    cd "$work" || fail "cannot leave the media"
  done
}

# --- plantdb beside the program ------------------------------------------

# plantdb.exe under Wine, bounded; its output as it wrote it.
pdb() {
  { [ -n "$plantdb" ] && [ -f "$plantdb" ]; } || fail "no plantdb at '$plantdb'"
  timeout "$STEP_LIMIT" wine "$plantdb" "$@"
}

# cp1252 $1: the text, given in UTF-8, in Windows-1252, the code page the
# list is imported in; the bytes in the file and in the list are then the
# same whatever Wine's own code page is.
cp1252() {
  iconv -f UTF-8 -t CP1252 <<<"$1" || fail "cannot convert '$1'"
}

# The way out of a damaged file, and the way in from a list: files that
# plantdb writes, put where Data.txt was, are what the program loads and
# shows, and they take adds as a file the program made does. The damaged
# file's fourth record links outside the file; salvage keeps the three
# before it. The list is UTF-8 with names outside ASCII.
case_plantdb_salvage_and_import() {
  local kind pairs
  for kind in salvaged imported; do
    note "$kind"
    { mkdir "$kind" && cd "$kind"; } || fail "cannot make a folder"
    case $kind in
      salvaged)
        drv makedb damaged.db 5 :: poke damaged.db $((77 + 16528 * 3 + 4)) 0x7FFFFFF0 ||
          fail "cannot make the damaged file"
        pdb salvage damaged.db new.db >plantdb.out 2>&1 || fail "salvage failed: $(cat plantdb.out)"
        pairs=("Plant 1" "Planta 1" "Plant 2" "Planta 2" "Plant 3" "Planta 3")
        ;;
      imported)
        printf '%s\t%s\n' "Bärlauch" "Allium ursinum" "Geißblatt" "Lonicera periclymenum" \
          "Wiesen-Kerbel" "Anthriscus sylvestris" >list.txt
        pdb --codepage 1252 import list.txt new.db >plantdb.out 2>&1 ||
          fail "import failed: $(cat plantdb.out)"
        pairs=("$(cp1252 "Bärlauch")" "Allium ursinum" "$(cp1252 "Geißblatt")"
          "Lonicera periclymenum" "Wiesen-Kerbel" "Anthriscus sylvestris")
        ;;
    esac
    mv new.db Data.txt || fail "cannot move the new file into place"
    launch
    expect "$(t dialog; t nobox; shown_rows "${pairs[@]}")" drv dialog :: nobox :: rows
    expect "$(t added; t exit 0)" drv add Rowan "Sorbus aucuparia" :: close
    expect_exit_zero "$pid"
    expect "$(stored "${pairs[@]}" Rowan "Sorbus aucuparia")" drv dumpdb Data.txt
    cd "$work" || fail "cannot leave the folder"
  done
}

# While the program holds Data.txt, plantdb cannot open it, and says why
# and what to do; it leaves nothing behind.
case_plantdb_while_open() {
  launch
  expect "$(t added)" drv add Fern "Pteridium aquilinum"
  local command words status said
  local in_use="plantdb: cannot open Data.txt: the file is in use by another program; \
close Kestova first"
  for command in "list" "check" "salvage Data.txt new.db"; do
    read -ra words <<<"$command"
    pdb "${words[@]}" >out.txt 2>err.txt
    status=$?
    said=$(cat err.txt)
    [ $status -eq 66 ] || fail "plantdb $command ended with $status, not 66: $said"
    [ "$said" = "$in_use" ] || fail "plantdb $command said: $said"
    [ ! -s out.txt ] || fail "plantdb $command printed: $(cat out.txt)"
  done
  [ ! -e new.db ] || fail "salvage left new.db behind"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  expect "$(stored Fern "Pteridium aquilinum")" drv dumpdb Data.txt
}

# Real keys: focus starts on the button, Tab walks the boxes and back,
# Space presses the button, Esc does nothing and Alt+F4 closes.
case_keyboard() {
  launch
  drv dialog >/dev/null || fail "no dialog"
  focus_dialog
  xdo key space
  wait_rows 1 || fail "Space on the first focus did not add a row"
  xdo key Tab && type_keys Fern && xdo key Tab && type_keys Pteridium &&
    xdo key Tab space
  wait_rows 2 || fail "typing and Space did not add a second row"
  expect "$(rows Fern Pteridium "" "")" drv rows
  xdo key Escape
  expect "$(t alive 1; t nobox; rows Fern Pteridium "" "")" drv alive :: nobox :: rows
  xdo key alt+F4
  expect_exit_zero "$pid"
  expect "$(stored "" "" Fern Pteridium)" drv dumpdb Data.txt
}

case_crash() {
  launch
  expect "$(t added)" drv add Fern "Pteridium aquilinum"
  drv fault 0x10 || fail "cannot start the faulting thread"
  expect "$(t box Error "")" drv box
  drv dismiss || fail "cannot dismiss the message"
  program_exit "$pid"
  note "the program ended with status $status after the fault"
  # What was stored before the fault is in the file.
  expect "$(stored Fern "Pteridium aquilinum")" drv dumpdb Data.txt
}

case_kill_cycle() {
  local windows_exe
  windows_exe=$(winepath -w "$exe" 2>/dev/null) || fail "no Windows path for the program"
  expect "$(t cycles 60 records 60)" \
    timeout 280 wine "$driver" --timeout "$DRIVER_TIMEOUT_MS" killcycle "$windows_exe" 60
  local pairs=() k
  for ((k = 1; k <= 60; k++)); do
    pairs+=("Killed $k" "Interrupta $k")
  done
  expect "$(stored "${pairs[@]}")" drv dumpdb Data.txt
}

# --- in a virtual desktop, where Wine draws the caption and frame --------

desktop=''
readonly DESKTOP_SIZE=820x520

# Runs the driver inside the case's virtual desktop. Nothing reads its
# stdout there, so its output comes back through a file.
ddrv() {
  local out
  { out=$(mktemp ddrv.XXXXXX) && rm -f "$out"; } || fail "cannot name the driver's output"
  timeout "$STEP_LIMIT" wine explorer "/desktop=$desktop,$DESKTOP_SIZE" "$driver" \
    --timeout "$DRIVER_TIMEOUT_MS" --out "$out" "$@" </dev/null >/dev/null 2>&1
  wait_until $((STEP_LIMIT * 10)) test -e "$out" || fail "no answer from the driver in the desktop"
  cat "$out"
  ! grep -q '^error' "$out"
}

kill_in_desktop() {
  ddrv kill
}

# The list's pixels in a screenshot, as "DOMINANT CYAN": the most frequent
# colour as "R,G,B" and how many pixels are exactly cyan.
list_pixels() {
  local image=$1 layout=$2 x y w h counts
  read -r x y w h < <(awk -F'\t' '$1 == "listscreen" {
    split($2, p, ","); split($3, s, "x"); print p[1], p[2], s[1], s[2] }' <<<"$layout")
  counts=$(timeout 30 stream -map rgb -storage-type char -extract "${w}x${h}+${x}+${y}" \
    "$image" - | od -An -v -tu1 -w3 | sort | uniq -c | sort -rn)
  awk 'NR == 1 { dominant = $2 "," $3 "," $4 }
    $2 == 0 && $3 == 255 && $4 == 255 { cyan = $1 }
    END { print dominant, cyan + 0 }' <<<"$counts"
}

# Takes screenshot.png of the desktop `frame` and sets `pixels`; true once
# the list shows cyan text. Sees the caller's `frame` and `layout`.
shoot_text_in_list() {
  timeout 30 import -window "$frame" screenshot.png &&
    pixels=$(list_pixels screenshot.png "$layout") && [ "${pixels#* }" -gt 0 ]
}

# check_layout LAYOUT [TOP]: the button lies below the list (TOP: exactly
# at TOP, where the dialog had to move it) and the boxes below it in
# order, all inside the dialog, visible, and out from under the list.
check_layout() {
  awk -F'\t' -v top="$2" -v least="$BUTTON_TOP" '
    $1 == "control" {
      split($3, p, ","); split($4, s, "x")
      y[$2] = p[2]; bottom[$2] = p[2] + s[2]
      if ($5 != "visible=1" || $6 != "inside=1" || $7 != "underlist=0") {
        print "control " $2 " is hidden, outside or under the list: " $0; bad = 1
      }
      if ($2 == 5000 && ($3 != "3,3" || $4 != "700x210")) {
        print "the list is at " $3 " size " $4; bad = 1
      }
    }
    END {
      if (top != "" && y[1001] != top) { print "the button top is " y[1001] ", not " top; bad = 1 }
      if (y[1001] < least) { print "the button top is " y[1001] ", above " least; bad = 1 }
      if (y[1002] < bottom[1001]) { print "the common name box overlaps the button"; bad = 1 }
      if (y[1003] < bottom[1002]) { print "the two boxes overlap"; bad = 1 }
      exit bad
    }' <<<"$1" >&2 || fail "layout: $1"
}

case_look_and_screenshot() {
  desktop=kestova-e2e-$$
  timeout "$PROGRAM_LIMIT" wine explorer "/desktop=$desktop,$DESKTOP_SIZE" "$exe" \
    </dev/null >>program.log 2>&1 &
  started+=("$!")
  at_end=kill_in_desktop
  # The desktop must be up before the driver asks for it: an explorer
  # started for the driver would otherwise make the desktop itself and
  # stay to host it.
  local frame
  wait_until 150 sh -c "timeout 10 xdotool search --name '^$desktop - Wine desktop\$' >/dev/null &&
    timeout 10 xdotool search --onlyvisible --name '^Kestova\$' >/dev/null" ||
    fail "no Kestova window in a virtual desktop"
  frame=$(xdo search --name "^$desktop - Wine desktop\$")
  local look
  look=$(
    t class SysListView32
    t textcolor 0x00FFFF00
    t bkcolor 0x0000A000
    t textbkcolor 0x0000A000
    t exlvstyle 0x31
    t report 1
    t child 1
    t clientedge 1
    t rect 3,3 700x210
    t column 0 fmt=2 width=200 "Common Name"
    t column 1 fmt=2 width=200 "Scientific Name"
  )
  expect "$look" ddrv look :: columns
  local layout
  layout=$(ddrv layout) || fail "no layout: $layout"
  check_layout "$layout" "$BUTTON_TOP"

  timeout 30 import -window "$frame" empty.png || fail "no screenshot"
  local pixels
  pixels=$(list_pixels empty.png "$layout")
  [ "$pixels" = "0,160,0 0" ] || fail "empty list: dominant colour and cyan pixels are $pixels"

  expect "$(t added; t added; t added)" ddrv add Fern "Pteridium aquilinum" :: \
    add "Scots Pine" "Pinus sylvestris" :: add Rowan "Sorbus aucuparia"
  ddrv draw-active >/dev/null || fail "cannot draw the caption active"
  # The rows are in the list before they are painted: shoot until the
  # paint shows, within a bound.
  wait_until 30 shoot_text_in_list || fail "no cyan text in the list after three adds: $pixels"
  [ "${pixels% *}" = "0,160,0" ] || fail "list with rows: the dominant colour is ${pixels% *}"
  [ -n "$shots" ] && cp screenshot.png "$shots/screenshot.png"

  # The list keeps its place and size when the dialog's size changes.
  local resized
  resized=$(ddrv resize 420 260 :: look) || fail "cannot resize: $resized"
  grep -qx "$(t rect 3,3 700x210)" <<<"$resized" || fail "after a resize the list is: $resized"
  expect "$(t exit 0)" ddrv close
  at_end=''
}
