# shellcheck shell=bash
# What every test script shares: how a case fails or skips, the status
# CTest counts as skipped, and running commands as an unprivileged user.
# A script finds the project's root as every script does, then sources
# this:
#   root=$(cd "$(dirname "$0")/../.." && pwd)
#   # shellcheck source=tests/lib.sh
#   . "$root/tests/lib.sh"
: "${root:?set root to the top folder before sourcing tests/lib.sh}"

# The status that tells CTest a test could not be set up here; the test
# CMake files read it from this line for SKIP_RETURN_CODE.
readonly SKIP_STATUS=77

# Ends the script as failed, saying why.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Says why and goes on, for a script that reports every fault it finds;
# end_if_failed then ends it as failed.
failures=0
fail_later() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

end_if_failed() {
  [ "$failures" -eq 0 ] || exit 1
}

# Ends the script as skipped, saying why: only for what cannot be set up
# here, never for a fault.
skip() {
  echo "SKIP: $*"
  exit "$SKIP_STATUS"
}

# The user that runs what root cannot test: root, and Wine run as root,
# open a file for writing whatever its mode.
readonly UNPRIVILEGED_USER=nobody

# Makes a folder of UNPRIVILEGED_USER's own under the system's temporary
# folder, with a home, a folder to work in and a copy of each FILE, and
# sets
#   user_area  that folder, with home/, work/ and the copies;
#   as_user    the command that runs the rest of its line as that user,
#              with its HOME, USER, LOGNAME and a WINEPREFIX in its home.
# The copies are there because the build tree may lie where that user
# cannot reach (a clone in a private folder), the prefix because Wine
# refuses one that another user owns. Skips where there is no such user,
# no way to become it, or the folder is out of its reach; fails where the
# folder cannot be made. end_unprivileged removes it again.
#   become_unprivileged LABEL FILE...
become_unprivileged() {
  local label=$1 user=$UNPRIVILEGED_USER uid gid switch
  shift
  [ "$(id -u)" -eq 0 ] || fail "become_unprivileged is for a run as root"
  { uid=$(id -u "$user" 2>/dev/null) && gid=$(id -g "$user" 2>/dev/null); } ||
    skip "no user '$user' to run as"
  if command -v setpriv >/dev/null; then
    switch=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
  elif command -v runuser >/dev/null; then
    switch=(runuser -u "$user" --)
  else
    skip "neither setpriv nor runuser to become '$user'"
  fi
  user_area=$(mktemp -d "${TMPDIR:-/tmp}/kestova-$label-$user.XXXXXX") ||
    fail "cannot make a folder for '$user'"
  {
    mkdir "$user_area/home" "$user_area/work" &&
      { [ $# -eq 0 ] || cp "$@" "$user_area/"; } &&
      chown -R "$uid:$gid" "$user_area" &&
      chmod 755 "$user_area"
  } || fail "cannot give '$user' a folder of its own"
  as_user=("${switch[@]}" env HOME="$user_area/home" USER="$user" LOGNAME="$user"
    WINEPREFIX="$user_area/home/wineprefix")
  "${as_user[@]}" test -r "$user_area" -a -w "$user_area/work" ||
    skip "'$user' cannot reach its own folder under ${TMPDIR:-/tmp}"
}

# Ends the user's wineserver, if it started one, and removes its folder.
end_unprivileged() {
  [ -n "${user_area:-}" ] || return 0
  "${as_user[@]}" wineserver -k 2>/dev/null || true
  rm -rf "$user_area"
  user_area=
}
