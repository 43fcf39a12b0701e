#!/bin/sh
# The CGI program, one cold process per request as a web server runs it, on a generated database
# of 1,000,000 individuals, each figure a ratio against a reference measured in the same run:
#   - the person page of a well-connected person, index present, against static_page writing a
#     page of the same size (limit 1.5);
#   - the first request without index (the index build and the page) against `wc -l` on the
#     GEDCOM file (limit 5);
#   - the page of everyone, names only, against `wc -l` (limit 10);
#   - the peak memory of each of these requests (limit 64 MiB);
#   - then cold_page.sh: a person page among 2,000 other files against one alone (limit 1.15);
#   - then head_and_304.sh: a person page with the head template against one without (limit
#     1.05), and the "304 Not Modified" answer against the page;
#   - then surname.sh: the name index, the surname pages and the search page;
#   - then citations.sh: the person page of the most-cited person of a database with sources
#     against the same page without citations (limit 1.3), and Vesmark on that database.
# Usage: run.sh <build dir> <scratch dir>; the generated file is kept there and reused (the same
# file as the GEDCOM reading and index benchmarks).
set -eu
build=$(cd "$1" && pwd)
scratch=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
gedgen=$build/tools/gedgen/gedgen
tolvar=$build/src/web/Tolvar
reference=$build/bench/web/static_page
utf8=$scratch/gedcom-1m-utf8.ged
if [ ! -s "$utf8" ]; then
  "$gedgen" 1000000 --seed 1 -o "$utf8.tmp" && mv "$utf8.tmp" "$utf8"
fi
# A site of its own: the working directory of the program, with data/big.GED.
site=$scratch/web-site
mkdir -p "$site/data"
ln -sf "$utf8" "$site/data/big.GED"
cd "$site"

person=$(awk -f "$here/well_connected.awk" "$utf8")
export HTTP_ACCEPT_LANGUAGE=en
export QUERY_STRING="D=big&P=$person"
"$tolvar" > person.html  # builds the index when it is missing
size=$(wc -c < person.html)
echo "Tolvar, 1,000,000 individuals ($(wc -c < "$utf8") bytes), person $person ($size bytes page)"

means() { awk -F, 'NR > 1 { print $2 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
csv=$scratch/web-hyperfine.csv

hyperfine --style basic -N --warmup 10 --runs 200 --export-csv "$csv" \
  "'$reference' $size" "'$tolvar'" > "$scratch/web-person.txt" 2>&1 ||
  { cat "$scratch/web-person.txt"; exit 1; }
set -- $(means "$csv")
echo "person page:    $(ratio "$2" "$1") x static_page   (Tolvar $2 s, static_page $1 s; limit 1.5)"
echo "                peak memory $(($(peak "$tolvar") / 1024)) MiB (limit 64)"

hyperfine --style basic -N --warmup 1 --runs 5 --export-csv "$csv" \
  --prepare "rm -f '$site/data/big.IDX'" \
  "wc -l '$utf8'" "'$tolvar'" > "$scratch/web-first.txt" 2>&1 ||
  { cat "$scratch/web-first.txt"; exit 1; }
set -- $(means "$csv")
echo "first request:  $(ratio "$2" "$1") x wc -l   (index build and page $2 s, wc -l $1 s; limit 5)"
rm -f "$site/data/big.IDX"
echo "                peak memory $(($(peak "$tolvar") / 1024)) MiB (limit 64)"

export QUERY_STRING="D=big&V=E"
"$tolvar" > everyone.html
hyperfine --style basic -N --warmup 1 --runs 5 --export-csv "$csv" \
  "wc -l '$utf8'" "'$tolvar'" > "$scratch/web-everyone.txt" 2>&1 ||
  { cat "$scratch/web-everyone.txt"; exit 1; }
set -- $(means "$csv")
echo "everyone page:  $(ratio "$2" "$1") x wc -l   (Tolvar $2 s, wc -l $1 s; limit 10;" \
  "$(grep -ao 'Number of people: [0-9]*' everyone.html | tr -dc 0-9) people, $(wc -c < everyone.html) bytes)"
echo "                peak memory $(($(peak "$tolvar") / 1024)) MiB (limit 64)"

# A cold person page in a data folder crowded with other databases (limit 1.15).
"$here/cold_page.sh" "$build" "$scratch"

# The head template's cost, and what a conditional request costs.
"$here/head_and_304.sh" "$build" "$scratch"

# The surname pages, the search page and their name index.
"$here/surname.sh" "$build" "$scratch"

# Citations on the person page, and the static generator on a database with sources.
"$here/citations.sh" "$build" "$scratch"
