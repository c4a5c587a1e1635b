#!/bin/bash
# Cases of a person at the program's edges: the next plant typed straight
# after an add, where the keys go in the list, and a second copy started
# in the same folder. Sourced by cases.sh, whose helpers they use; what
# they take from e2e.sh and cases.sh is listed at the top of cases.sh.
: "${exe:?}" "${driver:?}" "${shots?}" "${pid-}" "${status-}"

# After an add by mouse the focus is back in the common name box with its
# text selected: "Daisy" Tab "Bellis" and a click store the new pair, the
# boxes replaced, not appended to. A stray Space after an add goes into
# the box, where it shows, and stores nothing.
case_next_plant() {
  launch
  drv dialog >/dev/null || fail "no dialog"
  focus_dialog
  type_keys "Rose" && xdo key Tab && type_keys "Rosa canina"
  click_add
  wait_rows 1 || fail "the click added no row"
  expect "$(t focus 1002; t selection 1002 0 4 of 4)" drv focus :: selection 1002
  type_keys "Daisy" && xdo key Tab && type_keys "Bellis"
  click_add
  wait_rows 2 || fail "the second click added no row"
  cp Data.txt before
  xdo key space
  expect "$(t text 1002 " "; rows Daisy Bellis Rose "Rosa canina")" drv get 1002 :: rows
  cmp -s before Data.txt || fail "the stray Space changed the file"
  xdo key alt+F4
  expect_exit_zero "$pid"
  expect "$(stored Rose "Rosa canina" Daisy Bellis)" drv dumpdb Data.txt
}

# Clicks the button with the mouse.
click_add() {
  local centre x y
  centre=$(drv centre 1001) || fail "cannot find the button"
  read -r _ _ x y _ <<<"$centre"
  xdo mousemove "$x" "$y" click 1 || fail "cannot click the button"
}

# focus_pixels: how many pixels of the list in a screenshot are the colour
# a focus rectangle's dots make on the list's green (its inverse).
focus_pixels() {
  local rect x y w h
  rect=$(drv screenrect 5000) || return 1
  read -r _ x y w h < <(tr ',x' '  ' <<<"$rect")
  timeout 30 import -window root list.png || return 1
  count_colour list.png "${w}x${h}+${x}+${y}" 255 95 255
}

has_focus_rectangle() {
  dots=$(focus_pixels) && [ "$dots" -gt 0 ]
}
has_no_focus_rectangle() {
  dots=$(focus_pixels) && [ "$dots" -eq 0 ]
}

# Tab into the list, with no row selected, shows where the keys go: the
# top row has the focus (and its rectangle) without being selected, and an
# empty list draws the rectangle round its rows' room while it has the
# focus, and none once the focus has left.
case_list_focus() {
  launch
  drv dialog >/dev/null || fail "no dialog"
  focus_dialog
  local dots
  xdo key Tab Tab
  expect "$(t focus 5000)" drv focus
  wait_until 30 has_focus_rectangle || fail "the empty list shows no focus rectangle: $dots"
  [ -n "$shots" ] && cp list.png "$shots/list-focus.png"
  xdo key Tab
  expect "$(t focus 1001)" drv focus
  wait_until 30 has_no_focus_rectangle || fail "the list keeps its focus rectangle without the focus: $dots"
  expect "$(t added; t added)" drv add Fern "Pteridium aquilinum" :: add Oak Quercus
  focus_dialog
  xdo key Tab Tab
  expect "$(t focus 5000; t listfocus 0 selected 0)" drv focus :: listfocus
  wait_until 30 has_focus_rectangle || fail "the list with rows shows no focus rectangle: $dots"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
}

# A second copy in the same folder, while the first is minimised: after the
# in-use text it restores the first one's window and brings it to the
# front, then ends with status 0 and no dialog of its own; the file is
# unchanged. A copy in another folder is not taken for the first one's.
case_second_copy() {
  local first first_win
  start_first_with_fern
  expect "$(t iconic 1)" drv minimise
  expect_second_refused "$first_win"
  expect "$(t iconic 0)" drv --pid "$first_win" iconic
  cmp -s before Data.txt || fail "the second copy changed the first one's file"

  { mkdir other && cd other; } || fail "cannot enter another folder"
  launch
  local elsewhere=$pid
  expect "$(t dialog; t nobox; rows; t exit 0)" drv --not-pid "$first_win" dialog :: nobox :: rows :: close
  expect_exit_zero "$elsewhere"
  cd .. || fail "cannot leave the other folder"

  expect_first_kept_fern "$first" "$first_win"
}

# The same when the first started on notes named Data.txt, which it holds
# without a view until it has made them a database: the second copy is
# handed to the first, not shown as an empty list over it.
case_second_copy_after_notes() {
  write_notes Data.txt
  launch
  local first=$pid first_win
  expect_start_message "$TEXT_CORRUPT"
  first_win=$(drv_field 2 pid) || fail "no pid for the first"
  expect_second_refused "$first_win"
  expect "$(rows; t exit 0)" drv --pid "$first_win" rows :: close
  expect_exit_zero "$first"
}
