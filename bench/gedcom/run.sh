#!/bin/sh
# GEDCOM reading: a line pass and a record-tree pass over a generated file of 1,000,000
# individuals and its UTF-16 form, as ratios to `wc -l` and to each other (gedcom_bench.cc).
# Usage: run.sh <build dir> <scratch dir>; the generated files are kept there and reused.
set -eu
build=$1
scratch=$2
utf8=$scratch/gedcom-1m-utf8.ged
utf16=$scratch/gedcom-1m-utf16le.ged
if [ ! -s "$utf8" ]; then
  "$build/tools/gedgen/gedgen" 1000000 --seed 1 -o "$utf8.tmp" && mv "$utf8.tmp" "$utf8"
fi
if [ ! -s "$utf16" ]; then
  "$build/tools/gedgen/gedgen" 1000000 --seed 1 --charset utf16le -o "$utf16.tmp" &&
    mv "$utf16.tmp" "$utf16"
fi
echo "GEDCOM reading, 1,000,000 individuals: $(wc -c < "$utf8") bytes UTF-8, $(wc -c < "$utf16") bytes UTF-16"
"$build/bench/gedcom/gedcom_bench" "$utf8" "$utf16"
