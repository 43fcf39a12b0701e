#!/bin/sh
# Ordwin in a crowded folder: the same sort in a folder that holds only the file and in one that
# also holds 10,000 unrelated files, timed in the same run on generated files of 100,000 and
# 1,000,000 individuals. Target: the crowded run at most 1.1 times the empty one.
# The sorter makes thousands of temporary names in its working directory; none of them may cost
# a read of the whole folder.
# Usage: crowded.sh <build dir> <scratch dir>
set -eu
build=$(cd "$1" && pwd)
scratch=$2/crowded
gedgen=$build/tools/gedgen/gedgen
ordwin=$build/src/sorter/Ordwin
mkdir -p "$scratch/empty" "$scratch/crowded"
cd "$scratch"
if [ ! -e crowded/other-09999.txt ]; then
  i=0
  while [ $i -lt 10000 ]; do
    : > "$(printf 'crowded/other-%05d.txt' $i)"
    i=$((i + 1))
  done
fi

# The two cases are timed in alternating rounds of one run each, each case first in every other
# round, so that a machine whose speed drifts during the run (other load, a core slower than the
# other) weighs on both alike; the figures are means over all rounds. The processor time (user and
# system) is printed as well: it does not count the time the run waited for a busy processor.
for n in ${BENCH_SIZES:-100000 1000000}; do
  source=generated-$n.ged
  [ -s "$source" ] || "$gedgen" "$n" --seed 1 -o "$source"
  if [ "$n" -ge 1000000 ]; then rounds=4; else rounds=6; fi
  empty="cd empty && $ordwin work.ged"
  crowded="cd crowded && $ordwin work.ged"
  : > "crowded-$n.csv"
  round=1
  while [ $round -le $rounds ]; do
    if [ $((round % 2)) -eq 1 ]; then
      set -- --prepare "cp $source empty/work.ged" -n empty "$empty" \
        --prepare "cp $source crowded/work.ged" -n crowded "$crowded"
    else
      set -- --prepare "cp $source crowded/work.ged" -n crowded "$crowded" \
        --prepare "cp $source empty/work.ged" -n empty "$empty"
    fi
    hyperfine --style basic --runs 1 --export-csv "crowded-$n-round.csv" "$@" > "crowded-$n.log"
    tail -n +2 "crowded-$n-round.csv" >> "crowded-$n.csv"
    round=$((round + 1))
  done
  cmp -s empty/work.ged crowded/work.ged && same=yes || same=NO
  rm -f empty/work.ged crowded/work.ged
  awk -F, -v n="$n" -v rounds="$rounds" -v same="$same" '
    $1 == "empty" { e += $2; eu += $5 + $6; ne++ } $1 == "crowded" { c += $2; cu += $5 + $6; nc++ }
    END {
      e /= ne; c /= nc; eu /= ne; cu /= nc
      printf "%d individuals, mean of %d alternating rounds:\n", n, rounds
      printf "  Ordwin empty folder %7.2f s   among 10,000 files %7.2f s   ratio %.2f (target <= 1.1)   same output: %s\n", e, c, c / e, same
      printf "  processor time      %7.2f s                      %7.2f s   ratio %.2f\n", eu, cu, cu / eu
    }' "crowded-$n.csv"
done
