#!/bin/sh
# Sources and citations: a generated database of 1,000,000 individuals with sources (gedgen
# --sources: source and repository records, about three citations per person as in real exports,
# a few people cited about a hundred times) and a copy of it without citations, each figure
# against a reference measured in the same run:
#   - the cold person page (one Tolvar process per request, the index present) of the most-cited
#     person, the individual record with the most SOUR lines, against the same person's page from
#     the copy (target: at most 1.3), timed in alternating rounds as cold_page.sh times;
#   - Vesmark on the database with sources, against `wc -l` on it (target: at most 300), and its
#     peak memory (target: under 128 MiB), measured as bench/generator measures the generated
#     database without sources (vesmark_figures.sh).
# The copy leaves out every SOUR line below level 0 outside the header, with its sub-lines, and the
# source and repository records too: it is the file that gedgen writes without --sources.
# Usage: citations.sh <build dir> <scratch dir>; both databases are kept there and reused.
set -eu
build=$(cd "$1" && pwd)
scratch=$2/web-citations
here=$(cd "$(dirname "$0")" && pwd)
gedgen=$build/tools/gedgen/gedgen
tolvar=$build/src/web/Tolvar
mkdir -p "$scratch/data"
cd "$scratch"
if [ ! -s cited.GED ]; then
  "$gedgen" 1000000 --seed 1 --sources -o cited.GED.tmp && mv cited.GED.tmp cited.GED
fi
ln -sf ../cited.GED data/cited.GED
if [ ! -s data/plain.GED ]; then
  awk '$1 == "0" { cut = 99; record = $2; drop = $3 == "SOUR" || $3 == "REPO" }
    drop || $1 + 0 > cut { next }
    { cut = 99 }
    record != "HEAD" && $1 + 0 >= 1 && $2 == "SOUR" { cut = $1 + 0; next }
    { print }' cited.GED > data/plain.GED.tmp
  mv data/plain.GED.tmp data/plain.GED
fi
set -- $(awk '
  function done_record() { if (kind == "INDI" && count > most) { most = count; who = id } }
  $1 == "0" { done_record(); id = $2; kind = $3; count = 0; next }
  kind == "INDI" && $2 == "SOUR" { count++ }
  END { done_record(); gsub(/@/, "", who); print who, most }' cited.GED)
id=$1
citations=$2

# The first request of each builds its index; the timed ones find it.
export HTTP_ACCEPT_LANGUAGE=en
for name in cited plain; do
  QUERY_STRING="D=$name&P=$id" "$tolvar" > "person-$name.html"
done
. "$here/alternating_rounds.sh"
alternating_rounds citations.csv \
  cited "QUERY_STRING='D=cited&P=$id' $tolvar > /dev/null" \
  plain "QUERY_STRING='D=plain&P=$id' $tolvar > /dev/null"
awk -F, -v id="$id" -v citations="$citations" -v entries="$(grep -c 'a name="source' person-cited.html)" \
    -v cbytes="$(wc -c < person-cited.html)" -v pbytes="$(wc -c < person-plain.html)" '
  $1 == "cited" { c += $2; nc++ } $1 == "plain" { p += $2; np++ }
  END {
    c /= nc; p /= np
    printf "Tolvar person page of the most-cited person %s (%d citations, %d listed sources), 1,000,000 individuals, mean of 240 cold requests each (6 alternating rounds):\n", id, citations, entries
    printf "  with citations %7.2f ms (%d bytes)   without %7.2f ms (%d bytes)   ratio %.3f (target <= 1.3)\n", c * 1000, cbytes, p * 1000, pbytes, c / p
  }' citations.csv

# The static generator on the database with sources.
"$here/../generator/vesmark_figures.sh" "$build" cited 3
# The page and its backup are about twice the database's size each.
rm -f cited.html cited.html.BAK
