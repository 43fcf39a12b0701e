#!/bin/sh
# The static generator on a generated database of 1,000,000 individuals and on the real sample
# willis.ged: its time against `wc -l` on the same file and against Tolvar's complete everyone
# page of the same database (when Tolvar is built), its peak memory, and how many records and
# file blocks it reads per person (vesmark_figures.sh). Targets: at most 300 x wc -l, peak
# resident memory under 128 MiB.
# Usage: run.sh <build dir> <scratch dir>; the generated file is kept there and reused.
set -eu
build=$(cd "$1" && pwd)
scratch=$2/generator
here=$(cd "$(dirname "$0")" && pwd)
gedgen=$build/tools/gedgen/gedgen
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

for name in $names; do
  if [ "$name" = big ]; then runs=3; else runs=10; fi
  "$here/vesmark_figures.sh" "$build" "$name" "$runs"
done
