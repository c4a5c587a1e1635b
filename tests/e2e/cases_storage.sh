#!/bin/bash
# Cases of where Data.txt lives: a read-only file, read-only media, small
# and filling disks, and the files plantdb writes and reads beside the
# program. Sourced by cases.sh, whose helpers they use;
# what they take from e2e.sh and cases.sh is listed at the top of cases.sh.
: "${repo:?}" "${exe:?}" "${driver:?}" "${work:?}" "${pid-}"

# The name of the first copy the program keeps of a Data.txt that is not
# a database.
readonly FIRST_FOREIGN_COPY="Data (not a database) 1.txt"

# A note of exactly 127 bytes, as a user may keep under any name.
write_notes() {
  printf '%-125s\r\n' "Seeds to order: sweet pea, cosmos, borage; sow the beans after the last frost." \
    >"$1" || fail "cannot write $1"
}

# Root may write any file whatever its mode, and so may Wine run as root:
# it shows a 0444 file as read-only and still opens it for writing. As root
# the read-only case runs Wine as tests/lib.sh's unprivileged user, with a
# home, a prefix and a wineserver of its own, since Wine refuses a prefix
# that another user owns, and with copies of the program and the driver in
# that user's folder, which go with the case.
wine_as_unprivileged() {
  become_unprivileged e2e "$exe" "$driver" "$repo/scripts/wine-env.sh"
  # Set by become_unprivileged.
  : "${user_area:?}" "${as_user[0]:?}"
  # shellcheck disable=SC2034 # run by e2e.sh when the case ends
  at_end=end_own_wine
  exe=$user_area/$(basename "$exe")
  driver=$user_area/$(basename "$driver")
  # shellcheck disable=SC2034 # read by own_wine
  own_wine_env=$user_area/wine-env.sh
  cd "$user_area/work" || fail "cannot enter the folder of '$UNPRIVILEGED_USER'"
  own_wine "${as_user[@]}"
}

# A 0444 Data.txt is read and shown but never written: no message at the
# start, and every add refused with the words for a read-only database. A
# folder without Data.txt that cannot take one says the same, at the start
# and on every add.
case_read_only() {
  if [ "$(id -u)" -eq 0 ]; then
    wine_as_unprivileged
  fi
  drv makedb Data.txt 3 || fail "cannot make the file"
  { chmod 444 Data.txt && cp Data.txt before; } || fail "cannot make the file read-only"
  launch
  expect "$(t dialog; t nobox; made_rows 3)" drv dialog :: nobox :: rows
  expect_refused_add "$TEXT_READ_ONLY" "$(made_rows 3)"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  cmp -s before Data.txt || fail "the read-only file changed"

  note "a read-only folder without Data.txt"
  { mkdir empty && chmod 555 empty && cd empty; } || fail "cannot make a read-only folder"
  launch
  expect_start_message "$TEXT_READ_ONLY"
  expect "$(t dialog; t nobox; rows)" drv dialog :: nobox :: rows
  expect_refused_add "$TEXT_READ_ONLY" "$(rows)"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  [ ! -e Data.txt ] || fail "a Data.txt appeared in the read-only folder"
}

# --- small disks and read-only media --------------------------------------

# Mounts need root, and a system that lets root mount here (a container
# may not).
need_mounts() {
  [ "$(id -u)" -eq 0 ] || skip "mounting a disk for the case needs root"
  mount_here -t tmpfs -o size=64k tmpfs "$work/probe" 2>/dev/null ||
    skip "this system does not let the case mount a disk (mount -t tmpfs failed)"
}

# Enters a tmpfs disk of size $1 (as mount takes it, 64k say) that holds
# write_notes's notes as Data.txt, and keeps a copy of them as ../before.
notes_on_small_disk() {
  need_mounts
  mount_here -t tmpfs -o size="$1" tmpfs "$work/disk" || fail "cannot mount a small disk"
  cd disk || fail "cannot enter the disk"
  write_notes Data.txt
  cp Data.txt ../before || fail "cannot keep a copy"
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
# the start that the disk has no room, refuses every add with that and
# ends normally; a file it made is gone, one that was there keeps its
# length and bytes and its records are shown, and the disk has as much
# free space as before. The file that was there is one the program made,
# cut short, or copied sparsely (its zeros take no disk).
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
    local free shown
    free=$(free_space)
    shown=$(rows)
    [ "$kind" = new ] || shown=$(shown_rows "${SEED[@]}")
    launch
    expect_start_message "$TEXT_NO_ROOM"
    expect "$(t dialog; t nobox; printf '%s\n' "$shown")" drv dialog :: nobox :: rows
    expect_refused_add "$TEXT_NO_ROOM" "$shown"
    expect "$(t exit 0)" drv close
    expect_exit_zero "$pid"
    case $kind in
      new)
        [ ! -e Data.txt ] || fail "a Data.txt of $(stat -c %s Data.txt) bytes is left"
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
# sees nothing. A bad magic is reported, neither copied nor repaired, and
# adds are refused with the same words; an empty file is an empty list;
# where there is no file, none can be made, and the media are read-only.
case_read_only_media() {
  need_mounts
  local kind shown start refused
  for kind in records bad_magic empty none; do
    note "$kind"
    mkdir -p "source/$kind" || fail "cannot make a folder"
    shown=0 start='' refused=$TEXT_READ_ONLY
    case $kind in
      records)
        drv makedb "source/$kind/Data.txt" 3
        shown=3
        ;;
      bad_magic)
        drv makedb "source/$kind/Data.txt" 3 :: poke "source/$kind/Data.txt" 0 0x21212121
        start=$TEXT_CORRUPT refused=$TEXT_CORRUPT
        ;;
      empty) : >"source/$kind/Data.txt" ;;
      none) start=$TEXT_READ_ONLY ;;
    esac || fail "cannot make the file"
    if [ -e "source/$kind/Data.txt" ]; then
      cp "source/$kind/Data.txt" "before-$kind" || fail "cannot keep a copy"
    fi
    { mount_here --bind "source/$kind" "$work/media/$kind" &&
      timeout 30 mount -o remount,bind,ro "$work/media/$kind"; } || fail "cannot mount the folder read-only"
    cd "media/$kind" || fail "cannot enter the media"
    launch
    local first=$pid
    if [ -n "$start" ]; then
      expect_start_message "$start"
    fi
    expect "$(t dialog; t nobox; made_rows "$shown")" drv dialog :: nobox :: rows
    expect_refused_add "$refused" "$(made_rows "$shown")"
    if [ "$kind" = records ]; then
      local first_win
      first_win=$(drv_field 2 pid) || fail "no pid for the first"
      expect_second_refused "$first_win"
    fi
    expect "$(t exit 0)" drv close
    expect_exit_zero "$first"
    if [ "$kind" = none ]; then
      [ ! -e Data.txt ] || fail "a Data.txt appeared on read-only media"
    else
      cmp -s "../../before-$kind" Data.txt || fail "the file on read-only media changed"
      [ ! -e "$FIRST_FOREIGN_COPY" ] || fail "a copy appeared on read-only media"
    fi
    cd "$work" || fail "cannot leave the media"
  done
}

# --- a Data.txt that Kestova did not make ----------------------------------

# A text file of notes named Data.txt, as a new user may have: while the
# message is up, not a byte of it and not its length has changed, and its
# bytes are already in a copy beside it; once the message is dismissed the
# list is empty and Data.txt is a database. A second such start keeps the
# first copy and makes one of its own.
case_foreign_file() {
  write_notes Data.txt
  cp Data.txt before || fail "cannot keep a copy"
  launch
  expect_start_box "$TEXT_CORRUPT"
  sleep 1
  cmp -s before Data.txt || fail "Data.txt changed while the message is up"
  [ "$(stat -c %s Data.txt)" -eq 127 ] ||
    fail "Data.txt is $(stat -c %s Data.txt) bytes long while the message is up"
  cmp -s before "$FIRST_FOREIGN_COPY" || fail "no copy of the notes while the message is up"
  drv dismiss || fail "cannot dismiss the message"
  expect "$(t dialog; t nobox; rows; t exit 0)" drv dialog :: nobox :: rows :: close
  expect_exit_zero "$pid"
  cmp -s before "$FIRST_FOREIGN_COPY" || fail "the copy does not hold the 127 bytes"
  expect "$(t header 0x4B657374 77 0)" lines_matching '^header' drv dumpdb Data.txt

  note "a second start on other notes"
  printf 'compost, twine, labels\n' >Data.txt || fail "cannot write the notes"
  cp Data.txt before-second || fail "cannot keep a copy"
  launch
  expect_start_message "$TEXT_CORRUPT"
  expect "$(t dialog; t nobox; rows; t exit 0)" drv dialog :: nobox :: rows :: close
  expect_exit_zero "$pid"
  cmp -s before "$FIRST_FOREIGN_COPY" || fail "the first copy was written over"
  cmp -s before-second "Data (not a database) 2.txt" || fail "the second notes have no copy"
}

# The same notes on a disk with no room left for a copy: nothing is
# rewritten once the message is dismissed, the list is empty, every add is
# refused, and Data.txt keeps every byte and its length; no part of a copy
# is left. A second copy started meanwhile is handed to the first.
case_foreign_file_no_room() {
  notes_on_small_disk 64k
  # Fills the disk to its last byte; head ends on the full disk.
  head -c 1M /dev/zero >filler 2>/dev/null
  [ "$(free_space)" -eq 0 ] || fail "the disk did not fill"
  launch
  expect_start_message "$TEXT_CORRUPT"
  expect "$(t dialog; t nobox; rows)" drv dialog :: nobox :: rows
  # The file is held all the same: a second copy is handed to this one.
  local first_win
  first_win=$(drv_field 2 pid) || fail "no pid for the first"
  expect_second_refused "$first_win"
  expect_refused_add "$TEXT_CORRUPT" "$(rows)"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  cmp -s ../before Data.txt || fail "Data.txt changed"
  [ ! -e "$FIRST_FOREIGN_COPY" ] || fail "a copy of $(stat -c %s "$FIRST_FOREIGN_COPY") bytes is left"
  cd "$work" || fail "cannot leave the disk"
}

# The same notes on a small disk with room for their copy but not for the
# 1,000,000 bytes of a database: once the message is dismissed the no-room
# words follow at once, nothing is rewritten or grown, the list is empty,
# every add is refused with the same words, and Data.txt keeps every byte
# and its length.
case_foreign_file_no_room_to_grow() {
  notes_on_small_disk 300k
  launch
  expect_start_message "$TEXT_CORRUPT"
  # The file cannot grow into a database, and the user hears so at once.
  expect_start_message "$TEXT_NO_ROOM"
  expect "$(t dialog; t nobox; rows)" drv dialog :: nobox :: rows
  cmp -s ../before Data.txt || fail "Data.txt changed once the message was dismissed"
  expect_refused_add "$TEXT_NO_ROOM" "$(rows)"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  cmp -s ../before Data.txt || fail "Data.txt changed"
  [ ! -e "$FIRST_FOREIGN_COPY" ] || cmp -s ../before "$FIRST_FOREIGN_COPY" ||
    fail "the copy does not hold the notes"
  cd "$work" || fail "cannot leave the disk"
}

# A bad magic over a chain whose fourth link leads outside the file: the
# header is rewritten once the message is dismissed, and the first add,
# which could only start a new chain over the old records, is refused with
# words that say an old chain lies behind the header, which the list does
# not show; not a byte of the old chain changes.
case_foreign_over_damaged_chain() {
  drv makedb Data.txt 5 :: poke Data.txt $((77 + 16528 * 3 + 4)) 0x7FFFFFF0 :: \
    poke Data.txt 0 0x21212121 || fail "cannot make the file"
  cp Data.txt before || fail "cannot keep a copy"
  launch
  expect_start_message "$TEXT_CORRUPT"
  expect "$(t dialog; t nobox; rows)" drv dialog :: nobox :: rows
  expect_refused_add "$TEXT_OLD_CHAIN_DAMAGED" "$(rows)"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  cmp -s -i 77 before Data.txt || fail "the old chain changed"
  cmp -s before "$FIRST_FOREIGN_COPY" || fail "the copy does not hold the file's bytes"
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
