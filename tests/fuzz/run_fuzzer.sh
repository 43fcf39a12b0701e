#!/bin/sh
# Runs a fuzz target on its committed seed corpus for a fixed time, from a fixed random seed, so
# that every test run tries the same inputs first and a failure can be repeated (a longer search
# is run by hand, see README.md). New inputs and crash files go
# to a temporary directory, never into the source tree; on a failure the directory is kept and
# named so that the crashing input can be looked at.
#   run_fuzzer.sh <fuzz target> <seed corpus> <seconds> [dictionary]
set -eu
target=$1 seeds=$2 seconds=$3 dict=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/gt-fuzz-XXXXXX")
mkdir "$work/corpus"
set -- -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/"
[ -n "$dict" ] && set -- "$@" -dict="$dict"
if TMPDIR="$work" "$target" "$@" "$work/corpus" "$seeds"; then
  rm -rf "$work"
else
  status=$?
  echo "fuzz target failed; its input and corpus are kept in $work" >&2
  exit "$status"
fi
