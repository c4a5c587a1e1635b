#!/bin/bash
# No wall at 60: a full file of the program's layout takes adds until its
# records lie packed, 7,351 of them, through the dialog alone; the program
# shows them in order after each restart, and plantdb agrees about the
# room at each stage. Sourced by cases.sh, whose helpers these use.
: "${pid-}" # set by launch, in cases.sh

readonly PACKED_CAPACITY=7351

# The list of names plantdb list gives for the file: the 60 that makedb
# wrote, then "Added k" / "Addita k" from 61 up to $1.
listed_after_adds() {
  local pairs k
  made_pairs 60
  printf '%s\t%s\n' "${pairs[@]}"
  for ((k = 61; k <= $1; k++)); do
    printf 'Added %s\tAddita %s\n' "$k" "$k"
  done
}

# One start that adds records $1 up to $2 with the driver's addmany, a
# thousand to a step, and closes.
add_in_one_start() {
  local from=$1 to=$2 upto
  launch
  expect "$(t dialog; t nobox)" drv dialog :: nobox
  while [ "$from" -le "$to" ]; do
    upto=$((from + 999 < to ? from + 999 : to))
    expect "$(t added $((upto - from + 1)))" drv addmany "$from" "$upto"
    from=$((upto + 1))
  done
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
}

case_room_past_60() { # timeout: 900
  drv makedb Data.txt 60 || fail "cannot make the file"
  expect "Data.txt: holding 60 records; room for 7291 more records" pdb check Data.txt

  # The 61st add makes room and shows its row at the top, with no box.
  local pairs
  made_pairs 60
  launch
  expect "$(t dialog; t nobox)" drv dialog :: nobox
  expect "$(t added; t nobox)" drv add "Added 61" "Addita 61" :: nobox
  expect "$(shown_rows "${pairs[@]}" "Added 61" "Addita 61")" drv rows
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  expect "Data.txt: holding 61 records; room for 7290 more records" pdb check Data.txt

  launch
  expect "$(shown_rows "${pairs[@]}" "Added 61" "Addita 61")" drv rows
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"

  # Each start stays well inside the time one start may take.
  local from
  for ((from = 62; from <= PACKED_CAPACITY; from += 2000)); do
    add_in_one_start "$from" $((from + 1999 < PACKED_CAPACITY ? from + 1999 : PACKED_CAPACITY))
  done
  expect "Data.txt: holding 7351 records; room for 0 more records (the file holds as many records as a database can)" \
    pdb check Data.txt

  # Full only now: the next add is refused and nothing changes.
  cp Data.txt full || fail "cannot copy the file"
  launch
  expect "$(t dialog; t nobox)" drv dialog :: nobox
  expect "$(t added 0; t box Error "$TEXT_FULL")" drv addmany 7352 7352
  drv dismiss || fail "cannot dismiss the message"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  cmp Data.txt full || fail "the refused add changed the file"

  local listed
  listed=$(pdb list Data.txt) || fail "plantdb list failed"
  [ "$listed" = "$(listed_after_adds "$PACKED_CAPACITY")" ] ||
    fail "plantdb list does not give every record in order"
  expect "Data.txt: holding 7351 records; room for 0 more records (the file holds as many records as a database can)" \
    pdb check Data.txt
}
