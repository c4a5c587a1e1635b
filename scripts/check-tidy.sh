#!/bin/bash
# Runs clang-tidy over the program's own sources: the native ones with the
# native build's compile commands, the Windows ones with the cross build's,
# parsed by clang as i686-w64-mingw32 against the MinGW headers.
#   check-tidy.sh NATIVE_BUILD_DIR MINGW_BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
native=$1
mingw=$2
cd "$root"

command -v clang-tidy >/dev/null ||
  fail "clang-tidy is not installed (scripts/setup-debian.sh test installs it)"
for build in "$native" "$mingw"; do
  [ -f "$build/compile_commands.json" ] ||
    fail "no $build/compile_commands.json (configure it with CMAKE_EXPORT_COMPILE_COMMANDS, as the presets do)"
done

status=0
mapfile -t native_sources < <(git ls-files 'database/*.cpp' 'plantdb/*.cpp' | grep -v win32)
clang-tidy --quiet -p "$native" "${native_sources[@]}" 2>/dev/null || status=1

mapfile -t win_sources < <(git ls-files 'ui/*.cpp' 'app/*.cpp' 'database/*win32.cpp' 'plantdb/*win32.cpp')
gcc_include=$(dirname "$(i686-w64-mingw32-g++-posix -print-libgcc-file-name)")/include/c++
clang-tidy --quiet -p "$mingw" --extra-arg=--target=i686-w64-mingw32 \
  --extra-arg-before=-isystem"$gcc_include" \
  --extra-arg-before=-isystem"$gcc_include/i686-w64-mingw32" \
  "${win_sources[@]}" 2>/dev/null || status=1
exit $status
