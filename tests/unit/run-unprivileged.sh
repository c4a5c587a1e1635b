#!/bin/bash
# Runs Windows unit tests under Wine as an unprivileged user, for the cases
# that root cannot have: Wine run as root opens a file with the read-only
# attribute for writing, so those tests skip in the root's run.
#   run-unprivileged.sh WINE_ENV_SH TEST_EXE GTEST_FILTER
# The user gets a folder of its own under the temporary folder, with a
# copy of the tests, a home and a Wine prefix, all gone at the end, since
# the build tree may lie where that user cannot reach and Wine refuses a
# prefix another user owns. Exits 77 (skipped), saying why, where there is
# no such user or no way to become it, or when not run as root: then the
# ordinary run has these cases already.
set -euo pipefail
readonly SKIPPED=77 USER_NAME=nobody
wine_env=$1
tests=$2
filter=$3

skip() {
  echo "skipped: $*"
  exit $SKIPPED
}

[ "$(id -u)" -eq 0 ] || skip "not run as root: the ordinary run covers these cases"
{ uid=$(id -u "$USER_NAME" 2>/dev/null) && gid=$(id -g "$USER_NAME" 2>/dev/null); } ||
  skip "no user '$USER_NAME' to run the tests as"
if command -v setpriv >/dev/null; then
  switch=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
elif command -v runuser >/dev/null; then
  switch=(runuser -u "$USER_NAME" --)
else
  skip "neither setpriv nor runuser to become '$USER_NAME'"
fi

area=$(mktemp -d "${TMPDIR:-/tmp}/kestova-unit-$USER_NAME.XXXXXX")
as_user=("${switch[@]}" env HOME="$area/home" USER="$USER_NAME" LOGNAME="$USER_NAME"
  WINEPREFIX="$area/home/wineprefix")
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  "${as_user[@]}" wineserver -k 2>/dev/null || true
  rm -rf "$area"
}
trap cleanup EXIT
mkdir "$area/home"
cp "$tests" "$wine_env" "$area/"
chown -R "$uid:$gid" "$area"
chmod 755 "$area"
cd "$area"
"${as_user[@]}" test -r "$(basename "$tests")" -a -w home ||
  skip "'$USER_NAME' cannot reach its folder under ${TMPDIR:-/tmp}"

status=0
"${as_user[@]}" sh -c '. ./wine-env.sh && ensure_wine_prefix && exec wine "$@"' sh \
  "./$(basename "$tests")" --gtest_filter="$filter" >output 2>&1 || status=$?
cat output
# As this user nothing may skip: a skip here would hide the cases again.
if grep -q '^\[  SKIPPED \]' output; then
  echo "cases skipped even as '$USER_NAME'"
  exit 1
fi
if ! grep -q '^\[  PASSED  \] [1-9]' output && [ "$status" -eq 0 ]; then
  echo "no case passed"
  status=1
fi
exit "$status"
