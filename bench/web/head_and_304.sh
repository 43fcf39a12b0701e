#!/bin/sh
# Two figures of a cold Tolvar person page (a new process per request, as the web server starts
# it) on a generated database of 10,000 individuals, each timed against the plain page in the
# same hyperfine runs, in alternating rounds (as cold_page.sh does):
#   - the page with a "head" template (the stylesheet link that make site installs) against the
#     same page without one (target: at most 1.05);
#   - the answer "304 Not Modified" to a request with If-Modified-Since against the page itself
#     (no target: it shows what a caching proxy saves).
# Usage: head_and_304.sh <build dir> <scratch dir>
set -eu
build=$(cd "$1" && pwd)
scratch=$2/web-head
here=$(cd "$(dirname "$0")" && pwd)
gedgen=$build/tools/gedgen/gedgen
tolvar=$build/src/web/Tolvar
mkdir -p "$scratch/plain/data" "$scratch/head/data"
cd "$scratch"
[ -s family.ged ] || "$gedgen" 10000 --seed 7 -o family.ged
for site in plain head; do cp -p family.ged "$site/data/family.ged"; done
cp "$here/../../tools/site/head" head/head
size=$(wc -c < family.ged)
id=$(tail -c +$((size / 2)) family.ged | grep -a -m1 '^0 @I[^@]*@ INDI' | sed 's/^0 @\([^@]*\)@.*/\1/')
query="D=family&P=$id"
. "$here/alternating_rounds.sh"
alternating_rounds head.csv \
  plain "cd plain && QUERY_STRING='$query' $tolvar > /dev/null" \
  head "cd head && QUERY_STRING='$query' $tolvar > /dev/null" \
  304 "cd plain && QUERY_STRING='$query' HTTP_IF_MODIFIED_SINCE='Fri, 01 Jan 2100 00:00:00 GMT' $tolvar > /dev/null"
( cd plain && QUERY_STRING="$query" HTTP_IF_MODIFIED_SINCE='Fri, 01 Jan 2100 00:00:00 GMT' \
  "$tolvar" > ../not-modified.txt )
status=$(head -n 1 not-modified.txt | tr -d '\r')
awk -F, -v id="$id" -v status="$status" '
  $1 == "plain" { p += $2; np++ } $1 == "head" { h += $2; nh++ } $1 == "304" { n += $2; nn++ }
  END {
    p /= np; h /= nh; n /= nn
    printf "Tolvar person page %s, 10,000 individuals, mean of 240 cold requests each (6 alternating rounds):\n", id
    printf "  without head template %7.2f ms   with it %7.2f ms   ratio %.3f (target <= 1.05)\n", p * 1000, h * 1000, h / p
    printf "  conditional request answered \"%s\" %7.2f ms   ratio %.3f of the page\n", status, n * 1000, n / p
  }' head.csv
