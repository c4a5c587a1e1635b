#!/bin/bash
# Runs commands in turn, ROUNDS times each, in a new random order every
# round, and prints each one's median wall time in microseconds, so that a
# slow moment of the machine does not land on one command only.
#   median_times.sh ROUNDS NAME 'PROGRAM|ARG|...' [NAME 'PROGRAM|ARG|...']...
# Arguments are split at '|'; each command's output goes to /dev/null and
# its input comes from /dev/null. Prints "NAME MICROSECONDS" a line, in the
# order given; fails when a command fails.
set -euo pipefail
rounds=$1
shift
names=()
commands=()
while [ $# -ge 2 ]; do
  names+=("$1")
  commands+=("$2")
  shift 2
done
declare -A times
for ((round = 0; round < rounds; round++)); do
  mapfile -t order < <(seq 0 $((${#names[@]} - 1)) | shuf)
  for i in "${order[@]}"; do
    IFS='|' read -r -a argv <<<"${commands[$i]}"
    start=${EPOCHREALTIME/./}
    "${argv[@]}" </dev/null >/dev/null 2>&1 || {
      echo "median_times.sh: failed: ${commands[$i]}" >&2
      exit 1
    }
    end=${EPOCHREALTIME/./}
    times[$i]+="$((end - start)) "
  done
done
for i in "${!names[@]}"; do
  # shellcheck disable=SC2086 # one time a word
  printf '%s %s\n' "${names[$i]}" "$(printf '%s\n' ${times[$i]} | sort -n |
    awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')"
done
