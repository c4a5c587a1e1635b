#!/bin/bash
# Cases of how the program looks: its controls against the dialog's font,
# its layout, and the screenshot, taken in a virtual desktop where Wine
# draws the caption and frame. Sourced by cases.sh, whose helpers they use;
# what they take from e2e.sh and cases.sh is listed at the top of cases.sh.
: "${repo:?}" "${prefix:?}" "${exe:?}" "${driver:?}" "${own_wine_env:?}" "${pid-}" "${wine_as-}"

readonly BUTTON_TOP=219 # list top 3 + height 210 + a gap of 6

# The controls below the list hold what the dialog's real font draws: the
# button its caption with room for the focus rectangle, each box a whole
# line, descenders included. At the prefix's own 96 dpi the list is where
# and as large as the template has it; at 144 and 192 dpi (each in a
# prefix of its own, made once beside the shared one and kept) the list's
# place, size, columns and rows are those of 96 dpi scaled by dpi/96,
# within a pixel, and every control is inside the client area. A
# screenshot of each is left with the others.
case_fit_to_font() { # timeout: 300
  local fits layout dpi base_row=''
  fits=$(t fit 1001 width ok; t fit 1001 height ok; t fit 1002 height ok; t fit 1003 height ok)
  for dpi in 96 144 192; do
    note "$dpi dpi"
    if [ "$dpi" != 96 ]; then
      [ ${#wine_as[@]} -eq 0 ] || end_own_wine
      own_wine env WINEPREFIX="$prefix-${dpi}dpi"
      timeout 60 "${wine_as[@]}" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
        /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || fail "cannot set the prefix's dpi"
    fi
    [ -n "$base_row" ] || drv makedb Data.txt 3 || fail "cannot make the file"
    launch
    expect "$fits" drv fontfit
    layout=$(drv layout) || fail "no layout: $layout"
    if [ -z "$base_row" ]; then
      base_row=$(drv_field 2 rowheight) || fail "no row height"
    fi
    local row
    # At 96 dpi the template's places leave the button where the dialog
    # moves it; at more, they may leave it below the list already.
    expect_scaled_look "$dpi" "$layout" "$base_row" "$([ "$dpi" = 96 ] && echo "$BUTTON_TOP")"
    note "client $(awk -F'\t' '$1 == "client" { print $2 }' <<<"$layout"), rows $row pixels high"
    [ -n "$shots" ] && timeout 30 import -window root "$shots/dpi-$dpi.png"
    expect "$(t exit 0)" drv close
    expect_exit_zero "$pid"
  done
}

# Moved to a monitor of another DPI (WM_DPICHANGED, which Wine itself does
# not send, so the driver sends it as Windows would), the dialog lays
# itself out again for it: the list's place, size, columns and rows are
# those of 96 dpi scaled, every control is inside the client area at the
# size suggested; back at 96 dpi, everything is where it was.
case_dpi_changed() {
  drv makedb Data.txt 3 || fail "cannot make the file"
  launch
  local base base_row row
  base=$(drv layout) || fail "no layout: $base"
  base_row=$(drv_field 2 rowheight) || fail "no row height"
  expect "$(t dpichanged 144)" drv dpichanged 144 96
  local layout
  layout=$(drv layout) || fail "no layout: $layout"
  expect_scaled_look 144 "$layout" "$base_row"
  expect "$(t dpichanged 96)" drv dpichanged 96 144
  layout_is "$base" || fail "back at 96 dpi the layout is $(drv layout), not $base"
  expect "$(t column 0 fmt=2 width=200 "Common Name"; t column 1 fmt=2 width=200 \
    "Scientific Name"; t rowheight "$base_row")" drv columns :: rowheight
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
}

# scaled PIXELS DPI: PIXELS at 96 dpi, at DPI, rounded as MulDiv rounds.
scaled() {
  echo $((($1 * $2 + 48) / 96))
}

# near VALUE NUMERATOR DENOMINATOR: VALUE is within a pixel of the fraction.
near() {
  local diff=$(($1 * $3 - $2))
  [ "${diff#-}" -le "$3" ]
}

# expect_scaled_look DPI LAYOUT BASE_ROW [TOP]: at DPI, the list's place
# and size in LAYOUT and its columns are the template's scaled by DPI/96,
# and its rows (which it sets `row` to) within a pixel of BASE_ROW, their
# height at 96 dpi, scaled; TOP as check_layout's.
expect_scaled_look() {
  local dpi=$1 width
  check_layout "$2" "${4:-}" "" \
    "$(scaled 3 "$dpi"),$(scaled 3 "$dpi") $(scaled 700 "$dpi")x$(scaled 210 "$dpi")"
  width=$(scaled 200 "$dpi")
  expect "$(t column 0 fmt=2 width="$width" "Common Name"; t column 1 fmt=2 width="$width" \
    "Scientific Name")" drv columns
  row=$(drv_field 2 rowheight) || fail "no row height"
  near "$row" $((dpi * $3)) 96 || fail "rows are $row pixels high at $dpi dpi, $3 at 96"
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
  counts=$(pixels_of "$image" "${w}x${h}+${x}+${y}" | sort | uniq -c | sort -rn)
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

# check_layout LAYOUT [TOP [SIZED [LIST]]]: the button lies below the list
# (TOP: exactly at TOP, where the dialog had to move it) and the boxes
# below it in order, all inside the dialog, visible, and out from under the
# list. The list is at its place and size in the template ("3,3 700x210",
# or LIST at another dpi), unless SIZED is given for a window that was
# resized.
check_layout() {
  local list=${4:-3,3 700x210}
  awk -F'\t' -v top="$2" -v least="$BUTTON_TOP" -v sized="${3:-}" -v place="${list% *}" \
    -v size="${list#* }" '
    $1 == "control" {
      split($3, p, ","); split($4, s, "x")
      y[$2] = p[2]; bottom[$2] = p[2] + s[2]
      if ($5 != "visible=1" || $6 != "inside=1" || $7 != "underlist=0") {
        print "control " $2 " is hidden, outside or under the list: " $0; bad = 1
      }
      if ($2 == 5000 && ($3 != place || (sized == "" && $4 != size))) {
        print "the list is at " $3 " size " $4; bad = 1
      }
    }
    END {
      if (top != "" && y[1001] != top) { print "the button top is " y[1001] ", not " top; bad = 1 }
      if (sized == "" && y[1001] < least) { print "the button top is " y[1001] ", above " least; bad = 1 }
      if (y[1001] < bottom[5000]) { print "the button is not below the list"; bad = 1 }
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
  # Extended styles 0x4431: grid lines, header drag and drop, full-row
  # select, label tips and info tips. Wine 8 keeps the tip bits and shows no
  # tip, so the bits are what can be seen here.
  local look
  look=$(
    t class SysListView32
    t textcolor 0x00FFFF00
    t bkcolor 0x0000A000
    t textbkcolor 0x0000A000
    t exlvstyle 0x4431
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
  # The rows are in the list before they are painted: shoot until the
  # paint shows, within a bound.
  wait_until 30 shoot_text_in_list || fail "no cyan text in the list after three adds: $pixels"
  [ "${pixels% *}" = "0,160,0" ] || fail "list with rows: the dominant colour is ${pixels% *}"
  [ -n "$shots" ] && cp screenshot.png "$shots/screenshot.png"

  expect "$(t exit 0)" ddrv close
  # shellcheck disable=SC2034 # run by e2e.sh when the case ends
  at_end=''
}

# The empty boxes show grey hints that say which is which, the upper one
# while it has the focus too; a box with text shows the text instead.
case_cue_banners() {
  launch
  expect "$(t cue 1002 "Common name"; t cue 1003 "Scientific name"; t focus 1002)" \
    drv cue 1002 :: cue 1003 :: focus
  focus_dialog
  local id
  for id in 1002 1003; do
    wait_until 30 shoot_box "$id" || fail "box $id shows no grey hint: $box_pixels"
  done
  [ -n "$shots" ] && cp screen.png "$shots/cue-banners.png"
  drv set 1002 Oak :: set 1003 Quercus || fail "cannot set the boxes' text"
  for id in 1002 1003; do
    wait_until 30 shoot_box "$id" black || fail "box $id shows no black text: $box_pixels"
  done
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
}

# Takes screen.png and sets box_pixels to "GREY BLACK": how many pixels
# inside box $1's frame are grey and how many black. True when it shows
# grey and no black, or with $2 = black, black text: more black than the
# caret's line of a focused box.
shoot_box() {
  local rect x y w h
  rect=$(drv screenrect "$1") || return 1
  read -r _ x y w h < <(tr ',x' '  ' <<<"$rect")
  timeout 30 import -window root screen.png || return 1
  box_pixels=$(pixels_of screen.png "$((w - 6))x$((h - 6))+$((x + 3))+$((y + 3))" |
    awk '$1 == $2 && $2 == $3 && $1 > 40 && $1 < 220 { grey++ }
      $1 < 40 && $2 < 40 && $3 < 40 { black++ } END { print grey + 0, black + 0 }')
  note "box $1: grey and black pixels $box_pixels"
  if [ "${2:-}" = black ]; then
    [ "${box_pixels#* }" -gt 30 ]
  else
    [ "${box_pixels% *}" -gt 0 ] && [ "${box_pixels#* }" -eq 0 ]
  fi
}

# sizes LAYOUT: "CLIENT_W CLIENT_H LIST_W LIST_H GAP", GAP being the room
# between the list's bottom and the button's top.
sizes() {
  awk -F'\t' '$1 == "client" { split($2, c, "x") }
    $1 == "control" { split($3, p, ","); split($4, s, "x"); y[$2] = p[2]; w[$2] = s[1]; h[$2] = s[2] }
    END { print c[1], c[2], w[5000], h[5000], y[1001] - (y[5000] + h[5000]) }' <<<"$1"
}

# True once the client area is larger than in LAYOUT $1.
client_grown() {
  local now base_w base_h w h
  now=$(drv layout) || return 1
  read -r base_w base_h _ <<<"$(sizes "$1")"
  read -r w h _ <<<"$(sizes "$now")"
  [ "$w" -gt "$base_w" ] && [ "$h" -gt "$base_h" ]
}

layout_is() {
  [ "$(drv layout | grep -v '^window\|^listscreen')" = "$(grep -v '^window\|^listscreen' <<<"$1")" ]
}

# Clicks the caption's maximise (or restore) button with the mouse.
click_max_button() {
  local button x y
  button=$(drv maxbutton) || fail "cannot find the maximise button"
  read -r _ x y <<<"$button"
  xdo mousemove "$x" "$y" click 1 || fail "cannot click the maximise button"
}

# The window grows usefully and shrinks safely. Maximised, the list takes
# all the room the client area gained, its two columns share its whole
# width between them, and the controls stay below it, as far below as
# before; restored, everything is where it was, the columns 200 pixels
# each again. Made as small as it goes, every control is
# still whole inside the client area, below the list.
case_resize() {
  launch
  local base
  base=$(drv layout) || fail "no layout: $base"
  check_layout "$base" "$BUTTON_TOP"
  click_max_button
  wait_until 50 client_grown "$base" || fail "the window did not grow: $(drv layout)"
  local big base_w base_h list_w list_h gap w h lw lh g
  big=$(drv layout) || fail "no layout: $big"
  check_layout "$big" "" sized
  read -r base_w base_h list_w list_h gap <<<"$(sizes "$base")"
  read -r w h lw lh g <<<"$(sizes "$big")"
  note "client ${base_w}x$base_h, list ${list_w}x$list_h; maximised ${w}x$h, list ${lw}x$lh"
  { [ $((lw - list_w)) -eq $((w - base_w)) ] && [ $((lh - list_h)) -eq $((h - base_h)) ]; } ||
    fail "the list is ${lw}x$lh in a client area of ${w}x$h; it was ${list_w}x$list_h in ${base_w}x$base_h"
  [ "$g" -eq "$gap" ] || fail "the button is $g pixels below the list, not $gap"
  # The list's client area is its width less its 2-pixel edge on each
  # side; it has no rows, so no scroll bar.
  local half=$(((lw - 4) / 2))
  expect "$(t column 0 fmt=2 width="$half" "Common Name"; t column 1 fmt=2 \
    width=$((lw - 4 - half)) "Scientific Name")" drv columns
  [ -n "$shots" ] && timeout 30 import -window root "$shots/maximised.png"
  click_max_button
  wait_until 50 layout_is "$base" || fail "restored, the layout is not the template's: $(drv layout)"
  expect "$(t column 0 fmt=2 width=200 "Common Name"; t column 1 fmt=2 width=200 "Scientific Name")" \
    drv columns

  drv resize 1 1 || fail "cannot make the window small"
  local small
  small=$(drv layout) || fail "no layout: $small"
  check_layout "$small" "" sized
  read -r w h lw lh g <<<"$(sizes "$small")"
  note "smallest: client ${w}x$h, list ${lw}x$lh"
  [ -n "$shots" ] && timeout 30 import -window root "$shots/smallest.png"
  { [ "$w" -lt "$base_w" ] && [ "$h" -lt "$base_h" ]; } || fail "the window did not shrink: ${w}x$h"
  [ "$g" -eq "$gap" ] || fail "the button is $g pixels below the list, not $gap"
  expect "$(t exit 0)" drv close
  expect_exit_zero "$pid"
}

# --- run.sh's display: a desktop with a window manager, or none ----------

# True once a window manager runs on the display.
wm_running() {
  timeout 10 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# The one visible Kestova window on display $1, in $window.
find_window_on() {
  window=$(DISPLAY=$1 timeout 10 xdotool search --onlyvisible --name '^Kestova$' 2>/dev/null) &&
    [ "$(wc -w <<<"$window")" -eq 1 ]
}

window_is_active() {
  xdo windowactivate "$1" 2>/dev/null
  [ "$(xdo getactivewindow 2>/dev/null)" = "$1" ]
}

override_redirect() {
  DISPLAY=$1 timeout 10 xwininfo -id "$2" | awk -F': *' '/Override Redirect State/ { print $2 }'
}

# active_caption_pixels DISPLAY: how many pixels of a line across the
# Kestova window's caption, on DISPLAY, have the prefix's colour of an
# active caption (50,150,250); an inactive one is grey.
active_caption_pixels() {
  local layout x y w
  # Read whole before it is searched, so that a driver that failed fails.
  layout=$(env DISPLAY="$1" "${wine_as[@]}" timeout "$STEP_LIMIT" wine "$driver" \
    --timeout "$DRIVER_TIMEOUT_MS" layout) || return 1
  read -r x y w _ < <(awk -F'\t' '$1 == "window" { print $2, $3 }' <<<"$layout" | tr ',x' '  ')
  DISPLAY=$1 timeout 30 import -window root caption.png || return 1
  count_colour caption.png "$((w - 80))x1+$((x + 4))+$((y + 10))" 50 150 250
}

# True once the caption on display $1 is drawn active.
caption_active_on() {
  caption=$(active_caption_pixels "$1") && [ "$caption" -gt 0 ]
}

# Starts the program as run.sh does, with the display that $1 names
# ("" for none), in the case's folder; its output goes to run.out.
run_like_run_sh() {
  local display=(-u DISPLAY)
  [ -n "$1" ] && display=(DISPLAY="$1")
  # shellcheck disable=SC2016 # the inner shell expands its own $1 and $2
  timeout "$PROGRAM_LIMIT" env "${display[@]}" "${wine_as[@]}" \
    bash -c '. "$1" && run_on_desktop "$2"' _ "$repo/scripts/wine-env.sh" "$exe" \
    </dev/null >run.out 2>&1 &
  pid=$!
  started+=("$pid")
}

# What run.sh does for the display it finds, in a prefix of the case's
# own that serves all three in turn. On a display without a window manager
# Wine draws the window's caption and frame itself (unmanaged), and the
# close box in that caption closes it. With a window manager on the
# display the window is a managed one: the manager lists it for its
# taskbar and Alt+Tab, it is not drawn above everything, and Alt+F4 closes
# it with the program's exit status 0. Without a display, run.sh starts a
# virtual one where Wine draws the window itself, unmanaged, as the tests
# do.
case_desktop() {
  command -v openbox >/dev/null || skip "no window manager (openbox) to run on the display"
  # Made once beside the shared prefix and kept; no server of its own is
  # kept up, so that each run ends when its program has.
  wine_as=(env WINEPREFIX="$prefix-desktop")
  # shellcheck disable=SC2034 # run by e2e.sh when the case ends
  at_end=end_own_wine
  # shellcheck disable=SC2016 # the inner shell expands its own $1
  timeout 120 "${wine_as[@]}" bash -c '. "$1" && ensure_wine_prefix' _ "$own_wine_env" ||
    fail "cannot make the prefix"

  note "no window manager on $DISPLAY"
  ! wm_running || fail "a window manager already runs on $DISPLAY"
  run_like_run_sh "$DISPLAY"
  wait_until 300 find_window_on "$DISPLAY" || fail "no Kestova window: $(cat run.out)"
  [ "$(override_redirect "$DISPLAY" "$window")" = yes ] ||
    fail "the window waits for a window manager that is not there"
  local caption
  wait_until 30 caption_active_on "$DISPLAY" ||
    fail "the caption is not drawn active, though the window has the keys: $caption pixels"
  close_by_button
  expect_exit_zero "$pid"
  timeout 30 "${wine_as[@]}" wineserver -w

  note "a window manager on $DISPLAY"
  timeout "$PROGRAM_LIMIT" openbox --sm-disable >openbox.log 2>&1 &
  local manager=$!
  started+=("$manager")
  wait_until 100 wm_running || fail "openbox did not start: $(cat openbox.log)"
  run_like_run_sh "$DISPLAY"
  wait_until 300 find_window_on "$DISPLAY" || fail "no Kestova window: $(cat run.out)"
  [ "$(override_redirect "$DISPLAY" "$window")" = no ] ||
    fail "the window is unmanaged (override-redirect) under a window manager"
  wait_until 50 sh -c "timeout 10 xprop -root _NET_CLIENT_LIST | grep -qi '$(printf '0x%x' "$window")\\b'" ||
    fail "the window manager does not list the window: $(xprop -root _NET_CLIENT_LIST)"
  # A window manager on a loaded machine may take a while to hand the
  # window the focus, and a key pressed before then goes elsewhere: press
  # Alt+F4 only once the window is the active one, and again, as a user
  # would, if the first press was lost (a window that ignores Alt+F4 still
  # ignores all three).
  local presses
  for ((presses = 0; presses < 3; presses++)); do
    wait_until 100 window_is_active "$window" || fail "the window manager does not activate the window"
    xdo key alt+F4 || fail "cannot press Alt+F4"
    wait_until 50 ended "$pid" && break
  done
  expect_exit_zero "$pid"
  kill "$manager"
  timeout 30 "${wine_as[@]}" wineserver -w

  note "no display"
  run_like_run_sh ""
  local virtual
  wait_until 300 grep -q '^No display: Kestova runs in a virtual one' run.out ||
    fail "run.sh started no virtual display: $(cat run.out)"
  virtual=$(sed -n 's/^No display: Kestova runs in a virtual one (\(:[0-9]*\))\.$/\1/p' run.out)
  wait_until 300 find_window_on "$virtual" || fail "no Kestova window on $virtual"
  [ "$(override_redirect "$virtual" "$window")" = yes ] ||
    fail "the window on the virtual display is managed, with no manager to handle it"
  wait_until 30 caption_active_on "$virtual" ||
    fail "the caption on the virtual display is not drawn active: $caption pixels"
  expect "$(t exit 0)" env DISPLAY="$virtual" "${wine_as[@]}" timeout "$STEP_LIMIT" wine "$driver" \
    --timeout "$DRIVER_TIMEOUT_MS" close
  # run.sh waits for Wine's helpers before it ends its display.
  wait_until 600 ended "$pid" || fail "run.sh did not end"
  wait "$pid" || fail "run.sh ended with status $?"
  ! DISPLAY=$virtual timeout 5 xprop -root >/dev/null 2>&1 || fail "the virtual display $virtual is still up"
}
