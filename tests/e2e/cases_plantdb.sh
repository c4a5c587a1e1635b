#!/bin/bash
# Room past 60 records: files that plantdb packs, put where Data.txt was,
# load in the program with every record in order and take the program's
# own adds after them. Sourced by cases.sh, whose helpers these use.
: "${pid-}" # set by launch, in cases.sh

readonly LAST_PACKED_OF_60=$((77 + 136 * 60)) # the last record compact writes for 60
readonly SLOT=16528                           # where the program puts each next node

# expected_adds FILE N: writes into FILE the nodes that N adds named
# "Added k" / "Addita k" leave after the packed 60, as the program lays
# them out: each SLOT after the one before, the last one linking nowhere.
expected_adds() {
  local file=$1 n=$2 k node pokes
  pokes=(poke "$file" $((LAST_PACKED_OF_60 + 4)) "$SLOT")
  for ((k = 1; k <= n; k++)); do
    node=$((LAST_PACKED_OF_60 + SLOT * k))
    pokes+=(:: poke "$file" "$node" 1 :: poke "$file" $((node + 4)) $((k < n ? SLOT : 0)))
  done
  drv "${pokes[@]}" >/dev/null || fail "cannot write the expected nodes"
  for ((k = 1; k <= n; k++)); do
    node=$((LAST_PACKED_OF_60 + SLOT * k))
    if ! printf 'Added %s' "$k" | dd of="$file" bs=1 seek=$((node + 8)) conv=notrunc status=none ||
      ! printf 'Addita %s' "$k" | dd of="$file" bs=1 seek=$((node + 72)) conv=notrunc status=none
    then
      fail "cannot write the expected names"
    fi
  done
}

# A full file in the program's layout, compacted: the program shows the 60
# in order, takes 59 adds exactly where it puts nodes, and shows all 119
# after a restart. (The add after those, which makes room in place, is a
# case of cases_room.sh.)
case_plantdb_compact_full() {
  drv makedb full.db 60 || fail "cannot make the file"
  local said
  said=$(pdb compact full.db Data.txt 2>&1) || fail "compact failed: $said"
  [ "$said" = "plantdb: Data.txt: 60 records kept from full.db, which has no damage; room for \
7291 more records" ] || fail "compact said: $said"
  cp Data.txt compacted || fail "cannot copy the file"

  local pairs adds=() added=() k
  made_pairs 60
  launch
  expect "$(t dialog; t nobox; shown_rows "${pairs[@]}")" drv dialog :: nobox :: rows
  for ((k = 1; k <= 59; k++)); do
    adds+=(add "Added $k" "Addita $k" ::)
    added+=("Added $k" "Addita $k")
  done
  expect "$(for ((k = 1; k <= 59; k++)); do t added; done)" drv "${adds[@]:0:${#adds[@]}-1}"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"

  cp compacted expected || fail "cannot copy the file"
  expected_adds expected 59
  cmp Data.txt expected || fail "the adds are not where the program puts them"
  expect "Data.txt: holding 119 records; room for 7232 more records" pdb check Data.txt

  launch
  expect "$(shown_rows "${pairs[@]}" "${added[@]}")" drv rows
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  cmp Data.txt expected || fail "the file changed after the restart"
}

# 500 records imported are packed: the program loads them all in order
# and takes adds after them, which a restart shows.
case_plantdb_import_500() {
  local pairs said
  made_pairs 500
  printf '%s\t%s\n' "${pairs[@]}" >list.txt
  said=$(pdb import list.txt Data.txt 2>&1) || fail "import failed: $said"
  [ "$said" = "plantdb: Data.txt: 500 records imported from list.txt" ] ||
    fail "import said: $said"
  expect "Data.txt: holding 500 records; room for 6851 more records" pdb check Data.txt

  launch
  expect "$(t dialog; t nobox; shown_rows "${pairs[@]}")" drv dialog :: nobox :: rows
  expect "$(t added; t added; t exit 0)" drv add Rowan "Sorbus aucuparia" :: \
    add Birch "Betula pendula" :: close
  expect_exit_zero "$pid"

  launch
  expect "$(shown_rows "${pairs[@]}" Rowan "Sorbus aucuparia" Birch "Betula pendula")" drv rows
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  expect "Data.txt: holding 502 records; room for 6849 more records" pdb check Data.txt
}

# A bad magic, which the program answers by writing a header of its own
# with no records: the old chain still lies behind it. check names the
# chain before and after, salvage keeps it, and the program shows it again.
case_plantdb_behind_rewritten_header() {
  drv makedb Data.txt 3 :: poke Data.txt 0 0x21212121 || fail "cannot make the file"
  local said status
  said=$(pdb check Data.txt)
  status=$?
  [ $status -eq 2 ] || fail "check of the bad magic ended with $status, not 2"
  [ "$said" = "Data.txt: corrupt: bad magic 21 21 21 21 (neither zero nor \"tseK\")
Data.txt: a chain of 3 records behind the bad magic" ] || fail "check said: $said"

  expect_corrupt_start
  expect "Data.txt: initialised, empty; room for 7348 more records
Data.txt: a chain of 3 records behind a rewritten header" pdb check Data.txt
  said=$(pdb salvage Data.txt new.db 2>&1) || fail "salvage failed: $said"
  [ "$said" = "plantdb: Data.txt: a chain of 3 records behind a rewritten header; it is kept
plantdb: new.db: 3 records kept from Data.txt, which has no damage" ] || fail "salvage said: $said"

  mv new.db Data.txt || fail "cannot move the new file into place"
  launch
  expect "$(t dialog; t nobox; made_rows 3)" drv dialog :: nobox :: rows
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
}
