#!/bin/bash
# plantdb as a user meets it in a shell: pipes, FIFOs, closed and full
# streams, full and read-only disks. Runs one case against one build's
# executable, under the emulator that follows it (Wine for the Windows
# build), so that both builds answer to the same script.
#   shell_cases.sh CASE PLANTDB [EMULATOR...]
# Every fault found is reported; the case fails or skips (saying why) as
# tests/lib.sh has it.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
case_name=$1
exe=$2
shift 2
run=("$@" "$exe")

work=$(mktemp -d "${TMPDIR:-/tmp}/kestova-plantdb-shell-XXXXXXXX")
mounted=
cleanup() {
  end_unprivileged
  if [ -n "$mounted" ]; then
    umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

# Runs plantdb with stdout and stderr in out and err; sets status.
plantdb() {
  timeout 120 "${run[@]}" "$@" >out 2>err
  status=$?
}

# expect STATUS ERR-TEXT: the last run's status and stderr.
expect() {
  [ "$status" = "$1" ] || fail_later "status $status, not $1 ($(cat err))"
  [ "$(cat err)" = "$2" ] || fail_later "stderr '$(cat err)', not '$2'"
}

# A database of RECORDS records 136 bytes apart, the densest a file can
# hold, as another program might pack one. Spaces stand for zeros until tr.
make_dense() {
  local k link records=$2
  {
    printf 'tseKM\0\0\0M\0\0\0%65s' ''
    printf '\x01\0\0\0\x88\0\0\0%128s' ''
    for ((k = 1; k <= records; k++)); do
      link='\x88'
      [ "$k" -eq "$records" ] && link='\0'
      printf "\\x01\\0\\0\\0$link\\0\\0\\0%-64s%-64s" "C$k" "S$k"
    done
  } | tr ' ' '\0' >"$1"
}

make_names() {
  printf 'Rose, "red"\tRosa\\trubra\n\xc3\xa9t\xc3\xa9\t\\\\ \\r\\n\n=1+2\t@x\n' >names.txt
  plantdb --codepage 1252 import names.txt "$1"
  expect 0 "plantdb: $1: 3 records imported from names.txt"
}

# The home for cases of a FILE, SOURCE or INPUT that is no regular file,
# since both builds run it; FifoIsRefusedWithoutWaiting in posix_test.cpp
# checks the native build's refusal from the tests' own process.
case_folders_and_fifos() {
  mkdir folder
  mkfifo fifo
  local name command
  for name in folder fifo; do
    local why="Is a directory"
    [ "$name" = fifo ] && why="Not a regular file"
    for command in list check; do
      plantdb "$command" "$name"
      expect 66 "plantdb: cannot open $name: $why"
    done
    plantdb salvage "$name" t.db
    expect 66 "plantdb: cannot open $name: $why"
    plantdb import "$name" t.db
    [ "$name" = fifo ] && why="$why (- reads standard input)"
    expect 66 "plantdb: cannot open $name: $why"
  done
  [ ! -e t.db ] || fail_later "t.db was written"
}

case_broken_pipe() {
  make_dense dense.txt 7351
  local statuses
  timeout 120 "${run[@]}" list --json dense.txt 2>err | head -c 10 >/dev/null
  statuses=("${PIPESTATUS[@]}")
  status=${statuses[0]}
  expect 74 "plantdb: cannot write the output"
}

case_unwritable_output() {
  make_names a.db
  timeout 120 "${run[@]}" --help >/dev/full 2>err
  status=$?
  expect 74 "plantdb: cannot write the output"
  timeout 120 "${run[@]}" list a.db >/dev/full 2>err
  status=$?
  expect 74 "plantdb: cannot write the output"
  timeout 120 "${run[@]}" --help >&- 2>err
  status=$?
  [ "$status" = 74 ] || fail_later "help to a closed stdout: status $status, not 74"
}

case_pipe_round_trip() {
  make_names a.db
  local format
  for format in "" --csv --json; do
    # shellcheck disable=SC2086 # no format is no argument
    timeout 120 "${run[@]}" --codepage 1252 list $format a.db |
      timeout 120 "${run[@]}" --codepage 1252 import $format - b.db 2>err
    status=$?
    expect 0 "plantdb: b.db: 3 records imported from standard input"
    cmp -s a.db b.db || fail_later "${format:-plain}: b.db differs from a.db"
    rm -f b.db
  done
}

# mount_here DIR OPTIONS...: mounts for the case, or skips it.
mount_here() {
  local dir=$1
  shift
  [ "$(id -u)" = 0 ] || skip "mounting a small or read-only disk needs root"
  mkdir -p "$dir"
  mount "$@" "$dir" 2>/dev/null || skip "cannot mount here (mount $*)"
  mounted=$work/$dir
}

case_full_disk() {
  make_names a.db
  mount_here small -t tmpfs -o size=600k tmpfs
  plantdb salvage a.db small/t.db
  expect 74 "plantdb: cannot write small/t.db: No space left on device"
  [ -z "$(ls -A small)" ] || fail_later "left in the full disk: $(ls -A small)"
}

case_read_only_disk() {
  make_names a.db
  mkdir source
  cp a.db source/a.db
  mount_here ro --bind source
  mount -o remount,bind,ro "$mounted" || skip "cannot remount read-only"
  plantdb list ro/a.db
  [ "$status" = 0 ] || fail_later "list of a read-only file: status $status ($(cat err))"
  plantdb import names.txt ro/t.db
  # Wine turns EROFS into ERROR_ACCESS_DENIED, so the Windows build cannot
  # tell a read-only disk from a folder it may not write.
  local why="Read-only file system"
  [ "${#run[@]}" -gt 1 ] && why="Permission denied"
  expect 73 "plantdb: cannot create ro/t.db: $why"
  [ "$(ls -A ro)" = a.db ] || fail_later "left in the read-only disk: $(ls -A ro)"
}

# A file its reader may not read: root reads any file, so the case runs as
# an unprivileged user, with a copy of the executable of its own.
case_unreadable_file() {
  [ "$(id -u)" = 0 ] || skip "not run as root: becoming another user needs root"
  make_names a.db
  become_unprivileged plantdb-shell "$exe" a.db "$root/scripts/wine-env.sh"
  chmod 000 "$user_area/a.db"
  cd "$user_area/work" || fail "cannot enter the user's folder"
  local mine=("../$(basename "$exe")") command words
  # The Windows build runs under Wine in the user's own prefix.
  if [ "${#run[@]}" -gt 1 ]; then
    mine=(sh -c '. ../wine-env.sh && ensure_wine_prefix && exec wine "$@"' sh "${mine[@]}")
  fi
  for command in "list ../a.db" "check ../a.db" "salvage ../a.db t.db" "compact ../a.db t.db" \
    "import ../a.db t.db"; do
    read -ra words <<<"$command"
    timeout 120 "${as_user[@]}" "${mine[@]}" "${words[@]}" >out 2>err
    status=$?
    expect 66 "plantdb: cannot open ../a.db: Permission denied"
  done
  [ ! -e t.db ] || fail_later "t.db was written"
}

"case_$case_name"
end_if_failed
echo "PASS: $case_name"
