#!/bin/sh
# Runs every benchmark area in turn: bench/<area>/run.sh <build dir> <scratch dir>.
# Each prints its figures as ratios against a reference measured in the same run.
set -eu
build=$(cd "${1:-build/release}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=${BENCH_SCRATCH:-$build/bench-scratch}
mkdir -p "$scratch"
for script in "$here"/*/run.sh; do
  [ -x "$script" ] || continue
  echo "== $(basename "$(dirname "$script")")"
  "$script" "$build" "$scratch"
done
