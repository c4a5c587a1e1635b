#!/bin/bash
# Builds Kestova natively and for 32-bit Windows and runs every test: the
# native ones directly, the Windows ones under Wine. Installs what is
# missing first. The summary at the end is CTest's, over all builds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh test

jobs=$(nproc)
for preset in native mingw; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# One CTest run over all builds, so that one summary covers everything.
cat > build/CTestTestfile.cmake <<'EOT'
subdirs("native" "mingw")
EOT

status=0
(cd build && ctest -j "$jobs" --output-on-failure --timeout 600) || status=$?

# Wine servers outlive their last program for a while; end ours now.
for prefix in build/*/wineprefix build/*/*-wineprefix; do
  [ -d "$prefix" ] && WINEPREFIX=$PWD/$prefix wineserver -k 2>/dev/null || true
done
exit $status
