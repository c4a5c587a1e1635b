#!/bin/bash
# Fails when a C++ source of the project is not formatted as .clang-format
# says; `clang-format -i FILE` mends it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
cd "$root"
command -v clang-format >/dev/null ||
  fail "clang-format is not installed (scripts/setup-debian.sh test installs it)"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
