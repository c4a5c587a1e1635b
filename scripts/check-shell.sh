#!/bin/bash
# Fails when a tracked shell script is not clean under shellcheck, or is not
# indented as the others are: two spaces a level, no tabs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
cd "$root"

command -v shellcheck >/dev/null ||
  fail "shellcheck is not installed (scripts/setup-debian.sh test installs it)"
mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
[ ${#scripts[@]} -gt 0 ] || fail "no shell scripts found (not a git checkout?)"

status=0
# From the top folder, where the scripts' source= directives point.
shellcheck -x "${scripts[@]}" || status=1

# What a line that opens a block (then, do, else, {, a case pattern, ...)
# holds is two spaces deeper. Continuation lines may be aligned as they
# read best; here-document bodies are text and are not looked at.
awk '
  FNR == 1 { here_end = ""; opened = 0 }
  here_end != "" {
    line = $0
    sub(/^\t*/, "", line)
    if (line == here_end) here_end = ""
    next
  }
  /^[ \t]*$/ { next }
  {
    indent = $0
    sub(/[^ \t].*/, "", indent)
    depth = length(indent)
    if (indent ~ /\t/) {
      print FILENAME ":" FNR ": a tab in the indentation"
      bad = 1
    } else if (opened && depth > opened_depth && depth != opened_depth + 2) {
      print FILENAME ":" FNR ": a block indented by " depth - opened_depth " spaces, not 2"
      bad = 1
    }
    code = $0
    sub(/[ \t]+#.*$/, "", code)
    sub(/[ \t]+$/, "", code)
    opened = code ~ /(^|[ \t;])(then|do|else|in)$/ || code ~ /[{(]$/ ||
      code ~ /^[ \t]*[^ \t()]+([ \t]*\|[ \t]*[^ \t()]+)*\)$/
    opened_depth = depth
    if (match($0, /<<-?[ \t]*["\047]?[A-Za-z_][A-Za-z_0-9]*["\047]?/) && $0 !~ /<<</) {
      here_end = substr($0, RSTART, RLENGTH)
      sub(/^<<-?[ \t]*["\047]?/, "", here_end)
      sub(/["\047]$/, "", here_end)
    }
  }
  END { exit bad }
' "${scripts[@]}" || status=1

exit $status
