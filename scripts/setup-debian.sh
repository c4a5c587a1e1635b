#!/bin/bash
# Installs what building, running, releasing and testing Kestova need on
# Debian 12.
#   setup-debian.sh [run|release|test]     (default: test, which is everything)
# Installs only what is missing, so a second call costs a few seconds.
set -euo pipefail

need=${1:-test}
case $need in
  run | release | test) ;;
  *)
    echo "usage: setup-debian.sh [run|release|test]" >&2
    exit 64
    ;;
esac

run_packages=(
  cmake make
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386 wine64 fonts-wine
  xvfb xauth x11-utils
)
# scripts/release.sh: the commit's date from git, zip for the archive and
# unzip for its check.
release_packages=(zip unzip git)
test_packages=(
  g++ googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev llvm-14 clang-format clang-tidy
  xdotool xclip openbox imagemagick
  shellcheck git
  time
  # scripts/bench.sh: the tools that plantdb's speed is set beside.
  sqlite3
)

packages=("${run_packages[@]}")
[ "$need" = run ] || packages+=("${release_packages[@]}")
[ "$need" = test ] && packages+=("${test_packages[@]}")

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -q
as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
