#!/bin/sh
# The surname pages and the search page of the CGI program on a generated database of 1,000,000 individuals, one cold
# process per request as a web server runs it, each figure a ratio against a reference measured
# in the same hyperfine run:
#   - the first surname request, which builds the name index (data/big.NDX), against `wc -l` on
#     the GEDCOM file (limit 10; by the means of ten runs each, and by their medians, as the build
#     varies from run to run on a shared machine), and its peak memory (limit 64 MiB);
#   - the surname index (V=S, and the group of one initial) and the page of the surname whose
#     number of people is nearest to 1,600, against the person page of a well-connected person
#     (limit 2 each);
#   - the page of the most common surname, with its number of people (reported, no limit);
#   - the search page (V=F), from the surnames and the given-name words of the name index: a
#     search for a common given name (John, thousands found, 200 listed; limit 2) and for a
#     surname with a given name (reported), against the same person page, and the peak memory of
#     the first.
# Usage: surname.sh <build dir> <scratch dir>; the generated file is kept there and reused (the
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
site=$scratch/surname-site
mkdir -p "$site/data"
ln -sf "$utf8" "$site/data/big.GED"
cd "$site"
export HTTP_ACCEPT_LANGUAGE=en

means() { awk -F, 'NR > 1 { print $2 }' "$1"; }
medians() { awk -F, 'NR > 1 { print $4 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
csv=$scratch/surname-hyperfine.csv

person=$(awk -f "$here/well_connected.awk" "$utf8")
QUERY_STRING="D=big&P=$person" "$tolvar" > person.html  # the record index, built once
echo "Tolvar surname pages, 1,000,000 individuals ($(wc -c < "$utf8") bytes, $(wc -l < "$utf8") lines)"
uptime

# The name index: built by the first surname request.
hyperfine --style basic -N --warmup 1 --runs 10 --export-csv "$csv" \
  --prepare "rm -f '$site/data/big.NDX'" \
  "wc -l '$utf8'" "env QUERY_STRING=D=big&V=S '$tolvar'" > "$scratch/surname-build.txt" 2>&1 ||
  { cat "$scratch/surname-build.txt"; exit 1; }
set -- $(means "$csv") $(medians "$csv")
echo "name index build: $(ratio "$2" "$1") x wc -l   (first surname request $2 s, wc -l $1 s; limit 10)"
echo "                  $(ratio "$4" "$3") x wc -l by the medians ($4 s, $3 s)"
rm -f "$site/data/big.NDX"
echo "                  peak memory $(($(peak env QUERY_STRING='D=big&V=S' "$tolvar") / 1024)) MiB" \
  "(limit 64), name index $(wc -c < data/big.NDX) bytes"

# Every surname with its number of people, from the pages of the initials.
QUERY_STRING="D=big&V=S" "$tolvar" > index.html
: > surnames.txt
for initial in $(grep -o 'L=[^"]*' index.html | cut -c3-); do
  QUERY_STRING="D=big&V=S&L=$initial" "$tolvar" |
    sed -n 's/.*N=\([^"]*\)">.*<\/a> (\([0-9]*\)).*/\2 \1/p' >> surnames.txt
done
set -- $(awk '{ d = $1 - 1600; if (d < 0) d = -d; if (best == "" || d < best) { best = d; line = $0 } }
              END { print line }' surnames.txt)
near=$2 nearCount=$1
set -- $(sort -n surnames.txt | tail -1)
common=$2 commonCount=$1
first=$(printf %s "$near" | cut -c1)
echo "$(wc -l < surnames.txt) surnames; nearest to 1,600 people: $near ($nearCount)," \
  "most common: $common ($commonCount)"

QUERY_STRING="D=big&V=F&N=John" "$tolvar" > search.html
found=$(grep -ao 'Number of people: [0-9]*' search.html | tr -dc 0-9)
listed=$(grep -ac '&nbsp;&nbsp;.*<br>' search.html || true)

hyperfine --style basic -N --warmup 5 --runs 50 --export-csv "$csv" \
  "env QUERY_STRING=D=big&P=$person '$tolvar'" \
  "env QUERY_STRING=D=big&V=S '$tolvar'" \
  "env QUERY_STRING=D=big&V=S&L=$first '$tolvar'" \
  "env QUERY_STRING=D=big&V=S&N=$near '$tolvar'" \
  "env QUERY_STRING=D=big&V=S&N=$common '$tolvar'" \
  "env QUERY_STRING=D=big&V=F&N=John '$tolvar'" \
  "env QUERY_STRING=D=big&V=F&N=Smith+John '$tolvar'" > "$scratch/surname-pages.txt" 2>&1 ||
  { cat "$scratch/surname-pages.txt"; exit 1; }
set -- $(means "$csv")
echo "person page:      $1 s (reference)"
echo "surname index:    $(ratio "$2" "$1") x person page   ($2 s; limit 2)"
echo "initial $first:        $(ratio "$3" "$1") x person page   ($3 s; limit 2)"
echo "surname $near:  $(ratio "$4" "$1") x person page   ($4 s, $nearCount people; limit 2)"
echo "surname $common:   $(ratio "$5" "$1") x person page   ($5 s, $commonCount people, the most common)"
echo "                  peak memory $(($(peak env QUERY_STRING="D=big&V=S&N=$common" "$tolvar") / 1024)) MiB"
echo "search John:      $(ratio "$6" "$1") x person page   ($6 s, $found people found, $listed listed; limit 2)"
echo "search Smith John: $(ratio "$7" "$1") x person page   ($7 s)"
echo "                  peak memory $(($(peak env QUERY_STRING='D=big&V=F&N=John' "$tolvar") / 1024)) MiB"
uptime
