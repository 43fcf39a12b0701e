#!/bin/sh
# The static generator on a generated database of 1,000,000 individuals and on the real sample
# willis.ged: its time against `wc -l` on the same file and against Tolvar's complete everyone
# page of the same database (when Tolvar is built), its peak memory, and how many records and
# file blocks it reads per person (generator_counts). Targets: at most 300 x wc -l, peak resident
# memory under 128 MiB.
# Usage: run.sh <build dir> <scratch dir>; the generated file is kept there and reused.
set -eu
build=$(cd "$1" && pwd)
scratch=$2/generator
gedgen=$build/tools/gedgen/gedgen
vesmark=$build/src/generator/Vesmark
tolvar=$build/src/web/Tolvar
counts=$build/bench/generator/generator_counts
samples=${GT_SAMPLES_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/../shared/gedcom-samples}
mkdir -p "$scratch/data"
cd "$scratch"

if [ ! -s big.GED ]; then
  "$gedgen" 1000000 --seed 1 -o big.GED.tmp && mv big.GED.tmp big.GED
fi
ln -sf ../big.GED data/big.GED
names=big
if [ -s "$samples/willis.ged" ]; then
  cp "$samples/willis.ged" willis.GED
  ln -sf ../willis.GED data/willis.GED
  names="big willis"
fi

# The mean time in seconds of the command in row $2 of hyperfine's CSV file $1.
mean_of() { awk -F, -v row="$2" 'NR == row + 1 { print $2 }' "$1"; }

for name in $names; do
  # The first run builds the record index, which the timed runs then find (as Tolvar's does).
  "$vesmark" "$name" > /dev/null
  if [ -x "$tolvar" ]; then
    QUERY_STRING="D=$name&V=E+" "$tolvar" > /dev/null
  fi
  if [ "$name" = big ]; then runs=3; else runs=10; fi
  if [ -x "$tolvar" ]; then
    hyperfine --style basic --runs "$runs" --export-csv "$name.csv" \
      -n "wc -l" "wc -l $name.GED" -n Vesmark "$vesmark $name" \
      -n Tolvar "env QUERY_STRING='D=$name&V=E+' $tolvar" > "$name.log" 2>&1 ||
      { cat "$name.log"; exit 1; }
    tolvar_mean=$(mean_of "$name.csv" 3)
  else
    hyperfine --style basic --runs "$runs" --export-csv "$name.csv" \
      -n "wc -l" "wc -l $name.GED" -n Vesmark "$vesmark $name" > "$name.log" 2>&1 ||
      { cat "$name.log"; exit 1; }
    tolvar_mean=
  fi
  peak=$(/usr/bin/time -f %M "$vesmark" "$name" 2>&1 > /dev/null | tail -n 1)
  awk -v name="$name" -v bytes="$(wc -c < "$name.GED")" -v runs="$runs" \
      -v w="$(mean_of "$name.csv" 1)" -v v="$(mean_of "$name.csv" 2)" -v t="$tolvar_mean" \
      -v peak="$peak" -v page="$(wc -c < "$name.html")" 'BEGIN {
    printf "%s (%d bytes, page %d bytes), mean of %d runs each:\n", name, bytes, page, runs
    printf "  Vesmark %8.3f s   wc -l %7.3f s   ratio %.1f (target <= 300)\n", v, w, v / w
    if (t != "") printf "  Tolvar complete everyone page %8.3f s   Vesmark / Tolvar %.2f\n", t, v / t
    else printf "  Tolvar not built: no comparison with its everyone page\n"
    printf "  Vesmark peak memory %.1f MiB (target < 128)\n", peak / 1024
  }'
  "$counts" "$name"
done
