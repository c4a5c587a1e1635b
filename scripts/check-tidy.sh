#!/bin/bash
# Runs clang-tidy over the program's own sources: the native ones with the
# native build's compile commands, the Windows ones with the cross build's,
# parsed by clang as i686-w64-mingw32 against the MinGW headers.
#   check-tidy.sh NATIVE_BUILD_DIR MINGW_BUILD_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
native=$1
mingw=$2
cd "$top"

status=0
native_sources=$(git ls-files 'database/*.cpp' 'plantdb/*.cpp' | grep -v win32)
clang-tidy --quiet -p "$native" $native_sources 2>/dev/null || status=1

win_sources=$(git ls-files 'ui/*.cpp' 'app/*.cpp' 'database/*win32.cpp' 'plantdb/*win32.cpp')
gcc_include=$(dirname "$(i686-w64-mingw32-g++-posix -print-libgcc-file-name)")/include/c++
clang-tidy --quiet -p "$mingw" --extra-arg=--target=i686-w64-mingw32 \
  --extra-arg-before=-isystem"$gcc_include" \
  --extra-arg-before=-isystem"$gcc_include/i686-w64-mingw32" \
  $win_sources 2>/dev/null || status=1
exit $status
