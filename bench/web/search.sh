#!/bin/sh
# The search page of the CGI program on a generated database of 1,000,000 individuals, one cold
# process per request as a web server runs it, each figure a ratio against the person page of a
# well-connected person measured in the same hyperfine run (the name index and the record index
# present, built once before):
#   - a search for a common given name (V=F&N=John: every person of the name index is walked, and
#     the page lists 200 of the thousands found) (limit 2);
#   - a search for a surname and a given name (V=F&N=Smith+John), reported;
#   - the peak memory of the first search.
# Usage: search.sh <build dir> <scratch dir>; the generated file is kept there and reused (the
# same file as the other web benchmarks).
set -eu
build=$(cd "$1" && pwd)
scratch=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
gedgen=$build/tools/gedgen/gedgen
tolvar=$build/src/web/Tolvar
utf8=$scratch/gedcom-1m-utf8.ged
if [ ! -s "$utf8" ]; then
  "$gedgen" 1000000 --seed 1 -o "$utf8.tmp" && mv "$utf8.tmp" "$utf8"
fi
site=$scratch/search-site
mkdir -p "$site/data"
ln -sf "$utf8" "$site/data/big.GED"
cd "$site"
export HTTP_ACCEPT_LANGUAGE=en

means() { awk -F, 'NR > 1 { print $2 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
csv=$scratch/search-hyperfine.csv

person=$(awk -f "$here/well_connected.awk" "$utf8")
QUERY_STRING="D=big&P=$person" "$tolvar" > person.html           # the record index, built once
QUERY_STRING="D=big&V=F&N=John" "$tolvar" > search.html          # the name index, built once
found=$(grep -ao 'Number of people: [0-9]*' search.html | tr -dc 0-9)
listed=$(grep -ac '&nbsp;&nbsp;.*<br>' search.html || true)
echo "Tolvar search page, 1,000,000 individuals ($(wc -c < "$utf8") bytes)," \
  "name index $(wc -c < data/big.NDX) bytes; John: $found people found, $listed listed"
uptime

hyperfine --style basic -N --warmup 5 --runs 50 --export-csv "$csv" \
  "env QUERY_STRING=D=big&P=$person '$tolvar'" \
  "env QUERY_STRING=D=big&V=F&N=John '$tolvar'" \
  "env QUERY_STRING=D=big&V=F&N=Smith+John '$tolvar'" > "$scratch/search-pages.txt" 2>&1 ||
  { cat "$scratch/search-pages.txt"; exit 1; }
set -- $(means "$csv")
echo "person page:      $1 s (reference)"
echo "search John:      $(ratio "$2" "$1") x person page   ($2 s; limit 2)"
echo "search Smith John: $(ratio "$3" "$1") x person page   ($3 s)"
echo "                  peak memory $(($(peak env QUERY_STRING='D=big&V=F&N=John' "$tolvar") / 1024)) MiB" \
  "(limit 64)"
uptime
