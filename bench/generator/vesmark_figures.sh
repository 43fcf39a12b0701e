#!/bin/sh
# The figures of the static generator on one database: its time against `wc -l` on the same file
# and against Tolvar's complete everyone page of the same database (when Tolvar is built), its
# peak memory, and how many records and file blocks it reads per person (generator_counts).
# Targets: at most 300 x wc -l, peak resident memory under 128 MiB.
# Usage: vesmark_figures.sh <build dir> <name> <runs>, in a folder that holds <name>.GED and
# data/<name>.GED (the same file, for Tolvar); the page <name>.html is written there.
set -eu
build=$(cd "$1" && pwd)
name=$2
runs=$3
vesmark=$build/src/generator/Vesmark
tolvar=$build/src/web/Tolvar
counts=$build/bench/generator/generator_counts

# The mean time in seconds of the command in row $2 of hyperfine's CSV file $1.
mean_of() { awk -F, -v row="$2" 'NR == row + 1 { print $2 }' "$1"; }

# The first run builds the record index, which the timed runs then find (as Tolvar's does).
"$vesmark" "$name" > /dev/null
if [ -x "$tolvar" ]; then
  QUERY_STRING="D=$name&V=E+" "$tolvar" > /dev/null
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
