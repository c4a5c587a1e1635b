#!/bin/bash
# End-to-end cases: the real program under Wine, on an Xvfb display of our
# own, driven by keyboard and mouse input (xdotool) and by e2e-driver.exe.
#
#   e2e.sh --state DIR --prefix DIR --exe KESTOVA --driver DRIVER --plantdb PLANTDB \
#          --shots DIR setup
#   e2e.sh ...same options... cleanup
#   e2e.sh ...same options... CASE
#
# setup starts Xvfb and a persistent wineserver for the prefix, cleanup
# ends both. Each case runs in a fresh folder under DIR/cases, which is
# removed when the case passes and kept for a look when it fails. The cases
# are in cases.sh; what this script gives them is listed at its top.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
repo=$root

state='' prefix='' exe='' driver='' plantdb='' shots=''
while [ $# -gt 1 ]; do
  case $1 in
    --state) state=$2 ;;
    --prefix) prefix=$2 ;;
    --exe) exe=$2 ;;
    --driver) driver=$2 ;;
    --plantdb) plantdb=$2 ;;
    --shots) shots=$2 ;;
    *) break ;;
  esac
  shift 2
done
what=${1:?no command}
{ [ -n "$state" ] && [ -n "$prefix" ]; } || {
  echo "e2e.sh: --state and --prefix are needed" >&2
  exit 2
}

export WINEPREFIX=$prefix
# shellcheck source=scripts/wine-env.sh
. "$repo/scripts/wine-env.sh"

# Bounds for anything that waits: the driver's own, in milliseconds, and
# any one step of a case, in seconds.
readonly DRIVER_TIMEOUT_MS=15000
readonly STEP_LIMIT=60

note() {
  echo "-- $*"
}

# Waits until "$@" succeeds, at most $1 tenths of a second.
wait_until() {
  local tenths=$1
  shift
  local i
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# --- fixture: display and wineserver ------------------------------------

start_display() {
  start_xvfb 90 140 "$state/xvfb.log" || fail "no free X display between :90 and :140"
  echo "${DISPLAY#:}" >"$state/display"
  echo "$XVFB_PID" >"$state/xvfb.pid"
}

# Mounts that a case killed before its end left in its folder, deepest
# first.
unmount_leftovers() {
  local point
  command -v findmnt >/dev/null || return 0
  findmnt -rn -o TARGET | grep -F "$state/cases/" | sort -r |
    while read -r point; do
      timeout 30 umount -l "$point"
    done
}

cmd_setup() {
  mkdir -p "$state"
  unmount_leftovers
  # A run that was cut short may have left its server behind.
  [ -f "$state/xvfb.pid" ] && cmd_cleanup
  start_display
  DISPLAY=:$(cat "$state/display")
  export DISPLAY
  ensure_wine_prefix
  # Kept up between launches, which makes each launch several times
  # quicker; cleanup ends it.
  wineserver -p </dev/null >/dev/null 2>&1
  # Wine's own background processes (the desktop among them) start with
  # the first program that needs them and inherit its output; started
  # here, they hold no case's output open, which CTest would wait for.
  [ -n "$driver" ] && timeout 120 wine "$driver" --timeout 100 nobox </dev/null >/dev/null 2>&1
  note "display $DISPLAY, prefix $WINEPREFIX"
}

cmd_cleanup() {
  unmount_leftovers
  timeout 30 wineserver -k 2>/dev/null
  timeout 30 wineserver -w 2>/dev/null
  if [ -f "$state/xvfb.pid" ]; then
    local pid
    pid=$(cat "$state/xvfb.pid")
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
      kill "$pid"
      wait_until 50 sh -c "! kill -0 $pid 2>/dev/null" || kill -9 "$pid"
    fi
    rm -f "$state/xvfb.pid" "$state/display"
  fi
  return 0
}

case $what in
  setup)
    cmd_setup
    exit $?
    ;;
  cleanup)
    cmd_cleanup
    exit $?
    ;;
esac

# --- one case -------------------------------------------------------------

[ -f "$state/display" ] || fail "the display is not running (run the setup first)"
DISPLAY=:$(cat "$state/display")
export DISPLAY
{ [ -n "$exe" ] && [ -f "$exe" ]; } || fail "no program at '$exe'"
{ [ -n "$driver" ] && [ -f "$driver" ]; } || fail "no driver at '$driver'"

mkdir -p "$state/cases"
work=$(mktemp -d "$state/cases/$what.XXXXXX")
cd "$work" || fail "cannot enter $work"

# Unix pids of the programs this case started; each is ended by its pid
# when the case ends, however it ends.
started=()
# A case that starts programs the harness cannot end by a Unix pid (inside
# a virtual desktop, or under a wineserver of its own) names here how to
# end them.
at_end=''
# Mount points of the case, innermost last; unmounted when the case ends.
mounts=()

# Mounts with `mount "$@"` on the folder named last, which is made if it
# is missing, and unmounts it when the case ends. Fails as mount fails.
mount_here() {
  local point=${*: -1}
  mkdir -p "$point" || return 1
  timeout 30 mount "$@" || return 1
  mounts+=("$(cd "$point" && pwd)")
}

end_started() {
  [ -n "$at_end" ] && $at_end >/dev/null 2>&1
  local pid
  for pid in "${started[@]}"; do
    kill -0 "$pid" 2>/dev/null || continue
    kill "$pid" 2>/dev/null
    wait_until 30 sh -c "! kill -0 $pid 2>/dev/null" || kill -9 "$pid" 2>/dev/null
  done
}

# True when every mount of the case is gone. A mount that is still busy
# is detached, so that no mount outlives the case.
unmount_all() {
  local i gone=0
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    timeout 30 umount "${mounts[i]}" 2>/dev/null ||
      timeout 30 umount -l "${mounts[i]}" || gone=1
  done
  mounts=()
  return $gone
}

on_exit() {
  local status=$?
  end_started
  cd "$state" || status=1
  if ! unmount_all; then
    echo "a mount of the case could not be undone" >&2
    status=1
  fi
  if [ $status -eq 0 ] || [ $status -eq $SKIP_STATUS ]; then
    rm -rf --one-file-system "$work"
  else
    echo "the case's folder is kept: $work" >&2
  fi
  exit $status
}
trap on_exit EXIT

# shellcheck source=tests/e2e/cases.sh
. "$here/cases.sh"
declare -F "case_$what" >/dev/null || fail "no case named $what"

note "case $what in $work"
"case_$what"
note "passed"
