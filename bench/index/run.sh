#!/bin/sh
# Record index: building the index of a generated file of 1,000,000 individuals (against `wc -l`
# on the same file, and its peak memory), and one cold process that opens the database with its
# index present and reads one person's record by identifier (against a C program that opens the
# file, seeks to the middle and reads 4096 bytes), for the UTF-8 file and its UTF-16 form.
# Usage: run.sh <build dir> <scratch dir>; the generated files are kept there and reused (the same
# files as the GEDCOM reading benchmark).
set -eu
build=$(cd "$1" && pwd)
scratch=$(cd "$2" && pwd)
gedgen=$build/tools/gedgen/gedgen
lookup=$build/tools/gedlookup/gedlookup
reference=$build/bench/index/read_middle
utf8=$scratch/gedcom-1m-utf8.ged
utf16=$scratch/gedcom-1m-utf16le.ged
if [ ! -s "$utf8" ]; then
  "$gedgen" 1000000 --seed 1 -o "$utf8.tmp" && mv "$utf8.tmp" "$utf8"
fi
if [ ! -s "$utf16" ]; then
  "$gedgen" 1000000 --seed 1 --charset utf16le -o "$utf16.tmp" && mv "$utf16.tmp" "$utf16"
fi
# The databases "big" and "wide" of a data directory of their own.
data=$scratch/index-data
mkdir -p "$data"
ln -sf "$utf8" "$data/big.GED"
ln -sf "$utf16" "$data/wide.GED"

# A person from the middle of the file.
size=$(wc -c < "$utf8")
id=$(tail -c +$((size / 2)) "$utf8" | grep -a -m1 '^0 @I[^@]*@ INDI' | sed 's/^0 @\([^@]*\)@.*/\1/')
echo "Record index, 1,000,000 individuals ($size bytes UTF-8, $(wc -c < "$utf16") bytes UTF-16), person $id"

# Mean seconds of each command of a hyperfine CSV export, one line each in order.
means() { awk -F, 'NR > 1 { print $2 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
csv=$scratch/index-hyperfine.csv

hyperfine --style basic --warmup 1 --runs 5 --export-csv "$csv" \
  --prepare "rm -f '$data/big.IDX'" \
  "wc -l '$utf8'" "'$lookup' '$data' big '$id'" > "$scratch/index-build.txt" 2>&1 ||
  { cat "$scratch/index-build.txt"; exit 1; }
set -- $(means "$csv")
echo "build index:   $(ratio "$2" "$1") x wc -l   (index build $2 s, wc -l $1 s; limit 4)"
rm -f "$data/big.IDX"
peak=$(/usr/bin/time -f %M "$lookup" "$data" big "$id" 2>&1 >/dev/null | tail -1)
echo "peak memory:   $((peak / 1024)) MiB maximum resident set while building (limit 64)"
entries=$(($(wc -c < "$data/big.IDX") / 31))
echo "index:         $entries entries, $(wc -c < "$data/big.IDX") bytes"

for name in big wide; do
  if [ "$name" = big ]; then file=$utf8; else file=$utf16; fi
  # The index is present for the timed runs.
  "$lookup" "$data" "$name" "$id" > /dev/null
  hyperfine --style basic -N --warmup 5 --runs 100 --export-csv "$csv" \
    "'$reference' '$file'" "'$lookup' '$data' $name '$id'" > "$scratch/index-lookup-$name.txt" 2>&1 ||
    { cat "$scratch/index-lookup-$name.txt"; exit 1; }
  set -- $(means "$csv")
  echo "cold lookup $name: $(ratio "$2" "$1") x read_middle   (lookup $2 s, reference $1 s; limit 2)"
done
