#!/bin/bash
# Fails when a C++ source of the project is not formatted as .clang-format
# says; `clang-format -i FILE` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
