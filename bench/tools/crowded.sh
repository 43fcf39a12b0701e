#!/bin/sh
# Ordwin in a crowded folder: the same sort in a folder that holds only the file and in one that
# also holds 10,000 unrelated files, timed in the same hyperfine run on generated files of
# 100,000 and 1,000,000 individuals. Target: the crowded run at most 1.1 times the empty one.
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

for n in ${BENCH_SIZES:-100000 1000000}; do
  source=generated-$n.ged
  [ -s "$source" ] || "$gedgen" "$n" --seed 1 -o "$source"
  if [ "$n" -ge 1000000 ]; then runs=2; else runs=5; fi
  hyperfine --style basic --runs "$runs" --export-csv "crowded-$n.csv" \
    --prepare "cp $source empty/work.ged" --prepare "cp $source crowded/work.ged" \
    -n empty "cd empty && $ordwin work.ged" \
    -n crowded "cd crowded && $ordwin work.ged" > "crowded-$n.log"
  cmp -s empty/work.ged crowded/work.ged && same=yes || same=NO
  rm -f empty/work.ged crowded/work.ged
  awk -F, -v n="$n" -v runs="$runs" -v same="$same" '
    NR == 2 { e = $2 } NR == 3 { c = $2 }
    END {
      printf "%d individuals, mean of %d runs each:\n", n, runs
      printf "  Ordwin empty folder %7.2f s   among 10,000 files %7.2f s   ratio %.2f (target <= 1.1)   same output: %s\n", e, c, c / e, same
    }' "crowded-$n.csv"
done
