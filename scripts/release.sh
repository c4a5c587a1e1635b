#!/bin/bash
# Builds the release of the commit that is checked out and writes
# kestova-VERSION-win32.zip (kestova.exe, plantdb.exe, README.txt and
# LICENSE.txt) and SHA256SUMS beside it into OUT_DIR.
#   release.sh [OUT_DIR]     (default: build/dist in the source tree)
# The same commit gives the same bytes wherever and whenever it is built:
# the build goes through the release preset, in a fresh build folder, and
# every date in the zip is the commit's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build/dist}
case $out in
  /*) ;;
  *) out=$PWD/$out ;;
esac

fail() {
  echo "release.sh: $*" >&2
  exit 1
}

"$top/scripts/setup-debian.sh" release

cd "$top"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || fail "$top is not a git checkout"
# What is released is the commit, so the tree must be exactly the commit.
dirty=$(git status --porcelain --untracked-files=normal)
[ -z "$dirty" ] || fail "the tree differs from its commit; commit or stash first:
$dirty"
commit=$(git rev-parse HEAD)
epoch=$(git log -1 --format=%ct HEAD)

# Nothing of the caller's environment may reach the build: CMake takes
# these as the first flags of a new build folder.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS RCFLAGS MAKEFLAGS ZIPOPT ZIP
export SOURCE_DATE_EPOCH=$epoch
export LC_ALL=C TZ=UTC

build=$top/build/release
rm -rf "$build"
cmake --preset release >/dev/null
cmake --build --preset release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

stage=$(mktemp -d "${TMPDIR:-/tmp}/kestova-release.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp "$build/app/kestova.exe" "$build/plantdb/plantdb.exe" "$stage/"
# Text for Notepad, which wants CRLF; a CR already there is not doubled.
# The README names the version, so that its commands can be copied as
# they are.
sed "s/@VERSION@/$version/g; s/\r\$//; s/\$/\r/" docs/README-windows.txt >"$stage/README.txt"
sed 's/\r$//; s/$/\r/' LICENSE >"$stage/LICENSE.txt"

# zip takes each file's mode and modification time, and writes no other
# attribute with -X; -D leaves out directory entries. The files are given
# in a fixed order, and their dates are the commit's, in UTC (a zip's
# dates have no time zone). A zip keeps times in steps of two seconds and
# zip rounds an odd second up, so the commit's time is rounded down here
# and nothing is left to zip's rounding.
files=(kestova.exe plantdb.exe README.txt LICENSE.txt)
for file in "${files[@]}"; do
  chmod 0644 "$stage/$file"
  touch -d "@$((epoch - epoch % 2))" "$stage/$file"
done
name=kestova-$version-win32.zip
(cd "$stage" && zip -X -D -9 -q "$name" "${files[@]}")
unzip -tq "$stage/$name" >/dev/null || fail "the archive does not read back"

mkdir -p "$out"
mv -f "$stage/$name" "$out/$name"
(cd "$out" && sha256sum "$name" >SHA256SUMS)
echo "release.sh: $out/$name from commit $commit"
cat "$out/SHA256SUMS"
# The same commit gives the same bytes with the same versions of these.
echo "release.sh: made with"
dpkg-query -W -f='  ${Package} ${Version}\n' g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
  mingw-w64-i686-dev zip
