#!/bin/bash
# Cases of using the program: starting, adding, typing and pasting names,
# the keyboard, its messages over damaged, full and shared files, and
# ending it the hard ways. Sourced by cases.sh, whose helpers they use;
# what they take from e2e.sh and cases.sh is listed at the top of cases.sh.
: "${exe:?}" "${driver:?}" "${DRIVER_TIMEOUT_MS:?}" "${pid-}" "${status-}"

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

# A name longer than the 63 characters a field keeps is never cut: the box
# takes it whole, however it came in (here set from outside), and the add
# is refused with the name's length, nothing stored. 63 characters are
# stored whole.
case_long_names() {
  local c63 c70 s63 s150
  c63=$(printf 'C%.0s' $(seq 63))
  c70=$(printf 'C%.0s' $(seq 70))
  s63=$(printf 'S%.0s' $(seq 63))
  s150=$(printf 'S%.0s' $(seq 150))
  launch
  local common scientific text
  for common in "$c70" "$c63"; do
    for scientific in "$s150" "$s63"; do
      [ "$common$scientific" != "$c63$s63" ] || continue
      text=$(text_too_many common 70)
      [ "$common" = "$c70" ] || text=$(text_too_many scientific 150)
      expect "$(t box Error "$text")" drv set 1002 "$common" :: set 1003 "$scientific" :: press
      drv dismiss || fail "cannot dismiss the message"
      expect "$(t nobox; rows; t text 1002 "$common"; t text 1003 "$scientific")" \
        drv nobox :: rows :: get 1002 :: get 1003
    done
  done
  expect "$(t added; rows "$c63" "$s63"; t exit 0)" drv add "$c63" "$s63" :: rows :: close
  expect_exit_zero "$pid"
  expect "$(stored "$c63" "$s63")" drv dumpdb Data.txt
}

# Real names of real length, typed key by key and pasted from another
# program's clipboard: far wider than a box shows, so the boxes scroll to
# take them. 63 characters typed or pasted are stored whole. A paste of 72
# is taken whole and refused at the add with its length, nothing stored;
# the refused box keeps its text selected, so that typing replaces it.
# After each add the focus is back in the common name box with its text
# selected: the next plant is typed straight in.
case_typed_and_pasted_names() {
  local c41="Northern lady fern of the eastern forests"
  local s63="Athyrium filix-femina (L.) Roth subsp. angustum (Willd.) Lawson"
  local c63="Giant sunflower of the Russian steppes, sown in May, cut in Oct"
  local s72="Cardiocrinum giganteum var. yunnanense (Leichtlin ex Elwes) Stearn 1948."
  local s32="Dryopteris filix-mas (L.) Schott"
  { [ ${#c41} -eq 41 ] && [ ${#s63} -eq 63 ] && [ ${#c63} -eq 63 ] && [ ${#s72} -eq 72 ]; } ||
    fail "the names are not of the lengths the case is about"
  launch
  drv dialog >/dev/null || fail "no dialog"

  # Focus starts in the common name box; the button is two Tabs past the
  # lower box, beyond the list.
  focus_dialog
  type_keys "$c41" && xdo key Tab && type_keys "$s63" && xdo key Tab Tab space
  wait_rows 1 || fail "the first typed pair added no row"
  expect "$(t focus 1002; t selection 1002 0 41 of 41)" drv focus :: selection 1002
  type_keys "$c63" && xdo key Tab
  paste_exact 1003 "$s63" && xdo key Tab Tab space
  wait_rows 2 || fail "the typed and pasted pair added no row"
  expect "$(t text 1002 "$c63"; t text 1003 "$s63")" drv get 1002 :: get 1003

  xdo key Tab && paste_exact 1003 "$s72"
  expect "$(t box Error "$(text_too_many scientific 72)")" drv press
  drv dismiss || fail "cannot dismiss the message"
  expect "$(t nobox; t text 1003 "$s72"; t focus 1003; t selection 1003 0 72 of 72)" \
    drv nobox :: get 1003 :: focus :: selection 1003
  type_keys "$s32" && xdo key Tab Tab space
  wait_rows 3 || fail "the mended pair added no row"

  local pairs=("$c41" "$s63" "$c63" "$s63" "$c63" "$s32")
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
  expect_start_message "$TEXT_CORRUPT"
  expect "$(t dialog; t nobox; rows)" drv dialog :: nobox :: rows
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
}

# A bad magic: while the user reads the message, the file is as it was and
# its bytes are already in a copy beside it, so that a user who ends the
# program then has lost nothing; once the box is dismissed, only the
# header is rewritten. The old chain lies behind that header, and the
# first add takes it up: the list then shows all that the file holds, as
# the next start does.
case_corrupt_magic() {
  drv makedb Data.txt 3 :: poke Data.txt 0 0x21212121 || fail "cannot make the file"
  cp Data.txt before
  launch
  expect_start_box "$TEXT_CORRUPT"
  local second
  for second in 1 2; do
    sleep 1
    cmp -s before Data.txt || fail "the file changed $second s into the message"
  done
  cmp -s before "$FIRST_FOREIGN_COPY" || fail "no copy of the file's bytes while the message is up"
  drv dismiss || fail "cannot dismiss the message"
  expect "$(t dialog; t nobox; rows)" drv dialog :: nobox :: rows
  # Read beside the program, which holds the file: magic, size, firstNode.
  expect " 74 73 65 4b 4d 00 00 00 00 00 00 00" od -An -v -tx1 -N12 Data.txt
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  expect "$(t header 0x4B657374 77 0)" lines_matching '^header' drv dumpdb Data.txt
  # Only the header is rewritten; the old nodes stay where they were.
  cmp -s -i 77 before Data.txt || fail "bytes after the header changed"
  cmp -s before "$FIRST_FOREIGN_COPY" || fail "the copy changed"

  local taken_up
  taken_up=$(shown_rows "Plant 1" "Planta 1" "Plant 2" "Planta 2" "Plant 3" "Planta 3" \
    Oak "Quercus robur")
  launch
  expect "$(t dialog; t nobox; rows; t added)" drv dialog :: nobox :: rows :: add Oak "Quercus robur"
  expect "$taken_up"$'\n'"$(t exit 0)" drv rows :: close
  expect_exit_zero "$pid"
  launch
  expect "$taken_up"$'\n'"$(t exit 0)" drv rows :: close
  expect_exit_zero "$pid"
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
  drv makepacked Data.txt 7351 || fail "cannot make the file"
  cp Data.txt before
  local shown
  shown=$(made_rows 7351)
  launch
  expect "$shown" drv rows
  local centre x y covered
  centre=$(drv centre 1001) || fail "cannot find the button"
  read -r _ _ x y covered <<<"$centre"
  xdo mousemove "$x" "$y" click 1 || fail "cannot click the button"
  local one_box
  one_box=$(t boxes 1; t box Error "$TEXT_FULL"; t owner dialog; t dialogenabled 0)
  expect "$(t box Error "$TEXT_FULL")" drv box
  expect "$one_box" drv boxes
  covered=$(drv_field 5 centre 1001) || fail "cannot find the button"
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

case_second_instance() {
  local first first_win
  start_first_with_fern
  expect_second_refused "$first_win"
  cmp -s before Data.txt || fail "the second instance changed the first one's file"

  expect_first_kept_fern "$first" "$first_win"
}

case_data_is_a_folder() {
  mkdir Data.txt
  launch
  expect_start_message "$TEXT_NOT_OPENED"
  expect_refused_add "$TEXT_NOT_OPENED" "$(rows)"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
  { [ -d Data.txt ] && [ -z "$(ls -A Data.txt)" ]; } || fail "Data.txt is no longer an empty folder"
}

# Real keys, as a first-time user presses them: what is typed right after
# the start, a slip of the space bar included, goes into the common name
# box and stores nothing. Tab walks the boxes, then the list, whose arrow
# keys scroll it, then the button, where Space adds; the new record is
# scrolled into view. Esc does nothing and Alt+F4 closes.
case_keyboard() {
  drv makedb Data.txt 20 || fail "cannot make the file"
  cp Data.txt before
  local shown pairs
  made_pairs 20
  shown=$(shown_rows "${pairs[@]}")
  launch
  drv dialog >/dev/null || fail "no dialog"
  focus_dialog
  xdo key space && type_keys Fern
  expect "$(t focus 1002; t text 1002 " Fern"; printf '%s\n' "$shown")" drv focus :: get 1002 :: rows
  cmp -s before Data.txt || fail "typing after the start changed the file"
  xdo key Home shift+End BackSpace && type_keys Fern && xdo key Tab && type_keys Pteridium
  expect "$(t focus 1003; t text 1002 Fern; t text 1003 Pteridium)" drv focus :: get 1002 :: get 1003
  xdo key Tab
  expect "$(t focus 5000)" drv focus
  local top page
  read -r _ top _ page _ < <(drv top) || fail "cannot read the list's scroll state"
  { [ "$top" -eq 0 ] && [ "$page" -gt 0 ] && [ "$page" -lt 20 ]; } ||
    fail "the list starts at row $top with $page rows a page; the case needs more rows than a page"
  local i
  for ((i = 0; i < page + 2; i++)); do
    xdo key Down || fail "cannot press Down"
  done
  wait_until 30 list_top_is_not 0 || fail "Down did not scroll the list"
  xdo key End
  wait_until 30 list_top_is $((20 - page)) || fail "End did not scroll the list to its end"
  xdo key Tab
  expect "$(t focus 1001)" drv focus
  xdo key space
  wait_rows 21 || fail "Space on the button did not add a row"
  # The add hands the focus back to the common name, its text selected.
  expect "$(t top 0 perpage "$page" rows 21; t focus 1002; t selection 1002 0 4 of 4)" \
    drv top :: focus :: selection 1002
  xdo key Escape
  expect "$(t alive 1; t nobox; shown_rows "${pairs[@]}" Fern Pteridium)" drv alive :: nobox :: rows
  xdo key alt+F4
  expect_exit_zero "$pid"
  launch
  expect "$(shown_rows "${pairs[@]}" Fern Pteridium; t exit 0)" drv rows :: close
  expect_exit_zero "$pid"
}

# True when the list's top row is $1, or is not.
list_top_is() {
  [ "$(drv top | cut -f2)" = "$1" ]
}
list_top_is_not() {
  ! list_top_is "$1"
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

case_kill_cycle() { # timeout: 300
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

# paste_exact BOX TEXT: puts TEXT on the X clipboard as a Linux program
# would, exactly as given, and pastes it into the focused box BOX, again
# while Wine's clipboard has not caught up with X's (it lags by a second
# or more, most of all on its first use). The clipboard's owner is ended
# with the case.
paste_exact() {
  printf '%s' "$2" | timeout "$STEP_LIMIT" xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  started+=("$!")
  local tries
  for ((tries = 0; tries < 10; tries++)); do
    sleep 0.5
    xdo key Home shift+End ctrl+v || fail "cannot paste '$2'"
    [ "$(drv getw "$1")" = "$(t text "$1" "$2")" ] && return 0
  done
  fail "pasting '$2' into box $1 gave: $(drv getw "$1")"
}

# refused_add TEXT COMMON SCIENTIFIC: the button is pressed with these
# names in the boxes (as UTF-8) and refused with TEXT; no row comes, the
# boxes keep what they held, and the focus is on the box named.
refused_add() {
  local box=1002
  case $1 in
    "$TEXT_SCIENTIFIC_UNSTORABLE" | "$TEXT_SCIENTIFIC_INVISIBLE" | "$TEXT_SCIENTIFIC_TOO_LONG")
      box=1003
      ;;
  esac
  expect "$(t text 1002 "$2"; t text 1003 "$3")" drv getw 1002 :: getw 1003
  expect "$(t box "${box_caption:-Error}" "$1")" drv press
  expect "$(rows)" drv --with-box 1 rows
  drv dismiss || fail "cannot dismiss the message"
  expect "$(t nobox; rows; t text 1002 "$2"; t text 1003 "$3"; t focus "$box")" \
    drv nobox :: rows :: getw 1002 :: getw 1003 :: focus
}

# Names with letters that the code page (Windows-1252 here) lacks are
# refused, pasted exactly from a Linux program, and nothing is stored; a
# letter it has is stored as its one byte. So are names with a tab, which
# two cells copied from a spreadsheet bring and the box does not show.
case_unstorable_names() {
  launch
  expect "$(t dialog; t acp 1252)" drv dialog :: acp
  focus_dialog
  paste_exact 1002 "Łubin trwały" && xdo key Tab && type_keys "Lupinus perennis"
  refused_add "$TEXT_COMMON_UNSTORABLE" "Łubin trwały" "Lupinus perennis"
  # The focus is in the common name box: Tab round to it selects its text.
  xdo key Tab Tab Tab Tab && type_keys "Olive" && xdo key Tab && paste_exact 1003 "Ελιά"
  refused_add "$TEXT_SCIENTIFIC_UNSTORABLE" "Olive" "Ελιά"
  xdo key Tab Tab Tab && paste_exact 1002 "桜" && xdo key Tab && type_keys "Prunus serrulata"
  refused_add "$TEXT_COMMON_UNSTORABLE" "桜" "Prunus serrulata"
  xdo key Tab Tab Tab Tab && paste_exact 1002 $'Rosa canina\tDog rose' && xdo key Tab &&
    type_keys "Rosa canina"
  refused_add "$TEXT_COMMON_INVISIBLE" $'Rosa canina\tDog rose' "Rosa canina"
  xdo key Tab Tab Tab Tab && type_keys "Dog rose" && xdo key Tab && paste_exact 1003 $'Rosa\tcanina'
  refused_add "$TEXT_SCIENTIFIC_INVISIBLE" "Dog rose" $'Rosa\tcanina'
  xdo key Tab Tab Tab && paste_exact 1002 "Bärlauch" && xdo key Tab && type_keys "Allium ursinum"
  expect "$(t added)" drv press
  local baerlauch
  baerlauch=$(cp1252 "Bärlauch")
  [ "$(printf '%s' "$baerlauch" | wc -c)" -eq 8 ] || fail "Bärlauch is not 8 bytes in Windows-1252"
  expect "$(rows "$baerlauch" "Allium ursinum"; t exit 0)" drv rows :: close
  expect_exit_zero "$pid"
  expect "$(stored "$baerlauch" "Allium ursinum")" drv dumpdb Data.txt
}

# In a double-byte code page (932, Japanese) a character may take two of
# the 63 bytes a name keeps while the box counts characters: a name whose
# bytes do not fit is refused rather than cut, and one that fills the 63
# bytes exactly is stored whole.
case_double_byte_names() {
  # shellcheck disable=SC2034 # read by launch and drv
  wine_as=(env LC_ALL=ja_JP.UTF-8)
  # The system's own caption of a box without one, in Japanese (CP932).
  local box_caption=$'\x83\x47\x83\x89\x81\x5b'
  launch
  expect "$(t dialog; t acp 932)" drv dialog :: acp
  local k kanji='' fits long sakura=$'\x8d\xf7'
  for ((k = 0; k < 31; k++)); do
    kanji+="桜"
  done
  fits="${kanji}a" long="${kanji}ab"
  focus_dialog
  paste_exact 1002 "$long" && xdo key Tab && type_keys "Prunus"
  refused_add "$TEXT_COMMON_TOO_LONG" "$long" "Prunus"
  xdo key Tab Tab Tab Tab && type_keys "Sakura" && xdo key Tab && paste_exact 1003 "$long"
  refused_add "$TEXT_SCIENTIFIC_TOO_LONG" "Sakura" "$long"
  paste_exact 1003 "$fits"
  expect "$(t added)" drv press
  local stored_name=''
  for ((k = 0; k < 31; k++)); do
    stored_name+=$sakura
  done
  stored_name+=a
  expect "$(rows Sakura "$stored_name"; t exit 0)" drv rows :: close
  expect_exit_zero "$pid"
  expect "$(stored Sakura "$stored_name")" drv dumpdb Data.txt
}
