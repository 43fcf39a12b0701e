#!/bin/sh
# A cold Tolvar person page in a crowded data folder: one request (a new process, as the web
# server starts it) for a person of a generated database of 10,000 individuals, in a data folder
# that holds only that database and its index, and in one that also holds 2,000 other files (the
# databases and indexes of a site with a thousand databases), timed in the same hyperfine run.
# The database file is named in another letter case than the request asks for, and the page
# templates the program looks for do not exist, so every request meets names that the folder
# does not hold exactly. Target: crowded at most 1.15 times alone.
# Usage: cold_page.sh <build dir> <scratch dir>
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$2/web
gedgen=$build/tools/gedgen/gedgen
tolvar=$build/src/web/Tolvar
mkdir -p "$scratch/alone/data" "$scratch/crowded/data"
cd "$scratch"
[ -s family.ged ] || "$gedgen" 10000 --seed 7 -o family.ged
# The same modification time in both folders, so that both pages are the same.
for site in alone crowded; do cp -p family.ged "$site/data/Family.ged"; done
if [ ! -e crowded/data/other-0999.IDX ]; then
  i=0
  while [ $i -lt 1000 ]; do
    name=$(printf 'crowded/data/other-%04d' $i)
    : > "$name.GED"
    : > "$name.IDX"
    i=$((i + 1))
  done
fi
size=$(wc -c < family.ged)
id=$(tail -c +$((size / 2)) family.ged | grep -a -m1 '^0 @I[^@]*@ INDI' | sed 's/^0 @\([^@]*\)@.*/\1/')
query="D=family&P=$id"
# The index is built by the first request (the warm-up); the timed requests find it. The two
# cases are timed in alternating rounds (alternating_rounds.sh).
. "$here/alternating_rounds.sh"
alternating_rounds cold-page.csv \
  alone "cd alone && QUERY_STRING='$query' $tolvar > /dev/null" \
  crowded "cd crowded && QUERY_STRING='$query' $tolvar > /dev/null"
( cd alone && QUERY_STRING="$query" "$tolvar" > ../alone.html )
( cd crowded && QUERY_STRING="$query" "$tolvar" > ../crowded.html )
cmp -s alone.html crowded.html && same=yes || same=NO
awk -F, -v id="$id" -v same="$same" '
  $1 == "alone" { a += $2; na++ } $1 == "crowded" { c += $2; nc++ }
  END {
    a /= na; c /= nc
    printf "Tolvar person page %s, 10,000 individuals, mean of 240 cold requests each (6 alternating rounds):\n", id
    printf "  data folder alone %7.2f ms   among 2,000 other files %7.2f ms   ratio %.3f (target <= 1.15)   same page: %s\n", a * 1000, c * 1000, c / a, same
  }' cold-page.csv
