#!/bin/bash
# Two releases of the commit that is checked out, made by scripts/release.sh
# in two fresh clones in different folders, at different times, with
# different file dates, time zones and umasks, must be the same bytes: the
# zips, SHA256SUMS and both executables. The zip must hold what a Windows
# user is promised, dated from the commit, and the released executables
# must pass the program's PE checks and carry the version resource.
#   reproducible.sh VERSION OBJDUMP VERSION_RESOURCE_EXE [EMULATOR...]
set -uo pipefail
version=$1
objdump=$2
version_resource=$3
shift 3
emulator=("$@")
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"

# The test builds the commit, as a release does; a tree whose history was
# cut cannot be cloned from. Changes not yet committed are not in what it
# builds, which it says, so that a developer's test run still tests the
# commit instead of failing on work in progress.
git -C "$root" rev-parse --is-inside-work-tree >/dev/null ||
  fail "$root is not a git checkout; the release is made from a clone of one"
[ "$(git -C "$root" rev-parse --is-shallow-repository)" = false ] ||
  fail "$root is a shallow clone; clone the whole history to test a release"
if [ -n "$(git -C "$root" status --porcelain --untracked-files=normal)" ]; then
  echo "reproducible.sh: the tree has changes that are not committed; this tests the commit $(git -C "$root" rev-parse --short HEAD) without them"
fi
commit=$(git -C "$root" rev-parse HEAD)
epoch=$(git -C "$root" log -1 --format=%ct HEAD)

work=$(mktemp -d "${TMPDIR:-/tmp}/kestova-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Beside the other tests, which run at the same time.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

# Clones the commit into DIR and makes a release there into DIR/out.
release_in() { # DIR [ENV...]
  local dir=$1
  shift
  if ! git init -q "$dir" || ! git -C "$dir" fetch -q "$root" HEAD ||
    ! git -C "$dir" checkout -q --detach FETCH_HEAD; then
    fail "cannot clone $root into $dir"
  fi
  [ "$(git -C "$dir" rev-parse HEAD)" = "$commit" ] || fail "the clone in $dir is not at $commit"
  if [ -n "${touch_date:-}" ]; then
    find "$dir" -path "$dir/.git" -prune -o -exec touch -h -d "$touch_date" {} +
  fi
  if ! (cd "$dir" && env "$@" scripts/release.sh out) </dev/null >"$dir.log" 2>&1; then
    tail -n 30 "$dir.log" >&2
    fail "release.sh failed in $dir"
  fi
}

release_in "$work/one"
# Another machine: a deeper folder, files dated otherwise, a time zone far
# from UTC and a tight umask, a while later.
sleep 2
# shellcheck disable=SC2016 # the inner shell expands its own arguments
touch_date='2001-02-03 04:05:06' release_in "$work/second-clone/of/the/same/commit" \
  TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 sh -c 'umask 077 && exec "$0" "$@"'
one=$work/one
two=$work/second-clone/of/the/same/commit

name=kestova-$version-win32.zip
for file in "out/$name" out/SHA256SUMS build/release/app/kestova.exe build/release/plantdb/plantdb.exe; do
  if [ ! -f "$one/$file" ] || [ ! -f "$two/$file" ]; then
    fail_later "$file was not made in both clones"
  elif ! cmp -s "$one/$file" "$two/$file"; then
    fail_later "$file differs between the two builds in $(cmp -l "$one/$file" "$two/$file" 2>/dev/null | wc -l) bytes, the first at $(cmp "$one/$file" "$two/$file" | sed 's/.*byte \([0-9]*\).*/\1/')"
  fi
done
end_if_failed

zip=$one/out/$name
(cd "$one/out" && sha256sum --quiet -c SHA256SUMS) || fail_later "SHA256SUMS does not check the zip"
listed=$(unzip -Z1 "$zip" | tr '\n' ' ')
[ "$listed" = "kestova.exe plantdb.exe README.txt LICENSE.txt " ] ||
  fail_later "the zip holds '$listed', not kestova.exe plantdb.exe README.txt LICENSE.txt in that order"
for exe in app/kestova.exe plantdb/plantdb.exe; do
  unzip -p "$zip" "${exe#*/}" | cmp -s - "$one/build/release/$exe" ||
    fail_later "${exe#*/} in the zip is not the one built"
done
# Notepad wants CRLF on every line, a line feed alone shows no break; and
# text beyond ASCII would show garbled in an older Notepad, which reads a
# file without a byte-order mark in the ANSI code page.
for text in README.txt LICENSE.txt; do
  lines=$(unzip -p "$zip" "$text" | wc -l)
  crlf=$(unzip -p "$zip" "$text" | grep -c $'\r$')
  if [ "$lines" -eq 0 ] || [ "$lines" -ne "$crlf" ]; then
    fail_later "$text has $crlf CRLF line ends in $lines lines"
  fi
  beyond=$(unzip -p "$zip" "$text" | LC_ALL=C tr -d '\r\n -~' | wc -c)
  [ "$beyond" -eq 0 ] || fail_later "$text has $beyond bytes that are not printable ASCII"
done
# Each read whole before it is searched: under pipefail, grep -q leaving
# at its first match would fail an unzip still writing.
[[ $(unzip -p "$zip" LICENSE.txt) == *"MIT License"* ]] || fail_later "LICENSE.txt is not the MIT licence"
[[ $(unzip -p "$zip" README.txt) == *"certutil -hashfile $name SHA256"* ]] ||
  fail_later "README.txt does not tell how to check $name"
# Every entry dated from the commit, in UTC to the two seconds a zip keeps.
expected=$(TZ=UTC date -d "@$((epoch - epoch % 2))" +%Y%m%d.%H%M%S)
dates=$(TZ=Asia/Tokyo unzip -Z -T "$zip" | awk '$1 ~ /^-/ { print $7 }' | sort -u | tr '\n' ' ')
[ "$dates" = "$expected " ] || fail_later "the zip's dates are '$dates', not the commit's $expected"

# The released kestova.exe keeps its imports, subsystem and resources, and
# both executables carry the version, stripped as they are.
bash "$root/tests/check-exe.sh" "$one/build/release/app/kestova.exe" "$objdump" >&2 ||
  fail_later "the released kestova.exe fails its PE checks"
for program in kestova plantdb; do
  dir=app
  [ "$program" = plantdb ] && dir=plantdb
  "${emulator[@]}" "$version_resource" "$one/build/release/$dir/$program.exe" "$version" \
    "$program.exe" >&2 || fail_later "the released $program.exe lacks its version resource"
done

end_if_failed
echo "reproducible: $name and both executables are the same bytes from two clones of $commit"
