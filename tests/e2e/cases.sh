# The cases, sourced by e2e.sh inside the case's own empty folder. A case
# is a function case_NAME; it fails through `fail`, and every program it
# starts goes into `started` so that it is ended when the case ends.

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

# Empty, or the command that runs Wine as another user (see read_only).
as_user=()

drv() {
    timeout "$STEP_LIMIT" "${as_user[@]}" wine "$driver" --timeout "$DRIVER_TIMEOUT_MS" "$@"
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
    timeout "$PROGRAM_LIMIT" "${as_user[@]}" wine "$exe" </dev/null >>program.log 2>&1 &
    pid=$!
    started+=("$pid")
}

ended() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
    [ "$state" = Z ]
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
    local k=0 offset=77 n=$(($# / 2))
    if [ $# -gt 0 ]; then
        node 77 1 16528 "" ""
    fi
    while [ $# -gt 0 ]; do
        k=$((k + 1))
        offset=$((77 + 16528 * k))
        node $offset 1 $([ $k -lt $n ] && echo 16528 || echo 0) "$1" "$2"
        shift 2
    done
    t stray 0
}

# Rows and records as the driver's makedb writes them: "Plant k"/"Planta k".
made_pairs() {
    local k
    for ((k = 1; k <= $1; k++)); do
        echo "Plant $k"
        echo "Planta $k"
    done
}

# Waits, bounded, until the list shows $1 rows.
wait_rows() {
    wait_until 50 sh -c "timeout $STEP_LIMIT wine '$driver' --timeout 1000 rows 2>/dev/null |
        head -1 | grep -qx 'rows.$1'"
}

close_by_button() {
    local button x y
    button=$(drv closebutton) || fail "cannot find the close button"
    read -r _ x y <<<"$button"
    xdo mousemove "$x" "$y" click 1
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

# Starts on a damaged file: the message comes before the dialog, once,
# and the list stays empty.
expect_corrupt_start() {
    launch
    expect "$(t box Error "The Database is Corrupt"; t dialogvisible 0)" drv box-before-dialog
    drv dismiss || fail "cannot dismiss the message"
    expect "$(t dialog; t nobox; rows)" drv dialog :: nobox :: rows
    expect "$(t exit 0)" drv close
    expect_exit_zero "$pid"
}

case_corrupt_magic() {
    drv makedb Data.txt 3 :: poke Data.txt 0 0x21212121 || fail "cannot make the file"
    cp Data.txt before
    expect_corrupt_start
    expect "$(t header 0x4B657374 77 0)" sh -c "timeout $STEP_LIMIT wine '$driver' dumpdb Data.txt |
        grep '^header'"
    # Only the header is rewritten; the old nodes stay where they were.
    cmp -s -i 77 before Data.txt || fail "bytes after the header changed"
}

case_corrupt_head() {
    drv makedb Data.txt 2 :: poke Data.txt 77 0 || fail "cannot make the file"
    cp Data.txt before
    expect_corrupt_start
    cmp -s before Data.txt || fail "the file changed"
}

case_full() {
    drv makedb Data.txt 60 || fail "cannot make the file"
    cp Data.txt before
    local all=() i
    mapfile -t all < <(made_pairs 60)
    local newest_first=()
    for ((i = 118; i >= 0; i -= 2)); do
        newest_first+=("${all[i]}" "${all[i + 1]}")
    done
    launch
    expect "$(rows "${newest_first[@]}")" drv rows
    expect "$(t box Error "The Database is Full")" drv add Rowan "Sorbus aucuparia"
    # No row while the message is up, nor after it.
    expect "$(rows "${newest_first[@]}" | head -1)" sh -c \
        "timeout $STEP_LIMIT wine '$driver' --with-box 1 rows | head -1"
    drv dismiss || fail "cannot dismiss the message"
    expect "$(t nobox; rows "${newest_first[@]}")" drv nobox :: rows
    expect "$(t exit 0)" drv close
    expect_exit_zero "$pid"
    cmp -s before Data.txt || fail "the file changed"
}

case_second_instance() {
    launch
    local first=$pid first_win
    expect "$(t added)" drv add Fern "Pteridium aquilinum"
    first_win=$(drv pid | cut -f2) || fail "no pid for the first"
    cp Data.txt before

    launch
    local second=$pid
    local other=(--not-pid "$first_win")
    expect "$(t box Error "The Database could not be opened"; t dialogvisible 0)" \
        drv "${other[@]}" box-before-dialog
    drv "${other[@]}" dismiss || fail "cannot dismiss the message"
    expect "$(t nobox; rows)" drv "${other[@]}" nobox :: rows
    expect "$(t box Error "The Database could not be opened")" drv "${other[@]}" add Oak Quercus
    expect "$(rows)" drv "${other[@]}" --with-box 1 rows
    drv "${other[@]}" dismiss || fail "cannot dismiss the message"
    expect "$(t nobox; rows; t exit 0)" drv "${other[@]}" nobox :: rows :: close
    expect_exit_zero "$second"
    cmp -s before Data.txt || fail "the second instance changed the first one's file"

    expect "$(rows Fern "Pteridium aquilinum"; t exit 0)" drv --pid "$first_win" rows :: close
    expect_exit_zero "$first"
    expect "$(stored Fern "Pteridium aquilinum")" drv dumpdb Data.txt
}

case_data_is_a_folder() {
    mkdir Data.txt
    launch
    expect "$(t box Error "The Database could not be opened"; t dialogvisible 0)" \
        drv box-before-dialog
    drv dismiss || fail "cannot dismiss the message"
    expect "$(t box Error "The Database could not be opened")" drv add Fern Pteridium
    expect "$(rows)" drv --with-box 1 rows
    drv dismiss || fail "cannot dismiss the message"
    expect "$(t nobox; rows; t exit 0)" drv nobox :: rows :: close
    expect_exit_zero "$pid"
    [ -d Data.txt ] && [ -z "$(ls -A Data.txt)" ] || fail "Data.txt is no longer an empty folder"
}

# Root may write any file whatever its mode, and so may Wine run as root:
# it shows a 0444 file as read-only and still opens it for writing. As root
# the case runs Wine as this user, with a home, a prefix and a wineserver
# of its own, since Wine refuses a prefix that another user owns.
readonly UNPRIVILEGED_USER=nobody

end_user_wine() {
    # Without the switch these would end the shared server, not the user's.
    if [ ${#as_user[@]} -gt 0 ]; then
        timeout 30 "${as_user[@]}" wineserver -k
        timeout 30 "${as_user[@]}" wineserver -w
    fi
    [ -n "$user_area" ] && rm -rf "$user_area"
}

# Sets as_user to run Wine as UNPRIVILEGED_USER and moves the case into a
# folder of that user's own under the system's temporary folder, with a
# copy of the program and the driver: the build tree may lie where that
# user cannot reach (a clone in a private folder). The user's home, prefix
# and wineserver live there too and go with the case.
user_area=
become_unprivileged() {
    local user=$UNPRIVILEGED_USER uid gid switch
    uid=$(id -u "$user" 2>/dev/null) && gid=$(id -g "$user" 2>/dev/null) ||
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
    at_end=end_user_wine
    mkdir "$user_area/home" "$user_area/case" &&
        cp "$exe" "$driver" "$repo/scripts/wine-env.sh" "$user_area/" &&
        chown -R "$uid:$gid" "$user_area" || fail "cannot give '$user' a folder of its own"
    exe=$user_area/$(basename "$exe")
    driver=$user_area/$(basename "$driver")
    cd "$user_area/case" || fail "cannot enter the folder of '$user'"
    as_user=("${switch[@]}" env HOME="$user_area/home" USER="$user" LOGNAME="$user"
        WINEPREFIX="$user_area/home/wineprefix")
    "${as_user[@]}" test -r "$exe" -a -r "$driver" -a -w . ||
        skip "'$user' cannot reach its own folder under ${TMPDIR:-/tmp}"
    timeout 90 "${as_user[@]}" bash -c '. "$1" && ensure_wine_prefix' _ \
        "$user_area/wine-env.sh" || fail "cannot make the prefix of '$user'"
    # Kept up between the case's steps, and gone half a minute after its
    # last program even if the case is killed before it ends the server.
    timeout 30 "${as_user[@]}" wineserver -p30 </dev/null >/dev/null 2>&1
    # Wine's background processes start here, holding no output of the case.
    timeout 120 "${as_user[@]}" wine "$driver" --timeout 100 nobox </dev/null >/dev/null 2>&1
}

case_read_only() {
    if [ "$(id -u)" -eq 0 ]; then
        become_unprivileged
    fi
    drv makedb Data.txt 3 || fail "cannot make the file"
    chmod 444 Data.txt && cp Data.txt before || fail "cannot make the file read-only"
    launch
    expect "$(t box Error "The Database could not be opened"; t dialogvisible 0)" \
        drv box-before-dialog
    drv dismiss || fail "cannot dismiss the message"
    expect "$(t nobox; rows)" drv nobox :: rows
    expect "$(t box Error "The Database could not be opened")" drv add Fern Pteridium
    expect "$(rows)" drv --with-box 1 rows
    drv dismiss || fail "cannot dismiss the message"
    expect "$(t nobox; rows; t exit 0)" drv nobox :: rows :: close
    expect_exit_zero "$pid"
    cmp -s before Data.txt || fail "the read-only file changed"
}

case_template() {
    expect "$(
        t dialogex 1
        t dialog style=0x10CF0840 exstyle=0x0 help=0 4,3 326x200
        t menu ""
        t windowclass ""
        t caption Kestova
        t font 10 700 italic=0 charset=1 Papyrus
        t controls 3
        t item 1001 '#128' '"Add New Record"' style=0x50010000 exstyle=0x0 help=0 1,82 56x8 extra=0
        t item 1002 '#129' '""' style=0x50010000 exstyle=0x200 help=0 4,97 73x11 extra=0
        t item 1003 '#129' '""' style=0x50010000 exstyle=0x200 help=0 4,112 72x9 extra=0
    )" drv template "$exe"
}

# Real keys: focus starts on the button, Tab walks the boxes and back,
# Space presses the button, Esc does nothing and Alt+F4 closes.
case_keyboard() {
    launch
    drv dialog >/dev/null || fail "no dialog"
    local window
    window=$(xdo search --onlyvisible --name '^Kestova$')
    [ "$(wc -w <<<"$window")" -eq 1 ] || fail "not one Kestova window on the display: $window"
    xdo windowfocus --sync "$window" || fail "cannot focus the dialog"
    xdo key space
    wait_rows 1 || fail "Space on the first focus did not add a row"
    xdo key Tab && xdo type Fern && xdo key Tab && xdo type Pteridium &&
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

desktop=
readonly DESKTOP_SIZE=820x520

# Runs the driver inside the case's virtual desktop. Nothing reads its
# stdout there, so its output comes back through a file.
ddrv() {
    local out
    out=$(mktemp ddrv.XXXXXX) && rm -f "$out" || fail "cannot name the driver's output"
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

# The button lies 6 px below the list and the boxes below it, all inside
# the dialog, visible, and out from under the list.
check_layout() {
    awk -F'\t' -v top="$BUTTON_TOP" '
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
            if (y[1001] != top) { print "the button top is " y[1001] ", not " top; bad = 1 }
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
    check_layout "$layout"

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
    at_end=
}
