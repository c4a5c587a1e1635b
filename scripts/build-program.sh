#!/bin/bash
# Configures and builds kestova.exe alone, with the tests off, so that it
# needs nothing but CMake, make and the MinGW-w64 cross compiler. run.sh
# builds the program through this, and so does the test that proves the
# run command needs none of the test packages.
#   build-program.sh BUILD_DIR [CMAKE_ARGS...]
# The program is BUILD_DIR/app/kestova.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: build-program.sh BUILD_DIR [CMAKE_ARGS...]}
shift
case $build in
  /*) ;;
  *) build=$PWD/$build ;;
esac

# CMake reads the presets from the folder it is started in.
(cd "$root" && cmake --preset run -B "$build" "$@" >/dev/null)
cmake --build "$build" --target kestova -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
