#!/bin/bash
# Fails when a C++ source of the project is not formatted as .clang-format
# says; `clang-format -i FILE` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || {
  echo "check-format.sh: clang-format is not installed (scripts/setup-debian.sh test installs it)" >&2
  exit 1
}
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
